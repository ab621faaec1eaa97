#pragma once
// Node: the base of everything in the scene graph. A node owns an ordered
// list of children (each retained) and keeps a weak link to its parent; it
// carries a tag and a name for lookup, a local z order that sorts its
// siblings (ties broken by order of arrival) and a global z order for the
// renderer; its position, scale, rotation, skew, anchor point and content
// size make its node-to-parent transform, which is cached and rebuilt when a
// setter marks it dirty. Colour and opacity can cascade to the children.
//
// A node takes the director's scheduler, action manager and event
// dispatcher when it is constructed (each retained) and pauses and resumes
// its scheduled work, actions and scene-graph listeners together as it exits
// and enters the running scene. The engine hook (s_refListener) hears about
// every node entering, exiting and updating.
//
// create() answers an autoreleased node. Main thread only.

#include "engine/core/Color.h"
#include "engine/core/Geometry.h"
#include "engine/core/Mat4.h"
#include "engine/core/AffineTransform.h"
#include "engine/core/Quaternion.h"
#include "engine/core/Ref.h"
#include "engine/core/Scheduler.h"
#include "engine/core/Vec2.h"
#include "engine/core/Vec3.h"
#include "engine/core/Vector.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>

namespace e2d {

class Action;
class ActionManager;
class Component;
class ComponentContainer;
class Director;
class EventDispatcher;
class GLProgram;
class GLProgramState;
class Renderer;
class Scene;

class Node : public Ref {
public:
    static constexpr int INVALID_TAG = -1;

    // Visit flags handed from parent to child.
    enum : uint32_t {
        FLAGS_TRANSFORM_DIRTY = 1 << 0,   // recompute the model-view matrix of the subtree
        FLAGS_CONTENT_SIZE_DIRTY = 1 << 1, // a content size changed: normalized positions re-apply
        FLAGS_RENDER_AS_3D = 1 << 3,
        FLAGS_DIRTY_MASK = FLAGS_TRANSFORM_DIRTY | FLAGS_CONTENT_SIZE_DIRTY,
    };

    // Autoreleased; null when init fails.
    static Node* create();

    // The arrival stamp the next added or reordered child takes.
    static int getGlobalOrderOfArrival();

    // Sibling order: a before b when a's local z is smaller, or equal with an
    // earlier arrival.
    static bool nodeComparisonLess(Node* a, Node* b);
    template <class T>
    static void sortNodes(Vector<T*>& nodes);

    ~Node() override;

    // "<Node | Tag = %d".
    virtual std::string getDescription() const;

    // --- ordering ---------------------------------------------------------
    // Re-sorts this node among its siblings at the parent's next visit (with a
    // fresh arrival stamp) and marks its listeners' order dirty.
    virtual void setLocalZOrder(int localZOrder);
    virtual void setZOrder(int localZOrder) { setLocalZOrder(localZOrder); }
    // Stores the value only.
    virtual void _setLocalZOrder(int z);
    virtual int getLocalZOrder() const { return _localZOrder; }
    virtual int getZOrder() const { return getLocalZOrder(); }
    virtual void setGlobalZOrder(float globalZOrder);
    virtual float getGlobalZOrder() const { return _globalZOrder; }

    // --- geometry (points; angles in degrees) --------------------------------
    virtual void setScaleX(float scaleX);
    virtual float getScaleX() const { return _scaleX; }
    virtual void setScaleY(float scaleY);
    virtual float getScaleY() const { return _scaleY; }
    virtual void setScaleZ(float scaleZ);
    virtual float getScaleZ() const { return _scaleZ; }
    // Sets all three scales.
    virtual void setScale(float scale);
    // The x scale.
    virtual float getScale() const { return _scaleX; }
    // Sets x and y (z unchanged).
    virtual void setScale(float scaleX, float scaleY);

