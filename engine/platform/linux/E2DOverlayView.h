#pragma once
// E2DOverlayView: a platform view laid over the GL view -- an edit box's
// text field, a movie's view, a web page -- the Linux stand-in of a subview
// of the iOS view. It has a frame in the GL view's points (origin top left),
// a hidden flag and, while added, its E2DEAGLView as superview. What it
// shows is drawn by its owner's content drawing, which the superview runs
// for each shown view after the scene, bottom to top, so the views lie over
// everything the scene draws in the order they were added.
//
// A view that takes text (canBecomeFirstResponder) can hold the keyboard:
// becomeFirstResponder takes it from the GL view (or from another overlay
// view) and resignFirstResponder gives it up; while it holds it, what the
// keyboard types arrives in insertText and deleteBackward. The keyboard is
// shown while the GL view or one of its overlay views holds it, and the GL
// view posts the keyboard notifications when that starts and ends.
//
// The superview does not own its overlay views: their owners do, and a view
// leaves its superview when it is destroyed (a superview destroyed first
// lets its views go). Main thread only.

#include "engine/core/Geometry.h"

#include <functional>
#include <string>

namespace e2d {

class E2DEAGLView;
class Renderer;

class E2DOverlayView {
public:
    E2DOverlayView() = default;
    // Leaves the superview (giving up the keyboard without callbacks).
    virtual ~E2DOverlayView();
    E2DOverlayView(const E2DOverlayView&) = delete;
    E2DOverlayView& operator=(const E2DOverlayView&) = delete;

    // The platform class name ("UICustomUITextField", "UIWebView", ...).
    virtual const char* getClassName() const = 0;

    // Points, in the superview (origin top left).
    const Rect& getFrame() const { return _frame; }
    virtual void setFrame(const Rect& frame) { _frame = frame; }
    Rect getBounds() const { return Rect(0, 0, _frame.size.width, _frame.size.height); }
    bool isHidden() const { return _hidden; }
    void setHidden(bool hidden) { _hidden = hidden; }

    // Queues what the view shows (its owner knows how); none draws nothing.
    using ContentDrawing = std::function<void(Renderer* renderer)>;
    void setContentDrawing(ContentDrawing drawing) { _contentDrawing = std::move(drawing); }
    const ContentDrawing& getContentDrawing() const { return _contentDrawing; }

    E2DEAGLView* getSuperview() const { return _superview; }
    // Gives up the keyboard first (resignFirstResponder) when it holds it.
    void removeFromSuperview();

    // --- the keyboard ----------------------------------------------------------------
    // Whether the view takes text at all (false here).
    virtual bool canBecomeFirstResponder() const { return false; }
    bool isFirstResponder() const;
    // Takes the keyboard: false when the view takes no text, has no
    // superview, or the current holder would not let go.
    virtual bool becomeFirstResponder();
    // Gives the keyboard up; true when the view no longer holds it.
    virtual bool resignFirstResponder();
    // Typed text (UTF-8; "\n" is the return key) and the delete key, while
    // the view holds the keyboard.
    virtual void insertText(const std::string& text) {}
    virtual void deleteBackward() {}

private:
    friend class E2DEAGLView;

    E2DEAGLView* _superview = nullptr;
    Rect _frame;
    bool _hidden = false;
    ContentDrawing _contentDrawing;
};

} // namespace e2d
