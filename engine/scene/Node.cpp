/*
 * Implements the scene-graph node: a tree of children ordered by local z and arrival stamp, with a
 * cached node-to-parent matrix rebuilt only when a setter marks it dirty. Visit walks the tree
 * each frame: processParentFlags folds dirty bits into flags and recomputes the model-view matrix,
 * children below z 0 are drawn first, then the node, then the rest. The enter and exit callbacks
 * run down the tree, with flags (_entering, _exiting, _enterAborted) so that handlers which add or
 * remove nodes mid-walk leave a consistent state. Scheduling, actions and listeners go through the
 * director's managers, which each node retains. Colour and opacity cascade from parent to
 * children.
 */
#include "engine/scene/Node.h"

#include "engine/core/EventDispatcher.h"
#include "engine/core/Log.h"
#include "engine/core/StringUtils.h"
#include "engine/render/GLProgramState.h"
#include "engine/scene/Action.h"
#include "engine/scene/ActionManager.h"
#include "engine/scene/Camera.h"
#include "engine/scene/ComponentContainer.h"
#include "engine/scene/Director.h"
#include "engine/scene/Scene.h"

#include <cmath>
#include <regex>
#include <unordered_map>

#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

namespace e2d {

namespace {

constexpr float kDegreesToRadians = 0.017453292f;
constexpr float kRadiansToDegrees = 57.29578f;
constexpr ssize_t kChildrenReserve = 4;

// The stamp the next added or reordered child takes.
int s_globalOrderOfArrival = 1;

} // namespace

// ---------------------------------------------------------------------------
// Creation and destruction

Node::Node()
{
    // Each node retains the director's three managers so they outlive it. The destructor and the
    // set… methods release them.
    _director = Director::getInstance();
    _actionManager = _director->getActionManager();
    _actionManager->retain();
    _scheduler = _director->getScheduler();
    _scheduler->retain();
    _eventDispatcher = _director->getEventDispatcher();
    _eventDispatcher->retain();
}

Node* Node::create()
{
    return initAndAutorelease(new Node());
}

Node::~Node()
{
    E2D_SAFE_RELEASE_NULL(_userObject);
    E2D_SAFE_RELEASE_NULL(_glProgramState);

    // Children that outlive this node are left without a dangling parent pointer.
    for (Node* child : _children) {
        child->_parent = nullptr;
    }

    removeAllComponents();
    E2D_SAFE_DELETE(_componentContainer);

    E2D_SAFE_RELEASE_NULL(_actionManager);
    E2D_SAFE_RELEASE_NULL(_scheduler);

    // The dispatcher does not retain nodes: drop this node's listeners now.
    _eventDispatcher->removeEventListenersForTarget(this);
    E2D_SAFE_RELEASE_NULL(_eventDispatcher);
}

int Node::getGlobalOrderOfArrival()
{
    return s_globalOrderOfArrival;
}

std::string Node::getDescription() const
{
    return StringUtils::format("<Node | Tag = %d", _tag);
}

// ---------------------------------------------------------------------------
// Ordering

bool Node::nodeComparisonLess(Node* a, Node* b)
{
    // Equal z orders fall back to arrival stamps, so siblings on one z draw in the order they were
    // added or last reordered. For example, z 1 with stamp 5 sorts before z 1 with stamp 7.
    int za = a->getLocalZOrder();
    int zb = b->getLocalZOrder();
    return za < zb || (za == zb && a->_orderOfArrival < b->_orderOfArrival);
}

void Node::stampArrival(Node* child)
{
    // Post-increment: the child takes the current value and the counter moves on, so each stamp is
    // taken once.
    child->setOrderOfArrival(s_globalOrderOfArrival++);
}

void Node::setLocalZOrder(int localZOrder)
{
    // The parent restamps this node's arrival, so it sorts after siblings already on that z. The
    // dispatcher is told because this node's place in the scene-graph order changed.
    if (_localZOrder == localZOrder) {
        return;
    }
    _setLocalZOrder(localZOrder);
    if (_parent) {
        _parent->reorderChild(this, localZOrder);
    }
    _eventDispatcher->setDirtyForNode(this);
}

// Stores the field only, without the parent reorder or dispatcher notice. reorderChild and
// addChildHelper use it because they handle those parts themselves.
void Node::_setLocalZOrder(int z)
{
    _localZOrder = z;
}

void Node::setGlobalZOrder(float globalZOrder)
{
    if (_globalZOrder != globalZOrder) {
        _globalZOrder = globalZOrder;
        _eventDispatcher->setDirtyForNode(this);
    }
}

void Node::reorderChild(Node* child, int localZOrder)
{
    // Sorting is deferred: the flag makes sortAllChildren sort once at the next visit, however
    // many reorders happen before it.
    _reorderChildDirty = true;
    stampArrival(child);
    child->_setLocalZOrder(localZOrder);
}

void Node::sortAllChildren()
{
    if (_reorderChildDirty) {
        sortNodes(_children);
        _reorderChildDirty = false;
    }
}

// ---------------------------------------------------------------------------
// Geometry setters

bool Node::setTransformField(float& field, float value)
{
    // The return value says whether anything changed, so callers such as the rotation setters run
    // their follow-up work only on a real change.
    if (field == value) {
        return false;
    }
    field = value;
    markTransformDirty();
    return true;
}

void Node::setScaleX(float scaleX)
{
    setTransformField(_scaleX, scaleX);
}

void Node::setScaleY(float scaleY)
{
    setTransformField(_scaleY, scaleY);
}

void Node::setScaleZ(float scaleZ)
{
    setTransformField(_scaleZ, scaleZ);
}

void Node::setScale(float scale)
{
    // One early-out for all three axes; any difference assigns all three and dirties the matrix
    // once.
    if (_scaleX == scale && _scaleY == scale && _scaleZ == scale) {
        return;
    }
    _scaleX = _scaleY = _scaleZ = scale;
    markTransformDirty();
}

void Node::setScale(float scaleX, float scaleY)
{
    if (_scaleX == scaleX && _scaleY == scaleY) {
        return;
    }
    _scaleX = scaleX;
    _scaleY = scaleY;
    markTransformDirty();
}

void Node::setPosition(float x, float y)
{
    // An explicit position turns normalized positioning off, so processParentFlags no longer
    // overwrites _position from the parent's size.
    if (_position.x == x && _position.y == y) {
        return;
    }
    _position.set(x, y);
    markTransformDirty();
    _usingNormalizedPosition = false;
}

void Node::getPosition(float* x, float* y) const
{
    *x = _position.x;
    *y = _position.y;
}

void Node::setNormalizedPosition(const Vec2& position)
{
    // The position in points is derived later, in processParentFlags, once the parent's size is
    // known. Example: (0.5, 0.5) under a 480 × 320 parent becomes (240, 160).
    if (_normalizedPosition.equals(position)) {
        return;
    }
    _normalizedPosition = position;
    _usingNormalizedPosition = true;
    _normalizedPositionDirty = true;
    markTransformDirty();
}

void Node::setPositionZ(float positionZ)
{
    setTransformField(_positionZ, positionZ);
}

void Node::setPosition3D(const Vec3& position)
{
    setPositionZ(position.z);
    setPosition(position.x, position.y);
}

void Node::setSkewX(float skewX)
{
    setTransformField(_skewX, skewX);
}

void Node::setSkewY(float skewY)
{
    setTransformField(_skewY, skewY);
}

void Node::setAnchorPoint(const Vec2& anchorPoint)
{
    if (anchorPoint.equals(_anchorPoint)) {
        return;
    }
    _anchorPoint = anchorPoint;
    // The anchor in points follows both anchor and size. Example: anchor (0.5, 0.5) on 100 × 50
    // gives (50, 25). setContentSize recomputes it too.
    _anchorPointInPoints.set(_contentSize.width * _anchorPoint.x, _contentSize.height * _anchorPoint.y);
    markTransformDirty();
}

void Node::setContentSize(const Size& contentSize)
{
    if (contentSize.equals(_contentSize)) {
        return;
    }
    _contentSize = contentSize;
    _anchorPointInPoints.set(_contentSize.width * _anchorPoint.x, _contentSize.height * _anchorPoint.y);
    // The flag reaches children through processParentFlags as FLAGS_CONTENT_SIZE_DIRTY, so
    // children on normalized positions are placed again.
    _contentSizeDirty = true;
    markTransformDirty();
}

void Node::setVisible(bool visible)
{
    if (visible == _visible) {
        return;
    }
    _visible = visible;
    // A node made visible again must recompute its matrix at the next visit.
    if (_visible) {
        markTransformDirty();
    }
}

void Node::setIgnoreAnchorPointForPosition(bool ignore)
{
    if (ignore == _ignoreAnchorPointForPosition) {
        return;
    }
    _ignoreAnchorPointForPosition = ignore;
    markTransformDirty();
}

// ---------------------------------------------------------------------------
// Rotation

void Node::setRotation(float rotation)
{
    // Sets both z angles, ending any rotational skew. The early-out compares only the x angle, so
    // a skewed node whose x angle already equals the value keeps its skew.
    if (_rotationZ_X == rotation) {
        return;
    }
    _rotationZ_X = _rotationZ_Y = rotation;
    markTransformDirty();
    updateRotationQuat();
}

void Node::setRotationSkewX(float rotationX)
{
    // The quaternion is rebuilt only when the angle actually changed. The quaternion drops z once
    // the two angles differ (see updateRotationQuat).
    if (setTransformField(_rotationZ_X, rotationX)) {
        updateRotationQuat();
    }
}

void Node::setRotationSkewY(float rotationY)
{
    if (setTransformField(_rotationZ_Y, rotationY)) {
        updateRotationQuat();
    }
}

void Node::setRotation3D(const Vec3& rotation)
{
    // The comparison looks at the x-skew angle only, as setRotation does.
    if (_rotationX == rotation.x && _rotationY == rotation.y && _rotationZ_X == rotation.z) {
        return;
    }
    markTransformDirty();
    _rotationX = rotation.x;
    _rotationY = rotation.y;
    _rotationZ_X = _rotationZ_Y = rotation.z;
    updateRotationQuat();
}

void Node::setRotationQuat(const Quaternion& quat)
{
    // The Euler angles are derived back from the quaternion so that getters and the matrix paths,
    // which read the angles, agree with it.
    _rotationQuat = quat;
    updateRotation3D();
    markTransformDirty();
}

void Node::updateRotationQuat()
{
    // A rotational skew (different z angles) is applied on the matrix
    // instead, so the quaternion then holds no z rotation.
    float halfRadX = _rotationX * 0.5f * kDegreesToRadians;
    float halfRadY = _rotationY * 0.5f * kDegreesToRadians;
    // Example: a plain z rotation of 90 gives halfRadZ = −45°, so qz ≈ −0.7071 and qw ≈ 0.7071.
    // The negation here matches the one updateRotation3D applies on the way back.
    float halfRadZ = _rotationZ_X == _rotationZ_Y ? -_rotationZ_X * 0.5f * kDegreesToRadians : 0.0f;
    float coshalfRadX = cosf(halfRadX), sinhalfRadX = sinf(halfRadX);
    float coshalfRadY = cosf(halfRadY), sinhalfRadY = sinf(halfRadY);
    float coshalfRadZ = cosf(halfRadZ), sinhalfRadZ = sinf(halfRadZ);
    _rotationQuat.x = sinhalfRadX * coshalfRadY * coshalfRadZ - coshalfRadX * sinhalfRadY * sinhalfRadZ;
    _rotationQuat.y = coshalfRadX * sinhalfRadY * coshalfRadZ + sinhalfRadX * coshalfRadY * sinhalfRadZ;
    _rotationQuat.z = coshalfRadX * coshalfRadY * sinhalfRadZ - sinhalfRadX * sinhalfRadY * coshalfRadZ;
    _rotationQuat.w = coshalfRadX * coshalfRadY * coshalfRadZ + sinhalfRadX * sinhalfRadY * sinhalfRadZ;
}

void Node::updateRotation3D()
{
    float x = _rotationQuat.x, y = _rotationQuat.y, z = _rotationQuat.z, w = _rotationQuat.w;
    _rotationX = atan2f(2.0f * (y * z + x * w), 1.0f - 2.0f * (x * x + y * y)) * kRadiansToDegrees;
    _rotationY = asinf(2.0f * (y * w - x * z)) * kRadiansToDegrees;
    // The one-argument arc tangent keeps the z angle within +-90 degrees.
    _rotationZ_X = _rotationZ_Y = -atanf(2.0f * (x * y + z * w) / (1.0f - 2.0f * (y * y + z * z))) * kRadiansToDegrees;
}

// ---------------------------------------------------------------------------
// Children

bool Node::canAdopt(const Node* child, const char* operation) const
{
    // Rejects null, already-parented nodes and cycles, logging each case.
    if (!child) {
        log("Node::%s: null child ignored", operation);
        return false;
    }
    if (child->_parent) {
        log("Node::%s: child (tag %d, name '%s') already has a parent; not added", operation, child->_tag,
            child->_name.c_str());
        return false;
    }
    // Only a node with children can be an ancestor of another node: a
    // childless one is at most this node itself. So the walk up, whose length
    // is this node's depth, is left out when a leaf is added, and building a
    // chain from the top down stays linear.
    const Node* highest = child->_children.empty() ? _parent : nullptr;
    // Example: adding a leaf checks only `this`, because highest is this node's parent, so the
    // loop stops after one step. Adding a node that has children walks every ancestor up to the
    // root.
    for (const Node* ancestor = this; ancestor != highest; ancestor = ancestor->_parent) {
        if (ancestor == child) {
            log("Node::%s: a node cannot become a child of itself or of its own subtree (tag %d, name '%s')",
                operation, child->_tag, child->_name.c_str());
            return false;
        }
    }
    return true;
}

void Node::addChild(Node* child)
{
    if (!canAdopt(child, "addChild")) {
        return;
    }
    addChild(child, child->getLocalZOrder(), child->getName());
}

void Node::addChild(Node* child, int localZOrder)
{
    if (!canAdopt(child, "addChild")) {
        return;
    }
    addChild(child, localZOrder, child->getName());
}

void Node::addChild(Node* child, int localZOrder, int tag)
{
    // The tag form sets only the tag, and the name form only the name. The child keeps whatever
    // the other field already held.
    addChildHelper(child, localZOrder, tag, std::string(), true);
}

void Node::addChild(Node* child, int localZOrder, const std::string& name)
{
    addChildHelper(child, localZOrder, INVALID_TAG, name, false);
}

void Node::addChildHelper(Node* child, int localZOrder, int tag, const std::string& name, bool useTag)
{
    if (!canAdopt(child, "addChild")) {
        return;
    }
    if (_children.empty()) {
        _children.reserve(kChildrenReserve);
    }

    // The new child gets its model-view matrix at the next visit even when nothing else about this
    // node changed. _transformUpdated turns into FLAGS_TRANSFORM_DIRTY for the whole subtree.
    _transformUpdated = true;
    _reorderChildDirty = true;
    _children.pushBack(child);
    child->_setLocalZOrder(localZOrder);

    if (useTag) {
        child->setTag(tag);
    } else {
        child->setName(name);
    }

    adopt(child);
}

void Node::adopt(Node* child)
{
    const Hold holdThis(this);
    const Hold holdChild(child);
    child->setParent(this);
    stampArrival(child);

    // A child enters only when added to a running node. It gets the transition-finished call only
    // if this node has had it, so its callbacks match the parent's stage.
    if (_running && !child->_running) {
        child->onEnter();
        if (_isTransitionFinished) {
            child->onEnterTransitionDidFinish();
        }
    }

    // Push this node's displayed values to the newcomer.
    if (_cascadeColorEnabled) {
        // Recomputes this node's displayed values from its own parent and cascades them to all
        // children, the newcomer included.
        updateCascadeColor();
    }
    if (_cascadeOpacityEnabled) {
        updateCascadeOpacity();
    }
}

Node* Node::getChildByTag(int tag) const
{
    // First match in child order; tags need not be unique, and a later duplicate is never found.
    for (Node* child : _children) {
        if (child && child->_tag == tag) {
            return child;
        }
    }
    return nullptr;
}

Node* Node::getChildByName(const std::string& name) const
{
    // Names compare by hash first. setName keeps _hashOfName in step, which is why names must be
    // set through it.
    size_t hash = std::hash<std::string>()(name);
    for (Node* child : _children) {
        // Hashes first: most children fail there without a text comparison.
        if (child->_hashOfName == hash && child->_name == name) {
            return child;
        }
    }
    return nullptr;
}

void Node::enumerateChildren(const std::string& name, const std::function<bool(Node* node)>& callback) const
{
    size_t length = name.length();
    size_t start = 0;
    size_t count = length;

    bool searchRecursively = false;
    // A leading "//" searches the whole subtree. It needs a name after it, so "//" alone stays
    // non-recursive. Example: "//enemy" searches every level for "enemy".
    if (length > 2 && name[0] == '/' && name[1] == '/') {
        searchRecursively = true;
        start = 2;
        count -= 2;
    }

    bool searchFromParent = false;
    // A trailing "/.." is stripped, and the pattern gains a leading segment matching any
    // alphanumeric name. For example, "a/.." becomes "[[:alnum:]]+/a".
    if (length > 3 && name.compare(length - 3, 3, "/..") == 0) {
        searchFromParent = true;
        count -= 3;
    }

    std::string pattern = name.substr(start, count);
    if (searchFromParent) {
        pattern.insert(0, "[[:alnum:]]+/");
    }

    if (searchRecursively) {
        doEnumerateRecursive(this, pattern, callback);
    } else {
        doEnumerate(pattern, callback);
    }
}

bool Node::doEnumerateRecursive(const Node* node, const std::string& pattern,
                                const std::function<bool(Node*)>& callback) const
{
    // The pattern is matched against this node's children, then against the children of each node
    // below, depth first. The node itself is never matched. The first true from the callback stops
    // the whole search.
    if (node->doEnumerate(pattern, callback)) {
        return true;
    }
    for (Node* child : node->getChildren()) {
        if (doEnumerateRecursive(child, pattern, callback)) {
            return true;
        }
    }
    return false;
}

bool Node::doEnumerate(const std::string& pattern, const std::function<bool(Node*)>& callback) const
{
    // The first segment before a slash is matched against these children, and the rest against the
    // children of each match. For example, "a/b" visits children named b under children named a.
    std::string searchName = pattern;
    std::string remaining;
    bool needRecursive = false;
    size_t slash = pattern.find('/');
    if (slash != std::string::npos) {
        searchName = pattern.substr(0, slash);
        remaining = pattern.substr(slash + 1);
        needRecursive = true;
    }

    // Compiled once the first child is examined; answers true (stop) when the
    // expression is malformed.
    std::regex expression;
    bool compiled = false;
    for (Node* child : _children) {
        if (!compiled) {
            try {
                // The whole name must match, as an ECMAScript expression: "item[0-9]+" matches
                // "item12" but not "myitem1". With no children the pattern is never compiled, so a
                // malformed one on a leaf returns false without a log.
                expression = std::regex(searchName, std::regex::ECMAScript);
            } catch (const std::regex_error& error) {
                log("Node::enumerateChildren: malformed name pattern '%s' (%s)", searchName.c_str(), error.what());
                return true;
            }
            compiled = true;
        }
        if (!std::regex_match(child->_name, expression)) {
            continue;
        }
        if (needRecursive) {
            if (child->doEnumerate(remaining, callback)) {
                return true;
            }
        } else if (callback(child)) {
            return true;
        }
    }
    return false;
}

void Node::setParent(Node* parent)
{
    // The node's world placement depends on its parent, so any change of parent dirties the
    // matrix.
    _parent = parent;
    markTransformDirty();
}

void Node::removeFromParent()
{
    // Also stops the node's actions and schedules, through cleanup.
    removeFromParentAndCleanup(true);
}

void Node::removeFromParentAndCleanup(bool cleanup)
{
    if (_parent) {
        _parent->removeChild(this, cleanup);
    }
}

void Node::removeChild(Node* child, bool cleanup)
{
    if (_children.empty()) {
        return;
    }
    // A node that is not among the children is ignored.
    ssize_t index = _children.getIndex(child);
    if (index != E2D_INVALID_INDEX) {
        detachChild(child, index, cleanup);
    }
}

void Node::removeChildByTag(int tag, bool cleanup)
{
    // Only the first child with the tag is removed.
    if (Node* child = getChildByTag(tag)) {
        removeChild(child, cleanup);
    }
}

void Node::removeChildByName(const std::string& name, bool cleanup)
{
    if (Node* child = getChildByName(name)) {
        removeChild(child, cleanup);
    }
}

void Node::exitAndUnparent(Node* child, bool doCleanup)
{
    // By the child's own state: a child that entered while this node was
    // still entering runs, one already in its onExit gets no second one.
    if (child->_running && !child->_exiting) {
        child->onExitTransitionDidStart();
        child->onExit();
    } else if (child->_entering) {
        child->_enterAborted = true;
    }
    // Cleanup stops the child's actions and scheduled callbacks, and those of its subtree.
    if (doCleanup) {
        child->cleanup();
    }
    // An exit handler may have moved the child to another parent already; that new link is kept.
    if (child->_parent == this) {
        child->setParent(nullptr);
    }
}

void Node::detachChild(Node* child, ssize_t index, bool doCleanup)
{
    const Hold holdThis(this);
    const Hold holdChild(child);
    exitAndUnparent(child, doCleanup);
    // The exit callbacks may have moved the child in the list.
    if (index >= _children.size() || _children.at(index) != child) {
        index = _children.getIndex(child);
    }
    if (index != E2D_INVALID_INDEX) {
        _children.erase(index);
    }
}

void Node::removeAllChildren()
{
    removeAllChildrenWithCleanup(true);
}

void Node::detachAll(Vector<Node*>& nodes, bool doCleanup)
{
    const Hold holdThis(this);
    // Each child gets its exit and optional cleanup before the list is trimmed, so the handlers
    // still see the children in place.
    walkOwnNodes(nodes, [this, doCleanup](Node* child) { exitAndUnparent(child, doCleanup); });
    // Nodes that the handlers added meanwhile stay (they are this node's).
    Vector<Node*> kept;
    for (Node* node : nodes) {
        if (node->_parent == this) {
            kept.pushBack(node);
        }
    }
    // The list keeps only nodes still parented here: removed ones drop out, and ones the handlers
    // added stay.
    nodes = kept;
}

void Node::removeAllChildrenWithCleanup(bool cleanup)
{
    detachAll(_children, cleanup);
}

void Node::setName(const std::string& name)
{
    _name = name;
    _hashOfName = std::hash<std::string>()(name);
}

void Node::setUserObject(Ref* userObject)
{
    // Retained before the old one is released, so setting the same object again never frees it in
    // between.
    E2D_SAFE_RETAIN(userObject);
    E2D_SAFE_RELEASE(_userObject);
    _userObject = userObject;
}

void Node::setGLProgramState(GLProgramState* glProgramState)
{
    if (glProgramState != _glProgramState) {
        replaceLink(_glProgramState, glProgramState);
    }
}

void Node::setGLProgram(GLProgram* program)
{
    // No change when the current state already uses this program; null clears the state.
    if (_glProgramState && _glProgramState->getGLProgram() == program) {
        return;
    }
    setGLProgramState(program ? GLProgramState::getOrCreateWithGLProgram(program) : nullptr);
}

GLProgram* Node::getGLProgram() const
{
    return _glProgramState ? _glProgramState->getGLProgram() : nullptr;
}

Scene* Node::getScene() const
{
    // Walks to the root of the tree. The result is null for a parentless node (a scene itself
    // included) and for a root that is not a Scene.
    if (!_parent) {
        return nullptr;
    }
    const Node* root = _parent;
    while (root->_parent) {
        root = root->_parent;
    }
    return dynamic_cast<Scene*>(const_cast<Node*>(root));
}

// ---------------------------------------------------------------------------
// Life cycle

void Node::enterNodes(const Vector<Node*>& nodes)
{
    if (nodes.empty()) {
        return;
    }
    // Entering goes on while this node enters or runs, and was not removed.
    auto goesOn = [this] { return !_enterAborted && (_entering || _running); };
    // Each node tried, with the arrival it had then: a node the handlers
    // took away and added again (a new arrival) is tried again, as any node
    // added meanwhile. A map: a pass looks each of the list's nodes up once.
    std::unordered_map<Node*, int> tried;
    auto untried = [this, &tried](Node* node) {
        if (node->_parent != this || node->_running || node->_entering) {
            return false;
        }
        const auto it = tried.find(node);
        // Example: a handler removes B and adds it back. B gets a new arrival stamp, the stored
        // stamp no longer matches, and B is entered again.
        return it == tried.end() || it->second != node->_orderOfArrival;
    };
    // The first pass iterates a copy, so handlers that add or remove children cannot disturb the
    // walk.
    const Vector<Node*> held(nodes);
    for (Node* node : held) {
        if (!goesOn()) {
            return;
        }
        tried[node] = node->_orderOfArrival;
        // Skipped are nodes that were removed, already entered, or are mid-enter because a handler
        // entered them first.
        if (node->_parent == this && !node->_running && !node->_entering) {
            node->onEnter();
        }
    }
    // Further passes for the nodes that the handlers added, or took away and
    // added again, meanwhile (a node adopted by a running parent has entered
    // already).
    for (;;) {
        if (!goesOn()) {
            return;
        }
        Vector<Node*> added;
        for (Node* node : nodes) {
            if (untried(node)) {
                added.pushBack(node);
            }
        }
        if (added.empty()) {
            return;
        }
        for (Node* node : added) {
            if (!goesOn()) {
                return;
            }
            if (untried(node)) {
                tried[node] = node->_orderOfArrival;
                node->onEnter();
            }
        }
    }
}

void Node::exitNodes(const Vector<Node*>& nodes)
{
    // Only running nodes exit, and a node already inside its own onExit gets no second call.
    walkOwnNodes(nodes, [](Node* child) {
        if (child->_running && !child->_exiting) {
            child->onExit();
        }
    });
}

bool Node::enterChildren()
{
    const Hold holdThis(this);
    // onEnter has already set both flags. Keeping them here preserves an abort flagged from this
    // node's own onEnter callback.
    if (!_entering) {
        _entering = true;
        _enterAborted = false;
    }
    enterNodes(_children);
    _entering = false;
    if (!_enterAborted) {
        return true;
    }
    // A handler removed this node during the enter. The children that did enter exit again, and
    // the caller stops before resuming or marking this node running.
    _enterAborted = false;
    exitNodes(_children);
    return false;
}

void Node::onEnter()
{
    const Hold holdThis(this);
    // Entering from here on: a removal from the callback on stops it too.
    _entering = true;
    _enterAborted = false;
    if (_onEnterCallback) {
        _onEnterCallback();
    }
    _isTransitionFinished = false;
    if (!enterChildren()) {
        return;
    }
    // The node becomes running only after its whole subtree has entered. Its schedules, actions
    // and listeners are resumed at that point and stay paused until then.
    resume();
    _running = true;
    if (s_refListener) {
        s_refListener->onNodeEnter(this);
    }
}

void Node::onEnterTransitionDidFinish()
{
    if (_onEnterTransitionDidFinishCallback) {
        _onEnterTransitionDidFinishCallback();
    }
    _isTransitionFinished = true;
    walkOwnNodes(_children, [](Node* child) { child->onEnterTransitionDidFinish(); });
}

void Node::onExitTransitionDidStart()
{
    if (_onExitTransitionDidStartCallback) {
        _onExitTransitionDidStartCallback();
    }
    walkOwnNodes(_children, [](Node* child) { child->onExitTransitionDidStart(); });
}

void Node::onExit()
{
    const Hold holdThis(this);
    // _exiting is restored rather than cleared, so a nested call does not end an outer exit early.
    // A removal from a handler meanwhile sees _exiting and skips a second onExit.
    const bool wasExiting = _exiting;
    _exiting = true;
    if (_onExitCallback) {
        _onExitCallback();
    }
    if (s_refListener) {
        s_refListener->onNodeExit(this);
    }
    // The node pauses before its children exit, so nothing scheduled on it runs during their exit
    // handlers.
    pause();
    _running = false;
    exitNodes(_children);
    _exiting = wasExiting;
}

void Node::cleanup()
{
    _actionManager->removeAllActionsFromTarget(this);
    _scheduler->unscheduleAllForTarget(this);
    walkOwnNodes(_children, [](Node* child) { child->cleanup(); });
}

// ---------------------------------------------------------------------------
// Visiting

void Node::draw(Renderer*, const Mat4&, uint32_t)
{
}

void Node::draw()
{
    // Draws with the last model-view matrix that visit computed.
    draw(_director->getRenderer(), _modelViewTransform, FLAGS_TRANSFORM_DIRTY);
}

void Node::visit()
{
    // Starts a visit with an identity parent, as for a root.
    visit(_director->getRenderer(), Mat4::IDENTITY, FLAGS_TRANSFORM_DIRTY);
}

uint32_t Node::processParentFlags(const Mat4& parentTransform, uint32_t parentFlags)
{
    // Normalized positions are recomputed only when the parent's size changed or the normalized
    // value itself changed.
    if (_usingNormalizedPosition && _parent
        && ((parentFlags & FLAGS_CONTENT_SIZE_DIRTY) || _normalizedPositionDirty)) {
        const Size& parentSize = _parent->getContentSize();
        _position.set(_normalizedPosition.x * parentSize.width, _normalizedPosition.y * parentSize.height);
        markTransformDirty();
        _normalizedPositionDirty = false;
    }

    uint32_t flags = parentFlags;
    if (_transformUpdated) {
        flags |= FLAGS_TRANSFORM_DIRTY;
    }
    if (_contentSizeDirty) {
        flags |= FLAGS_CONTENT_SIZE_DIRTY;
    }
    // The matrix product is recomputed only when a dirty bit is set, whether this node's own or
    // one passed down by an ancestor.
    if (flags & FLAGS_DIRTY_MASK) {
        const Mat4& local = getNodeToParentTransform();
        // Under an identity (a scene's own nodes, plain layers) the product
        // is the node's own transform.
        if (parentTransform.isIdentity()) {
            _modelViewTransform = local;
        } else {
            Mat4::multiply(parentTransform, local, &_modelViewTransform);
        }
    }

    // Both flags are consumed here, so a later visit of an unchanged node skips the matrix work.
    _transformUpdated = false;
    _contentSizeDirty = false;
    return flags;
}

bool Node::isVisitableByVisitingCamera() const
{
    // Camera passes set a visiting camera; outside them every node may draw.
    const Camera* camera = Camera::getVisitingCamera();
    return !camera || (camera->getCameraFlag() & _cameraMask) != 0;
}

void Node::visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags)
{
    // An invisible node skips its whole subtree, including the pending matrix updates. setVisible
    // marks the matrix dirty for this reason.
    if (!_visible) {
        return;
    }

    uint32_t flags = processParentFlags(parentTransform, parentFlags);
    bool drawSelf = isVisitableByVisitingCamera();

    // With no children there is nothing to sort or split, so the node draws at once.
    if (_children.empty()) {
        if (drawSelf) {
            draw(renderer, _modelViewTransform, flags);
        }
        return;
    }

    sortAllChildren();
    // Children are sorted by z, so those below zero draw behind this node and the rest in front.
    const ssize_t i = visitBelowZero(_children, renderer, _modelViewTransform, flags);
    if (drawSelf) {
        draw(renderer, _modelViewTransform, flags);
    }
    visitFrom(_children, i, renderer, _modelViewTransform, flags);
}