    virtual void setPosition(const Vec2& position) { setPosition(position.x, position.y); }
    // A fraction of the parent's content size, applied at the next visit.
    virtual void setNormalizedPosition(const Vec2& position);
    virtual const Vec2& getPosition() const { return _position; }
    virtual const Vec2& getNormalizedPosition() const { return _normalizedPosition; }
    // Stops using the normalized position.
    virtual void setPosition(float x, float y);
    virtual void getPosition(float* x, float* y) const;
    virtual void setPositionX(float x) { setPosition(x, _position.y); }
    virtual float getPositionX() const { return _position.x; }
    virtual void setPositionY(float y) { setPosition(_position.x, y); }
    virtual float getPositionY() const { return _position.y; }
    virtual void setPosition3D(const Vec3& position);
    virtual Vec3 getPosition3D() const { return Vec3(_position.x, _position.y, _positionZ); }
    virtual void setPositionZ(float positionZ);
    virtual void setVertexZ(float vertexZ) { setPositionZ(vertexZ); }
    virtual float getPositionZ() const { return _positionZ; }
    virtual float getVertexZ() const { return getPositionZ(); }

    virtual void setSkewX(float skewX);
    virtual float getSkewX() const { return _skewX; }
    virtual void setSkewY(float skewY);
    virtual float getSkewY() const { return _skewY; }

    // Normalized: (0, 0) bottom left, (1, 1) top right of the content.
    virtual void setAnchorPoint(const Vec2& anchorPoint);
    virtual const Vec2& getAnchorPoint() const { return _anchorPoint; }
    virtual const Vec2& getAnchorPointInPoints() const { return _anchorPointInPoints; }
    virtual void setContentSize(const Size& contentSize);
    virtual const Size& getContentSize() const { return _contentSize; }

    virtual void setVisible(bool visible);
    virtual bool isVisible() const { return _visible; }

    // Rotation about z (clockwise in degrees); sets both z angles.
    virtual void setRotation(float rotation);
    virtual float getRotation() const { return _rotationZ_X; }
    virtual void setRotation3D(const Vec3& rotation);
    virtual Vec3 getRotation3D() const { return Vec3(_rotationX, _rotationY, _rotationZ_X); }
    virtual void setRotationQuat(const Quaternion& quat);
    virtual Quaternion getRotationQuat() const { return _rotationQuat; }
    // Rotational skew: the x and y axes turn by their own angles.
    virtual void setRotationSkewX(float rotationX);
    virtual void setRotationX(float rotationX) { setRotationSkewX(rotationX); }
    virtual float getRotationSkewX() const { return _rotationZ_X; }
    virtual float getRotationX() const { return getRotationSkewX(); }
    virtual void setRotationSkewY(float rotationY);
    virtual void setRotationY(float rotationY) { setRotationSkewY(rotationY); }
    virtual float getRotationSkewY() const { return _rotationZ_Y; }
    virtual float getRotationY() const { return getRotationSkewY(); }

    // The position places the lower-left corner instead of the anchor point.
    virtual void setIgnoreAnchorPointForPosition(bool ignore);
    virtual bool isIgnoreAnchorPointForPosition() const { return _ignoreAnchorPointForPosition; }

    // --- children -----------------------------------------------------------
    // The child must exist, have no parent and not be this node or one of its
    // ancestors; otherwise the call is logged and changes nothing. A child
    // added to a running node enters at once.
    virtual void addChild(Node* child);
    virtual void addChild(Node* child, int localZOrder);
    virtual void addChild(Node* child, int localZOrder, int tag);
    virtual void addChild(Node* child, int localZOrder, const std::string& name);
    // The first child with the tag, or null.
    virtual Node* getChildByTag(int tag) const;
    // The first child with the name, or null.
    virtual Node* getChildByName(const std::string& name) const;
    template <class T>
    T getChildByName(const std::string& name) const
    {
        return static_cast<T>(getChildByName(name));
    }
    // Calls `callback` on every node whose name matches the pattern until it
    // answers true. The pattern is a '/'-separated path of ECMAScript regular
    // expressions, each matched against a whole name: "a/b" finds the
    // children b of the children a; a leading "//" searches the whole
    // subtree; a trailing "/.." looks from every child whose name is letters
    // and digits. A malformed expression is logged and ends the walk.
    virtual void enumerateChildren(const std::string& name, const std::function<bool(Node* node)>& callback) const;
    virtual Vector<Node*>& getChildren() { return _children; }
    virtual const Vector<Node*>& getChildren() const { return _children; }
    virtual ssize_t getChildrenCount() const { return _children.size(); }
    virtual void setParent(Node* parent);
    virtual Node* getParent() { return _parent; }
    virtual const Node* getParent() const { return _parent; }

