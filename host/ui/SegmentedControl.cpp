/*
 * Holds the segment titles and the selected index, and turns a tap into a selection. The width is
 * fixed at construction, 60 points per segment and 29 points high. segmentAt divides the frame's
 * current width evenly among the titles, so hit-testing follows later frame changes. Changing a
 * title never changes the count.
 */
#include "host/ui/SegmentedControl.h"

namespace host {
namespace ui {

namespace {

constexpr double kSegmentWidth = 60;
constexpr double kHeight = 29;

} // namespace

SegmentedControl::SegmentedControl(const std::vector<std::string>& items)
    : Control(Rect(0, 0, kSegmentWidth * static_cast<double>(items.size()), kHeight)), _titles(items)
{
}

std::string SegmentedControl::titleForSegment(int index) const
{
    return index >= 0 && index < numberOfSegments() ? _titles[index] : std::string();
}

void SegmentedControl::setTitle(const std::string& title, int index)
{
    if (index >= 0 && index < numberOfSegments()) {
        _titles[index] = title;
    }
}

void SegmentedControl::setSelectedSegmentIndex(int index)
{
    // An out-of-range index, including -1, clears the selection instead of being rejected.
    _selected = index >= 0 && index < numberOfSegments() ? index : kNoSegment;
}

int SegmentedControl::segmentAt(Point point) const
{
    if (!pointInside(point) || _titles.empty()) {
        return kNoSegment;
    }
    // A 180-point frame with 3 segments gives 60 points each, so x = 130 maps to segment 2.
    int index = static_cast<int>(point.x / (frame().width() / numberOfSegments()));
    // If pointInside counts the right edge, x equal to the width would give the count itself, so
    // it is pulled back to the last segment.
    return index < numberOfSegments() ? index : numberOfSegments() - 1;
}

void SegmentedControl::touchesEnded(const Touches& touches)
{
    Control::touchesEnded(touches);
    if (!isEnabled() || touches.empty()) {
        return;
    }
    int index = segmentAt(touches.front()->locationInView(this));
    // Tapping the segment that is already selected sends no ValueChanged.
    if (index != kNoSegment && index != _selected) {
        _selected = index;
        sendActionsForControlEvents(ValueChanged);
    }
}

} // namespace ui
} // namespace host
