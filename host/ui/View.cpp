/*
 * Maintains the view tree. Superviews own their subviews through shared pointers, while each
 * subview keeps a raw back pointer and a window pointer that is pushed down the whole subtree on
 * every move. Inserting and removing views wraps the move in appearance calls to the controllers
 * found in the moving subtree. A change of frame size resizes subviews by their masks. Coordinate
 * conversion sums frame origins minus bounds origins up to the root, hit testing searches topmost
 * subviews first, and animate counts pending completions in a file-wide counter.
 */
#include "host/ui/View.h"

#include "host/runtime/MainLoop.h"
#include "host/ui/GestureRecognizer.h"
#include "host/ui/ViewController.h"
#include "host/ui/Window.h"

#include <algorithm>
#include <cstdio>
#include <typeinfo>

namespace host {
namespace ui {

namespace {

// Raised by animate and lowered when a posted completion runs, so it counts completions still
// waiting on the main loop.
int g_animationsInFlight = 0;

// Shares `delta` among the flexible parts of one axis (a margin before, the
// length, a margin after) in proportion to their sizes, as the platform does;
// equally when the flexible parts are all 0.
void distribute(double delta, bool flexBefore, bool flexLength, bool flexAfter, double& before, double& length,
                double after)
{
    // Negative parts count as 0. With delta 30, a flexible before of 20, a flexible length of 40
    // and a fixed after, the total is 60, so before gains 10 and length gains 20. Only before and
    // length are written back, and the after margin takes whatever remains once the frame is
    // rebuilt.
    double parts[3] = {before, length, after};
    bool flexible[3] = {flexBefore, flexLength, flexAfter};
    double total = 0;
    int count = 0;
    for (int i = 0; i < 3; ++i) {
        if (flexible[i]) {
            total += std::max(0.0, parts[i]);
            ++count;
        }
    }
    if (count == 0) {
        return;
    }
    double share[3] = {0, 0, 0};
    for (int i = 0; i < 3; ++i) {
        if (flexible[i]) {
            share[i] = total > 0 ? delta * std::max(0.0, parts[i]) / total : delta / count;
        }
    }
    before += share[0];
    length += share[1];
}

} // namespace

Point Touch::locationInView(const View* view) const
{
    // A null view means the window, so the stored window point comes back unchanged.
    return view ? view->convertPointFrom(_location, nullptr) : _location;
}

Point Touch::previousLocationInView(const View* view) const
{
    return view ? view->convertPointFrom(_previousLocation, nullptr) : _previousLocation;
}

void Responder::touchesBegan(const Touches& touches)
{
    // By default each phase is passed up the chain and stops silently where there is no next
    // responder.
    if (Responder* next = nextResponder()) {
        next->touchesBegan(touches);
    }
}

void Responder::touchesMoved(const Touches& touches)
{
    if (Responder* next = nextResponder()) {
        next->touchesMoved(touches);
    }
}

void Responder::touchesEnded(const Touches& touches)
{
    if (Responder* next = nextResponder()) {
        next->touchesEnded(touches);
    }
}

void Responder::touchesCancelled(const Touches& touches)
{
    if (Responder* next = nextResponder()) {
        next->touchesCancelled(touches);
    }
}

View::View(const Rect& frame) : _frame(frame)
{
}

View::~View()
{
    for (auto& subview : _subviews) {
        // Clears the back pointer so that a subview kept alive elsewhere never points at this
        // freed view; the window is dropped without didMoveToWindow calls.
        subview->_superview = nullptr;
        // Subviews held elsewhere outlive this tree (and its window).
        subview->forgetWindow();
    }
    if (_viewController && _viewController->_view.get() == this) {
        _viewController = nullptr;
    }
}

void View::setFrame(const Rect& frame)
{
    Size oldSize = _frame.size;
    _frame = frame;
    // Only a change of size resizes subviews and lays out; moving the origin alone does neither.
    if (oldSize != frame.size) {
        if (_autoresizesSubviews) {
            resizeSubviews(oldSize);
        }
        layoutSubviews();
    }
}

void View::setBounds(const Rect& bounds)
{
    _boundsOrigin = bounds.origin;
    // The bounds origin is always stored. If the size changes, the frame keeps its centre: a frame
    // of (0,0,100,100) given bounds of 60 by 40 becomes (20,30,60,40).
    if (bounds.size != _frame.size) {
        // The centre stays where it is, as the platform keeps it.
        Point c = center();
        setFrame(Rect(c.x - bounds.size.width / 2, c.y - bounds.size.height / 2, bounds.size.width,
                      bounds.size.height));
    }
}

void View::setCenter(Point c)
{
    // Writes the origin directly; since the size is unchanged, no resize or layout is needed.
    _frame.origin = Point(c.x - _frame.size.width / 2, c.y - _frame.size.height / 2);
}

void View::resizeSubviews(const Size& oldSize)
{
    double dw = _frame.size.width - oldSize.width;
    double dh = _frame.size.height - oldSize.height;
    for (auto& subview : _subviews) {
        unsigned mask = subview->_autoresizingMask;
        if (mask == AutoresizingNone) {
            continue;
        }
        Rect f = subview->_frame;
        double x = f.origin.x;
        double w = f.size.width;
        // The trailing margin is measured in the old size: in an old width of 100, a subview at x
        // 10 with width 50 has a right margin of 40.
        distribute(dw, mask & FlexibleLeftMargin, mask & FlexibleWidth, mask & FlexibleRightMargin, x, w,
                   oldSize.width - f.maxX());
        double y = f.origin.y;
        double h = f.size.height;
        distribute(dh, mask & FlexibleTopMargin, mask & FlexibleHeight, mask & FlexibleBottomMargin, y, h,
                   oldSize.height - f.maxY());
        subview->setFrame(Rect(x, y, w, h));
    }
}

void View::collectControllers(std::vector<ViewController*>& controllers)
{
    if (_viewController) {
        controllers.push_back(_viewController);
    }
    for (auto& subview : _subviews) {
        subview->collectControllers(controllers);
    }
}

void View::setWindowRecursively(Window* window)
{
    // Returning early when nothing changes avoids repeat didMoveToWindow calls. Subviews are
    // updated before this view hears its own call.
    if (_window == window) {
        return;
    }
    _window = window;
    for (auto& subview : _subviews) {
        subview->setWindowRecursively(window);
    }
    didMoveToWindow();
}

void View::forgetWindow()
{
    _window = nullptr;
    for (auto& subview : _subviews) {
        subview->forgetWindow();
    }
}

void View::detachFromSuperview()
{
    View* parent = _superview;
    if (!parent) {
        return;
    }
    // The parent's vector may hold the last reference, so this handle keeps the view alive while
    // it is erased.
    std::shared_ptr<View> self = shared_from_this(); // keep alive while moving
    auto& siblings = parent->_subviews;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), self), siblings.end());
    _superview = nullptr;
}

