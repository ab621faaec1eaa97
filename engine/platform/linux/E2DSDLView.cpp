/*
 * Runs a view in an SDL window whose OpenGL ES 2.0 context draws straight into the window, with no
 * E2DES2Renderer framebuffers. create builds the view, sets its surface up (deleting the view when
 * that fails) and lays it out. createSurface starts SDL video and opens the window through
 * openWindow, trying fewer samples per pixel until a window and context come up. pollEvents drains
 * SDL's queue into handleEvent, which turns mouse, finger, key, text and window events into
 * touches, key events, typed text, resizes and background notices. _window and _context are
 * created and freed together by openWindow and closeWindow.
 */
#include "engine/platform/linux/E2DSDLView.h"

#include "engine/core/Log.h"
#include "engine/platform/Application.h"
#include "engine/platform/linux/E2DES2Renderer.h"

#include <EGL/egl.h>
#include <SDL2/SDL.h>

#include <vector>

namespace e2d {

namespace {

// The keys a window reports as EventKeyboard.
struct KeyMapping {
    SDL_Keycode sdlKey;
    EventKeyboard::KeyCode keyCode;
};
// Searched from the top by keyCodeOf; several SDL keys may share one engine key, as the two menu
// keys and the two enter keys do.
constexpr KeyMapping kKeyMappings[] = {
    {SDLK_ESCAPE, EventKeyboard::KeyCode::KEY_ESCAPE},
    {SDLK_AC_BACK, EventKeyboard::KeyCode::KEY_BACK},
    {SDLK_MENU, EventKeyboard::KeyCode::KEY_MENU},
    {SDLK_APPLICATION, EventKeyboard::KeyCode::KEY_MENU},
    {SDLK_RETURN, EventKeyboard::KeyCode::KEY_ENTER},
    {SDLK_KP_ENTER, EventKeyboard::KeyCode::KEY_ENTER},
    {SDLK_SPACE, EventKeyboard::KeyCode::KEY_SPACE},
    {SDLK_TAB, EventKeyboard::KeyCode::KEY_TAB},
    {SDLK_BACKSPACE, EventKeyboard::KeyCode::KEY_BACKSPACE},
    {SDLK_LEFT, EventKeyboard::KeyCode::KEY_LEFT_ARROW},
    {SDLK_RIGHT, EventKeyboard::KeyCode::KEY_RIGHT_ARROW},
    {SDLK_UP, EventKeyboard::KeyCode::KEY_UP_ARROW},
    {SDLK_DOWN, EventKeyboard::KeyCode::KEY_DOWN_ARROW},
    {SDLK_LSHIFT, EventKeyboard::KeyCode::KEY_LEFT_SHIFT},
    {SDLK_RSHIFT, EventKeyboard::KeyCode::KEY_RIGHT_SHIFT},
};

// The first mapping whose SDL key matches wins; any unlisted key gives KEY_NONE, which forwardKey
// drops.
EventKeyboard::KeyCode keyCodeOf(SDL_Keycode key)
{
    for (const KeyMapping& mapping : kKeyMappings) {
        if (mapping.sdlKey == key) {
            return mapping.keyCode;
        }
    }
    return EventKeyboard::KeyCode::KEY_NONE;
}

// The sample counts to try for `requested` samples per pixel: that count,
// the powers of two below it down to 2, then none.
std::vector<unsigned> sampleCountsToTry(bool multiSampling, unsigned requested)
{
    std::vector<unsigned> counts;
    if (multiSampling && requested > 0) {
        counts.push_back(requested);
        // n runs 16, 8, 4, 2 and stops once halving gives 1; requested 6 gives {6, 4, 2, 0},
        // requested 16 gives {16, 8, 4, 2, 0}, requested 32 gives {32, 16, 8, 4, 2, 0}.
        for (unsigned n = 16; n >= 2; n /= 2) {
            if (n < requested) {
                counts.push_back(n);
            }
        }
    }
    // Even without multisampling there is one try, with 0 samples: {0}.
    counts.push_back(0);
    return counts;
}

// Whether the current context draws into an EGL surface that keeps its
// buffers across a swap. A context SDL made some other way (GLX) cannot
// say: it keeps nothing.
bool currentEGLSurfacePreservesBuffers()
{
    if (eglGetCurrentContext() == EGL_NO_CONTEXT) {
        return false;
    }
    EGLDisplay display = eglGetCurrentDisplay();
    EGLSurface surface = eglGetCurrentSurface(EGL_DRAW);
    EGLint behavior = 0;
    // False as well when the query itself fails, which leaves behavior at 0.
    return display != EGL_NO_DISPLAY && surface != EGL_NO_SURFACE &&
           eglQuerySurface(display, surface, EGL_SWAP_BEHAVIOR, &behavior) && behavior == EGL_BUFFER_PRESERVED;
}

// Colour bits of a pixel format name: 5/6/5/0 or 8/8/8/8.
void setColorAttributes(const std::string& pixelFormat)
{
    // Any format other than RGB565 is taken as 8 bits per channel with alpha.
    const bool rgb565 = E2DEAGLView::convertPixelFormat(pixelFormat) == kGLRGB565;
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, rgb565 ? 5 : 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, rgb565 ? 6 : 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, rgb565 ? 5 : 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, rgb565 ? 0 : 8);
}

// Depth and stencil bits of a GL depth format (0: none).
void setDepthAttributes(unsigned depthFormat)
{
    int depth = 0, stencil = 0;
    switch (depthFormat) {
    case 0:
        break;
    case kGLDepth24Stencil8OES:
        depth = 24;
        stencil = 8;
        break;
    case kGLDepthComponent24OES:
        depth = 24;
        break;
    // Any other nonzero depth format gets 16 depth bits and no stencil.
    default:
        depth = 16;
        break;
    }
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, depth);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, stencil);
}

} // namespace

