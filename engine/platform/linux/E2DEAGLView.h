#pragma once
// E2DEAGLView: the platform view the engine draws into, the Linux stand-in
// of the iOS view of the same name. It owns the GL surface (an SDL window,
// E2DSDLView, or an off-screen surface, E2DHeadlessView), reports its size in
// points and pixels, forwards touches to its GL view (GLViewImpl) and keys
// to the director's event dispatcher, and is the text-input endpoint: while
// it is first responder typed text and deletions go to the IMEDispatcher.
// Keyboard notifications are re-expressed in the engine's design units and
// broadcast to every IMEDelegate.
//
// The phone's keyboard and status bar are settable values here: the
// keyboard's frame (points, view coordinates, origin top left; height 0 at
// the bottom edge by default) is what the show and hide notifications
// report, and the interface orientation with the "frames come in the view's
// orientation" rule decides how frames are turned (that rule is on by
// default, as on current systems). Sliding the view out of the keyboard's
// way moves its frame; the slide is kept as the view offset (the window's
// picture does not move).
//
// Platform views laid over the GL view (E2DOverlayView: edit boxes' text
// fields, movie views, web pages) are its subviews, bottom to top. One of
// them may hold the keyboard in place of the view itself: what the keyboard
// types then goes to that view instead of the IMEDispatcher. The keyboard is
// shown (show notifications) when the view or a subview takes it while
// nobody held it, and hidden (hide notifications) when the last holder gives
// it up; handing it from one holder to another keeps it up.
//
// Created by a subclass factory; owned by the GLViewImpl that wraps it (or
// by whoever created it until it is wrapped). Main thread only; the GL
// context lives on the main thread.

#include "engine/core/EventKeyboard.h"
#include "engine/core/Geometry.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace e2d {

class E2DOverlayView;
class GLView;
class Renderer;
class GLViewImpl;

// The colour formats a view can be asked for.
extern const char* const kEAGLColorFormatRGB565;
extern const char* const kEAGLColorFormatRGBA8;

// GL names of the formats the views use.
constexpr unsigned kGLRGB565 = 0x8D62;
constexpr unsigned kGLRGBA8OES = 0x8058;
constexpr unsigned kGLDepthComponent24OES = 0x81A6;
constexpr unsigned kGLDepth24Stencil8OES = 0x88F0;

// The status bar's interface orientation.
enum class InterfaceOrientation {
    UNKNOWN = 0,
    PORTRAIT = 1,
    PORTRAIT_UPSIDE_DOWN = 2,
    LANDSCAPE_RIGHT = 3, // home button on the right
    LANDSCAPE_LEFT = 4,  // home button on the left
};

// One keyboard notification as the system posts it: frames in points, in
// the coordinates the orientation rule says.
struct KeyboardNotification {
    enum class Name { WILL_SHOW, DID_SHOW, WILL_HIDE, DID_HIDE };
    Name name = Name::WILL_SHOW;
    Rect begin;
    Rect end;
    float duration = 0.0f;
};

// One touch of a platform touch batch: an id that stays the same while the
// finger is down, and its location in the view in points (origin top left).
struct PlatformTouch {
    intptr_t id = 0;
    float x = 0.0f;
    float y = 0.0f;
};

class E2DEAGLView {
public:
    // The most touches forwarded from one platform batch.
    static constexpr int kMaxTouchesPerBatch = 10;
    // Seconds the keyboard takes to slide in or out.
    static constexpr float kKeyboardAnimationDuration = 0.25f;
    // The system's small font size, points (the caret sits this far above
    // the keyboard).
    static constexpr float kSmallSystemFontSize = 12.0f;

    virtual ~E2DEAGLView();

    // --- surface --------------------------------------------------------------------
    const std::string& getPixelFormat() const { return _pixelFormat; }
    // GL depth format, 0 for none.
    unsigned getDepthFormat() const { return _depthFormat; }
    // Pixels.
    const Size& getSurfaceSize() const { return _size; }
    // Whether the surface draws multisampled (asked for and given).
    bool isMultiSampling() const { return _multiSampling; }
    void setMultiSampling(bool multiSampling) { _multiSampling = multiSampling; }
    // Samples per pixel asked for, and actually used (0 without multisampling).
    unsigned getRequestedSamples() const { return _requestedSamples; }
    unsigned getSamplesToUse() const { return _samplesToUse; }
    // Whether the buffers drawn into keep their contents across a swap (the
    // surface's EGL_SWAP_BEHAVIOR, as the surface reports it when made).
    // Settable for a surface known to say otherwise than it does.
    bool swapPreservesBuffers() const { return _swapPreservesBuffers; }
    void setSwapPreservesBuffers(bool preserves) { _swapPreservesBuffers = preserves; }