ssize_t Node::visitBelowZero(const Vector<Node*>& nodes, Renderer* renderer, const Mat4& transform, uint32_t flags)
{
    ssize_t i = 0;
    for (; i < nodes.size(); ++i) {
        Node* node = nodes.at(i);
        // Example: z orders −2, −1, 0, 3 give i = 2, where visitFrom continues.
        if (node->_localZOrder >= 0) {
            break;
        }
        node->visit(renderer, transform, flags);
    }
    return i;
}

void Node::visitFrom(const Vector<Node*>& nodes, ssize_t start, Renderer* renderer, const Mat4& transform,
                     uint32_t flags)
{
    // Nodes lie all over the heap: the fields the visit reads are asked for
    // a few nodes ahead, so that the walk does not wait for each node in turn.
    constexpr ssize_t kPrefetchDistance = 4;
    for (ssize_t i = start; i < nodes.size(); ++i) {
        if (i + kPrefetchDistance < nodes.size()) {
            nodes.at(i + kPrefetchDistance)->prefetchVisitFields();
        }
        nodes.at(i)->visit(renderer, transform, flags);
    }
}

void Node::prefetchVisitFields() const
{
    // The first line (the table of virtual operations), the hot fields at the
    // end of the node, and the lines after them, where a drawing subclass
    // keeps its own (a prefetch of memory beyond the object has no effect
    // but the cache's).
    constexpr size_t kSubclassFields = 176;
    const auto* self = reinterpret_cast<const char*>(this);
    __builtin_prefetch(self);
    const auto* begin = reinterpret_cast<const char*>(&_modelViewTransform);
    const char* end = self + sizeof(Node) + kSubclassFields;
#pragma GCC unroll 16
    // The loop steps 64 bytes at a time, one cache line per prefetch, from the matrix field to the
    // end of the range.
    for (const char* line = begin; line < end; line += 64) {
        __builtin_prefetch(line);
    }
    __builtin_prefetch(end - 1);
}