// The scale starts at 1.0; resizeSurface later derives it from the window's pixel and point sizes.
E2DSDLView::E2DSDLView(const std::string& title, const Rect& frame, const std::string& pixelFormat,
                       unsigned depthFormat, bool preserveBackbuffer, bool multiSampling, unsigned numberOfSamples)
    : E2DEAGLView(frame, pixelFormat, depthFormat, preserveBackbuffer, multiSampling, numberOfSamples, 1.0f)
    , _title(title)
{
}

E2DSDLView* E2DSDLView::create(const std::string& title, const Rect& frame, const std::string& pixelFormat,
                               unsigned depthFormat, bool preserveBackbuffer, E2DSDLView* sharegroup,
                               bool multiSampling, unsigned numberOfSamples)
{
    auto* view =
        new E2DSDLView(title, frame, pixelFormat, depthFormat, preserveBackbuffer, multiSampling, numberOfSamples);
    // Deleting a failed view runs the destructor, which closes any window and stops SDL video if
    // it was started.
    if (!view->setupSurfaceWithSharegroup(sharegroup)) {
        delete view;
        return nullptr;
    }
    view->layoutSubviews();
    return view;
}

E2DSDLView::~E2DSDLView()
{
    // Closing first deletes the context and destroys the window before video stops under them.
    closeWindow();
    if (_videoStarted) {
        // _videoStarted keeps a view whose SDL_InitSubSystem failed from quitting video it never
        // started.
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        // The last SDL user also frees what SDL set up on the side (its
        // desktop-bus connection among them).
        if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) {
            SDL_Quit();
        }
    }
}

bool E2DSDLView::createSurface(E2DEAGLView* sharegroup)
{
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        log("E2DSDLView: SDL video cannot start: %s", SDL_GetError());
        return false;
    }
    _videoStarted = true;

    auto* shared = dynamic_cast<E2DSDLView*>(sharegroup);
    if (sharegroup && !shared) {
        log("E2DSDLView: a share group must be another window view; creating the context alone");
    }
    // A driver without a configuration of the samples asked for refuses the
    // window or its context: fewer samples, then none, are tried.
    for (unsigned samples : sampleCountsToTry(_multiSampling, _requestedSamples)) {
        if (openWindow(samples, shared)) {
            break;
        }
        // A failed try may have made the window but not the context; closing it leaves the next
        // try, and the !_window check below, with nothing open.
        closeWindow();
    }
    if (!_window) {
        log("E2DSDLView: cannot open a window with an OpenGL ES 2.0 context: %s", SDL_GetError());
        return false;
    }
    // Records whether the driver took a swap interval of 1.
    _vsync = SDL_GL_SetSwapInterval(1) == 0;
    if (_multiSampling) {
        int samples = 0;
        SDL_GL_GetAttribute(SDL_GL_MULTISAMPLESAMPLES, &samples);
        // The samples the driver reports for the current context; 0 or 1 means none, e.g. 8 asked
        // for and 4 given logs the line and keeps 4, while 0 given turns multisampling off.
        _samplesToUse = samples > 1 ? static_cast<unsigned>(samples) : 0;
        if (_samplesToUse < _requestedSamples) {
            log("E2DSDLView: %u samples per pixel asked for; the driver gives %u", _requestedSamples, _samplesToUse);
        }
        _multiSampling = _samplesToUse > 0;
    }
    // Taken from the surface's EGL swap behaviour; a GLX-made context reports false.
    _swapPreservesBuffers = currentEGLSurfacePreservesBuffers();
    // SDL starts with text input on; the keyboard belongs to the engine only
    // while the view is first responder.
    SDL_StopTextInput();
    return true;
}

