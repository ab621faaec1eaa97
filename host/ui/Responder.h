#pragma once
// Responder: the base of views and view controllers. Touches that a responder
// does not handle go to its next responder (a view's controller, then its
// superview), as in the platform's responder chain. A responder that can
// become first responder (a text field) takes the keyboard while it is one.
// Main thread only.

#include "host/ui/Geometry.h"

#include <vector>

namespace host {
namespace ui {

class View;
class Window;

enum class TouchPhase { Began, Moved, Stationary, Ended, Cancelled };

// One finger on the screen, as delivered to the responders.
class Touch {
public:
    // The location in `view`'s coordinates (window coordinates when null).
    Point locationInView(const View* view) const;
    Point previousLocationInView(const View* view) const;
    TouchPhase phase() const { return _phase; }
    // The view the touch went down on (the hit-tested view).
    View* view() const { return _view; }
    Window* window() const { return _window; }
    int tapCount() const { return 1; }

private:
    friend class TouchInjector;
    Point _location;         // window coordinates
    Point _previousLocation; // window coordinates
    TouchPhase _phase = TouchPhase::Began;
    View* _view = nullptr;
    Window* _window = nullptr;
};

using Touches = std::vector<const Touch*>;

class Responder {
public:
    virtual ~Responder() = default;

    virtual Responder* nextResponder() const { return nullptr; }

    // By default each passes the touches on to the next responder.
    virtual void touchesBegan(const Touches& touches);
    virtual void touchesMoved(const Touches& touches);
    virtual void touchesEnded(const Touches& touches);
    virtual void touchesCancelled(const Touches& touches);

    virtual bool canBecomeFirstResponder() const { return false; }
    virtual bool becomeFirstResponder() { return false; }
    virtual bool resignFirstResponder() { return true; }
    virtual bool isFirstResponder() const { return false; }
};

} // namespace ui
} // namespace host