Rect Node::getBoundingBox() const
{
    // The content rectangle, from (0, 0) to its size, mapped into the parent's space by the node's
    // own transform.
    Rect rect(0, 0, _contentSize.width, _contentSize.height);
    return RectApplyAffineTransform(rect, getNodeToParentAffineTransform());
}

void Node::updateTransform()
{
    forEachNode(_children, [](Node* child) { child->updateTransform(); });
}

void Node::setCameraMask(unsigned short mask, bool applyChildren)
{
    // Without applyChildren only this node's mask changes; with it the whole subtree takes the
    // same mask.
    _cameraMask = mask;
    if (applyChildren) {
        forEachNode(_children, [mask](Node* child) { child->setCameraMask(mask, true); });
    }
}

// ---------------------------------------------------------------------------
// Transforms

const Mat4& Node::getNodeToParentTransform() const
{
    // The cached matrix is reused until a setter sets _transformDirty again.
    if (!_transformDirty) {
        return _transform;
    }

    const Vec2& anchor = _anchorPointInPoints;
    float x = _position.x;
    float y = _position.y;
    float z = _positionZ;
    // Ignoring the anchor for position shifts the node by its anchor in points, so its origin
    // lands on the position. Example: anchor (50, 25) at position (0, 0) with scale 1 gives m12 =
    // 50 − 50 = 0.
    if (_ignoreAnchorPointForPosition) {
        x += anchor.x;
        y += anchor.y;
    }

    bool needsSkew = _skewX != 0.0f || _skewY != 0.0f;

    // The anchor point scaled: the transform maps the anchor onto the position.
    Vec2 scaledAnchor(anchor.x * _scaleX, anchor.y * _scaleY);

    // The common 2D case -- at most a rotation about z, no skew -- written
    // out: position + rotation · scale · (point - anchor), the same matrix as
    // the general path below without building and multiplying three.
    if (!needsSkew && _rotationX == 0.0f && _rotationY == 0.0f && _rotationZ_X == _rotationZ_Y) {
        const float qz = _rotationQuat.z;
        const float qw = _rotationQuat.w;
        // Only the z parts of the quaternion remain here. Example: a z rotation of 90 gives c = 0
        // and s = −1, so m1 = −scaleX: the x axis maps to (0, −1), a clockwise turn.
        const float c = 1.0f - 2.0f * qz * qz;
        const float s = 2.0f * qw * qz;
        const float m0 = c * _scaleX, m1 = s * _scaleX;
        const float m4 = -s * _scaleY, m5 = c * _scaleY;
        // Example: no rotation, scale 1, anchor (50, 25) at position (100, 100) give m12 = 50 and
        // m13 = 75, so the anchor point (50, 25) maps onto (100, 100).
        const float m12 = x - (m0 * anchor.x + m4 * anchor.y);
        const float m13 = y - (m1 * anchor.x + m5 * anchor.y);
        float* m = _transform.m;
#if defined(__SSE2__)
        // Whole columns at once: the model-view copy that follows reads them
        // so, and a wide read of narrow writes still in flight would wait for
        // them to land.
        _mm_storeu_ps(m, _mm_setr_ps(m0, m1, 0.0f, 0.0f));
        _mm_storeu_ps(m + 4, _mm_setr_ps(m4, m5, 0.0f, 0.0f));
        _mm_storeu_ps(m + 8, _mm_setr_ps(0.0f, 0.0f, _scaleZ, 0.0f));
        _mm_storeu_ps(m + 12, _mm_setr_ps(m12, m13, z, 1.0f));
#else
        m[0] = m0, m[1] = m1, m[2] = 0.0f, m[3] = 0.0f;
        m[4] = m4, m[5] = m5, m[6] = 0.0f, m[7] = 0.0f;
        m[8] = 0.0f, m[9] = 0.0f, m[10] = _scaleZ, m[11] = 0.0f;
        m[12] = m12, m[13] = m13, m[14] = z, m[15] = 1.0f;
#endif
        if (_useAdditionalTransform) {
            // The additional matrix is multiplied on the right, so it acts in node space before
            // the node's own transform.
            _transform = _transform * _additionalTransform;
        }
        _transformDirty = false;
        return _transform;
    }

    const bool hasAnchor = !anchor.equals(Vec2::ZERO);
    // Without skew the scaled anchor is taken off here and added back in the translation, so the
    // translation lands on the position. With skew the anchor correction comes after the skew
    // below.
    if (!needsSkew && hasAnchor) {
        x -= scaledAnchor.x;
        y -= scaledAnchor.y;
    }

    Mat4 translation;
    Mat4::createTranslation(x + scaledAnchor.x, y + scaledAnchor.y, z, &translation);
    Mat4::createRotation(_rotationQuat, &_transform);

    // Rotational skew: turn the x and y axes by their own angles.
    if (_rotationZ_X != _rotationZ_Y) {
        float radiansX = -_rotationZ_X * kDegreesToRadians;
        float radiansY = -_rotationZ_Y * kDegreesToRadians;
        float cx = cosf(radiansX), sx = sinf(radiansX);
        float cy = cosf(radiansY), sy = sinf(radiansY);
        for (int column : {0, 4, 8}) {
            float u = _transform.m[column];
            float v = _transform.m[column + 1];
            _transform.m[column] = cy * u - sx * v;
            _transform.m[column + 1] = sy * u + cx * v;
        }
    }

    _transform = translation * _transform;
    _transform.translate(-scaledAnchor.x, -scaledAnchor.y, 0.0f);

    // Scaling the first three columns equals multiplying by a scale matrix on the right, so scale
    // acts first, in node space.
    if (_scaleX != 1.0f) {
        _transform.m[0] *= _scaleX, _transform.m[1] *= _scaleX, _transform.m[2] *= _scaleX;
    }
    if (_scaleY != 1.0f) {
        _transform.m[4] *= _scaleY, _transform.m[5] *= _scaleY, _transform.m[6] *= _scaleY;
    }
    if (_scaleZ != 1.0f) {
        _transform.m[8] *= _scaleZ, _transform.m[9] *= _scaleZ, _transform.m[10] *= _scaleZ;
    }

    if (needsSkew) {
        Mat4 skew;
        skew.m[1] = tanf(_skewY * kDegreesToRadians);
        // Example: skewX 45 gives tan = 1 in m[4], so x' = x + y before the node's own transform.
        skew.m[4] = tanf(_skewX * kDegreesToRadians);
        _transform = _transform * skew;
        // Skew about the anchor point rather than the origin.
        if (hasAnchor) {
            _transform.m[12] += -_transform.m[4] * anchor.y - _transform.m[0] * anchor.x;
            _transform.m[13] += -_transform.m[5] * anchor.y - _transform.m[1] * anchor.x;
        }
    }

    if (_useAdditionalTransform) {
        _transform = _transform * _additionalTransform;
    }

    _transformDirty = false;
    return _transform;
}