    // The same as removeFromParentAndCleanup(true).
    virtual void removeFromParent();
    virtual void removeFromParentAndCleanup(bool cleanup);
    // A running child exits first; `cleanup` also drops its actions and
    // scheduled work. The child is released (and may be destroyed).
    virtual void removeChild(Node* child, bool cleanup = true);
    virtual void removeChildByTag(int tag, bool cleanup = true);
    virtual void removeChildByName(const std::string& name, bool cleanup = true);
    virtual void removeAllChildren();
    virtual void removeAllChildrenWithCleanup(bool cleanup);
    // Stores the child's new local z, stamps its arrival and re-sorts the
    // children at the next visit.
    virtual void reorderChild(Node* child, int localZOrder);
    // Sorts the children by sibling order when a change asked for it.
    virtual void sortAllChildren();

    virtual int getTag() const { return _tag; }
    virtual void setTag(int tag) { _tag = tag; }
    virtual const std::string& getName() const { return _name; }
    virtual void setName(const std::string& name);
    // Not owned.
    virtual void* getUserData() { return _userData; }
    virtual const void* getUserData() const { return _userData; }
    virtual void setUserData(void* userData) { _userData = userData; }
    // Retained.
    virtual Ref* getUserObject() { return _userObject; }
    virtual const Ref* getUserObject() const { return _userObject; }
    virtual void setUserObject(Ref* userObject);

    // --- GL program -----------------------------------------------------------------
    // The state the node draws with (retained; null allowed).
    virtual void setGLProgramState(GLProgramState* glProgramState);
    // Switches to the shared state of `program`; nothing when the current
    // state already uses it.
    virtual void setGLProgram(GLProgram* program);
    GLProgramState* getGLProgramState() const { return _glProgramState; }
    // The state's program; null without a state.
    GLProgram* getGLProgram() const;

    // --- life cycle ---------------------------------------------------------------
    // Between onEnter and onExit.
    virtual bool isRunning() const { return _running; }
    // In its onExit.
    bool isExiting() const { return _exiting; }
    // Enters the children, resumes this node's work, marks it running and
    // then tells the engine hook.
    virtual void onEnter();
    virtual void onEnterTransitionDidFinish();
    // Tells the engine hook, pauses this node's work, marks it not running,
    // then exits the children.
    virtual void onExit();
    virtual void onExitTransitionDidStart();
    // Drops the actions and scheduled work of the whole subtree.
    virtual void cleanup();

    // --- drawing ------------------------------------------------------------------
    // Queues this node's render commands; nothing in a plain node.
    virtual void draw(Renderer* renderer, const Mat4& transform, uint32_t flags);
    virtual void draw();
    // Computes this node's model-view matrix from the parent's, then visits
    // the children with negative local z, draws itself, and visits the other
    // children. An invisible node skips its whole subtree.
    virtual void visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags);
    virtual void visit();

    // The scene at the root of this node's tree, or null (also for a scene itself).
    virtual Scene* getScene() const;
    // The content rectangle in the parent's space.
    virtual Rect getBoundingBox() const;
    virtual Rect boundingBox() const { return getBoundingBox(); }

    // --- links --------------------------------------------------------------------
    // Swapping a link drops everything this node registered with the old one.
    virtual void setEventDispatcher(EventDispatcher* dispatcher);
    virtual EventDispatcher* getEventDispatcher() const { return _eventDispatcher; }
    virtual void setActionManager(ActionManager* actionManager);
    virtual ActionManager* getActionManager() { return _actionManager; }
    virtual const ActionManager* getActionManager() const { return _actionManager; }
    // Starts the action on this node (paused while the node is not running);
    // answers the action.
    virtual Action* runAction(Action* action);
    virtual void setScheduler(Scheduler* scheduler);
    virtual Scheduler* getScheduler() { return _scheduler; }
    virtual const Scheduler* getScheduler() const { return _scheduler; }
    // Resumes (pauses) this node's scheduled work, actions and listeners.
    virtual void resume();
    virtual void pause();
    // Called every frame once scheduleUpdate ran: tells the engine hook, then
    // updates the components. dt in seconds.
    virtual void update(float delta);

    // Tells every child; batched sprites override it.
    virtual void updateTransform();

