#pragma once
// Scale9Sizing<Base>: the nine-slice switch of a widget whose images can be
// nine-sliced (buttons, image views, loading bars, sliders), and what it
// does to the widget's size. A nine-sliced image stretches to the widget,
// so while nine-slice is on the widget keeps its set size and refuses to
// take its image's; turning nine-slice off gives back whether it took the
// image's size before. The widgets derive through it. Main thread only.

namespace e2d {
namespace ui {
namespace detail {

template <class Base>
class Scale9Sizing : public Base {
public:
    // Refused (ignore true) while nine-slice is on; remembered otherwise.
    void ignoreContentAdaptWithSize(bool ignore) override
    {
        if (_scale9Enabled && ignore) {
            return;
        }
        Base::ignoreContentAdaptWithSize(ignore);
        _prevIgnoreSize = ignore;
    }
    bool isScale9Enabled() const { return _scale9Enabled; }

protected:
    // Stores the switch and sizes the widget for it; false (nothing done)
    // when it is unchanged.
    bool switchScale9(bool enabled)
    {
        if (_scale9Enabled == enabled) {
            return false;
        }
        _scale9Enabled = enabled;
        if (enabled) {
            const bool ignoredBefore = this->_ignoreSize;
            ignoreContentAdaptWithSize(false);
            _prevIgnoreSize = ignoredBefore;
        } else {
            ignoreContentAdaptWithSize(_prevIgnoreSize);
        }
        return true;
    }

    bool _scale9Enabled = false;
    // Whether the widget took its image's size before nine-slice was on.
    bool _prevIgnoreSize = true;
};

} // namespace detail
} // namespace ui
} // namespace e2d
