/*
 * Simulates one finger moving through a window's view tree. begin hit-tests the point and holds
 * the touched view and its window by shared handle. move and end update the single Touch and hand
 * it to that view only, and end also looks for a tap recogniser to fire. Outside a sequence, _down
 * makes move, end and cancel do nothing.
 */
#include "host/ui/TouchInjector.h"

#include <cmath>
#include <vector>

namespace host {
namespace ui {

bool TouchInjector::begin(Point point)
{
    // A new finger-down during a sequence first cancels the old one, so the old view hears
    // touchesCancelled.
    if (_down) {
        cancel();
    }
    Window* window = _window ? _window : Application::shared().keyWindow();
    if (!window) {
        return false;
    }
    View* hit = window->hitTest(point);
    if (!hit) {
        return false;
    }
    _active = window;
    // Shared handles keep the window and the touched view alive for the whole sequence, even if a
    // handler takes them out of the tree.
    _keepWindow = std::static_pointer_cast<Window>(window->handle());
    _hit = hit->handle();
    _touch._window = window;
    _touch._view = hit;
    _touch._location = point;
    _touch._previousLocation = point;
    _start = point;
    _travelled = 0;
    _down = true;
    deliver(TouchPhase::Began);
    return true;
}

void TouchInjector::moveTouchTo(Point point)
{
    _touch._previousLocation = _touch._location;
    _touch._location = point;
    // Keeps the farthest distance from the start, so a finger that strays and comes back still
    // fails the tap test: going from (0,0) to (30,40) gives 50, and returning to (0,0) leaves 50.
    _travelled = std::max(_travelled, std::hypot(point.x - _start.x, point.y - _start.y));
}

void TouchInjector::move(Point point)
{
    if (!_down) {
        return;
    }
    moveTouchTo(point);
    deliver(TouchPhase::Moved);
}

void TouchInjector::end(Point point)
{
    if (!_down) {
        return;
    }
    moveTouchTo(point);

    // The deepest enabled tap recogniser on the touched view's chain that
    // sees a tap: the finger stayed within the slop and came up inside it.
    GestureRecognizer* recognised = nullptr;
    std::shared_ptr<GestureRecognizer> keepRecogniser;
    // The first view up the chain that has an enabled recogniser whose bounds contain the lift
    // point wins, and the outer loop stops there.
    if (_travelled <= GestureRecognizer::kTapSlop) {
        for (View* v = _hit.get(); v && !recognised; v = v->superview()) {
            for (auto& recogniser : v->gestureRecognizers()) {
                if (recogniser->isEnabled() && v->pointInside(v->convertPointFrom(point, nullptr))) {
                    recognised = recogniser.get();
                    keepRecogniser = recogniser;
                    break;
                }
            }
        }
    }
    // Cleared before delivery so that an end or cancel issued from inside a handler returns at
    // once.
    _down = false;
    if (recognised && recognised->cancelsTouchesInView()) {
        deliver(TouchPhase::Cancelled);
    } else {
        deliver(TouchPhase::Ended);
    }
    // The recogniser fires only after the view has heard Ended or Cancelled, and it gets the lift
    // point in window coordinates.
    if (recognised) {
        recognised->_location = point;
        recognised->fire();
    }
    _hit.reset();
    _keepWindow.reset();
}

void TouchInjector::cancel()
{
    if (!_down) {
        return;
    }
    _down = false;
    deliver(TouchPhase::Cancelled);
    _hit.reset();
    _keepWindow.reset();
}

bool TouchInjector::tap(Point point)
{
    if (!begin(point)) {
        return false;
    }
    end(point);
    return true;
}

bool TouchInjector::tapView(const View* view)
{
    if (!view) {
        return false;
    }
    Point centre = view->convertPointTo(Point(view->bounds().midX(), view->bounds().midY()), nullptr);
    return tap(centre);
}

bool TouchInjector::drag(Point from, Point to, int steps)
{
    if (!begin(from)) {
        return false;
    }
    // Steps below 1 become 1. With 2 steps from (0,0) to (10,0), the moves land on (5,0) and
    // (10,0), then end repeats (10,0).
    steps = steps < 1 ? 1 : steps;
    for (int i = 1; i <= steps; ++i) {
        double t = static_cast<double>(i) / steps;
        move(Point(from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t));
    }
    end(to);
    return true;
}

void TouchInjector::deliver(TouchPhase phase)
{
    _touch._phase = phase;
    // The local copy keeps the target alive through the callback, even if that callback starts a
    // new sequence that replaces _hit.
    std::shared_ptr<View> target = _hit;
    if (!target) {
        return;
    }
    Touches touches{&_touch};
    switch (phase) {
    case TouchPhase::Began:
        target->touchesBegan(touches);
        break;
    case TouchPhase::Moved:
    case TouchPhase::Stationary:
        target->touchesMoved(touches);
        break;
    case TouchPhase::Ended:
        target->touchesEnded(touches);
        break;
    case TouchPhase::Cancelled:
        target->touchesCancelled(touches);
        break;
    }
}

} // namespace ui
} // namespace host