    // The view's frame in its window and its bounds, points.
    const Rect& getFrame() const { return _frame; }
    void setFrame(const Rect& frame) { _frame = frame; }
    Rect getBounds() const { return Rect(0, 0, _frame.size.width, _frame.size.height); }
    // Pixels per point.
    float getContentScaleFactor() const { return _contentScaleFactor; }
    // The surface size in pixels: the bounds in whole points times the
    // content scale factor, truncated.
    int getWidth() const;
    int getHeight() const;
    Vec2 convertPointFromViewToSurface(const Vec2& point) const;
    Rect convertRectFromViewToSurface(const Rect& rect) const;

    // Sizes the surface to the view, then lets the director draw one frame
    // when this view is its GL view's (without draining the pool).
    void layoutSubviews();
    // Presents the frame.
    void swapBuffers();
    // Frames presented so far.
    unsigned long long getPresentedFrames() const { return _presentedFrames; }
    // Makes the view's GL context current; false when it cannot.
    virtual bool makeCurrent() = 0;
    // Delivers the platform's pending input (touches, text, closing).
    virtual void pollEvents() {}
    // Whether the user asked to close the view's window.
    virtual bool shouldClose() const { return false; }
    // Whether presenting waits for the display's refresh.
    virtual bool swapPacesFrames() const { return false; }
    // The drawing framebuffer read as RGBA8, rows from the top down; read it
    // before presenting (a window's back buffer is undefined afterwards).
    virtual std::vector<uint8_t> readPixels() const;

    // The GL colour format of a pixel format name: RGB565 for the 565
    // formats, RGBA8 for any other.
    static unsigned convertPixelFormat(const std::string& pixelFormat);

    // The GL view that forwards to this view (set by GLViewImpl).
    GLViewImpl* getGLView() const { return _glView; }
    void setGLView(GLViewImpl* glView) { _glView = glView; }

    // --- touches -------------------------------------------------------------------
    // One platform batch each; at most kMaxTouchesPerBatch touches go on, as
    // ids and pixel positions, to the GL view.
    void touchesBegan(const std::vector<PlatformTouch>& touches);
    void touchesMoved(const std::vector<PlatformTouch>& touches);
    void touchesEnded(const std::vector<PlatformTouch>& touches);
    void touchesCancelled(const std::vector<PlatformTouch>& touches);

    // --- keys ----------------------------------------------------------------------------
    // A key of the platform's keyboard pressed or released: an EventKeyboard
    // through the director's event dispatcher, while this view is its GL
    // view's.
    void handleKey(EventKeyboard::KeyCode keyCode, bool isPressed);

    // --- overlay views -----------------------------------------------------------------
    // Adds `view` on top (moving it from another superview, or to the top of
    // this one). Not owned.
    void addSubview(E2DOverlayView* view);
    // Bottom to top.
    const std::vector<E2DOverlayView*>& getSubviews() const { return _subviews; }
    // Queues the content of each shown subview, bottom to top (the director
    // calls it, through the GL view, after the scene).
    void drawSubviews(Renderer* renderer);
    // The overlay view holding the keyboard, or null.
    E2DOverlayView* getKeyboardSubview() const { return _keyboardSubview; }

    // --- focus and text input -------------------------------------------------------
    // Clears the marked text; answers whether the text-input gate is open.
    bool canBecomeFirstResponder();
    // Opens the gate and takes the keyboard, from an overlay view when one
    // holds it (the keyboard's show notifications follow when nobody held it).
    bool becomeFirstResponder();
    // Closes the gate and gives the keyboard up (hide notifications follow
    // when the view held it).
    bool resignFirstResponder();
    bool isFirstResponder() const { return _isFirstResponder; }
    // Whether the view or one of its overlay views holds the keyboard.
    bool holdsKeyboard() const { return _isFirstResponder || _keyboardSubview; }

    // What the platform keyboard types: to the overlay view holding the
    // keyboard, else (while the view holds it) the IME path below; dropped
    // while nobody holds it. "\n" is the return key.
    void typeText(const std::string& text);
    void typeDeleteBackward();

    bool hasText() const { return false; }
    // Clears the marked text and sends the UTF-8 text to the IMEDispatcher.
    void insertText(const std::string& text);
    void deleteBackward();
    // Provisional text of an input method; nothing is dispatched. No text
    // (nullopt) clears it.
    void setMarkedText(const std::optional<std::string>& text);
    // Dispatches the marked text as typed text and clears it.
    void unmarkText();
    const std::optional<std::string>& getMarkedText() const { return _markedText; }
    // Zero while the keyboard is hidden.
    const Rect& caretRectForPosition() const { return _caretRect; }