bool E2DSDLView::openWindow(unsigned samples, E2DSDLView* shared)
{
    // Each try starts from SDL's default attributes, so the samples and share flag of a failed try
    // do not carry over.
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    setColorAttributes(_pixelFormat);
    setDepthAttributes(_depthFormat);
    if (samples > 0) {
        SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, 1);
        SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, static_cast<int>(samples));
    }
    // SDL shares with whichever context is current, so the flag is set only once the shared view's
    // context has been made current; otherwise the context stands alone.
    if (shared && shared->makeCurrent()) {
        SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 1);
    }
    // The window is sized in points; with ALLOW_HIGHDPI its drawable may hold more pixels, which
    // resizeSurface reads.
    _window = SDL_CreateWindow(_title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                               static_cast<int>(_frame.size.width), static_cast<int>(_frame.size.height),
                               SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!_window) {
        return false;
    }
    _context = SDL_GL_CreateContext(_window);
    // False when the context cannot be made or made current; createSurface then closes what was
    // opened.
    return _context && makeCurrent();
}

void E2DSDLView::closeWindow()
{
    if (_context) {
        SDL_GL_DeleteContext(static_cast<SDL_GLContext>(_context));
        _context = nullptr;
    }
    if (_window) {
        SDL_DestroyWindow(_window);
        _window = nullptr;
    }
}

bool E2DSDLView::resizeSurface()
{
    int pixelsWide = 0, pixelsHigh = 0, pointsWide = 0, pointsHigh = 0;
    // _size takes drawable pixels and _frame takes window points; the scale is their ratio, e.g.
    // 2560 pixels over 1280 points gives 2.
    SDL_GL_GetDrawableSize(_window, &pixelsWide, &pixelsHigh);
    SDL_GetWindowSize(_window, &pointsWide, &pointsHigh);
    _size = Size(static_cast<float>(pixelsWide), static_cast<float>(pixelsHigh));
    // Skips a zero-wide window, which would divide by zero and zero the frame.
    if (pointsWide > 0) {
        _frame.size = Size(static_cast<float>(pointsWide), static_cast<float>(pointsHigh));
        _contentScaleFactor = static_cast<float>(pixelsWide) / static_cast<float>(pointsWide);
    }
    // Whether the drawable has an area.
    return pixelsWide > 0 && pixelsHigh > 0;
}

void E2DSDLView::presentSurface()
{
    SDL_GL_SwapWindow(_window);
}

std::vector<uint8_t> E2DSDLView::readPixels() const
{
    if (!_multiSampling) {
        return E2DEAGLView::readPixels();
    }
    // The window's own framebuffer holds several samples per pixel, so it is resolved before being
    // read.
    return readMultisampledFramebufferPixels(static_cast<int>(_size.width), static_cast<int>(_size.height));
}

bool E2DSDLView::makeCurrent()
{
    // False without a window or context, as after a failed openWindow.
    return _window && _context && SDL_GL_MakeCurrent(_window, static_cast<SDL_GLContext>(_context)) == 0;
}

uint32_t E2DSDLView::getWindowID() const
{
    return _window ? SDL_GetWindowID(_window) : 0;
}

void E2DSDLView::startTextInput()
{
    SDL_StartTextInput();
}

void E2DSDLView::stopTextInput()
{
    SDL_StopTextInput();
}

PlatformTouch E2DSDLView::touchAt(intptr_t id, float x, float y) const
{
    PlatformTouch touch;
    touch.id = id;
    touch.x = x;
    touch.y = y;
    return touch;
}

void E2DSDLView::setInBackground(bool background)
{
    // Only a change of state reaches the application, so each background notice has one matching
    // foreground notice.
    if (background == _inBackground) {
        return; // a restore from maximised, or a repeated notice
    }
    _inBackground = background;
    Application* application = Application::getInstance();
    // Without an application the state is still recorded, so the next change compares against it.
    if (!application) {
        return;
    }
    if (background) {
        application->applicationDidEnterBackground();
    } else {
        application->applicationWillEnterForeground();
    }
}

void E2DSDLView::forwardKey(int sdlKey, bool isPressed)
{
    const EventKeyboard::KeyCode keyCode = keyCodeOf(sdlKey);
    if (keyCode != EventKeyboard::KeyCode::KEY_NONE) {
        handleKey(keyCode, isPressed);
    }
}