    // --- transforms ---------------------------------------------------------------
    virtual const Mat4& getNodeToParentTransform() const;
    virtual AffineTransform getNodeToParentAffineTransform() const;
    // Replaces the cached node-to-parent matrix (the inverse is left as it is).
    virtual void setNodeToParentTransform(const Mat4& transform);
    virtual AffineTransform nodeToParentTransform() const { return getNodeToParentAffineTransform(); }
    virtual const Mat4& getParentToNodeTransform() const;
    virtual AffineTransform getParentToNodeAffineTransform() const;
    virtual AffineTransform parentToNodeTransform() const { return getParentToNodeAffineTransform(); }
    virtual Mat4 getNodeToWorldTransform() const;
    virtual AffineTransform getNodeToWorldAffineTransform() const;
    virtual AffineTransform nodeToWorldTransform() const { return getNodeToWorldAffineTransform(); }
    virtual Mat4 getWorldToNodeTransform() const;
    virtual AffineTransform getWorldToNodeAffineTransform() const;
    virtual AffineTransform worldToNodeTransform() const { return getWorldToNodeAffineTransform(); }

    // --- components ---------------------------------------------------------------
    // False when a component of the same name is attached already. Adding a
    // component does not schedule this node's update.
    virtual bool addComponent(Component* component);
    virtual bool removeComponent(const std::string& name);
    virtual bool removeComponent(Component* component);
    // Also unschedules this node's update.
    virtual void removeAllComponents();

    // --- colour and opacity ---------------------------------------------------
    virtual uint8_t getOpacity() const { return _realOpacity; }
    virtual uint8_t getDisplayedOpacity() const { return _displayedOpacity; }
    virtual void setOpacity(uint8_t opacity);
    // displayed = real · parentOpacity / 255, then pushed on to the children
    // when the cascade is on.
    virtual void updateDisplayedOpacity(uint8_t parentOpacity);
    virtual bool isCascadeOpacityEnabled() const { return _cascadeOpacityEnabled; }
    virtual void setCascadeOpacityEnabled(bool cascadeOpacityEnabled);
    virtual const Color3B& getColor() const { return _realColor; }
    virtual const Color3B& getDisplayedColor() const { return _displayedColor; }
    virtual void setColor(const Color3B& color);
    virtual void updateDisplayedColor(const Color3B& parentColor);
    virtual bool isCascadeColorEnabled() const { return _cascadeColorEnabled; }
    virtual void setCascadeColorEnabled(bool cascadeColorEnabled);
    // Nothing in a plain node.
    virtual void setOpacityModifyRGB(bool value) {}
    virtual bool isOpacityModifyRGB() const { return false; }

    virtual bool init() { return true; }

    // --- plain operations ---------------------------------------------------------
    void setOrderOfArrival(int orderOfArrival) { _orderOfArrival = orderOfArrival; }
    int getOrderOfArrival() const { return _orderOfArrival; }

    // Scheduling: the work is registered paused while this node is not running.
    void scheduleUpdate();
    void scheduleUpdateWithPriority(int priority);
    void unscheduleUpdate();
    // Repeats forever at the interval (seconds; 0 every frame).
    void schedule(SchedulerSelector selector, float interval);
    void scheduleCallback(const SchedulerCallback& callback, float interval, unsigned int repeat, float delay,
                          const std::string& key);
    void unschedule(SchedulerSelector selector);
    void unschedule(const std::string& key);

    void stopAction(Action* action);
    void stopAllActions();
    Action* getActionByTag(int tag);
    ssize_t getNumberOfRunningActions() const;

    // The attached component with the name, or null.
    Component* getComponent(const std::string& name) const;

    // Copies the matrix and applies it after the node's own transform; null
    // stops using it.
    void setAdditionalTransform(const Mat4* additionalTransform);
    // parentTransform · node-to-parent.
    Mat4 transform(const Mat4& parentTransform) const;
    // Applies a pending normalized position, computes this node's flags from
    // the parent's and, when they say so, its model-view matrix.
    uint32_t processParentFlags(const Mat4& parentTransform, uint32_t parentFlags);
    // Whether the camera being visited (if any) may draw this node.
    bool isVisitableByVisitingCamera() const;
    const Mat4& getModelViewTransform() const { return _modelViewTransform; }

    Vec2 convertToNodeSpace(const Vec2& worldPoint) const;
    Vec2 convertToWorldSpace(const Vec2& nodePoint) const;
    // Relative to the anchor point.
    Vec2 convertToNodeSpaceAR(const Vec2& worldPoint) const;
    Vec2 convertToWorldSpaceAR(const Vec2& nodePoint) const;

