/*
 * Keeps a second, retained child list beside Node's ordinary children and carries it through every
 * Node hook that walks children. Additions pass the same adoption checks as addChild and set a
 * dirty flag. sortAllProtectedChildren clears that flag the next time the node is visited, so
 * z-order changes cost at most one sort per visit. visitInDrawOrder interleaves the two sorted
 * lists around the node's own draw. The lifecycle, cleanup and colour overrides call the Node
 * version first and then repeat the step on the protected list.
 */
#include "engine/scene/ProtectedNode.h"

namespace e2d {

namespace {

// Initial capacity for the first protected child, so the first few additions do not each grow the
// list.
constexpr ssize_t kChildrenReserve = 4;

} // namespace

ProtectedNode* ProtectedNode::create()
{
    return initAndAutorelease(new ProtectedNode());
}

ProtectedNode::~ProtectedNode()
{
    // A protected child may still be referenced elsewhere; clearing its parent keeps it from
    // pointing at a destroyed node.
    for (Node* child : _protectedChildren) {
        child->setParent(nullptr);
    }
}

void ProtectedNode::addProtectedChild(Node* child)
{
    if (!canAdopt(child, "addProtectedChild")) {
        return;
    }
    // canAdopt runs here as well as in the three-argument overload because the child's z-order and
    // tag are read before that overload checks it; a null child would be dereferenced otherwise.
    addProtectedChild(child, child->getLocalZOrder(), child->getTag());
}

void ProtectedNode::addProtectedChild(Node* child, int localZOrder)
{
    if (!canAdopt(child, "addProtectedChild")) {
        return;
    }
    addProtectedChild(child, localZOrder, child->getTag());
}

void ProtectedNode::addProtectedChild(Node* child, int localZOrder, int tag)
{
    if (!canAdopt(child, "addProtectedChild")) {
        return;
    }
    // Capacity is reserved only on the first addition, when the list is still empty.
    if (_protectedChildren.empty()) {
        _protectedChildren.reserve(kChildrenReserve);
    }

    // The child is appended at the end, and the dirty flag makes the next visit sort it into
    // z-order place.
    _reorderProtectedChildDirty = true;
    _protectedChildren.pushBack(child);
    child->setLocalZOrder(localZOrder);
    child->setTag(tag);
    adopt(child);
}

Node* ProtectedNode::getProtectedChildByTag(int tag)
{
    for (Node* child : _protectedChildren) {
        // When tags repeat, the first match in list order wins; null entries are skipped.
        if (child && child->getTag() == tag) {
            return child;
        }
    }
    return nullptr;
}

void ProtectedNode::removeProtectedChild(Node* child, bool cleanup)
{
    // A node not in the list, null included, is ignored without a message.
    if (_protectedChildren.empty() || !_protectedChildren.contains(child)) {
        return;
    }
    const Hold holdThis(this);
    const Hold holdChild(child);
    exitAndUnparent(child, cleanup);
    // The child is erased, dropping the list's reference, only if exitAndUnparent left it with a
    // parent other than this node; a child still naming this node as parent stays listed.
    if (child->getParent() != this) {
        _protectedChildren.eraseObject(child);
    }
}

void ProtectedNode::removeProtectedChildByTag(int tag, bool cleanup)
{
    if (Node* child = getProtectedChildByTag(tag)) {
        removeProtectedChild(child, cleanup);
    }
}

void ProtectedNode::removeAllProtectedChildren()
{
    removeAllProtectedChildrenWithCleanup(true);
}

void ProtectedNode::removeAllProtectedChildrenWithCleanup(bool cleanup)
{
    detachAll(_protectedChildren, cleanup);
}

void ProtectedNode::reorderProtectedChild(Node* child, int localZOrder)
{
    // The child must be non-null, since it is dereferenced; nothing here checks that it is in the
    // protected list.
    _reorderProtectedChildDirty = true;
    stampArrival(child);
    child->setLocalZOrder(localZOrder);
}

void ProtectedNode::sortAllProtectedChildren()
{
    // Sorting only when dirty keeps repeated visits cheap; the flag is cleared only after the
    // sort.
    if (_reorderProtectedChildDirty) {
        sortNodes(_protectedChildren);
        _reorderProtectedChildDirty = false;
    }
}

void ProtectedNode::visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags)
{
    // An invisible node skips drawing itself and every child, ordinary or protected.
    if (!_visible || !isVisitableByVisitingCamera()) {
        return;
    }

    const uint32_t flags = processParentFlags(parentTransform, parentFlags);
    visitInDrawOrder(renderer, _modelViewTransform, flags);
}

void ProtectedNode::visitInDrawOrder(Renderer* renderer, const Mat4& transform, uint32_t flags)
{
    // Both lists must be sorted before visitBelowZero splits them by z-order.
    sortAllChildren();
    sortAllProtectedChildren();

    // i and j mark where each list's entries at zero or above begin; visitFrom resumes there after
    // draw, so the node is drawn between the two halves.
    const ssize_t i = visitBelowZero(_children, renderer, transform, flags);
    const ssize_t j = visitBelowZero(_protectedChildren, renderer, transform, flags);
    draw(renderer, transform, flags);
    // The upper halves run protected first, then ordinary, so ordinary children at zero or above
    // draw over protected ones.
    visitFrom(_protectedChildren, j, renderer, transform, flags);
    visitFrom(_children, i, renderer, transform, flags);
}

void ProtectedNode::cleanup()
{
    Node::cleanup();
    walkOwnNodes(_protectedChildren, [](Node* child) { child->cleanup(); });
}

void ProtectedNode::onEnter()
{
    const Hold holdThis(this);
    Node::onEnter();
    // Not when it was removed while its children entered.
    if (_running) {
        enterNodes(_protectedChildren);
    }
}

void ProtectedNode::onEnterTransitionDidFinish()
{
    Node::onEnterTransitionDidFinish();
    walkOwnNodes(_protectedChildren, [](Node* child) { child->onEnterTransitionDidFinish(); });
}

void ProtectedNode::onExitTransitionDidStart()
{
    Node::onExitTransitionDidStart();
    walkOwnNodes(_protectedChildren, [](Node* child) { child->onExitTransitionDidStart(); });
}

void ProtectedNode::onExit()
{
    const Hold holdThis(this);
    Node::onExit();
    exitNodes(_protectedChildren);
}

void ProtectedNode::updateDisplayedOpacity(uint8_t parentOpacity)
{
    Node::updateDisplayedOpacity(parentOpacity);
    // Passes the value that Node::updateDisplayedOpacity just left in _displayedOpacity, which is
    // why the lambda captures this.
    forEachNode(_protectedChildren, [this](Node* child) { child->updateDisplayedOpacity(_displayedOpacity); });
}

void ProtectedNode::updateDisplayedColor(const Color3B& parentColor)
{
    Node::updateDisplayedColor(parentColor);
    forEachNode(_protectedChildren, [this](Node* child) { child->updateDisplayedColor(_displayedColor); });
}

void ProtectedNode::disableCascadeOpacity()
{
    Node::disableCascadeOpacity();
    // With the cascade off, protected children are reset to full opacity, 255, instead of
    // inheriting.
    forEachNode(_protectedChildren, [](Node* child) { child->updateDisplayedOpacity(255); });
}

void ProtectedNode::disableCascadeColor()
{
    Node::disableCascadeColor();
    // In the same way, white is the neutral colour the protected children are reset to.
    forEachNode(_protectedChildren, [](Node* child) { child->updateDisplayedColor(Color3B::WHITE); });
}

} // namespace e2d
