/*
 * Adapts a platform view to the engine's GL view: it creates and resizes the GL surface, presents
 * frames, and passes touches (scaled from points to pixels) and keys to the director's current GL
 * view. It also decides who holds the on-screen keyboard, this view as first responder or at most
 * one overlay subview (_keyboardSubview), and hands the keyboard from one holder to another
 * without a spurious hide and show. The keyboard shows and hides without animation: each change
 * posts its WILL and DID notifications back to back, whose frames are turned per orientation,
 * scaled to pixels and then to design units before they reach the IME dispatcher. _originalRect,
 * set by setupSurfaceWithSharegroup, is the base that keyboard-driven frame moves and
 * getViewOffset measure from.
 */
#include "engine/platform/linux/E2DEAGLView.h"

#include "engine/core/EventDispatcher.h"
#include "engine/core/IMEDispatcher.h"
#include "engine/core/Log.h"
#include "engine/platform/linux/E2DOverlayView.h"
#include "engine/platform/linux/GLViewImpl.h"
#include "engine/platform/linux/HeadlessSurface.h"
#include "engine/scene/Director.h"

#include <algorithm>

namespace e2d {

// convertPixelFormat compares against these names; any other name, an empty one included, maps to
// RGBA8.
const char* const kEAGLColorFormatRGB565 = "EAGLColorFormatRGB565";
const char* const kEAGLColorFormatRGBA8 = "EAGLColorFormatRGBA8";

// A zero or negative content scale falls back to 1, so pixel sizes and touch scaling never
// collapse to zero or flip. The keyboard starts as a zero-height frame on the bottom edge: a
// 320×480 frame gives (0, 480, 320, 0).
E2DEAGLView::E2DEAGLView(const Rect& frame, const std::string& pixelFormat, unsigned depthFormat,
                         bool preserveBackbuffer, bool multiSampling, unsigned numberOfSamples,
                         float contentScaleFactor)
    : _frame(frame)
    , _pixelFormat(pixelFormat)
    , _depthFormat(depthFormat)
    , _preserveBackbuffer(preserveBackbuffer)
    , _contentScaleFactor(contentScaleFactor > 0 ? contentScaleFactor : 1.0f)
    , _multiSampling(multiSampling)
    , _requestedSamples(numberOfSamples)
{
    // No keyboard height until one is set: a zero-height frame at the bottom edge.
    _keyboardFrame = Rect(0, frame.size.height, frame.size.width, 0);
}

E2DEAGLView::~E2DEAGLView()
{
    // The overlay views outlive their superview: let them go.
    for (E2DOverlayView* view : _subviews) {
        // Clears each overlay's back pointer so that none still names this view once it is freed.
        view->_superview = nullptr;
    }
}

unsigned E2DEAGLView::convertPixelFormat(const std::string& pixelFormat)
{
    // The short name is what older hosts pass for the 565 format.
    if (pixelFormat == kEAGLColorFormatRGB565 || pixelFormat == "EAGLColorFormat565") {
        return kGLRGB565;
    }
    // Any name that is not one of the 565 names yields RGBA8.
    return kGLRGBA8OES;
}

bool E2DEAGLView::setupSurfaceWithSharegroup(E2DEAGLView* sharegroup)
{
    if (!createSurface(sharegroup)) {
        log("OpenGL ES 2.0 is required: the view's GL surface could not be created");
        return false;
    }
    // Runs only after the surface exists. The frame at setup becomes the base for keyboard moves,
    // and any stored show notification from before is dropped, so
    // doAnimationWhenAnotherEditBeClicked replays nothing old.
    _discardFramebufferSupported = true;
    _originalRect = _frame;
    _keyboardShowNotification.reset();
    return true;
}

int E2DEAGLView::getWidth() const
{
    // The point width is truncated before scaling and the product is truncated again: 320.7 points
    // at scale 1.5 give 320 × 1.5 = 480 pixels.
    return static_cast<int>(static_cast<int>(_frame.size.width) * _contentScaleFactor);
}

int E2DEAGLView::getHeight() const
{
    return static_cast<int>(static_cast<int>(_frame.size.height) * _contentScaleFactor);
}

Vec2 E2DEAGLView::convertPointFromViewToSurface(const Vec2& point) const
{
    const Rect bounds = getBounds();
    // Proportional map from bounds to surface size: with the bounds origin at 0, a bounds width of
    // 320 and a _size.width of 640, x = 100 becomes 200.
    return Vec2(_size.width * (point.x - bounds.origin.x) / bounds.size.width,
                _size.height * (point.y - bounds.origin.y) / bounds.size.height);
}

Rect E2DEAGLView::convertRectFromViewToSurface(const Rect& rect) const
{
    const Rect bounds = getBounds();
    const Vec2 origin = convertPointFromViewToSurface(rect.origin);
    // The origin takes the bounds offset into account; the size is only rescaled by the same
    // ratios.
    return Rect(origin.x, origin.y, rect.size.width * _size.width / bounds.size.width,
                rect.size.height * _size.height / bounds.size.height);
}

void E2DEAGLView::layoutSubviews()
{
    // A failed resize is logged, but the redraw below still runs.
    if (!resizeSurface()) {
        log("E2DEAGLView: the resized framebuffer is not complete");
    }
    // A resized surface never shows stale content: draw at once.
    if (_glView) {
        Director* director = Director::getInstance();
        // Only a view whose GL view is the director's current one draws the scene.
        if (director->getOpenGLView() == _glView) {
            director->drawScene();
        }
    }
}

void E2DEAGLView::swapBuffers()
{
    presentSurface();
    // Counts every present, including those of the immediate redraw after a resize.
    ++_presentedFrames;
}

std::vector<uint8_t> E2DEAGLView::readPixels() const
{
    return readFramebufferPixels(static_cast<int>(_size.width), static_cast<int>(_size.height));
}

// --- touches ------------------------------------------------------------------------------

void E2DEAGLView::forwardTouches(const std::vector<PlatformTouch>& touches, TouchHandler handler)
{
    if (!_glView || touches.empty()) {
        return;
    }
    // Touches beyond kMaxTouchesPerBatch are dropped. Coordinates go from points to pixels: x = 10
    // at scale 2 becomes 20.
    intptr_t ids[kMaxTouchesPerBatch] = {};
    float xs[kMaxTouchesPerBatch] = {};
    float ys[kMaxTouchesPerBatch] = {};
    int count = 0;
    for (const PlatformTouch& touch : touches) {
        if (count == kMaxTouchesPerBatch) {
            break;
        }
        ids[count] = touch.id;
        xs[count] = touch.x * _contentScaleFactor;
        ys[count] = touch.y * _contentScaleFactor;
        ++count;
    }
    (static_cast<GLView*>(_glView)->*handler)(count, ids, xs, ys);
}

void E2DEAGLView::touchesBegan(const std::vector<PlatformTouch>& touches)
{
    // While the keyboard shows, a touch first makes a focused text field overlay resign, then it
    // is forwarded as usual.
    if (_isKeyboardShown) {
        handleTouchesAfterKeyboardShow();
    }
    forwardTouches(touches, &GLView::handleTouchesBegin);
}

void E2DEAGLView::touchesMoved(const std::vector<PlatformTouch>& touches)
{
    forwardTouches(touches, &GLView::handleTouchesMove);
}

void E2DEAGLView::touchesEnded(const std::vector<PlatformTouch>& touches)
{
    forwardTouches(touches, &GLView::handleTouchesEnd);
}

void E2DEAGLView::touchesCancelled(const std::vector<PlatformTouch>& touches)
{
    forwardTouches(touches, &GLView::handleTouchesCancel);
}

// --- keys ---------------------------------------------------------------------------------

void E2DEAGLView::handleKey(EventKeyboard::KeyCode keyCode, bool isPressed)
{
    if (!_glView) {
        return;
    }
    Director* director = Director::getInstance();
    // Keys reach the event dispatcher only while this view's GL view is the director's current
    // one.
    if (director->getOpenGLView() != _glView) {
        return;
    }
    EventKeyboard event(keyCode, isPressed);
    director->getEventDispatcher()->dispatchEvent(&event);
}

// --- focus and text input -------------------------------------------------------------

bool E2DEAGLView::canBecomeFirstResponder()
{
    // Asking has a side effect: any uncommitted marked text is dropped.
    _markedText.reset();
    return !_isUseUITextField;
}

bool E2DEAGLView::becomeFirstResponder()
{
    // Opening the gate first is what lets canBecomeFirstResponder answer true here.
    _isUseUITextField = false;
    if (!canBecomeFirstResponder()) {
        return false;
    }
    if (_isFirstResponder) {
        return true;
    }
    // wasShown is read before the release, so taking the keyboard from an overlay posts no second
    // show; the release itself posts no hide because _handingOver is set during it.
    const bool wasShown = holdsKeyboard();
    if (!releaseHolderQuietly()) {
        _isUseUITextField = true; // the holder kept it: the gate stays closed
        return false;
    }
    _isFirstResponder = true;
    if (!wasShown) {
        keyboardComesUp();
    }
    return true;
}

bool E2DEAGLView::resignFirstResponder()
{
    // Resigning closes the gate; the hide notifications are skipped while the keyboard is only
    // passing to another holder.
    _isUseUITextField = true;
    if (!_isFirstResponder) {
        return true;
    }
    _isFirstResponder = false;
    if (!_handingOver) {
        keyboardGoesDown();
    }
    return true;
}

void E2DEAGLView::keyboardComesUp()
{
    // Text input starts before the show notifications, which follow at once with no animation
    // wait.
    startTextInput();
    postKeyboardNotification(KeyboardNotification::Name::WILL_SHOW);
    postKeyboardNotification(KeyboardNotification::Name::DID_SHOW);
}

void E2DEAGLView::keyboardGoesDown()
{
    stopTextInput();
    postKeyboardNotification(KeyboardNotification::Name::WILL_HIDE);
    postKeyboardNotification(KeyboardNotification::Name::DID_HIDE);
}

void E2DEAGLView::typeText(const std::string& text)
{
    // Typed text goes to the overlay that holds the keyboard, otherwise to this view when it is
    // first responder; if neither holds it, the text is dropped.
    if (_keyboardSubview) {
        _keyboardSubview->insertText(text);
    } else if (_isFirstResponder) {
        insertText(text);
    }
}

void E2DEAGLView::typeDeleteBackward()
{
    if (_keyboardSubview) {
        _keyboardSubview->deleteBackward();
    } else if (_isFirstResponder) {
        deleteBackward();
    }
}

// --- overlay views ------------------------------------------------------------------------

void E2DEAGLView::addSubview(E2DOverlayView* view)
{
    if (!view) {
        return;
    }
    if (view->_superview == this) {
        // To the top.
        _subviews.erase(std::find(_subviews.begin(), _subviews.end(), view));
        _subviews.push_back(view);
        return;
    }
    // A view that belongs to another superview is detached there first.
    view->removeFromSuperview();
    view->_superview = this;
    _subviews.push_back(view);
}

void E2DEAGLView::drawSubviews(Renderer* renderer)
{
    // By index: a view removed meanwhile is never reached.
    for (size_t i = 0; i < _subviews.size(); ++i) {
        E2DOverlayView* view = _subviews[i];
        if (!view->isHidden() && view->getContentDrawing()) {
            view->getContentDrawing()(renderer);
        }
    }
}

void E2DEAGLView::removeSubview(E2DOverlayView* view)
{
    auto found = std::find(_subviews.begin(), _subviews.end(), view);
    if (found == _subviews.end()) {
        // Removing a view that is not a subview does nothing.
        return;
    }
    _subviews.erase(found);
    view->_superview = nullptr;
    // A holder that goes without resigning (it is being destroyed) takes
    // the keyboard down with it.
    giveUpKeyboard(view);
}

bool E2DEAGLView::releaseHolderQuietly()
{
    // While _handingOver is set, neither resign path posts hide notifications. The result trusts
    // the fields, not only the resign's answer: a holder that answers true yet is still set counts
    // as not released.
    _handingOver = true;
    bool released = true;
    if (_keyboardSubview) {
        released = _keyboardSubview->resignFirstResponder();
    } else if (_isFirstResponder) {
        released = resignFirstResponder();
    }
    _handingOver = false;
    return released && !_keyboardSubview && !_isFirstResponder;
}

bool E2DEAGLView::takeKeyboard(E2DOverlayView* view)
{
    // The current holder takes it again at no cost. When this view is first responder and an
    // overlay takes over, this view resigns quietly, and because wasShown is true no show is
    // posted.
    if (_keyboardSubview == view) {
        return true;
    }
    const bool wasShown = holdsKeyboard();
    if (!releaseHolderQuietly()) {
        return false;
    }
    // The gate closes, as when the platform moves the first responder to a
    // text field.
    _isUseUITextField = true;
    _keyboardSubview = view;
    if (!wasShown) {
        keyboardComesUp();
    }
    return true;
}

void E2DEAGLView::giveUpKeyboard(E2DOverlayView* view)
{
    // Only the current holder can give the keyboard up; a call from any other view does nothing.
    if (_keyboardSubview != view) {
        return;
    }
    _keyboardSubview = nullptr;
    if (!_handingOver) {
        keyboardGoesDown();
    }
}

void E2DEAGLView::insertText(const std::string& text)
{
    // Committing plain text discards marked text rather than committing it.
    _markedText.reset();
    IMEDispatcher::sharedDispatcher()->dispatchInsertText(text.c_str(), text.size());
}

void E2DEAGLView::deleteBackward()
{
    _markedText.reset();
    IMEDispatcher::sharedDispatcher()->dispatchDeleteBackward();
}

void E2DEAGLView::setMarkedText(const std::optional<std::string>& text)
{
    if (text != _markedText) {
        _markedText = text;
    }
}

void E2DEAGLView::unmarkText()
{
    // Commits the marked text as one insert; with none marked nothing is sent.
    if (!_markedText) {
        return;
    }
    const std::string text = std::move(*_markedText);
    _markedText.reset();
    IMEDispatcher::sharedDispatcher()->dispatchInsertText(text.c_str(), text.size());
}

// --- keyboard --------------------------------------------------------------------------------

InterfaceOrientation E2DEAGLView::getEffectiveOrientation() const
{
    // Frames that are already in view orientation are treated as portrait by every keyboard
    // computation.
    return _framesInViewOrientation ? InterfaceOrientation::PORTRAIT : _interfaceOrientation;
}

Rect E2DEAGLView::hiddenKeyboardFrame() const
{
    // The same keyboard moved to the bottom edge: with a 480-point frame, (0, 264, 320, 216) hides
    // as (0, 480, 320, 216).
    return Rect(_keyboardFrame.origin.x, _frame.size.height, _keyboardFrame.size.width, _keyboardFrame.size.height);
}

void E2DEAGLView::postKeyboardNotification(KeyboardNotification::Name name)
{
    KeyboardNotification notification;
    notification.name = name;
    notification.duration = kKeyboardAnimationDuration;
    const bool showing =
        name == KeyboardNotification::Name::WILL_SHOW || name == KeyboardNotification::Name::DID_SHOW;
    // A show runs from the hidden frame to _keyboardFrame, a hide the other way round.
    notification.begin = showing ? hiddenKeyboardFrame() : _keyboardFrame;
    notification.end = showing ? _keyboardFrame : hiddenKeyboardFrame();
    onUIKeyboardNotification(notification);
}

namespace {

// Turns a keyboard frame (x, y, w, h) per the orientation; `viewWidth` and
// `viewHeight` are the view's size in points.
Rect turnKeyboardFrame(const Rect& r, InterfaceOrientation orientation, float viewWidth, float viewHeight)
{
    const float x = r.origin.x, y = r.origin.y, w = r.size.width, h = r.size.height;
    switch (orientation) {
    case InterfaceOrientation::PORTRAIT:
        // With a view height of 480, a keyboard at y 264 and 216 high lands at y 0.
        return Rect(x, viewHeight - y - h, w, h); // origin to the bottom left
    case InterfaceOrientation::PORTRAIT_UPSIDE_DOWN:
        return Rect(viewWidth - (x + w), y, w, h);
    case InterfaceOrientation::LANDSCAPE_LEFT:
        // Landscape swaps the axes, so width and height trade places too.
        return Rect(y, viewWidth - x - w, h, w);
    case InterfaceOrientation::LANDSCAPE_RIGHT:
        return Rect(y, x, h, w);
    default:
        return r;
    }
}

Rect scaled(const Rect& r, float factor)
{
    return Rect(r.origin.x * factor, r.origin.y * factor, r.size.width * factor, r.size.height * factor);
}

} // namespace

void E2DEAGLView::onUIKeyboardNotification(const KeyboardNotification& notification)
{
    const float viewWidth = _frame.size.width;
    const float viewHeight = _frame.size.height;
    const InterfaceOrientation orientation = getEffectiveOrientation();
    const bool landscape =
        orientation == InterfaceOrientation::LANDSCAPE_LEFT || orientation == InterfaceOrientation::LANDSCAPE_RIGHT;
    // The height the caret is measured against.
    const float screenHeight = landscape ? viewWidth : viewHeight;

    // View points, origin bottom left, to pixels.
    Rect begin = scaled(turnKeyboardFrame(notification.begin, orientation, viewWidth, viewHeight),
                        _contentScaleFactor);
    Rect end = scaled(turnKeyboardFrame(notification.end, orientation, viewWidth, viewHeight), _contentScaleFactor);

    // Pixels to design units: a viewport that starts below the frame moves
    // the keyboard up by as much.
    float scaleX = 1.0f, scaleY = 1.0f;
    if (_glView) {
        const float viewPortY = _glView->getViewPortRect().origin.y;
        // A viewport starting below the frame lowers begin's origin and makes both frames taller
        // by that amount; end's origin stays.
        if (viewPortY < 0) {
            begin.origin.y += viewPortY;
            begin.size.height -= viewPortY;
            end.size.height -= viewPortY;
        }
        scaleX = _glView->getScaleX();
        scaleY = _glView->getScaleY();
    }
    for (Rect* r : {&begin, &end}) {
        r->origin.x /= scaleX;
        r->size.width /= scaleX;
        r->origin.y /= scaleY;
        r->size.height /= scaleY;
    }

    KeyboardNotificationInfo info;
    info.begin = begin;
    info.end = end;
    info.duration = notification.duration;

    IMEDispatcher* ime = IMEDispatcher::sharedDispatcher();
    switch (notification.name) {
    case KeyboardNotification::Name::WILL_SHOW:
        // The show notification is kept so doAnimationWhenAnotherEditBeClicked can replay it.
        _keyboardShowNotification = notification;
        ime->dispatchKeyboardWillShow(info);
        break;
    case KeyboardNotification::Name::DID_SHOW:
        ime->dispatchKeyboardDidShow(info);
        _caretRect = end;
        // The caret line sits above the keyboard top, measured from the top: with a screen height
        // of 480 and an end frame at y 0 that is 216 high, y is 264 minus kSmallSystemFontSize.
        _caretRect.origin.y = screenHeight - (end.origin.y + end.size.height + kSmallSystemFontSize);
        _caretRect.size.height = 0;
        _isKeyboardShown = true;
        break;
    case KeyboardNotification::Name::WILL_HIDE:
        ime->dispatchKeyboardWillHide(info);
        break;
    case KeyboardNotification::Name::DID_HIDE:
        _caretRect = Rect::ZERO;
        ime->dispatchKeyboardDidHide(info);
        _isKeyboardShown = false;
        break;
    }
}

void E2DEAGLView::handleTouchesAfterKeyboardShow()
{
    // The edit boxes' text fields give the keyboard up when the game is touched.
    for (E2DOverlayView* view : std::vector<E2DOverlayView*>(_subviews)) {
        // Iterates over a copy, so a resign that changes _subviews cannot disturb the loop; only
        // the first focused text field resigns.
        const std::string className = view->getClassName();
        if ((className == "E2DCustomUITextField" || className == "UICustomUITextField") && view->isFirstResponder()) {
            view->resignFirstResponder();
            return;
        }
    }
}

void E2DEAGLView::doAnimationWhenKeyboardMoveWithDuration(float duration, float distance)
{
    const float scaleY = _glView ? _glView->getScaleY() : 1.0f;
    // Design units back to points.
    const float d = std::max(distance, 0.0f) * scaleY / _contentScaleFactor;
    // Always measured from _originalRect, so repeated calls replace the offset rather than add to
    // it.
    Vec2 origin = _originalRect.origin;
    switch (getEffectiveOrientation()) {
    case InterfaceOrientation::PORTRAIT:
        origin.y -= d;
        break;
    case InterfaceOrientation::PORTRAIT_UPSIDE_DOWN:
        origin.y += d;
        break;
    case InterfaceOrientation::LANDSCAPE_RIGHT:
        origin.x += d;
        break;
    case InterfaceOrientation::LANDSCAPE_LEFT:
        origin.x -= d;
        break;
    default:
        // For any other orientation the frame is left where it is.
        return;
    }
    _frame = Rect(origin, _originalRect.size);
}

Vec2 E2DEAGLView::getViewOffset() const
{
    // The frame's current shift from where setup placed it; zero until a keyboard move.
    return Vec2(_frame.origin.x - _originalRect.origin.x, _frame.origin.y - _originalRect.origin.y);
}

void E2DEAGLView::doAnimationWhenAnotherEditBeClicked()
{
    // Replays the last show with the current orientation and scale so a newly focused edit box
    // gets the keyboard's frames; before any show, nothing happens.
    if (_keyboardShowNotification) {
        const KeyboardNotification notification = *_keyboardShowNotification;
        onUIKeyboardNotification(notification);
    }
}

} // namespace e2d