AffineTransform Node::getNodeToParentAffineTransform() const
{
    return TransformUtils::matrixToAffineTransform(getNodeToParentTransform());
}

void Node::setNodeToParentTransform(const Mat4& transform)
{
    // The given matrix replaces the computed one until a setter marks it dirty again.
    // _transformUpdated passes the change to the next visit.
    _transform = transform;
    _transformDirty = false;
    _transformUpdated = true;
}

const Mat4& Node::getParentToNodeTransform() const
{
    if (_inverseDirty) {
        // The inverse is computed only when flagged and kept until then.
        _inverse = getNodeToParentTransform().getInversed();
        _inverseDirty = false;
    }
    return _inverse;
}

AffineTransform Node::getParentToNodeAffineTransform() const
{
    return TransformUtils::matrixToAffineTransform(getParentToNodeTransform());
}

Mat4 Node::getNodeToWorldTransform() const
{
    Mat4 t = getNodeToParentTransform();
    // Each call walks up the whole chain, multiplying parents on the left; nothing is cached, so
    // the cost grows with depth.
    for (const Node* p = _parent; p; p = p->getParent()) {
        t = p->getNodeToParentTransform() * t;
    }
    return t;
}

AffineTransform Node::getNodeToWorldAffineTransform() const
{
    AffineTransform t = getNodeToParentAffineTransform();
    for (const Node* p = _parent; p; p = p->getParent()) {
        // Concatenated child first, then each parent, mirroring the matrix order above.
        t = AffineTransformConcat(t, p->getNodeToParentAffineTransform());
    }
    return t;
}

