#pragma once
// Control: a view that turns touches into events (touch down, touch up
// inside, value changed, editing events) and sends them to the actions
// attached for them. It tracks a touch from touch down to touch up: lifting
// the finger inside the control's bounds while it is enabled sends
// TouchUpInside. A disabled control takes touches and ignores them.
// Main thread only.

#include "host/ui/View.h"

#include <functional>
#include <vector>

namespace host {
namespace ui {

enum ControlEvent : unsigned {
    TouchDown = 1 << 0,
    TouchUpInside = 1 << 6,
    TouchUpOutside = 1 << 7,
    ValueChanged = 1 << 12,
    EditingDidBegin = 1 << 16,
    EditingChanged = 1 << 17,
    EditingDidEnd = 1 << 18,
    EditingDidEndOnExit = 1 << 19,
};

enum ControlState : unsigned {
    StateNormal = 0,
    StateHighlighted = 1 << 0,
    StateDisabled = 1 << 1,
    StateSelected = 1 << 2,
};

class Control : public View {
public:
    using Action = std::function<void(Control& sender)>;

    explicit Control(const Rect& frame = Rect());

    // `target` identifies the action for removeTarget (may be null).
    void addTarget(const void* target, unsigned events, Action action);
    // Removes `target`'s actions for any of `events` (every action of every
    // target when `target` is null).
    void removeTarget(const void* target, unsigned events);
    size_t actionCount(unsigned events) const;
    void sendActionsForControlEvents(unsigned events);

    bool isEnabled() const { return _enabled; }
    virtual void setEnabled(bool enabled) { _enabled = enabled; }
    bool isSelected() const { return _selected; }
    virtual void setSelected(bool selected) { _selected = selected; }
    bool isHighlighted() const { return _highlighted; }
    virtual void setHighlighted(bool highlighted) { _highlighted = highlighted; }
    // The state flags now in force.
    unsigned state() const;

    void touchesBegan(const Touches& touches) override;
    void touchesMoved(const Touches& touches) override;
    void touchesEnded(const Touches& touches) override;
    void touchesCancelled(const Touches& touches) override;

private:
    struct Entry {
        const void* target;
        unsigned events;
        Action action;
    };
    std::vector<Entry> _actions;
    bool _enabled = true;
    bool _selected = false;
    bool _highlighted = false;
    bool _tracking = false;
};

} // namespace ui
} // namespace host