void View::addSubview(const std::shared_ptr<View>& view)
{
    insertSubview(view, _subviews.size());
}

void View::insertSubview(const std::shared_ptr<View>& view, size_t index)
{
    // Refuses null, the view itself, and any ancestor of this view, because adding an ancestor
    // would make a cycle.
    if (!view || view.get() == this || isDescendantOf(view.get())) {
        return;
    }
    Window* oldWindow = view->_window;
    Window* newWindow = _window;
    std::vector<ViewController*> controllers;
    // Controllers only hear appearance calls when the subtree changes window: true when it enters
    // one, false when it leaves. The matching endAppearance runs after the window is set and
    // didMoveToSuperview has run.
    if (oldWindow != newWindow) {
        view->collectControllers(controllers);
        for (ViewController* c : controllers) {
            if (newWindow) {
                c->beginAppearance(true);
            } else {
                c->beginAppearance(false);
            }
        }
    }
    // A move within the same superview removes the view first, so the index counts the list
    // without it: inserting A at 3 into [A,B,C] clamps to 2 and gives [B,C,A].
    if (view->superview() == this) {
        auto& list = _subviews;
        list.erase(std::remove(list.begin(), list.end(), view), list.end());
    } else {
        view->detachFromSuperview();
    }
    index = std::min(index, _subviews.size());
    _subviews.insert(_subviews.begin() + static_cast<std::ptrdiff_t>(index), view);
    view->_superview = this;
    view->setWindowRecursively(newWindow);
    view->didMoveToSuperview();
    for (ViewController* c : controllers) {
        c->endAppearance();
    }
}