Mat4 Node::getWorldToNodeTransform() const
{
    return getNodeToWorldTransform().getInversed();
}

AffineTransform Node::getWorldToNodeAffineTransform() const
{
    return AffineTransformInvert(getNodeToWorldAffineTransform());
}

void Node::setAdditionalTransform(const Mat4* additionalTransform)
{
    if (additionalTransform) {
        _additionalTransform = *additionalTransform;
        _useAdditionalTransform = true;
    } else {
        _useAdditionalTransform = false;
    }
    markTransformDirty();
}

Mat4 Node::transform(const Mat4& parentTransform) const
{
    return parentTransform * getNodeToParentTransform();
}

Vec2 Node::convertToNodeSpace(const Vec2& worldPoint) const
{
    return PointApplyTransform(worldPoint, getWorldToNodeTransform());
}

Vec2 Node::convertToWorldSpace(const Vec2& nodePoint) const
{
    return PointApplyTransform(nodePoint, getNodeToWorldTransform());
}

Vec2 Node::convertToNodeSpaceAR(const Vec2& worldPoint) const
{
    // The result is relative to the anchor point rather than the node's lower-left corner.
    return convertToNodeSpace(worldPoint) - _anchorPointInPoints;
}

Vec2 Node::convertToWorldSpaceAR(const Vec2& nodePoint) const
{
    return convertToWorldSpace(nodePoint + _anchorPointInPoints);
}

