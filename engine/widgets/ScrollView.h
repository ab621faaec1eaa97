#pragma once
// ScrollView: a clipping layout that shows a larger inner container through
// its own rectangle and lets the user drag it vertically, horizontally or
// both ways. Every child added to the scroll view goes into the inner
// container (a protected child, anchored at its bottom-left corner, never
// smaller than the view). On top of dragging it offers:
// - inertia: a flick goes on as a decelerating automatic scroll (at most
//   1000 points per second, slowing by 1000 points per second squared);
// - bounce: when on, the content may be dragged until an edge is a third of
//   the view inside, and springs back in a fifth of a second on release;
// - immediate jumps and timed scrolls to the top or bottom;
// - the take-over of touches that begin on a child widget: once such a
//   touch has moved more than 5 points the child loses its pressed look and
//   the content follows the finger;
// - nine scroll events (EventType), told to the scroll callback and then to
//   the editor callback as their integer codes.
//
// Motion runs in the per-frame update, scheduled while the view is on the
// running scene. Events are delivered with the view retained, so a callback
// may remove it. create() answers an autoreleased view. Registered with the
// object factory as "ScrollView". Main thread only.

#include "engine/widgets/Layout.h"

#include <functional>
#include <string>

namespace e2d {
namespace ui {

class ScrollView : public Layout {
public:
    enum class Direction {
        NONE = 0,
        VERTICAL,
        HORIZONTAL,
        BOTH,
    };
    enum class EventType {
        SCROLL_TO_TOP = 0,
        SCROLL_TO_BOTTOM,
        SCROLL_TO_LEFT,
        SCROLL_TO_RIGHT,
        SCROLLING,
        BOUNCE_TOP,
        BOUNCE_BOTTOM,
        BOUNCE_LEFT,
        BOUNCE_RIGHT,
    };
    using ScrollViewCallback = std::function<void(Ref*, EventType)>;

    // Vertical, bounce off, inertia on. Autoreleased; null when init fails.
    static ScrollView* create();

    // "ScrollView".
    std::string getDescription() const override;

    // --- the inner container --------------------------------------------------------------
    Layout* getInnerContainer() const { return _innerContainer; }
    const Size& getInnerContainerSize() const;
    // Never smaller than the view on either axis. Growing or shrinking keeps
    // the content's top edge (vertical) or left edge (horizontal) in place
    // where it can, and the container is moved back inside the view.
    void setInnerContainerSize(const Size& size);

    // --- settings -----------------------------------------------------------------------
    virtual void setDirection(Direction direction);
    Direction getDirection() const { return _direction; }
    void setBounceEnabled(bool enabled) { _bounceEnabled = enabled; }
    bool isBounceEnabled() const { return _bounceEnabled; }
    void setInertiaScrollEnabled(bool enabled) { _inertiaScrollEnabled = enabled; }
    bool isInertiaScrollEnabled() const { return _inertiaScrollEnabled; }
    // Replaces the scroll callback.
    virtual void addEventListener(const ScrollViewCallback& callback);

    // --- moving the content -----------------------------------------------------------------
    // Stops the automatic scroll (inertia or timed) where it is.
    void stopAutoScrollChildren();
    // Stops the bounce-back where it is.
    void stopBounceChildren();
    // Puts the content's top (bottom) edge on the view's at once; no event.
    void jumpToTop();
    void jumpToBottom();
    // The same over `time` seconds: slowing to a stop when `attenuated`, at
    // an even speed otherwise. A time of 0 or less jumps at once.
    void scrollToTop(float time, bool attenuated);
    void scrollToBottom(float time, bool attenuated);
    // Places the container's bottom-left corner at `destination`, kept so
    // that no gap opens at the top or right along the scrolling axes.
    void jumpInnerContainerTo(const Vec2& destination);
    // One scroll step by (dx, dy) points along the view's direction; fires
    // SCROLLING and, for each limit that stops it, the reached-edge event.
    // False when a limit clamped the step.
    virtual bool scrollChildren(float dx, float dy);

    // --- children (those of the inner container) ---------------------------------------------
    void addChild(Node* child) override;
    void addChild(Node* child, int localZOrder) override;
    void addChild(Node* child, int localZOrder, int tag) override;
    void addChild(Node* child, int localZOrder, const std::string& name) override;
    void removeChild(Node* child, bool cleanup = true) override;
    void removeAllChildren() override;
    void removeAllChildrenWithCleanup(bool cleanup) override;
    Vector<Node*>& getChildren() override;
    const Vector<Node*>& getChildren() const override;
    ssize_t getChildrenCount() const override;
    Node* getChildByTag(int tag) const override;
    Node* getChildByName(const std::string& name) const override;

    // The inner container's type; the scroll view itself arranges nothing.
    void setLayoutType(Type type) override;
    Type getLayoutType() const override;
    void doLayout() override;

