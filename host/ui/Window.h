#pragma once
// Window, Screen and Application: the top of the headless view tree.
//   - Screen::main(): the main screen's bounds in points (568 x 320, landscape,
//     unless set) and its scale;
//   - Window: the root view of a tree; it shows its root view controller's
//     view, holds the first responder (the text field taking the keyboard)
//     and hosts presented controllers;
//   - Application::shared(): the windows, the key window, the status bar's
//     orientation and the platform's open-URL calls.
// Main thread only.

#include "host/ui/View.h"

#include <memory>
#include <string>
#include <vector>

namespace host {
namespace ui {

class ViewController;

// Posted (default notification centre, sender null) when the application
// comes back to the foreground and when it goes to the background.
extern const char* const kApplicationWillEnterForegroundNotification;
extern const char* const kApplicationDidEnterBackgroundNotification;

// The platform's interface orientations (their numbers as the platform has them).
enum class InterfaceOrientation {
    Unknown = 0,
    Portrait = 1,
    PortraitUpsideDown = 2,
    LandscapeRight = 3,
    LandscapeLeft = 4,
};

inline bool isLandscape(InterfaceOrientation o)
{
    return o == InterfaceOrientation::LandscapeLeft || o == InterfaceOrientation::LandscapeRight;
}

class Screen {
public:
    static Screen& main();
    Rect bounds() const { return _bounds; }
    void setBounds(const Rect& bounds) { _bounds = bounds; }
    double scale() const { return _scale; }
    void setScale(double scale) { _scale = scale; }

private:
    Rect _bounds = Rect(0, 0, 568, 320);
    double _scale = 2;
};

class Window : public View {
public:
    explicit Window(const Rect& frame);
    ~Window() override;

    ViewController* rootViewController() const { return _rootViewController.get(); }
    // Shows the controller's view filling the window.
    void setRootViewController(const std::shared_ptr<ViewController>& controller);
    // Makes this the application's key window and keeps it.
    void makeKeyAndVisible();
    bool isKeyWindow() const;

    // The text field (or other responder view) taking the keyboard; null when none.
    View* firstResponderView() const { return _firstResponder; }
    Responder* firstResponder() const { return _firstResponder; }

    Responder* nextResponder() const override { return nullptr; }

private:
    friend class TextField;
    friend class View;
    friend class WebView;
    void setFirstResponderView(View* view) { _firstResponder = view; }

    std::shared_ptr<ViewController> _rootViewController;
    View* _firstResponder = nullptr;
};

class Application {
public:
    static Application& shared();

    Window* keyWindow() const { return _keyWindow.get(); }
    std::shared_ptr<Window> keyWindowHandle() const { return _keyWindow; }
    const std::vector<std::shared_ptr<Window>>& windows() const { return _windows; }

    InterfaceOrientation statusBarOrientation() const { return _statusBarOrientation; }
    void setStatusBarOrientation(InterfaceOrientation orientation) { _statusBarOrientation = orientation; }

    // The platform's URL calls (host::urls).
    bool canOpenURL(const std::string& url) const;
    bool openURL(const std::string& url);

    // Forgets every window (tests).
    void reset();

private:
    friend class Window;
    std::shared_ptr<Window> _keyWindow;
    std::vector<std::shared_ptr<Window>> _windows;
    InterfaceOrientation _statusBarOrientation = InterfaceOrientation::LandscapeRight;
};

} // namespace ui
} // namespace host