// ---------------------------------------------------------------------------
// Scheduling and actions

void Node::scheduleUpdate()
{
    scheduleUpdateWithPriority(0);
}

void Node::scheduleUpdateWithPriority(int priority)
{
    // A node that is not running is scheduled paused; onEnter resumes it through resume().
    _scheduler->scheduleUpdate(this, priority, !_running);
}

void Node::unscheduleUpdate()
{
    _scheduler->unscheduleUpdate(this);
}

void Node::schedule(SchedulerSelector selector, float interval)
{
    _scheduler->schedule(selector, this, interval, Scheduler::REPEAT_FOREVER, 0.0f, !_running);
}

void Node::scheduleCallback(const SchedulerCallback& callback, float interval, unsigned int repeat, float delay,
                            const std::string& key)
{
    _scheduler->schedule(callback, this, interval, repeat, delay, !_running, key);
}

void Node::unschedule(SchedulerSelector selector)
{
    _scheduler->unschedule(selector, this);
}

void Node::unschedule(const std::string& key)
{
    _scheduler->unschedule(key, this);
}

void Node::update(float delta)
{
    if (s_refListener) {
        s_refListener->onNodeUpdate(this, delta);
    }
    if (_componentContainer && !_componentContainer->isEmpty()) {
        _componentContainer->visit(delta);
    }
}

