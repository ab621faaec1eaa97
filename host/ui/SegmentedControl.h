#pragma once
// SegmentedControl: a row of titled segments of equal width, one selected.
// A tap on a segment selects it and sends ValueChanged; setting the index in
// code sends nothing. Main thread only.

#include "host/ui/Control.h"

#include <string>
#include <vector>

namespace host {
namespace ui {

class SegmentedControl : public Control {
public:
    static constexpr int kNoSegment = -1;

    explicit SegmentedControl(const std::vector<std::string>& items);

    int numberOfSegments() const { return static_cast<int>(_titles.size()); }
    std::string titleForSegment(int index) const;
    void setTitle(const std::string& title, int index);
    int selectedSegmentIndex() const { return _selected; }
    void setSelectedSegmentIndex(int index);
    const Color& tintColor() const { return _tint; }
    void setTintColor(const Color& color) { _tint = color; }
    // The segment under a point of the control's own coordinates (-1 for none).
    int segmentAt(Point point) const;

    void touchesEnded(const Touches& touches) override;

private:
    std::vector<std::string> _titles;
    int _selected = kNoSegment;
    Color _tint = Color(0, 122.0f / 255, 1, 1);
};

} // namespace ui
} // namespace host
