/*
 * Scrolls by moving the bounds origin, which is the content offset. A drag shifts the offset
 * opposite to the finger, clamped between zero and maximumContentOffset. touchesBegan resets the
 * per-sequence scrolled flag that subclasses read.
 */
#include "host/ui/ScrollView.h"

#include <algorithm>

namespace host {
namespace ui {

ScrollView::ScrollView(const Rect& frame) : View(frame)
{
    setClipsToBounds(true);
}

Point ScrollView::maximumContentOffset() const
{
    // Content smaller than the view gives 0; content of 320x1000 in a 320x480 frame allows an
    // offset of up to (0, 520).
    return Point(std::max(0.0, _contentSize.width - frame().width()),
                 std::max(0.0, _contentSize.height - frame().height()));
}

void ScrollView::setContentOffset(Point offset, bool animated)
{
    setBounds(Rect(offset, frame().size));
}

void ScrollView::touchesBegan(const Touches& touches)
{
    _scrolled = false;
}

void ScrollView::touchesMoved(const Touches& touches)
{
    if (!_scrollEnabled || touches.empty()) {
        return;
    }
    // Locations in window coordinates: the view's own ones move as it scrolls.
    Point now = touches.front()->locationInView(nullptr);
    Point before = touches.front()->previousLocationInView(nullptr);
    Point limit = maximumContentOffset();
    Point offset = contentOffset();
    // A finger moving up 30 points raises the offset by 30, never beyond the limit.
    offset.x = std::min(std::max(0.0, offset.x - (now.x - before.x)), limit.x);
    offset.y = std::min(std::max(0.0, offset.y - (now.y - before.y)), limit.y);
    if (offset != contentOffset()) {
        _scrolled = true;
        setContentOffset(offset);
    }
}

void ScrollView::touchesEnded(const Touches& touches)
{
}

} // namespace ui
} // namespace host