    // --- keyboard --------------------------------------------------------------------
    // Converts the frames to design units and tells every IMEDelegate.
    void onUIKeyboardNotification(const KeyboardNotification& notification);
    // Makes a first-responder platform text field resign (there are none on
    // this platform; the engine's text objects use the IME path).
    void handleTouchesAfterKeyboardShow();
    // Slides the view up by `distance` design units (0 or less: back to
    // where it was made) out of the keyboard's way.
    void doAnimationWhenKeyboardMoveWithDuration(float duration, float distance);
    // How far the view's frame stands from where it was made, points.
    Vec2 getViewOffset() const;
    // Posts the last will-show notification again.
    void doAnimationWhenAnotherEditBeClicked();
    bool isKeyboardShown() const { return _isKeyboardShown; }
    const std::optional<KeyboardNotification>& getKeyboardShowNotification() const
    {
        return _keyboardShowNotification;
    }

    // The keyboard's frame when shown (points, view coordinates).
    void setKeyboardFrame(const Rect& frame) { _keyboardFrame = frame; }
    const Rect& getKeyboardFrame() const { return _keyboardFrame; }
    void setInterfaceOrientation(InterfaceOrientation orientation) { _interfaceOrientation = orientation; }
    InterfaceOrientation getInterfaceOrientation() const { return _interfaceOrientation; }
    // True (the default): keyboard frames come in the view's own
    // orientation, so they are turned as in portrait.
    void setKeyboardFramesInViewOrientation(bool inViewOrientation) { _framesInViewOrientation = inViewOrientation; }
    // The orientation keyboard frames are turned by.
    InterfaceOrientation getEffectiveOrientation() const;

protected:
    // `frame` in points; the pixel format names one of the kEAGLColorFormat
    // values; the depth format is a GL name or 0.
    E2DEAGLView(const Rect& frame, const std::string& pixelFormat, unsigned depthFormat, bool preserveBackbuffer,
                bool multiSampling, unsigned numberOfSamples, float contentScaleFactor);

    // Makes the context (sharing objects with `sharegroup`'s when given) and
    // the framebuffers, and makes the context current; false on failure.
    bool setupSurfaceWithSharegroup(E2DEAGLView* sharegroup);

    // --- what each surface provides --------------------------------------------------
    virtual bool createSurface(E2DEAGLView* sharegroup) = 0;
    // Sizes the buffers to the view; sets the surface size and the content
    // scale factor. False when the framebuffer is not complete.
    virtual bool resizeSurface() = 0;
    virtual void presentSurface() = 0;
    virtual void startTextInput() {}
    virtual void stopTextInput() {}

    // Posts a keyboard notification for the settable keyboard frame.
    void postKeyboardNotification(KeyboardNotification::Name name);
    // Text input on and the show (hide) notifications: the keyboard comes
    // up (goes down).
    void keyboardComesUp();
    void keyboardGoesDown();
    // The keyboard's frame while hidden: just below the view.
    Rect hiddenKeyboardFrame() const;

    Rect _frame;
    std::string _pixelFormat;
    unsigned _depthFormat = 0;
    bool _preserveBackbuffer = false;
    Size _size;
    float _contentScaleFactor = 1.0f;
    bool _discardFramebufferSupported = false;
    bool _multiSampling = false;
    unsigned _requestedSamples = 0;
    unsigned _samplesToUse = 0;
    bool _swapPreservesBuffers = false;
    unsigned long long _presentedFrames = 0;

    bool _isUseUITextField = true;
    bool _isFirstResponder = false;
    std::optional<std::string> _markedText;
    Rect _caretRect;
    Rect _originalRect;
    std::optional<KeyboardNotification> _keyboardShowNotification;
    bool _isKeyboardShown = false;

    Rect _keyboardFrame;
    InterfaceOrientation _interfaceOrientation = InterfaceOrientation::LANDSCAPE_RIGHT;
    bool _framesInViewOrientation = true;

    GLViewImpl* _glView = nullptr;

private:
    friend class E2DOverlayView;
    // Called by the overlay views.
    void removeSubview(E2DOverlayView* view);
    bool takeKeyboard(E2DOverlayView* view);
    void giveUpKeyboard(E2DOverlayView* view);
    // Makes the present holder give the keyboard up without hiding it;
    // false when it would not.
    bool releaseHolderQuietly();

    std::vector<E2DOverlayView*> _subviews; // not owned
    E2DOverlayView* _keyboardSubview = nullptr;
    // Set while the keyboard passes from one holder to another.
    bool _handingOver = false;

    using TouchHandler = void (GLView::*)(int, intptr_t[], float[], float[]);
    void forwardTouches(const std::vector<PlatformTouch>& touches, TouchHandler handler);
};

} // namespace e2d
