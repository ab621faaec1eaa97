#include "engine/scene/ProtectedNode.h"

namespace e2d {

namespace {

constexpr ssize_t kChildrenReserve = 4;

// Visits the leading children with negative local z; answers where it stopped.
ssize_t visitNegative(const Vector<Node*>& nodes, Renderer* renderer, const Mat4& transform, uint32_t flags)
{
    ssize_t i = 0;
    for (; i < nodes.size(); ++i) {
        Node* node = nodes.at(i);
        if (node->getLocalZOrder() >= 0) {
            break;
        }
        node->visit(renderer, transform, flags);
    }
    return i;
}

void visitFrom(const Vector<Node*>& nodes, ssize_t start, Renderer* renderer, const Mat4& transform, uint32_t flags)
{
    for (ssize_t i = start; i < nodes.size(); ++i) {
        nodes.at(i)->visit(renderer, transform, flags);
    }
}

} // namespace

ProtectedNode* ProtectedNode::create()
{
    auto* node = new ProtectedNode();
    if (node->init()) {
        node->autorelease();
        return node;
    }
    delete node;
    return nullptr;
}

ProtectedNode::~ProtectedNode()
{
    for (Node* child : _protectedChildren) {
        child->setParent(nullptr);
    }
}

void ProtectedNode::addProtectedChild(Node* child)
{
    if (!canAdopt(child, "addProtectedChild")) {
        return;
    }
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
    if (_protectedChildren.empty()) {
        _protectedChildren.reserve(kChildrenReserve);
    }

    _reorderProtectedChildDirty = true;
    _protectedChildren.pushBack(child);
    child->setLocalZOrder(localZOrder);
    child->setTag(tag);
    child->setParent(this);
    stampArrival(child);

    if (_running) {
        child->onEnter();
        if (_isTransitionFinished) {
            child->onEnterTransitionDidFinish();
        }
    }

    if (_cascadeColorEnabled) {
        updateCascadeColor();
    }
    if (_cascadeOpacityEnabled) {
        updateCascadeOpacity();
    }
}

Node* ProtectedNode::getProtectedChildByTag(int tag)
{
    for (Node* child : _protectedChildren) {
        if (child && child->getTag() == tag) {
            return child;
        }
    }
    return nullptr;
}

void ProtectedNode::removeProtectedChild(Node* child, bool cleanup)
{
    if (_protectedChildren.empty() || !_protectedChildren.contains(child)) {
        return;
    }
    if (_running) {
        child->onExitTransitionDidStart();
        child->onExit();
    }
    if (cleanup) {
        child->cleanup();
    }
    child->setParent(nullptr);
    _protectedChildren.eraseObject(child);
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
    _reorderProtectedChildDirty = true;
    stampArrival(child);
    child->setLocalZOrder(localZOrder);
}

void ProtectedNode::sortAllProtectedChildren()
{
    if (_reorderProtectedChildDirty) {
        sortNodes(_protectedChildren);
        _reorderProtectedChildDirty = false;
    }
}

void ProtectedNode::visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags)
{
    if (!_visible || !isVisitableByVisitingCamera()) {
        return;
    }

    uint32_t flags = processParentFlags(parentTransform, parentFlags);

    sortAllChildren();
    sortAllProtectedChildren();

    ssize_t i = visitNegative(_children, renderer, _modelViewTransform, flags);
    ssize_t j = visitNegative(_protectedChildren, renderer, _modelViewTransform, flags);
    draw(renderer, _modelViewTransform, flags);
    visitFrom(_protectedChildren, j, renderer, _modelViewTransform, flags);
    visitFrom(_children, i, renderer, _modelViewTransform, flags);
}

void ProtectedNode::cleanup()
{
    Node::cleanup();
    forEachNode(_protectedChildren, [](Node* child) { child->cleanup(); });
}

void ProtectedNode::onEnter()
{
    Node::onEnter();
    forEachNode(_protectedChildren, [](Node* child) { child->onEnter(); });
}

void ProtectedNode::onEnterTransitionDidFinish()
{
    Node::onEnterTransitionDidFinish();
    forEachNode(_protectedChildren, [](Node* child) { child->onEnterTransitionDidFinish(); });
}

void ProtectedNode::onExitTransitionDidStart()
{
    Node::onExitTransitionDidStart();
    forEachNode(_protectedChildren, [](Node* child) { child->onExitTransitionDidStart(); });
}

void ProtectedNode::onExit()
{
    Node::onExit();
    forEachNode(_protectedChildren, [](Node* child) { child->onExit(); });
}

void ProtectedNode::updateDisplayedOpacity(uint8_t parentOpacity)
{
    Node::updateDisplayedOpacity(parentOpacity);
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
    forEachNode(_protectedChildren, [](Node* child) { child->updateDisplayedOpacity(255); });
}

void ProtectedNode::disableCascadeColor()
{
    Node::disableCascadeColor();
    forEachNode(_protectedChildren, [](Node* child) { child->updateDisplayedColor(Color3B::WHITE); });
}

} // namespace e2d
