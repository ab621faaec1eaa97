/*
 * Scrolls a clipped view over a larger inner container that holds every child added to it, since
 * the add, remove, find and layout-type calls all forward to that container. Touch moves become
 * per-step offsets, which scrollChildren clamps against the content limits and applies by moving
 * the container, firing scroll events as it goes. On release a drag either bounces back, when the
 * content has left the view's edges, or goes on by inertia. Both motions and timed scrolls are
 * flags and speeds that update steps each frame once onEnter has scheduled it. An auto-scroll that
 * is spent or blocked hands over to a bounce check.
 */
#include "engine/widgets/ScrollView.h"

#include "engine/core/ObjectFactory.h"
#include "engine/core/Touch.h"
#include "engine/widgets/detail/KeepAlive.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace e2d {
namespace ui {

namespace {

// Registers the view with the object factory under its type name, so one can be made by name
// through create().
const ObjectFactory::TypeEntry s_scrollViewType("ScrollView", []() -> Ref* { return ScrollView::create(); });

// Z order and tag of the inner container among the view's protected children.
constexpr int kInnerContainerZ = 1;
constexpr int kInnerContainerTag = 1;
// A drag must last longer than this (seconds) to go on by inertia.
constexpr float kMinInertiaSlideTime = 0.016f;
// The fastest inertia, points per second.
constexpr double kMaxInertiaSpeed = 1000.0;
// The deceleration of inertia, points per second squared.
constexpr float kInertiaAcceleration = -1000.0f;
// The bounce-back takes this long, seconds.
constexpr float kBounceTime = 0.2f;

} // namespace

ScrollView* ScrollView::create()
{
    return initAndAutorelease(new (std::nothrow) ScrollView());
}

// The view itself takes touches; init turns them off on the inner container.
ScrollView::ScrollView()
{
    setTouchEnabled(true);
}

// Fails when the base init fails or no inner container exists; clipping keeps content that has
// moved outside the view's rect from being drawn.
bool ScrollView::init()
{
    if (!Layout::init() || !_innerContainer) {
        return false;
    }
    setClippingEnabled(true);
    _innerContainer->setTouchEnabled(false);
    return true;
}

// The inner container is a protected child, so it is not among the children the add and get
// methods below reach. It is white, opaque and cascading, so the view's colour and opacity pass to
// the content. If create fails, _innerContainer is left null.
void ScrollView::initRenderer()
{
    Layout::initRenderer();
    _innerContainer = Layout::create();
    if (!_innerContainer) {
        return;
    }
    _innerContainer->setColor(Color3B::WHITE);
    _innerContainer->setOpacity(255);
    _innerContainer->setCascadeColorEnabled(true);
    _innerContainer->setCascadeOpacityEnabled(true);
    addProtectedChild(_innerContainer, kInnerContainerZ, kInnerContainerTag);
}

std::string ScrollView::getDescription() const
{
    return "ScrollView";
}

// Schedules update, so auto-scroll, bounce and the drag timer advance every frame.
void ScrollView::onEnter()
{
    Layout::onEnter();
    scheduleUpdate();
}

Widget* ScrollView::createCloneInstance()
{
    return ScrollView::create();
}

// A widget that is not a ScrollView copies nothing, not even the layout's properties; the event
// listeners are taken over as well, so both views report to the same targets.
void ScrollView::copySpecialProperties(Widget* widget)
{
    auto* model = dynamic_cast<ScrollView*>(widget);
    if (!model) {
        return;
    }
    Layout::copySpecialProperties(widget);
    // The layout's copy took the view's own type, which is never used: the
    // inner container's is the one that arranges.
    setLayoutType(model->getLayoutType());
    setInnerContainerSize(model->getInnerContainerSize());
    setDirection(model->_direction);
    setBounceEnabled(model->_bounceEnabled);
    setInertiaScrollEnabled(model->_inertiaScrollEnabled);
    _eventCallback = model->_eventCallback;
    _editorEventCallback = model->_editorEventCallback;
}

// --- the inner container ------------------------------------------------------------------

const Size& ScrollView::getInnerContainerSize() const
{
    return _innerContainer->getContentSize();
}

// Sets the top and right limits to the view's height and width, and the bounce limits at thirds: a
// height of 300 gives 200 and 100. The container then grows to at least the view's size and is
// placed at y = height minus its height. A 500-high container in a 300-high view sits at -200, its
// top level with the view's top when its anchor is zero.
void ScrollView::onSizeChanged()
{
    Layout::onSizeChanged();
    const float width = _contentSize.width;
    const float height = _contentSize.height;
    _topBoundary = height;
    _rightBoundary = width;
    _bounceTopBoundary = height - height / 3;
    _bounceBottomBoundary = height / 3;
    _bounceLeftBoundary = width / 3;
    _bounceRightBoundary = width - width / 3;
    if (!_innerContainer) {
        return;
    }
    const Size& inner = _innerContainer->getContentSize();
    const Size size(std::max(inner.width, width), std::max(inner.height, height));
    _innerContainer->setContentSize(size);
    _innerContainer->setPosition(Vec2(0, height - size.height));
}

// The requested size is raised to at least the view's size, so 200x1000 in a 300x400 view becomes
// 300x1000. Growing the height from 400 to 1000 gives offsetY = -600. scrollChildren applies that
// offset along the view's direction, subject to its limit checks and with a SCROLLING event.
void ScrollView::setInnerContainerSize(const Size& size)
{
    const detail::KeepAlive keep(this);
    const float width = _contentSize.width;
    const float height = _contentSize.height;
    const Size oldSize = _innerContainer->getContentSize();
    const Size newSize(size.width < width ? width : size.width, size.height < height ? height : size.height);
    _innerContainer->setContentSize(newSize);

    // Keep the top edge (and, when the content fits on the right, the left
    // edge) where it was.
    const float offsetX = _innerContainer->getRightBoundary() <= width ? oldSize.width - newSize.width : 0.0f;
    const float offsetY = oldSize.height - newSize.height;
    switch (_direction) {
    case Direction::VERTICAL:
        scrollChildren(0, offsetY);
        break;
    case Direction::HORIZONTAL:
        if (_innerContainer->getRightBoundary() <= width) {
            scrollChildren(offsetX, 0);
        }
        break;
    case Direction::BOTH:
        scrollChildren(offsetX, offsetY);
        break;
    case Direction::NONE:
        break;
    }

    // Back inside the view, each axis on its own.
    const Vec2& anchor = _innerContainer->getAnchorPoint();
    // An edge that ends up inside the view is moved to the view's edge, allowing for the anchor:
    // with anchor x 0.5 and width 600, x becomes 300, putting the left edge at 0.
    if (_innerContainer->getLeftBoundary() > 0) {
        _innerContainer->setPosition(Vec2(anchor.x * newSize.width, _innerContainer->getPosition().y));
    }
    if (_innerContainer->getRightBoundary() < width) {
        _innerContainer->setPosition(
            Vec2(width - (1.0f - anchor.x) * newSize.width, _innerContainer->getPosition().y));
    }
    if (_innerContainer->getPosition().y > 0) {
        _innerContainer->setPosition(Vec2(_innerContainer->getPosition().x, anchor.y * newSize.height));
    }
    if (_innerContainer->getTopBoundary() < height) {
        _innerContainer->setPosition(
            Vec2(_innerContainer->getPosition().x, height - (1.0f - anchor.y) * newSize.height));
    }
}

// --- settings ---------------------------------------------------------------------------

void ScrollView::setDirection(Direction direction)
{
    // Only stores the direction; the content is not moved or clamped until the next scroll step.
    _direction = direction;
}

// Replaces any earlier listener, so only one is kept.
void ScrollView::addEventListener(const ScrollViewCallback& callback)
{
    _eventCallback = callback;
}

// --- children ---------------------------------------------------------------------------

void ScrollView::addChild(Node* child)
{
    // Null children are ignored here and in the next form; the child's own z order and tag are
    // kept.
    if (!child) {
        return;
    }
    addChild(child, child->getLocalZOrder(), child->getTag());
}

void ScrollView::addChild(Node* child, int localZOrder)
{
    if (!child) {
        return;
    }
    addChild(child, localZOrder, child->getTag());
}

// Every add, remove and find lands on the inner container, so children move with it as it scrolls.
void ScrollView::addChild(Node* child, int localZOrder, int tag)
{
    _innerContainer->addChild(child, localZOrder, tag);
}

void ScrollView::addChild(Node* child, int localZOrder, const std::string& name)
{
    _innerContainer->addChild(child, localZOrder, name);
}

void ScrollView::removeChild(Node* child, bool cleanup)
{
    _innerContainer->removeChild(child, cleanup);
}

void ScrollView::removeAllChildren()
{
    removeAllChildrenWithCleanup(true);
}

void ScrollView::removeAllChildrenWithCleanup(bool cleanup)
{
    _innerContainer->removeAllChildrenWithCleanup(cleanup);
}

Vector<Node*>& ScrollView::getChildren()
{
    return _innerContainer->getChildren();
}

const Vector<Node*>& ScrollView::getChildren() const
{
    // The cast picks the const overload of the container's getChildren.
    return static_cast<const Layout*>(_innerContainer)->getChildren();
}

ssize_t ScrollView::getChildrenCount() const
{
    return _innerContainer->getChildrenCount();
}

Node* ScrollView::getChildByTag(int tag) const
{
    return _innerContainer->getChildByTag(tag);
}

Node* ScrollView::getChildByName(const std::string& name) const
{
    return _innerContainer->getChildByName(name);
}

// The layout type lives on the inner container, which arranges the children.
void ScrollView::setLayoutType(Type type)
{
    _innerContainer->setLayoutType(type);
}

Layout::Type ScrollView::getLayoutType() const
{
    return _innerContainer->getLayoutType();
}

// The view arranges nothing of its own; clearing the flag is all a layout pass does here.
void ScrollView::doLayout()
{
    _doLayoutDirty = false;
}

// --- scrolling steps ----------------------------------------------------------------------

bool ScrollView::scrollChildren(float dx, float dy)
{
    // A SCROLLING event fires before every step, even one that ends up clamped or has a direction
    // of NONE. The answer is false when the step met a limit, and callers use that to end
    // auto-scroll; NONE answers true.
    const detail::KeepAlive keep(this);
    fireScrollEvent(EventType::SCROLLING);
    switch (_direction) {
    case Direction::VERTICAL:
        return scrollVertically(dy);
    case Direction::HORIZONTAL:
        return scrollHorizontally(dx);
    case Direction::BOTH:
        return scrollBothWays(dx, dy);
    case Direction::NONE:
        break;
    }
    return true;
}

// Both edges are tested whatever the sign of dy, and when both trip, the top one, tested last,
// sets the offset. With a bottom limit of 0, the bottom at -50 and dy 80, the offset becomes 50:
// the bottom lands on the limit, SCROLL_TO_BOTTOM fires and the answer is false.
bool ScrollView::scrollVertically(float dy)
{
    bool scrolled = true;
    float offset = dy;
    const float bottom = _innerContainer->getBottomBoundary();
    const float top = _innerContainer->getTopBoundary();
    if (bottom + dy >= bottomLimit()) {
        offset = bottomLimit() - bottom;
        fireScrollEvent(EventType::SCROLL_TO_BOTTOM);
        scrolled = false;
    }
    if (top + dy <= topLimit()) {
        offset = topLimit() - top;
        fireScrollEvent(EventType::SCROLL_TO_TOP);
        scrolled = false;
    }
    moveInnerContainer(0, offset);
    return scrolled;
}

bool ScrollView::scrollHorizontally(float dx)
{
    // Mirrors scrollVertically: when both edges trip, the left one, tested last, sets the offset.
    bool scrolled = true;
    float offset = dx;
    const float left = _innerContainer->getLeftBoundary();
    const float right = _innerContainer->getRightBoundary();
    if (right + dx <= rightLimit()) {
        offset = rightLimit() - right;
        fireScrollEvent(EventType::SCROLL_TO_RIGHT);
        scrolled = false;
    }
    if (left + dx >= leftLimit()) {
        offset = leftLimit() - left;
        fireScrollEvent(EventType::SCROLL_TO_LEFT);
        scrolled = false;
    }
    moveInnerContainer(offset, 0);
    return scrolled;
}

bool ScrollView::scrollBothWays(float dx, float dy)
{
    // Only the edges the step moves towards can stop it; across first.
    bool scrolled = true;
    float offsetX = dx;
    float offsetY = dy;
    // A zero dx or dy skips its edge test, so that axis moves by nothing and cannot stop the step.
    if (dx > 0) {
        const float left = _innerContainer->getLeftBoundary();
        if (left + dx >= leftLimit()) {
            offsetX = leftLimit() - left;
            fireScrollEvent(EventType::SCROLL_TO_LEFT);
            scrolled = false;
        }
    } else if (dx < 0) {
        const float right = _innerContainer->getRightBoundary();
        if (right + dx <= rightLimit()) {
            offsetX = rightLimit() - right;
            fireScrollEvent(EventType::SCROLL_TO_RIGHT);
            scrolled = false;
        }
    }
    if (dy > 0) {
        const float bottom = _innerContainer->getBottomBoundary();
        if (bottom + dy >= bottomLimit()) {
            offsetY = bottomLimit() - bottom;
            fireScrollEvent(EventType::SCROLL_TO_BOTTOM);
            scrolled = false;
        }
    } else if (dy < 0) {
        const float top = _innerContainer->getTopBoundary();
        if (top + dy <= topLimit()) {
            offsetY = topLimit() - top;
            fireScrollEvent(EventType::SCROLL_TO_TOP);
            scrolled = false;
        }
    }
    moveInnerContainer(offsetX, offsetY);
    return scrolled;
}

void ScrollView::moveInnerContainer(float dx, float dy)
{
    // The new position is also kept in _moveChildPoint.
    _moveChildPoint = _innerContainer->getPosition() + Vec2(dx, dy);
    _innerContainer->setPosition(_moveChildPoint);
}

// --- jumps and timed scrolls ----------------------------------------------------------------

void ScrollView::jumpToTop()
{
    // A y of the view's height minus the container's height lines the container's top up with the
    // view's top when the anchor is zero: 300 and 500 give -200. The x is kept.
    jumpInnerContainerTo(
        Vec2(_innerContainer->getPosition().x, _contentSize.height - _innerContainer->getContentSize().height));
}

void ScrollView::jumpToBottom()
{
    // A y of 0 puts the container's bottom at the view's bottom.
    jumpInnerContainerTo(Vec2(_innerContainer->getPosition().x, 0));
}

void ScrollView::scrollToTop(float time, bool attenuated)
{
    // The same targets as the jumps, reached over `time` seconds.
    startAutoScrollTo(
        Vec2(_innerContainer->getPosition().x, _contentSize.height - _innerContainer->getContentSize().height),
        time, attenuated);
}

void ScrollView::scrollToBottom(float time, bool attenuated)
{
    startAutoScrollTo(Vec2(_innerContainer->getPosition().x, 0), time, attenuated);
}

void ScrollView::jumpInnerContainerTo(const Vec2& destination)
{
    // On a scrolling axis, a coordinate of zero or less is raised to no less than the view size
    // minus the container size; positive values and fixed axes pass through unchanged. In a
    // 300-high view with a 500-high container, -350 becomes -200 and 50 stays 50.
    Vec2 position = destination;
    const Size& inner = _innerContainer->getContentSize();
    const bool vertical = _direction == Direction::VERTICAL || _direction == Direction::BOTH;
    const bool horizontal = _direction == Direction::HORIZONTAL || _direction == Direction::BOTH;
    if (vertical && position.y <= 0) {
        position.y = std::max(position.y, _contentSize.height - inner.height);
    }
    if (horizontal && position.x <= 0) {
        position.x = std::max(position.x, _contentSize.width - inner.width);
    }
    _innerContainer->setPosition(position);
}

void ScrollView::startAutoScrollTo(const Vec2& destination, float time, bool attenuated)
{
    // No time to take: there at once (the speeds below would divide by zero).
    if (!(time > 0)) {
        // Negative and NaN times fail the test too and land here.
        stopAutoScrollChildren();
        jumpInnerContainerTo(destination);
        return;
    }
    _needCheckAutoScrollDestination = false;
    _autoScrollDestination = destination;
    const Vec2 travel = destination - _innerContainer->getPosition();
    const float length = travel.length();
    const Vec2 direction = travel.getNormalized();
    // For a distance L and time t, the attenuated start speed 2L/t with deceleration -2L/t² covers
    // exactly L in t: L = 100 and t = 0.5 give 400 and -800. Otherwise the speed L/t stays
    // constant and each step is clamped at the destination; the acceleration passed there is
    // stored, but that step ignores it.
    if (attenuated) {
        // Slowing evenly to 0 exactly at the destination.
        startAutoScroll(direction, 2 * length / time, true, -2 * length / (time * time));
    } else {
        _needCheckAutoScrollDestination = true;
        startAutoScroll(direction, length / time, false, kInertiaAcceleration);
    }
}

void ScrollView::startAutoScroll(const Vec2& direction, float speed, bool attenuated, float acceleration)
{
    // Elapsed time restarts at zero; a bounce under way is not stopped here.
    _autoScrollAddUpTime = 0;
    _autoScrollDir = direction;
    _isAutoScrollSpeedAttenuated = attenuated;
    _autoScrollOriginalSpeed = speed;
    _autoScroll = true;
    _autoScrollAcceleration = acceleration;
}

void ScrollView::stopAutoScrollChildren()
{
    _autoScroll = false;
    _autoScrollAddUpTime = 0;
    _autoScrollOriginalSpeed = 0;
}

void ScrollView::stepAutoScroll(float dt)
{
    // Ending an auto-scroll, whether spent or blocked, checks for a bounce back at once.
    auto stop = [this] {
        stopAutoScrollChildren();
        startBounceIfNeeded();
    };
    const float previous = _autoScrollAddUpTime;
    _autoScrollAddUpTime += dt;
    if (_isAutoScrollSpeedAttenuated) {
        // The run ends, before any move for this step, once the speed at the new time, start speed
        // plus acceleration times time, reaches zero.
        if (_autoScrollOriginalSpeed + _autoScrollAcceleration * _autoScrollAddUpTime <= 0) {
            stop();
            return;
        }
        // The distance covered between the two times under even deceleration.
        const float offset =
            (_autoScrollOriginalSpeed + _autoScrollAcceleration * (2 * previous + dt) * 0.5f) * dt;
        // With a start speed of 400, acceleration -800, a previous time of 0 and dt 0.1, the step
        // is (400 - 40) × 0.1 = 36 points along the direction; a blocked step ends the run.
        if (!scrollChildren(offset * _autoScrollDir.x, offset * _autoScrollDir.y)) {
            stop();
        }
        return;
    }
    // Unattenuated steps move at the constant start speed.
    float dx = _autoScrollDir.x * dt * _autoScrollOriginalSpeed;
    float dy = _autoScrollDir.y * dt * _autoScrollOriginalSpeed;
    if (_needCheckAutoScrollDestination) {
        // A step that would reach the destination is shortened to end on it and is still applied
        // before the run stops.
        const bool notReached = clampToAutoScrollDestination(&dx, &dy);
        const bool scrolled = scrollChildren(dx, dy);
        if (!notReached || !scrolled) {
            stop();
        }
        return;
    }
    if (!scrollChildren(dx, dy)) {
        stop();
    }
}

bool ScrollView::clampToAutoScrollDestination(float* dx, float* dy) const
{
    // Answers false once the step would reach or pass the destination, after shortening the step
    // to land there. The single-axis cases test the stored direction, so a zero direction counts
    // as moving down or left. With the bottom at -120, dy 30 and a destination y of -100, the step
    // becomes 20.
    bool notReached = true;
    const float left = _innerContainer->getLeftBoundary();
    const float bottom = _innerContainer->getBottomBoundary();
    const Vec2& destination = _autoScrollDestination;
    switch (_direction) {
    case Direction::VERTICAL:
        if ((_autoScrollDir.y > 0 && bottom + *dy >= destination.y)
            || (_autoScrollDir.y <= 0 && bottom + *dy <= destination.y)) {
            *dy = destination.y - bottom;
            notReached = false;
        }
        break;
    case Direction::HORIZONTAL:
        if ((_autoScrollDir.x > 0 && left + *dx >= destination.x)
            || (_autoScrollDir.x <= 0 && left + *dx <= destination.x)) {
            *dx = destination.x - left;
            notReached = false;
        }
        break;
    case Direction::BOTH:
        // The destination is where the bottom-left corner goes, whichever
        // way the content moves.
        if ((*dx > 0 && left + *dx >= destination.x) || (*dx < 0 && left + *dx <= destination.x)) {
            *dx = destination.x - left;
            notReached = false;
        }
        // As with x, a zero dy is never clamped; reaching the destination on either axis ends the
        // run.
        if ((*dy > 0 && bottom + *dy >= destination.y) || (*dy < 0 && bottom + *dy <= destination.y)) {
            *dy = destination.y - bottom;
            notReached = false;
        }
        // No way to go: the content is where it is going.
        if (_autoScrollDir.x == 0 && _autoScrollDir.y == 0) {
            notReached = false;
        }
        break;
    case Direction::NONE:
        break;
    }
    return notReached;
}

// --- bounce -----------------------------------------------------------------------------

void ScrollView::stopBounceChildren()
{
    // Clears all four edge flags along with the motion.
    _bouncing = false;
    _bounceOriginalSpeed = 0;
    _leftBounceNeeded = false;
    _rightBounceNeeded = false;
    _topBounceNeeded = false;
    _bottomBounceNeeded = false;
}

void ScrollView::updateBounceFlags()
{
    // Against the plain limits: the view's own edges.
    _bottomBounceNeeded = _innerContainer->getBottomBoundary() > _bottomBoundary;
    // Each edge out of place fires its own event, so a corner can report two in one call.
    if (_bottomBounceNeeded) {
        fireScrollEvent(EventType::SCROLL_TO_BOTTOM);
    }
    _topBounceNeeded = _innerContainer->getTopBoundary() < _topBoundary;
    if (_topBounceNeeded) {
        fireScrollEvent(EventType::SCROLL_TO_TOP);
    }
    _rightBounceNeeded = _innerContainer->getRightBoundary() < _rightBoundary;
    if (_rightBounceNeeded) {
        fireScrollEvent(EventType::SCROLL_TO_RIGHT);
    }
    _leftBounceNeeded = _innerContainer->getLeftBoundary() > _leftBoundary;
    if (_leftBounceNeeded) {
        fireScrollEvent(EventType::SCROLL_TO_LEFT);
    }
}

bool ScrollView::startBounceIfNeeded()
{
    // With bounce off, nothing is checked and no event fires.
    if (!_bounceEnabled) {
        return false;
    }
    updateBounceFlags();
    const float left = _innerContainer->getLeftBoundary();
    const float right = _innerContainer->getRightBoundary();
    const float bottom = _innerContainer->getBottomBoundary();
    const float top = _innerContainer->getTopBoundary();
    const float width = _contentSize.width;
    const float height = _contentSize.height;

    // Towards the corner or edge the content must return to.
    Vec2 target;
    // Corners are tested before single edges. The target runs from the content's offending edge to
    // the view's edge: a top at 250 in a 300-high view gives (0, 50).
    if (_topBounceNeeded && _leftBounceNeeded) {
        target = Vec2(0, height) - Vec2(left, top);
    } else if (_topBounceNeeded && _rightBounceNeeded) {
        target = Vec2(width, height) - Vec2(right, top);
    } else if (_bottomBounceNeeded && _leftBounceNeeded) {
        target = Vec2(0, 0) - Vec2(left, bottom);
    } else if (_bottomBounceNeeded && _rightBounceNeeded) {
        target = Vec2(width, 0) - Vec2(right, bottom);
    } else if (_topBounceNeeded) {
        target = Vec2(0, height) - Vec2(0, top);
    } else if (_bottomBounceNeeded) {
        target = Vec2(0, 0) - Vec2(0, bottom);
    } else if (_leftBounceNeeded) {
        target = Vec2(0, 0) - Vec2(left, 0);
    } else if (_rightBounceNeeded) {
        target = Vec2(width, 0) - Vec2(right, 0);
    } else {
        return false;
    }
    _bounceDir = target.getNormalized();
    // The speed covers the target distance in kBounceTime at a constant rate, so 50 points give
    // 250 per second.
    _bounceOriginalSpeed = target.length() / kBounceTime;
    _bouncing = true;
    return true;
}

void ScrollView::stepBounce(float dt)
{
    if (_bounceOriginalSpeed <= 0) {
        // With no speed the flags are cleared; the call below then moves by nothing and answers
        // true.
        stopBounceChildren();
    }
    // A step that reaches the boundary is shortened onto it and ends the bounce.
    if (!bounceBack(_bounceDir.x * dt * _bounceOriginalSpeed, _bounceDir.y * dt * _bounceOriginalSpeed)) {
        stopBounceChildren();
    }
}

bool ScrollView::bounceBack(float dx, float dy)
{
    // Only the edge leading the motion is tested, against the view's boundary: moving right stops
    // when the right edge reaches _rightBoundary. A zero step moves nothing and answers true.
    bool moving = true;
    float offsetX = dx;
    float offsetY = dy;
    if (dx > 0) {
        const float right = _innerContainer->getRightBoundary();
        if (right + dx >= _rightBoundary) {
            offsetX = _rightBoundary - right;
            fireScrollEvent(EventType::BOUNCE_RIGHT);
            moving = false;
        }
    } else if (dx < 0) {
        const float left = _innerContainer->getLeftBoundary();
        if (left + dx <= _leftBoundary) {
            offsetX = _leftBoundary - left;
            fireScrollEvent(EventType::BOUNCE_LEFT);
            moving = false;
        }
    }
    if (dy > 0) {
        const float top = _innerContainer->getTopBoundary();
        if (top + dy >= _topBoundary) {
            offsetY = _topBoundary - top;
            fireScrollEvent(EventType::BOUNCE_TOP);
            moving = false;
        }
    } else if (dy < 0) {
        const float bottom = _innerContainer->getBottomBoundary();
        if (bottom + dy <= _bottomBoundary) {
            offsetY = _bottomBoundary - bottom;
            fireScrollEvent(EventType::BOUNCE_BOTTOM);
            moving = false;
        }
    }
    if (dx != 0 || dy != 0) {
        moveInnerContainer(offsetX, offsetY);
    }
    return moving;
}

// --- the drag ---------------------------------------------------------------------------

void ScrollView::handlePressLogic(Touch* /*touch*/)
{
    // Any motion under way stops; the slide timer restarts and counts for as long as the press
    // lasts.
    if (_autoScroll) {
        stopAutoScrollChildren();
    }
    if (_bouncing) {
        stopBounceChildren();
    }
    _slidTime = 0;
    _bePressed = true;
}

void ScrollView::handleMoveLogic(Touch* touch)
{
    // Both locations go through node space, so the delta is in the view's own units, and only the
    // scrolling axis is used: a drag from (10, 40) to (14, 25) scrolls a vertical view by -15.
    const Vec2 current = convertToNodeSpace(touch->getLocation());
    const Vec2 previous = convertToNodeSpace(touch->getPreviousLocation());
    const Vec2 delta = current - previous;
    switch (_direction) {
    case Direction::VERTICAL:
        scrollChildren(0, delta.y);
        break;
    case Direction::HORIZONTAL:
        scrollChildren(delta.x, 0);
        break;
    case Direction::BOTH:
        scrollChildren(delta.x, delta.y);
        break;
    case Direction::NONE:
        break;
    }
}

void ScrollView::handleReleaseLogic(Touch* /*touch*/)
{
    // The inertia reads _slidTime before the press ends.
    startInertialScroll();
    _bePressed = false;
}

void ScrollView::startInertialScroll()
{
    // A needed bounce takes over from inertia.
    if (startBounceIfNeeded()) {
        return;
    }
    // Taps and drags lasting one frame or less get no inertia.
    if (!_inertiaScrollEnabled || _slidTime <= kMinInertiaSlideTime) {
        return;
    }
    // Inertia uses the whole drag, from the touch's start to its end, over the drag's whole time.
    // A drag of 300 points over 0.5 s starts at 600 points per second and, slowing at 1000 per
    // second squared, stops after 0.6 s and 180 points. 300 points in 0.2 s would give 1500,
    // capped at 1000.
    const Vec2 began = convertToNodeSpace(_touchBeganPosition);
    const Vec2 ended = convertToNodeSpace(_touchEndPosition);
    float distance = 0;
    Vec2 direction;
    switch (_direction) {
    case Direction::VERTICAL:
        distance = ended.y - began.y;
        direction = distance < 0 ? Vec2(0, -1) : Vec2(0, 1);
        break;
    case Direction::HORIZONTAL:
        distance = ended.x - began.x;
        direction = distance < 0 ? Vec2(-1, 0) : Vec2(1, 0);
        break;
    case Direction::BOTH: {
        const Vec2 travel = ended - began;
        distance = travel.length();
        direction = travel.getNormalized();
        break;
    }
    // With NONE the distance stays 0, so the speed is 0 and the first step ends the run.
    case Direction::NONE:
        break;
    }
    const double speed = std::min(std::fabs(static_cast<double>(distance)) / _slidTime, kMaxInertiaSpeed);
    startAutoScroll(direction, static_cast<float>(speed), true, kInertiaAcceleration);
    _slidTime = 0;
}

// --- touches ----------------------------------------------------------------------------

bool ScrollView::onTouchBegan(Touch* touch, Event* unusedEvent)
{
    // The press starts only when the base reports a hit and no child's touch is being intercepted;
    // the base's answer is returned unchanged.
    const detail::KeepAlive keep(this);
    const bool claimed = Layout::onTouchBegan(touch, unusedEvent);
    if (!_isInterceptTouch && _hitted) {
        handlePressLogic(touch);
    }
    return claimed;
}

void ScrollView::onTouchMoved(Touch* touch, Event* unusedEvent)
{
    const detail::KeepAlive keep(this);
    Layout::onTouchMoved(touch, unusedEvent);
    // While intercepting, interceptTouchEvent moves the content instead.
    if (!_isInterceptTouch) {
        handleMoveLogic(touch);
    }
}

void ScrollView::onTouchEnded(Touch* touch, Event* unusedEvent)
{
    const detail::KeepAlive keep(this);
    Layout::onTouchEnded(touch, unusedEvent);
    if (!_isInterceptTouch) {
        handleReleaseLogic(touch);
    }
    // Cleared for the next touch.
    _isInterceptTouch = false;
}

void ScrollView::onTouchCancelled(Touch* touch, Event* unusedEvent)
{
    const detail::KeepAlive keep(this);
    // The inertia measures from where the touch ends, this one included.
    _touchEndPosition = touch->getLocation();
    Layout::onTouchCancelled(touch, unusedEvent);
    if (!_isInterceptTouch) {
        handleReleaseLogic(touch);
    }
    _isInterceptTouch = false;
}

void ScrollView::interceptTouchEvent(TouchEventType event, Widget* sender, Touch* touch)
{
    const detail::KeepAlive keep(this);
    const Vec2 location = touch->getLocation();
    switch (event) {
    case TouchEventType::BEGAN:
        // The view drives the scroll from a child's touch: it marks the touch as intercepted and
        // starts the press itself.
        _isInterceptTouch = true;
        _touchBeganPosition = location;
        handlePressLogic(touch);
        break;
    case TouchEventType::MOVED: {
        const float offset = sender->getTouchBeganPosition().distance(location);
        _touchMovePosition = location;
        // Movement within _childFocusCancelOffset of where the child's touch began leaves the
        // child alone; beyond it the child loses its highlight and the view scrolls.
        if (offset > _childFocusCancelOffset) {
            sender->setHighlighted(false);
            handleMoveLogic(touch);
        }
        break;
    }
    case TouchEventType::ENDED:
    case TouchEventType::CANCELED:
        _touchEndPosition = location;
        handleReleaseLogic(touch);
        // When the child does not swallow touches, the flag stays set; the view's own onTouchEnded
        // or onTouchCancelled then skips its release and clears the flag.
        if (sender->isSwallowTouches()) {
            _isInterceptTouch = false;
        }
        break;
    }
}

// --- motion -----------------------------------------------------------------------------

void ScrollView::update(float dt)
{
    // Auto-scroll is stepped first, so a bounce it starts on ending is stepped in the same frame;
    // the slide timer counts only while pressed.
    const detail::KeepAlive keep(this);
    if (_autoScroll) {
        stepAutoScroll(dt);
    }
    if (_bouncing) {
        stepBounce(dt);
    }
    if (_bePressed) {
        _slidTime += dt;
    }
}

// --- events and focus ---------------------------------------------------------------------

void ScrollView::fireScrollEvent(EventType event)
{
    // Both listeners get every event, the editor one as the enum's int value.
    const detail::KeepAlive keep(this);
    if (_eventCallback) {
        _eventCallback(this, event);
    }
    if (_editorEventCallback) {
        _editorEventCallback(this, static_cast<int>(event));
    }
}

Widget* ScrollView::findNextFocusedWidget(FocusDirection direction, Widget* current)
{
    // Only the linear layouts of the inner container search its children for focus; other layout
    // types use the widget search.
    const Type type = getLayoutType();
    if (type == Type::VERTICAL || type == Type::HORIZONTAL) {
        return _innerContainer->findNextFocusedWidget(direction, current);
    }
    return Widget::findNextFocusedWidget(direction, current);
}

} // namespace ui
} // namespace e2d