    unsigned short getCameraMask() const { return _cameraMask; }
    void setCameraMask(unsigned short mask, bool applyChildren = true);

    void setOnEnterCallback(const std::function<void()>& callback) { _onEnterCallback = callback; }
    void setOnExitCallback(const std::function<void()>& callback) { _onExitCallback = callback; }
    void setOnEnterTransitionDidFinishCallback(const std::function<void()>& callback)
    {
        _onEnterTransitionDidFinishCallback = callback;
    }
    void setOnExitTransitionDidStartCallback(const std::function<void()>& callback)
    {
        _onExitTransitionDidStartCallback = callback;
    }

protected:
    Node();

    // Colour and opacity pushed from this node to its children.
    virtual void updateCascadeOpacity();
    virtual void disableCascadeOpacity();
    virtual void updateCascadeColor();
    virtual void disableCascadeColor();
    // Drawable classes rebuild their vertex colours here.
    virtual void updateColor() {}

    // Logs and answers false when the child cannot be adopted.
    bool canAdopt(const Node* child, const char* operation) const;
    // The common add: `setTag` or `setName` on the child, by `useTag`.
    void addChildHelper(Node* child, int localZOrder, int tag, const std::string& name, bool useTag);
    // Makes this node the child's parent, stamps its arrival, enters it when
    // this node runs and pushes the cascading colour and opacity to it.
    void adopt(Node* child);
    // Exits the child when this node runs, cleans it up when asked, and
    // clears its parent; the caller drops it from its list.
    void exitAndUnparent(Node* child, bool doCleanup);
    // Exits, cleans up and unparents the child at `index`, then drops it.
    void detachChild(Node* child, ssize_t index, bool doCleanup);
    // Stamps the child with the next arrival number.
    static void stampArrival(Node* child);
    // Holds (retains) an object for its scope, across handlers that may drop
    // every other reference to it.
    class Hold {
    public:
        explicit Hold(Ref* object) : _object(object)
        {
            if (_object) {
                _object->retain();
            }
        }
        ~Hold()
        {
            if (_object) {
                _object->release();
            }
        }
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;

    private:
        Ref* _object;
    };
    // Calls `step` on each node of the list, by index (for steps that call
    // no handler: they leave the list as it is).
    template <class Step>
    static void forEachNode(const Vector<Node*>& nodes, Step step)
    {
        for (ssize_t i = 0; i < nodes.size(); ++i) {
            step(nodes.at(i));
        }
    }
    // Calls `step` on each node of the list as it stood when the walk began,
    // held (retained) until the walk ends, skipping the nodes that are no
    // longer this node's children when their turn comes: a step may run
    // handlers that add, remove or free nodes anywhere in the tree.
    template <class Step>
    void walkOwnNodes(const Vector<Node*>& nodes, Step step)
    {
        if (nodes.empty()) {
            return;
        }
        const Vector<Node*> held(nodes);
        for (Node* node : held) {
            if (node->_parent == this) {
                step(node);
            }
        }
    }
    // Enters the nodes of the list that are this node's and not running, in
    // order; then, in further passes, those that the handlers added meanwhile
    // (also a node they took away and added again, after it had its turn).
    // Stops once this node has been removed while it enters (or, entered,
    // has left the stage).
    void enterNodes(const Vector<Node*>& nodes);
    // Exits the nodes of the list that are this node's and still running
    // (and not already exiting), in order.
    void exitNodes(const Vector<Node*>& nodes);
    // The children's part of onEnter: enters them with this node marked as
    // entering; false when this node was removed from its parent meanwhile,
    // in which case it does not run and the children that entered have left
    // again.
    bool enterChildren();
    // Exits (when the node runs), cleans up (when asked) and unparents each
    // node of the list that is still this node's, then drops from the list
    // every node that is no longer this node's.
    void detachAll(Vector<Node*>& nodes, bool doCleanup);
    // The two halves of visiting a sorted child list around a node's own
    // draw: visitBelowZero visits the leading nodes with a negative local z
    // (they lie beneath the node) and answers the index of the first one it
    // left; visitFrom visits the nodes from `start` on.
    static ssize_t visitBelowZero(const Vector<Node*>& nodes, Renderer* renderer, const Mat4& transform,
                                  uint32_t flags);
    static void visitFrom(const Vector<Node*>& nodes, ssize_t start, Renderer* renderer, const Mat4& transform,
                          uint32_t flags);
    // Asks the memory for the fields the visit reads (no effect on the node).
    void prefetchVisitFields() const;

