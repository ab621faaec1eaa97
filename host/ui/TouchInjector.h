#pragma once
// TouchInjector: delivers one finger's touches to a window's views, as the
// platform's event system does: the view under the finger when it goes down
// (hit test) receives touchesBegan, then touchesMoved and touchesEnded, and
// passes what it does not handle up its responder chain. Tap recognisers on
// that view or its ancestors see the sequence; one that recognises a tap
// cancels the view's touches (touchesCancelled) and calls its actions.
// Points are in window coordinates. Main thread only.

#include "host/ui/GestureRecognizer.h"
#include "host/ui/Responder.h"
#include "host/ui/Window.h"

#include <memory>

namespace host {
namespace ui {

class TouchInjector {
public:
    // `window` null: the application's key window at each touch down.
    explicit TouchInjector(Window* window = nullptr) : _window(window) {}

    // False when no view is under the point (or there is no window).
    bool begin(Point point);
    void move(Point point);
    void end(Point point);
    void cancel();

    // Down and up at one point.
    bool tap(Point point);
    // A tap at the centre of `view` (converted to window coordinates).
    bool tapView(const View* view);
    // Down at `from`, `steps` moves on the straight line, up at `to`.
    bool drag(Point from, Point to, int steps = 5);

    // The view the current (or last) sequence went down on.
    View* touchedView() const { return _hit.get(); }

private:
    void deliver(TouchPhase phase);
    // The finger's new place; the farthest it went from where it came down.
    void moveTouchTo(Point point);

    Window* _window;
    Window* _active = nullptr;
    Touch _touch;
    std::shared_ptr<View> _hit;
    std::shared_ptr<Window> _keepWindow;
    double _travelled = 0;
    Point _start;
    bool _down = false;
};

} // namespace ui
} // namespace host
