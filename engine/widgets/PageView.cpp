/*
 * Lays a row of pages side by side, drags it sideways with the touch, and on release slides it to
 * a page in the per-frame update. The pages are placed lazily: adding pages or resizing marks the
 * layout dirty, and doLayout then places each page one view width from the next, sizes it to the
 * view and records the first and last page as the row's stops. Touches reach the view directly or,
 * when they begin on a child widget, through interceptTouchEvent. Either way they end in
 * handleMoveLogic and handleReleaseLogic. _isInterceptTouch keeps one touch from being handled by
 * both routes. A slide is set up by scrollToPage and stepped by update, and TURNING is fired once
 * it ends.
 */
#include "engine/widgets/PageView.h"

#include "engine/core/ObjectFactory.h"
#include "engine/core/Touch.h"
#include "engine/widgets/detail/KeepAlive.h"

#include <cmath>
#include <new>

namespace e2d {
namespace ui {

namespace {

// The factory builds views through create(), so a view it makes is autoreleased like any other.
const ObjectFactory::TypeEntry s_pageViewType("PageView", []() -> Ref* { return PageView::create(); });

// Every slide to a page takes this long, seconds.
constexpr float kSlideTime = 0.2f;

} // namespace

PageView* PageView::create()
{
    return initAndAutorelease(new (std::nothrow) PageView());
}

PageView::PageView()
{
    // Touch is on from construction so that the view can be dragged without any further setup.
    setTouchEnabled(true);
}

bool PageView::init()
{
    if (!Layout::init()) {
        return false;
    }
    // Clipping hides the neighbouring pages, which sit a full view width outside the view's
    // bounds.
    setClippingEnabled(true);
    return true;
}

std::string PageView::getDescription() const
{
    return "PageView";
}

void PageView::onEnter()
{
    Layout::onEnter();
    // The update is scheduled here, on entering the scene. Until then, scrollToPage only sets up a
    // slide and the row does not move.
    scheduleUpdate();
}

Widget* PageView::createCloneInstance()
{
    return PageView::create();
}

void PageView::copySpecialProperties(Widget* widget)
{
    auto* model = dynamic_cast<PageView*>(widget);
    if (!model) {
        return;
    }
    Layout::copySpecialProperties(widget);
    _eventCallback = model->_eventCallback;
    _editorEventCallback = model->_editorEventCallback;
    _customScrollThreshold = model->_customScrollThreshold;
}

void PageView::copyClonedWidgetChildren(Widget* widget)
{
    auto* model = dynamic_cast<PageView*>(widget);
    if (!model) {
        return;
    }
    // The loop runs over a copy of the model's list. Only pages are cloned here, and each is added
    // through addPage. A clone that is not a Layout is skipped.
    const Vector<Layout*> pages = model->_pages;
    for (Layout* page : pages) {
        if (auto* copy = dynamic_cast<Layout*>(page->clone())) {
            addPage(copy);
        }
    }
}

// --- pages ------------------------------------------------------------------------------

void PageView::addPage(Layout* page)
{
    if (!page || _pages.contains(page)) {
        return;
    }
    addChild(page);
    _pages.pushBack(page);
    _doLayoutDirty = true;
}

void PageView::removeAllPages()
{
    // The loop runs over a copy, so it does not depend on _pages staying unchanged while children
    // are removed. The current index is left as it is; placePages resets it to 0 once no pages
    // remain.
    for (Layout* page : Vector<Layout*>(_pages)) {
        removeChild(page, true);
    }
    _pages.clear();
    // The stops are cleared so that scrollPages refuses to move anything until the next layout.
    _leftBoundaryChild = nullptr;
    _rightBoundaryChild = nullptr;
}

Layout* PageView::getPage(ssize_t index) const
{
    if (index < 0 || index >= _pages.size()) {
        return nullptr;
    }
    return _pages.at(index);
}

void PageView::scrollToPage(ssize_t index)
{
    Layout* page = getPage(index);
    if (!page) {
        return;
    }
    _curPageIdx = index;
    const float x = page->getPosition().x;
    // The row must travel -x, which brings the page to x = 0. For example, a page at x = -150
    // gives a distance of 150, a speed of 750 points per second and the direction RIGHT. At 60
    // frames per second that is 12.5 points a frame, so the slide takes 12 frames. A page already
    // at 0 ends on the first step and still fires TURNING.
    _autoScrollDistance = -x;
    _autoScrollSpeed = std::fabs(x) / kSlideTime;
    _autoScrollDirection = x < 0 ? TouchDirection::RIGHT : TouchDirection::LEFT;
    _isAutoScrolling = true;
}

void PageView::setCurrentPageIndex(ssize_t index)
{
    Layout* page = getPage(index);
    if (!page) {
        return;
    }
    // The whole row is shifted at once, so the page lands at x = 0 and its neighbours keep their
    // spacing.
    shiftPages(-page->getPosition().x);
    _curPageIdx = index;
}

// --- arrangement ------------------------------------------------------------------------

void PageView::setLayoutType(Type /*type*/) {}

Layout::Type PageView::getLayoutType() const
{
    return Type::ABSOLUTE;
}

void PageView::onSizeChanged()
{
    Layout::onSizeChanged();
    // Only the right stop follows the width. The left stop stays at 0, the view's left edge.
    _rightBoundary = _contentSize.width;
    _doLayoutDirty = true;
}

void PageView::doLayout()
{
    if (!_doLayoutDirty) {
        return;
    }
    placePages();
    sizePages();
    _leftBoundaryChild = _pages.empty() ? nullptr : _pages.front();
    _rightBoundaryChild = _pages.empty() ? nullptr : _pages.back();
    _doLayoutDirty = false;
}

void PageView::placePages()
{
    const ssize_t count = _pages.size();
    if (count == 0) {
        _curPageIdx = 0;
        return;
    }
    // The index is clamped to the last page, so that removing pages never leaves it past the end.
    if (_curPageIdx >= count) {
        _curPageIdx = count - 1;
    }
    const float width = _contentSize.width;
    for (ssize_t i = 0; i < count; ++i) {
        // For example, with a width of 300, a current index of 1 and three pages, the pages sit at
        // x = -300, 0 and 300.
        _pages.at(i)->setPosition(Vec2(width * static_cast<float>(i - _curPageIdx), 0));
    }
}

void PageView::sizePages()
{
    for (Layout* page : _pages) {
        page->setContentSize(_contentSize);
    }
}

// --- dragging ---------------------------------------------------------------------------

void PageView::shiftPages(float dx)
{
    for (Layout* page : _pages) {
        page->setPosition(page->getPosition() + Vec2(dx, 0));
    }
}

bool PageView::scrollPages(float offset)
{
    if (_pages.empty() || !_leftBoundaryChild || !_rightBoundaryChild) {
        return false;
    }
    // The stop is chosen by the last drag direction. For example, with a width of 300 and the last
    // page spanning 0 to 300, an offset of -20 gives 280 <= 300. The row is then shifted by 0, and
    // the call answers false.
    switch (_touchMoveDirection) {
    case TouchDirection::LEFT: {
        const float right = _rightBoundaryChild->getRightBoundary();
        if (right + offset <= _rightBoundary) {
            shiftPages(_rightBoundary - right);
            return false;
        }
        break;
    }
    case TouchDirection::RIGHT: {
        const float left = _leftBoundaryChild->getLeftBoundary();
        if (left + offset >= _leftBoundary) {
            shiftPages(_leftBoundary - left);
            return false;
        }
        break;
    }
    }
    shiftPages(offset);
    return true;
}

void PageView::handleMoveLogic(Touch* touch)
{
    const float offset = touch->getLocation().x - touch->getPreviousLocation().x;
    // An offset of 0 keeps the previous direction, so the stop check in scrollPages stays on the
    // same side.
    if (offset < 0) {
        _touchMoveDirection = TouchDirection::LEFT;
    } else if (offset > 0) {
        _touchMoveDirection = TouchDirection::RIGHT;
    }
    scrollPages(offset);
}

void PageView::handleReleaseLogic(Touch* /*touch*/)
{
    const ssize_t count = _pages.size();
    if (count == 0 || _curPageIdx >= count) {
        return;
    }
    const float x = _pages.at(_curPageIdx)->getPosition().x;
    const float threshold = _customScrollThreshold;
    // A page moved left by at least the threshold turns to the next page, and one moved right
    // turns to the previous page. At either end of the row there is no page to turn to, so the row
    // is moved straight back by -x through scrollPages, with no slide and no event. Anything less
    // slides back to the current page.
    if (x <= -threshold) {
        if (_curPageIdx >= count - 1) {
            scrollPages(-x);
        } else {
            scrollToPage(_curPageIdx + 1);
        }
    } else if (x >= threshold) {
        if (_curPageIdx <= 0) {
            scrollPages(-x);
        } else {
            scrollToPage(_curPageIdx - 1);
        }
    } else {
        scrollToPage(_curPageIdx);
    }
}

// --- touches ----------------------------------------------------------------------------

void PageView::onTouchMoved(Touch* touch, Event* unusedEvent)
{
    const detail::KeepAlive keep(this);
    Layout::onTouchMoved(touch, unusedEvent);
    // While a child's touch is being intercepted, its moves already arrive through
    // interceptTouchEvent. Handling them here as well would move the row twice.
    if (!_isInterceptTouch) {
        handleMoveLogic(touch);
    }
}

void PageView::onTouchEnded(Touch* touch, Event* unusedEvent)
{
    const detail::KeepAlive keep(this);
    Layout::onTouchEnded(touch, unusedEvent);
    if (!_isInterceptTouch) {
        handleReleaseLogic(touch);
    }
    // The flag is cleared at the end of every touch, so the next touch starts out not intercepted.
    _isInterceptTouch = false;
}

void PageView::onTouchCancelled(Touch* touch, Event* unusedEvent)
{
    const detail::KeepAlive keep(this);
    Layout::onTouchCancelled(touch, unusedEvent);
    if (!_isInterceptTouch) {
        handleReleaseLogic(touch);
    }
    _isInterceptTouch = false;
}

void PageView::interceptTouchEvent(TouchEventType event, Widget* sender, Touch* touch)
{
    const detail::KeepAlive keep(this);
    const Vec2 location = touch->getLocation();
    switch (event) {
    case TouchEventType::BEGAN:
        _touchBeganPosition = location;
        // The flag stops this view's own touch handlers from also acting on the same touch.
        _isInterceptTouch = true;
        break;
    case TouchEventType::MOVED: {
        // Sideways travel only: a vertical drag never turns pages.
        const float offset = std::fabs(sender->getTouchBeganPosition().x - location.x);
        _touchMovePosition = location;
        // The child keeps the touch, and its highlight, until the sideways travel passes 5 points.
        // After that, every move drags the row.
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
        // When the sender does not swallow the touch, the flag stays set. A later onTouchEnded or
        // onTouchCancelled on this view then skips its own release and clears the flag.
        if (sender->isSwallowTouches()) {
            _isInterceptTouch = false;
        }
        break;
    }
}

// --- slides -----------------------------------------------------------------------------

void PageView::update(float dt)
{
    if (_isAutoScrolling) {
        stepAutoScroll(dt);
    }
}

void PageView::stepAutoScroll(float dt)
{
    float step = _autoScrollSpeed * dt;
    switch (_autoScrollDirection) {
    case TouchDirection::LEFT:
        // In the LEFT case the distance is negative and climbs towards 0, and the row moves left
        // by step. The last step is cut to exactly the distance that remains, so the page lands at
        // x = 0.
        if (_autoScrollDistance + step >= 0) {
            step = -_autoScrollDistance;
            _autoScrollDistance = 0;
            _isAutoScrolling = false;
        } else {
            _autoScrollDistance += step;
        }
        scrollPages(-step);
        break;
    case TouchDirection::RIGHT:
        if (_autoScrollDistance - step <= 0) {
            step = _autoScrollDistance;
            _autoScrollDistance = 0;
            _isAutoScrolling = false;
        } else {
            _autoScrollDistance -= step;
        }
        scrollPages(step);
        break;
    }
    // TURNING fires only once, on the step that ends the slide.
    if (!_isAutoScrolling) {
        firePageTurning();
    }
}

void PageView::firePageTurning()
{
    const detail::KeepAlive keep(this);
    // The page-turn callback is heard first, then the editor callback, with TURNING passed as its
    // int value, 0.
    if (_eventCallback) {
        _eventCallback(this, EventType::TURNING);
    }
    if (_editorEventCallback) {
        _editorEventCallback(this, static_cast<int>(EventType::TURNING));
    }
}

} // namespace ui
} // namespace e2d
