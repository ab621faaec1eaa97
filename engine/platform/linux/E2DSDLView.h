#pragma once
// E2DSDLView: a platform view in an SDL2 window with an OpenGL ES 2.0
// context, for people. The window is not resizable; its buffer swap waits
// for vsync where the driver allows. Asked for multisampling, it asks SDL
// for that many samples per pixel, then for fewer, then for none (one log
// line when it gets fewer than asked). Its buffers count as kept across a
// swap only when SDL draws through EGL and the surface says so.
//
// Input comes from SDL while the engine polls: the left mouse button and
// SDL touch fingers become touches, text input and input-method composition
// become inserted and marked text while the view is first responder, and
// typed text while an overlay text field holds the keyboard (Backspace
// deletes, Return types "\n"); while nobody holds the keyboard, the keys
// EventKeyboard knows (arrows, Tab, Shift, Return, Space, Backspace,
// Escape, Menu, Back) are pressed as EventKeyboard, and they are released
// always. Closing the window makes shouldClose() true. Main thread only; one
// SDL video subsystem reference per view.

#include "engine/platform/linux/E2DEAGLView.h"

struct SDL_Window;
union SDL_Event;

namespace e2d {

class E2DSDLView : public E2DEAGLView {
public:
    // The id the mouse's touch carries (finger ids come from SDL).
    static constexpr intptr_t kMouseTouchId = -1;

    // A window titled `title` whose drawable area is `frame`'s size in
    // points, with the context current and laid out. `sharegroup` (another
    // window view or null) shares its GL objects. Null, with a log line,
    // when SDL cannot make the window or the context. The caller owns the
    // view until a GLViewImpl wraps it.
    static E2DSDLView* create(const std::string& title, const Rect& frame, const std::string& pixelFormat,
                              unsigned depthFormat, bool preserveBackbuffer = false,
                              E2DSDLView* sharegroup = nullptr, bool multiSampling = false,
                              unsigned numberOfSamples = 0);
    ~E2DSDLView() override;

    bool makeCurrent() override;
    // A multisampled window's samples resolved first.
    std::vector<uint8_t> readPixels() const override;
    void pollEvents() override;
    bool shouldClose() const override { return _shouldClose; }
    // Not while minimised: a hidden window's swap need not wait for a refresh.
    bool swapPacesFrames() const override { return _vsync && !_inBackground; }
    // Whether the window is minimised (the application in the background).
    bool isInBackground() const { return _inBackground; }
    // The SDL window's id (what its events carry).
    uint32_t getWindowID() const;

protected:
    E2DSDLView(const std::string& title, const Rect& frame, const std::string& pixelFormat, unsigned depthFormat,
               bool preserveBackbuffer, bool multiSampling, unsigned numberOfSamples);

    bool createSurface(E2DEAGLView* sharegroup) override;
    bool resizeSurface() override;
    void presentSurface() override;
    void startTextInput() override;
    void stopTextInput() override;

private:
    // Sets the GL attributes (with `samples` per pixel, 0 for none) and
    // makes the window and its context current; false when SDL refuses.
    bool openWindow(unsigned samples, E2DSDLView* shared);
    void closeWindow();
    void handleEvent(const SDL_Event& event);
    // An SDL key pressed or released, when it is one the engine knows.
    void forwardKey(int sdlKey, bool isPressed);
    // Tells the shared Application when the window's minimised state changes.
    void setInBackground(bool background);
    // A point of the window (points) as a touch of this view.
    PlatformTouch touchAt(intptr_t id, float x, float y) const;

    std::string _title;
    SDL_Window* _window = nullptr;
    void* _context = nullptr;
    bool _videoStarted = false;
    bool _shouldClose = false;
    bool _vsync = false;
    bool _mouseDown = false;
    bool _inBackground = false;
};

} // namespace e2d