void View::bringSubviewToFront(View* view)
{
    auto it = std::find_if(_subviews.begin(), _subviews.end(), [&](auto& s) { return s.get() == view; });
    if (it != _subviews.end()) {
        // The held copy keeps the view alive between erase and reinsertion.
        std::shared_ptr<View> held = *it;
        _subviews.erase(it);
        _subviews.push_back(held);
    }
}

void View::sendSubviewToBack(View* view)
{
    auto it = std::find_if(_subviews.begin(), _subviews.end(), [&](auto& s) { return s.get() == view; });
    if (it != _subviews.end()) {
        std::shared_ptr<View> held = *it;
        _subviews.erase(it);
        _subviews.insert(_subviews.begin(), held);
    }
}

void View::removeFromSuperview()
{
    if (!superview()) {
        return;
    }
    std::shared_ptr<View> self = shared_from_this();
    std::vector<ViewController*> controllers;
    if (_window) {
        collectControllers(controllers);
        for (ViewController* c : controllers) {
            c->beginAppearance(false);
        }
    }
    // The first responder in the subtree is resigned while the window is still reachable, before
    // the links are cut.
    if (_window && _window->firstResponderView() && _window->firstResponderView()->isDescendantOf(this)) {
        _window->firstResponderView()->resignFirstResponder();
    }
    detachFromSuperview();
    // Setting the window to null runs didMoveToWindow through the subtree, even though
    // didMoveToSuperview runs only on this view.
    setWindowRecursively(nullptr);
    didMoveToSuperview();
    for (ViewController* c : controllers) {
        c->endAppearance();
    }
}

View* View::viewWithTag(int tag)
{
    // The search is depth first and checks this view before its subviews; with the default tag of
    // 0, any untagged view can match.
    if (_tag == tag) {
        return this;
    }
    for (auto& subview : _subviews) {
        if (View* found = subview->viewWithTag(tag)) {
            return found;
        }
    }
    return nullptr;
}

bool View::isDescendantOf(const View* view) const
{
    for (const View* v = this; v; v = v->superview()) {
        if (v == view) {
            return true;
        }
    }
    return false;
}

Point View::convertPointTo(Point point, const View* view) const
{
    // Up to the root, then down into `view`.
    Point p = point;
    for (const View* v = this; v; v = v->superview()) {
        // The root's own offset is never added, so root coordinates are the window's. A view at
        // (10,20) under the root maps (5,5) to (15,25).
        if (!v->superview()) {
            break;
        }
        p.x += v->_frame.origin.x - v->_boundsOrigin.x;
        p.y += v->_frame.origin.y - v->_boundsOrigin.y;
    }
    return view ? view->convertPointFrom(p, nullptr) : p;
}

Point View::convertPointFrom(Point point, const View* view) const
{
    Point root = view ? view->convertPointTo(point, nullptr) : point;
    // This gives where this view's bounds point (0,0) lies in root coordinates, so subtracting it
    // takes a root point into local coordinates, scroll offsets included.
    Point mine = convertPointTo(Point(0, 0), nullptr);
    return Point(root.x - mine.x, root.y - mine.y);
}

