#include "engine/platform/linux/E2DSDLView.h"

#include "engine/core/Log.h"
#include "engine/platform/Application.h"

#include <SDL2/SDL.h>

namespace e2d {

namespace {

// Colour bits of a pixel format name: 5/6/5/0 or 8/8/8/8.
void setColorAttributes(const std::string& pixelFormat)
{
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
    default:
        depth = 16;
        break;
    }
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, depth);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, stencil);
}

} // namespace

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
    if (!view->setupSurfaceWithSharegroup(sharegroup)) {
        delete view;
        return nullptr;
    }
    view->layoutSubviews();
    return view;
}

E2DSDLView::~E2DSDLView()
{
    if (_context) {
        SDL_GL_DeleteContext(static_cast<SDL_GLContext>(_context));
    }
    if (_window) {
        SDL_DestroyWindow(_window);
    }
    if (_videoStarted) {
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

    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    setColorAttributes(_pixelFormat);
    setDepthAttributes(_depthFormat);
    if (_multiSampling && _requestedSamples > 0) {
        SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, 1);
        SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, static_cast<int>(_requestedSamples));
    }
    auto* shared = dynamic_cast<E2DSDLView*>(sharegroup);
    if (shared && shared->makeCurrent()) {
        SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 1);
    } else if (sharegroup) {
        log("E2DSDLView: a share group must be another window view; creating the context alone");
    }

    _window = SDL_CreateWindow(_title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                               static_cast<int>(_frame.size.width), static_cast<int>(_frame.size.height),
                               SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!_window) {
        log("E2DSDLView: cannot open a window: %s", SDL_GetError());
        return false;
    }
    _context = SDL_GL_CreateContext(_window);
    if (!_context) {
        log("E2DSDLView: cannot create an OpenGL ES 2.0 context: %s", SDL_GetError());
        return false;
    }
    if (!makeCurrent()) {
        log("E2DSDLView: cannot make the context current: %s", SDL_GetError());
        return false;
    }
    _vsync = SDL_GL_SetSwapInterval(1) == 0;
    if (_multiSampling) {
        int samples = 0;
        SDL_GL_GetAttribute(SDL_GL_MULTISAMPLESAMPLES, &samples);
        _samplesToUse = samples > 0 ? static_cast<unsigned>(samples) : 0;
    }
    // SDL starts with text input on; the keyboard belongs to the engine only
    // while the view is first responder.
    SDL_StopTextInput();
    return true;
}

bool E2DSDLView::resizeSurface()
{
    int pixelsWide = 0, pixelsHigh = 0, pointsWide = 0, pointsHigh = 0;
    SDL_GL_GetDrawableSize(_window, &pixelsWide, &pixelsHigh);
    SDL_GetWindowSize(_window, &pointsWide, &pointsHigh);
    _size = Size(static_cast<float>(pixelsWide), static_cast<float>(pixelsHigh));
    if (pointsWide > 0) {
        _frame.size = Size(static_cast<float>(pointsWide), static_cast<float>(pointsHigh));
        _contentScaleFactor = static_cast<float>(pixelsWide) / static_cast<float>(pointsWide);
    }
    return pixelsWide > 0 && pixelsHigh > 0;
}

void E2DSDLView::presentSurface()
{
    SDL_GL_SwapWindow(_window);
}

bool E2DSDLView::makeCurrent()
{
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
    if (background == _inBackground) {
        return; // a restore from maximised, or a repeated notice
    }
    _inBackground = background;
    Application* application = Application::getInstance();
    if (!application) {
        return;
    }
    if (background) {
        application->applicationDidEnterBackground();
    } else {
        application->applicationWillEnterForeground();
    }
}

void E2DSDLView::pollEvents()
{
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        handleEvent(event);
    }
}

void E2DSDLView::handleEvent(const SDL_Event& event)
{
    const Uint32 windowId = getWindowID();
    switch (event.type) {
    case SDL_QUIT:
        _shouldClose = true;
        break;
    case SDL_WINDOWEVENT:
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
        if (event.button.windowID == windowId && event.button.button == SDL_BUTTON_LEFT &&
            event.button.which != SDL_TOUCH_MOUSEID) {
            _mouseDown = true;
            touchesBegan({touchAt(kMouseTouchId, static_cast<float>(event.button.x),
                                  static_cast<float>(event.button.y))});
        }
        break;
    case SDL_MOUSEMOTION:
        if (_mouseDown && event.motion.windowID == windowId && event.motion.which != SDL_TOUCH_MOUSEID) {
            touchesMoved({touchAt(kMouseTouchId, static_cast<float>(event.motion.x),
                                  static_cast<float>(event.motion.y))});
        }
        break;
    case SDL_MOUSEBUTTONUP:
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
            if (event.edit.text[0]) {
                setMarkedText(std::string(event.edit.text));
            } else {
                setMarkedText(std::nullopt);
            }
        }
        break;
    case SDL_KEYDOWN:
        if (!holdsKeyboard()) {
            break;
        }
        if (event.key.keysym.sym == SDLK_BACKSPACE) {
            typeDeleteBackward();
        } else if (event.key.keysym.sym == SDLK_RETURN || event.key.keysym.sym == SDLK_KP_ENTER) {
            typeText("\n");
        }
        break;
    default:
        break;
    }
}

} // namespace e2d