    void markTransformDirty()
    {
        _transformUpdated = true;
        _transformDirty = true;
        _inverseDirty = true;
    }
    // Stores a geometry value and marks the transform dirty; false (nothing
    // done) when the value is unchanged.
    bool setTransformField(float& field, float value);
    // Retains the new link, releases the old one, stores the new one.
    template <class T>
    static void replaceLink(T*& link, T* value)
    {
        E2D_SAFE_RETAIN(value);
        E2D_SAFE_RELEASE(link);
        link = value;
    }
    void updateRotationQuat();
    void updateRotation3D();

    // What the transform setters write comes first, in the cache line of the
    // table of virtual operations that every call through it reads: a setter
    // called on many nodes in turn then waits for one line per node.
    Vec2 _position;
    float _positionZ = 0.0f;
    bool _usingNormalizedPosition = false;
    bool _normalizedPositionDirty = false;
    bool _contentSizeDirty = true;
    mutable bool _transformDirty = true;
    mutable bool _inverseDirty = true;
    bool _useAdditionalTransform = false;
    bool _transformUpdated = true;
    bool _visible = true;
    bool _ignoreAnchorPointForPosition = false;
    bool _reorderChildDirty = false;
    bool _running = false;
    bool _isTransitionFinished = false;
    // In its onExit (a removal then does not exit it again).
    bool _exiting = false;
    // Its children are entering (onEnter); _enterAborted: it was removed
    // from its parent meanwhile.
    bool _entering = false;
    bool _enterAborted = false;
    unsigned short _cameraMask = 1;
    // For drawing subclasses that keep a quad (sprites): their transform
    // setters mark it (and their children's) for an update in this same line.
    bool _quadDirty = false;
    bool _quadRecursiveDirty = false;

    mutable Mat4 _inverse;
    Mat4 _additionalTransform;
    Vec2 _normalizedPosition;
    Vec2 _anchorPoint;

    Node* _parent = nullptr;
    Director* _director = nullptr;

    int _tag = INVALID_TAG;
    std::string _name;
    size_t _hashOfName = 0;
    void* _userData = nullptr;
    Ref* _userObject = nullptr;

    int _orderOfArrival = 0;

    Scheduler* _scheduler = nullptr;
    ActionManager* _actionManager = nullptr;
    EventDispatcher* _eventDispatcher = nullptr;

    ComponentContainer* _componentContainer = nullptr;

    uint8_t _displayedOpacity = 255;
    uint8_t _realOpacity = 255;
    Color3B _displayedColor{255, 255, 255};
    Color3B _realColor{255, 255, 255};
    bool _cascadeColorEnabled = false;
    bool _cascadeOpacityEnabled = false;

    std::function<void()> _onEnterCallback;
    std::function<void()> _onExitCallback;
    std::function<void()> _onEnterTransitionDidFinishCallback;
    std::function<void()> _onExitTransitionDidStartCallback;

    // The rest of what every frame reads or writes for every node (the
    // visit, drawing) comes last and together, so that it runs on into the
    // hot fields of a drawing subclass: a frame over many nodes then waits
    // for fewer cache lines per node.
    Mat4 _modelViewTransform;
    mutable Mat4 _transform;

    int _localZOrder = 0;
    float _globalZOrder = 0.0f;

    Vector<Node*> _children;
    GLProgramState* _glProgramState = nullptr;

    float _rotationX = 0.0f;
    float _rotationY = 0.0f;
    float _rotationZ_X = 0.0f;
    float _rotationZ_Y = 0.0f;
    Quaternion _rotationQuat;

    float _scaleX = 1.0f;
    float _scaleY = 1.0f;
    float _scaleZ = 1.0f;

    float _skewX = 0.0f;
    float _skewY = 0.0f;

    Vec2 _anchorPointInPoints;
    Size _contentSize;

private:
    bool doEnumerate(const std::string& pattern, const std::function<bool(Node*)>& callback) const;
    bool doEnumerateRecursive(const Node* node, const std::string& pattern,
                              const std::function<bool(Node*)>& callback) const;
};

template <class T>
void Node::sortNodes(Vector<T*>& nodes)
{
    std::sort(nodes.begin(), nodes.end(), [](T* a, T* b) { return nodeComparisonLess(a, b); });
}

} // namespace e2d