Rect View::convertRectTo(const Rect& rect, const View* view) const
{
    // Only the origin moves, because transforms are ignored and the size stays the same.
    return Rect(convertPointTo(rect.origin, view), rect.size);
}

Rect View::convertRectFrom(const Rect& rect, const View* view) const
{
    return Rect(convertPointFrom(rect.origin, view), rect.size);
}

bool View::pointInside(Point point) const
{
    return bounds().contains(point);
}

View* View::hitTest(Point point)
{
    // A point outside this view ends the search, so subviews that stick out past their parent are
    // never hit, even without clipping.
    if (_hidden || !_userInteractionEnabled || _alpha < 0.01f || !pointInside(point)) {
        return nullptr;
    }
    // Goes last to first, so the topmost subview wins. Each point is shifted into the subview's
    // own coordinates by its frame origin and bounds origin.
    for (auto it = _subviews.rbegin(); it != _subviews.rend(); ++it) {
        View* subview = it->get();
        Point local(point.x - subview->_frame.origin.x + subview->_boundsOrigin.x,
                    point.y - subview->_frame.origin.y + subview->_boundsOrigin.y);
        if (View* hit = subview->hitTest(local)) {
            return hit;
        }
    }
    return this;
}

void View::sizeToFit()
{
    Size fitted = sizeThatFits(_frame.size);
    setFrame(Rect(_frame.origin, fitted));
}

bool View::endEditing(bool force)
{
    Window* w = _window;
    if (!w) {
        return true;
    }
    Responder* first = w->firstResponder();
    View* firstView = w->firstResponderView();
    if (first && firstView && firstView->isDescendantOf(this)) {
        // force changes only the answer: the resign is tried once either way, and a refusal still
        // returns true when force is set.
        return first->resignFirstResponder() || force;
    }
    return true;
}

void View::addGestureRecognizer(const std::shared_ptr<GestureRecognizer>& recognizer)
{
    if (!recognizer) {
        return;
    }
    // A recogniser belongs to one view, so it is first taken off its old view.
    if (View* old = recognizer->view()) {
        old->removeGestureRecognizer(recognizer.get());
    }
    recognizer->_view = this;
    _recognizers.push_back(recognizer);
}

void View::removeGestureRecognizer(GestureRecognizer* recognizer)
{
    auto it = std::find_if(_recognizers.begin(), _recognizers.end(),
                           [&](auto& r) { return r.get() == recognizer; });
    if (it != _recognizers.end()) {
        (*it)->_view = nullptr;
        _recognizers.erase(it);
    }
}

bool View::isFirstResponder() const
{
    return _window && _window->firstResponderView() == this;
}

Responder* View::nextResponder() const
{
    // A controller's own view passes events to the controller before reaching its superview.
    if (_viewController) {
        return _viewController;
    }
    return superview();
}

void View::animate(double duration, const std::function<void()>& animations,
                   std::function<void(bool)> completion, double delay)
{
    if (animations) {
        animations();
    }
    ++g_animationsInFlight;
    // A negative duration counts as 0. The completion always receives true, and the counter goes
    // down only when the main loop runs the posted block.
    MainLoop::main().postAfter(delay + (duration > 0 ? duration : 0), [completion = std::move(completion)] {
        --g_animationsInFlight;
        if (completion) {
            completion(true);
        }
    });
}

int View::animationsInFlight()
{
    return g_animationsInFlight;
}

std::string View::describe() const
{
    char text[160];
    // snprintf cuts the text at 159 characters. The class name comes from typeid, whose form
    // depends on the implementation.
    std::snprintf(text, sizeof(text), "%s tag %d (%g, %g, %g, %g)", typeid(*this).name(), _tag, _frame.x(),
                  _frame.y(), _frame.width(), _frame.height());
    return text;
}

} // namespace ui
} // namespace host