void Node::resume()
{
    // resume and pause act on schedules, actions and listeners together, so a node's three kinds
    // of activity are never half paused.
    _scheduler->resumeTarget(this);
    _actionManager->resumeTarget(this);
    _eventDispatcher->resumeEventListenersForTarget(this);
}

void Node::pause()
{
    _scheduler->pauseTarget(this);
    _actionManager->pauseTarget(this);
    _eventDispatcher->pauseEventListenersForTarget(this);
}

Action* Node::runAction(Action* action)
{
    // An action run on a node that is not running starts paused, like a schedule.
    _actionManager->addAction(action, this, !_running);
    return action;
}

void Node::stopAction(Action* action)
{
    _actionManager->removeAction(action);
}

void Node::stopAllActions()
{
    _actionManager->removeAllActionsFromTarget(this);
}

Action* Node::getActionByTag(int tag)
{
    return _actionManager->getActionByTag(tag, this);
}

ssize_t Node::getNumberOfRunningActions() const
{
    return _actionManager->getNumberOfRunningActionsInTarget(this);
}

void Node::setScheduler(Scheduler* scheduler)
{
    if (scheduler != _scheduler) {
        // The old scheduler drops this node's callbacks, and they are not moved to the new one.
        _scheduler->unscheduleAllForTarget(this);
        replaceLink(_scheduler, scheduler);
    }
}

