#pragma once
// PageView: a clipping layout holding a row of pages side by side, each the
// size of the view, showing one at a time (page i sits at x = view width ·
// (i − current index)). The user drags the row sideways; the row never
// leaves a gap before the first page or after the last. On release the view
// turns to the next or previous page when the current one has moved at
// least 10 points, otherwise it returns to it, in a 0.2-second slide; when a
// slide ends the page-turn callback and then the editor callback hear
// TURNING (0). A touch that begins on a widget inside a page becomes a drag
// once it has moved more than 5 points sideways.
//
// Only addPage makes pages; children added with addChild are not pages.
// The view retains its pages. Slides run in the per-frame update, scheduled
// while the view is on the running scene. create() answers an autoreleased
// view. Registered with the object factory as "PageView". Main thread only.

#include "engine/widgets/Layout.h"

#include <functional>
#include <string>

namespace e2d {
namespace ui {

class PageView : public Layout {
public:
    enum class EventType {
        TURNING = 0,
    };
    enum class TouchDirection {
        LEFT = 0,
        RIGHT,
    };
    using PageViewCallback = std::function<void(Ref*, EventType)>;

    // Autoreleased; null when init fails.
    static PageView* create();

    // "PageView".
    std::string getDescription() const override;

    // --- pages --------------------------------------------------------------------------
    // Appends the page; null and a page already here are ignored.
    void addPage(Layout* page);
    // Removes (and cleans up) every page.
    void removeAllPages();
    Vector<Layout*>& getPages() { return _pages; }
    // The page, or null for an index out of range.
    Layout* getPage(ssize_t index) const;
    ssize_t getCurPageIndex() const { return _curPageIdx; }

    // Slides to the page over 0.2 s, then reports TURNING; an index out of
    // range is ignored.
    void scrollToPage(ssize_t index);
    // Shows the page at once; no event. An index out of range is ignored.
    void setCurrentPageIndex(ssize_t index);

    // Replaces the page-turn callback.
    void addEventListener(const PageViewCallback& callback) { _eventCallback = callback; }

    // --- arrangement --------------------------------------------------------------------
    // A page view uses no layout manager: the type stays ABSOLUTE.
    void setLayoutType(Type type) override;
    Type getLayoutType() const override;
    // Places and sizes the pages when they changed.
    void doLayout() override;

    // --- touches ------------------------------------------------------------------------
    void onTouchMoved(Touch* touch, Event* unusedEvent) override;
    void onTouchEnded(Touch* touch, Event* unusedEvent) override;
    void onTouchCancelled(Touch* touch, Event* unusedEvent) override;
    void interceptTouchEvent(TouchEventType event, Widget* sender, Touch* touch) override;

    // --- node ---------------------------------------------------------------------------
    // Schedules the slide update.
    void onEnter() override;
    void update(float dt) override;
    bool init() override;

protected:
    PageView();

    void onSizeChanged() override;
    Widget* createCloneInstance() override;
    void copySpecialProperties(Widget* model) override;
    void copyClonedWidgetChildren(Widget* model) override;

    // Moves the row by `offset` points; moving the way of the last drag
    // step, the first and last page stop it at the view's edges. False when
    // stopped.
    virtual bool scrollPages(float offset);
    virtual void handleMoveLogic(Touch* touch);
    // Turns, snaps back or slides back by how far the current page moved.
    virtual void handleReleaseLogic(Touch* touch);

    // Adds dx to every page's x.
    void shiftPages(float dx);
    void placePages();
    void sizePages();
    void stepAutoScroll(float dt);
    void firePageTurning();

    bool _isAutoScrolling = false;
    float _autoScrollDistance = 0.0f; // points the row still has to travel
    float _autoScrollSpeed = 0.0f; // points per second
    TouchDirection _autoScrollDirection = TouchDirection::LEFT;
    ssize_t _curPageIdx = 0;
    Vector<Layout*> _pages;
    TouchDirection _touchMoveDirection = TouchDirection::LEFT;
    // The pages that stop the drag (not retained).
    Widget* _leftBoundaryChild = nullptr;
    Widget* _rightBoundaryChild = nullptr;
    float _leftBoundary = 0.0f;
    float _rightBoundary = 0.0f;
    float _customScrollThreshold = 10.0f; // points a page must move to turn
    float _childFocusCancelOffset = 5.0f; // points
    PageViewCallback _eventCallback;
};

} // namespace ui
} // namespace e2d
