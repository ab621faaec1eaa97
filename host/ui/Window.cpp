/*
 * Provides the process-wide screen and application objects, a window's root controller and
 * key-window registration. Application keeps every window made key, and holds the key window as a
 * shared pointer.
 */
#include "host/ui/Window.h"

#include "host/device/URLOpener.h"
#include "host/ui/ViewController.h"

#include <algorithm>

namespace host {
namespace ui {

const char* const kApplicationWillEnterForegroundNotification = "UIApplicationWillEnterForegroundNotification";
const char* const kApplicationDidEnterBackgroundNotification = "UIApplicationDidEnterBackgroundNotification";

Screen& Screen::main()
{
    // Allocated once and never deleted, so it stays usable during static destruction.
    static Screen* screen = new Screen();
    return *screen;
}

Window::Window(const Rect& frame) : View(frame)
{
    // A window is its own window, so window() on it returns itself.
    _window = this;
}

Window::~Window()
{
    _window = nullptr;
}

void Window::setRootViewController(const std::shared_ptr<ViewController>& controller)
{
    // Setting the current controller again does nothing. The old root's view is removed only if
    // loaded, so replacing it never forces a load.
    if (_rootViewController == controller) {
        return;
    }
    if (_rootViewController && _rootViewController->isViewLoaded()) {
        _rootViewController->view()->removeFromSuperview();
    }
    _rootViewController = controller;
    if (controller) {
        std::shared_ptr<View> view = controller->viewHandle();
        view->setFrame(bounds());
        // Index 0 keeps the root's view below presented controllers' views.
        insertSubview(view, 0);
    }
}

void Window::makeKeyAndVisible()
{
    Application& app = Application::shared();
    std::shared_ptr<Window> self = std::static_pointer_cast<Window>(shared_from_this());
    // Each window is added once; repeated calls only make it key again. The application's shared
    // pointer keeps it alive.
    if (std::find(app._windows.begin(), app._windows.end(), self) == app._windows.end()) {
        app._windows.push_back(self);
    }
    app._keyWindow = self;
    setHidden(false);
}

bool Window::isKeyWindow() const
{
    return Application::shared().keyWindow() == this;
}

Application& Application::shared()
{
    static Application* app = new Application();
    return *app;
}

bool Application::canOpenURL(const std::string& url) const
{
    return urls::canOpenURL(url);
}

bool Application::openURL(const std::string& url)
{
    return urls::openURL(url);
}

void Application::reset()
{
    _keyWindow.reset();
    _windows.clear();
    // Restores the default landscape-right orientation.
    _statusBarOrientation = InterfaceOrientation::LandscapeRight;
}

} // namespace ui
} // namespace host