void Node::setEventDispatcher(EventDispatcher* dispatcher)
{
    if (dispatcher != _eventDispatcher) {
        // Listeners are removed from the old dispatcher and not registered with the new one.
        _eventDispatcher->removeEventListenersForTarget(this);
        replaceLink(_eventDispatcher, dispatcher);
    }
}

void Node::setActionManager(ActionManager* actionManager)
{
    if (actionManager != _actionManager) {
        _actionManager->removeAllActionsFromTarget(this);
        replaceLink(_actionManager, actionManager);
    }
}

// ---------------------------------------------------------------------------
// Components

Component* Node::getComponent(const std::string& name) const
{
    return _componentContainer ? _componentContainer->get(name) : nullptr;
}

bool Node::addComponent(Component* component)
{
    if (!_componentContainer) {
        // The container is created on first use; getters and removals answer null or false without
        // it.
        _componentContainer = new ComponentContainer(this);
    }
    return _componentContainer->add(component);
}

bool Node::removeComponent(const std::string& name)
{
    return _componentContainer ? _componentContainer->remove(name) : false;
}

bool Node::removeComponent(Component* component)
{
    return _componentContainer ? _componentContainer->remove(component) : false;
}

void Node::removeAllComponents()
{
    if (_componentContainer) {
        _componentContainer->removeAll();
    }
}

// ---------------------------------------------------------------------------
// Colour and opacity

void Node::setOpacity(uint8_t opacity)
{
    // Both values are set, then updateCascadeOpacity recomputes the displayed one from the
    // parent's and pushes it down.
    _displayedOpacity = _realOpacity = opacity;
    updateCascadeOpacity();
}

void Node::updateDisplayedOpacity(uint8_t parentOpacity)
{
    // Example: real 200 under a parent showing 128 gives 200 × 128 / 255 ≈ 100.4, truncated to
    // 100.
    _displayedOpacity = static_cast<uint8_t>(_realOpacity * parentOpacity / 255.0);
    // The virtual updateColor lets a drawing subclass refresh its vertex colours on every
    // displayed change.
    updateColor();
    if (_cascadeOpacityEnabled) {
        forEachNode(_children, [this](Node* child) { child->updateDisplayedOpacity(_displayedOpacity); });
    }
}

void Node::setCascadeOpacityEnabled(bool cascadeOpacityEnabled)
{
    if (_cascadeOpacityEnabled == cascadeOpacityEnabled) {
        return;
    }
    _cascadeOpacityEnabled = cascadeOpacityEnabled;
    if (cascadeOpacityEnabled) {
        updateCascadeOpacity();
    } else {
        disableCascadeOpacity();
    }
}

void Node::updateCascadeOpacity()
{
    // A parent that is missing or not cascading counts as fully opaque, so the node shows its own
    // opacity.
    uint8_t parentOpacity = 255;
    if (_parent && _parent->isCascadeOpacityEnabled()) {
        parentOpacity = _parent->getDisplayedOpacity();
    }
    updateDisplayedOpacity(parentOpacity);
}

void Node::disableCascadeOpacity()
{
    _displayedOpacity = _realOpacity;
    // Each child goes back to its own opacity, as if under an opaque parent.
    forEachNode(_children, [](Node* child) { child->updateDisplayedOpacity(255); });
}

void Node::setColor(const Color3B& color)
{
    _displayedColor = _realColor = color;
    updateCascadeColor();
}

void Node::updateDisplayedColor(const Color3B& parentColor)
{
    // Each channel is scaled like opacity. Example: red 200 under a parent red of 128 gives 100.
    _displayedColor.r = static_cast<uint8_t>(_realColor.r * parentColor.r / 255.0);
    _displayedColor.g = static_cast<uint8_t>(_realColor.g * parentColor.g / 255.0);
    _displayedColor.b = static_cast<uint8_t>(_realColor.b * parentColor.b / 255.0);
    updateColor();
    if (_cascadeColorEnabled) {
        forEachNode(_children, [this](Node* child) { child->updateDisplayedColor(_displayedColor); });
    }
}

void Node::setCascadeColorEnabled(bool cascadeColorEnabled)
{
    if (_cascadeColorEnabled == cascadeColorEnabled) {
        return;
    }
    _cascadeColorEnabled = cascadeColorEnabled;
    if (cascadeColorEnabled) {
        updateCascadeColor();
    } else {
        disableCascadeColor();
    }
}

void Node::updateCascadeColor()
{
    Color3B parentColor = Color3B::WHITE;
    if (_parent && _parent->isCascadeColorEnabled()) {
        parentColor = _parent->getDisplayedColor();
    }
    updateDisplayedColor(parentColor);
}

void Node::disableCascadeColor()
{
    // Each child goes back to its own colour, as if under white. This node's displayed colour is
    // not recomputed here.
    forEachNode(_children, [](Node* child) { child->updateDisplayedColor(Color3B::WHITE); });
}

} // namespace e2d
