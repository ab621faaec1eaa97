#pragma once
// GestureRecognizer: a tap recogniser attached to a view. The touch injector
// offers it every touch sequence that starts on its view or inside it; a
// sequence that ends within the view without having moved more than
// kTapSlop points is a tap, and the recogniser calls its actions. When it
// recognises a tap, the views under the finger get touchesCancelled instead
// of touchesEnded (cancelsTouchesInView), as on the platform.
// Main thread only.

#include "host/ui/Geometry.h"

#include <functional>
#include <vector>

namespace host {
namespace ui {

class View;

class GestureRecognizer {
public:
    using Action = std::function<void(GestureRecognizer&)>;
    static constexpr double kTapSlop = 10;

    GestureRecognizer() = default;
    explicit GestureRecognizer(Action action, const void* target = nullptr) { addTarget(target, std::move(action)); }
    virtual ~GestureRecognizer() = default;

    // `target` identifies the action for removeTarget (may be null).
    void addTarget(const void* target, Action action);
    // Every action of `target` (all actions when null).
    void removeTarget(const void* target);
    size_t targetCount() const { return _actions.size(); }

    View* view() const { return _view; }
    bool isEnabled() const { return _enabled; }
    void setEnabled(bool enabled) { _enabled = enabled; }
    bool cancelsTouchesInView() const { return _cancelsTouchesInView; }
    void setCancelsTouchesInView(bool cancels) { _cancelsTouchesInView = cancels; }
    // Where the recognised touch was, in `view`'s coordinates.
    Point locationInView(const View* view) const;

    // Calls every action (the injector does this for a recognised tap).
    void fire();

private:
    friend class View;
    friend class TouchInjector;
    struct Entry {
        const void* target;
        Action action;
    };
    View* _view = nullptr;
    bool _enabled = true;
    bool _cancelsTouchesInView = true;
    Point _location; // window coordinates
    std::vector<Entry> _actions;
};

using TapGestureRecognizer = GestureRecognizer;

} // namespace ui
} // namespace host