void E2DSDLView::pollEvents()
{
    SDL_Event event;
    // Every queued event is handled before returning, including events of other windows, which
    // handleEvent filters.
    while (SDL_PollEvent(&event)) {
        handleEvent(event);
    }
}

void E2DSDLView::handleEvent(const SDL_Event& event)
{
    const Uint32 windowId = getWindowID();
    switch (event.type) {
    case SDL_QUIT:
        // A quit request closes this view whichever window caused it.
        _shouldClose = true;
        break;
    case SDL_WINDOWEVENT:
        // Events of other windows are dropped.
        if (event.window.windowID != windowId) {
            break;
        }
        if (event.window.event == SDL_WINDOWEVENT_CLOSE) {
            _shouldClose = true;
        } else if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
            // Events are polled inside a frame, which goes on to draw at the
            // new size: resize only.
            resizeSurface();
        } else if (event.window.event == SDL_WINDOWEVENT_MINIMIZED) {
            setInBackground(true);
        } else if (event.window.event == SDL_WINDOWEVENT_RESTORED) {
            setInBackground(false);
        }
        break;
    // The mouse's left button is one finger; touches that SDL also reports
    // as mouse events arrive below as fingers.
    case SDL_MOUSEBUTTONDOWN:
        // Mouse events SDL synthesises from touches carry SDL_TOUCH_MOUSEID and are skipped, since
        // their fingers arrive as finger events.
        if (event.button.windowID == windowId && event.button.button == SDL_BUTTON_LEFT &&
            event.button.which != SDL_TOUCH_MOUSEID) {
            _mouseDown = true;
            touchesBegan({touchAt(kMouseTouchId, static_cast<float>(event.button.x),
                                  static_cast<float>(event.button.y))});
        }
        break;
    case SDL_MOUSEMOTION:
        // Motion counts only between a press and its release, so hovering reports nothing.
        if (_mouseDown && event.motion.windowID == windowId && event.motion.which != SDL_TOUCH_MOUSEID) {
            touchesMoved({touchAt(kMouseTouchId, static_cast<float>(event.motion.x),
                                  static_cast<float>(event.motion.y))});
        }
        break;
    case SDL_MOUSEBUTTONUP:
        // The release is taken whatever window reports it, so a touch begun in this view ends even
        // when the button comes up elsewhere.
        if (_mouseDown && event.button.button == SDL_BUTTON_LEFT && event.button.which != SDL_TOUCH_MOUSEID) {
            _mouseDown = false;
            touchesEnded({touchAt(kMouseTouchId, static_cast<float>(event.button.x),
                                  static_cast<float>(event.button.y))});
        }
        break;
    // Finger positions come normalised to the window.
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
        // Normalised 0..1 positions are scaled to frame points: x 0.5 on an 800-point-wide frame
        // gives 400.
        const PlatformTouch touch = touchAt(static_cast<intptr_t>(event.tfinger.fingerId),
                                            event.tfinger.x * _frame.size.width,
                                            event.tfinger.y * _frame.size.height);
        if (event.type == SDL_FINGERDOWN) {
            touchesBegan({touch});
        } else if (event.type == SDL_FINGERMOTION) {
            touchesMoved({touch});
        } else {
            touchesEnded({touch});
        }
        break;
    }
    // Typing goes to whoever holds the keyboard: an edit box's text field
    // over the view, or the view itself (the IME path).
    case SDL_TEXTINPUT:
        if (holdsKeyboard()) {
            typeText(event.text.text);
        }
        break;
    case SDL_TEXTEDITING:
        // Only the IME path shows composition; a text field gets the
        // composed text when it is committed.
        if (_isFirstResponder) {
            // An empty composition string clears the marked text.
            if (event.edit.text[0]) {
                setMarkedText(std::string(event.edit.text));
            } else {
                setMarkedText(std::nullopt);
            }
        }
        break;
    case SDL_KEYDOWN:
        // While the keyboard is held, only backspace and return type anything; no key-down event
        // reaches the key listeners.
        if (holdsKeyboard()) {
            // Keys type while someone holds the keyboard.
            if (event.key.keysym.sym == SDLK_BACKSPACE) {
                typeDeleteBackward();
            } else if (event.key.keysym.sym == SDLK_RETURN || event.key.keysym.sym == SDLK_KP_ENTER) {
                typeText("\n");
            }
        } else if (event.key.windowID == windowId) {
            forwardKey(event.key.keysym.sym, true);
        }
        break;
    case SDL_KEYUP:
        // Releases always go on, so no key stays down for its listeners.
        if (event.key.windowID == windowId) {
            forwardKey(event.key.keysym.sym, false);
        }
        break;
    default:
        break;
    }
}

} // namespace e2d