    // --- touches ------------------------------------------------------------------------
    bool onTouchBegan(Touch* touch, Event* unusedEvent) override;
    void onTouchMoved(Touch* touch, Event* unusedEvent) override;
    void onTouchEnded(Touch* touch, Event* unusedEvent) override;
    void onTouchCancelled(Touch* touch, Event* unusedEvent) override;
    // Takes over a touch that began on a descendant widget.
    void interceptTouchEvent(TouchEventType event, Widget* sender, Touch* touch) override;

    // A vertical or horizontal inner container steers focus among its
    // children; otherwise the plain widget rule answers.
    Widget* findNextFocusedWidget(FocusDirection direction, Widget* current) override;

    // --- node ---------------------------------------------------------------------------
    // Schedules the motion update.
    void onEnter() override;
    // The motion: automatic scroll, bounce-back, and the drag's duration.
    void update(float dt) override;
    bool init() override;

protected:
    ScrollView();

    void initRenderer() override;
    void onSizeChanged() override;
    Widget* createCloneInstance() override;
    void copySpecialProperties(Widget* model) override;

    // The drag: pressed, moved by the touch's last step, released.
    virtual void handlePressLogic(Touch* touch);
    virtual void handleMoveLogic(Touch* touch);
    virtual void handleReleaseLogic(Touch* touch);
    // After a release: the bounce-back when needed, else the inertia of a
    // drag that lasted more than 16 ms.
    virtual void startInertialScroll();

    // Starts the automatic scroll towards `destination` over `time` seconds.
    void startAutoScrollTo(const Vec2& destination, float time, bool attenuated);
    void startAutoScroll(const Vec2& direction, float speed, bool attenuated, float acceleration);
    void stepAutoScroll(float dt);
    // Clamps the step to the destination; false once it reaches it.
    bool clampToAutoScrollDestination(float* dx, float* dy) const;

    // The bounce-back, when bounce is on and an edge is out of place; answers
    // whether it started.
    bool startBounceIfNeeded();
    // Which edges are out of place, each firing its reached-edge event.
    void updateBounceFlags();
    void stepBounce(float dt);
    // One bounce-back step; false once an edge is back at its limit.
    bool bounceBack(float dx, float dy);

    // One step, clamped by the limits each way; fires the reached-edge event
    // of each clamp.
    bool scrollVertically(float dy);
    bool scrollHorizontally(float dx);
    bool scrollBothWays(float dx, float dy);
    void moveInnerContainer(float dx, float dy);

    // The drag limits in use: with bounce, a third of the view inside.
    float topLimit() const { return _bounceEnabled ? _bounceTopBoundary : _topBoundary; }
    float bottomLimit() const { return _bounceEnabled ? _bounceBottomBoundary : _bottomBoundary; }
    float leftLimit() const { return _bounceEnabled ? _bounceLeftBoundary : _leftBoundary; }
    float rightLimit() const { return _bounceEnabled ? _bounceRightBoundary : _rightBoundary; }

    // Tells the scroll callback, then the editor callback.
    void fireScrollEvent(EventType event);

    Layout* _innerContainer = nullptr;
    Direction _direction = Direction::VERTICAL;
    Vec2 _autoScrollDir;

    // Where the container's edges must stay, in the view's space.
    float _topBoundary = 0.0f;
    float _bottomBoundary = 0.0f;
    float _leftBoundary = 0.0f;
    float _rightBoundary = 0.0f;
    float _bounceTopBoundary = 0.0f;
    float _bounceBottomBoundary = 0.0f;
    float _bounceLeftBoundary = 0.0f;
    float _bounceRightBoundary = 0.0f;

    bool _autoScroll = false;
    float _autoScrollAddUpTime = 0.0f; // seconds since the automatic scroll began
    float _autoScrollOriginalSpeed = 0.0f; // points per second
    float _autoScrollAcceleration = -1000.0f; // points per second squared
    bool _isAutoScrollSpeedAttenuated = false;
    bool _needCheckAutoScrollDestination = false;
    Vec2 _autoScrollDestination;

    bool _bePressed = false;
    float _slidTime = 0.0f; // seconds the current drag has lasted
    Vec2 _moveChildPoint;
    float _childFocusCancelOffset = 5.0f; // points

    bool _leftBounceNeeded = false;
    bool _topBounceNeeded = false;
    bool _rightBounceNeeded = false;
    bool _bottomBounceNeeded = false;
    bool _bounceEnabled = false;
    bool _bouncing = false;
    Vec2 _bounceDir;
    float _bounceOriginalSpeed = 0.0f; // points per second
    bool _inertiaScrollEnabled = true;

    ScrollViewCallback _eventCallback;
};

} // namespace ui
} // namespace e2d
