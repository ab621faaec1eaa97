/*
 * Keeps an ordered list of entries, each holding a target, an event mask and an action; sending
 * events calls every entry whose mask shares a bit with them. The touch handlers follow one
 * sequence through _tracking. touchesBegan highlights the control and sends TouchDown.
 * touchesMoved re-highlights according to whether the first touch is inside. touchesEnded clears
 * the highlight and sends TouchUpInside or TouchUpOutside.
 */
#include "host/ui/Control.h"

#include <algorithm>

namespace host {
namespace ui {

Control::Control(const Rect& frame) : View(frame)
{
}

void Control::addTarget(const void* target, unsigned events, Action action)
{
    // Duplicates are kept, so an action added twice runs twice per event.
    _actions.push_back(Entry{target, events, std::move(action)});
}

void Control::removeTarget(const void* target, unsigned events)
{
    _actions.erase(std::remove_if(_actions.begin(), _actions.end(),
                                  [&](const Entry& e) {
                                      // Any shared bit removes the whole entry: removing TouchDown
                                      // also drops an entry registered for
                                      // TouchDown|TouchUpInside.
                                      return (!target || e.target == target) && (e.events & events);
                                  }),
                   _actions.end());
}

size_t Control::actionCount(unsigned events) const
{
    return static_cast<size_t>(
        std::count_if(_actions.begin(), _actions.end(), [&](const Entry& e) { return e.events & events; }));
}

void Control::sendActionsForControlEvents(unsigned events)
{
    // Copy: an action may change the control's actions or release it.
    std::vector<Entry> actions = _actions;
    // Keeps the control alive while actions run; the control must be owned by a shared_ptr for
    // shared_from_this to work.
    std::shared_ptr<View> keep = shared_from_this();
    for (Entry& entry : actions) {
        if ((entry.events & events) && entry.action) {
            entry.action(*this);
        }
    }
}

unsigned Control::state() const
{
    // Flags combine: highlighted and disabled gives 1|2 = 3; an enabled, idle control is 0.
    unsigned s = StateNormal;
    if (_highlighted) {
        s |= StateHighlighted;
    }
    if (!_enabled) {
        s |= StateDisabled;
    }
    if (_selected) {
        s |= StateSelected;
    }
    return s;
}

void Control::touchesBegan(const Touches& touches)
{
    // Nothing is tracked here, so the later moved and ended calls return early too.
    if (!_enabled) {
        return;
    }
    _tracking = true;
    setHighlighted(true);
    sendActionsForControlEvents(TouchDown);
}

void Control::touchesMoved(const Touches& touches)
{
    if (!_tracking || touches.empty()) {
        return;
    }
    setHighlighted(pointInside(touches.front()->locationInView(this)));
}

void Control::touchesEnded(const Touches& touches)
{
    if (!_tracking) {
        return;
    }
    _tracking = false;
    setHighlighted(false);
    // If the control was disabled during the touch, the highlight is still cleared but no event is
    // sent.
    if (!_enabled || touches.empty()) {
        return;
    }
    bool inside = pointInside(touches.front()->locationInView(this));
    sendActionsForControlEvents(inside ? TouchUpInside : TouchUpOutside);
}

void Control::touchesCancelled(const Touches& touches)
{
    // A cancel sends no event; it only ends tracking and clears the highlight.
    _tracking = false;
    setHighlighted(false);
}

} // namespace ui
} // namespace host
