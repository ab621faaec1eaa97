#pragma once
// AppController: what the launcher keeps of the platform's application
// delegate for the SDK: the window of the view tree that the SDK's screens
// and ads appear in, over the game, and its root view controller, whose view
// fills the window. The window has the game view's size in points and
// becomes the key window. Made once at launch (createWindow); the SDK bridge
// presents over getInstance(). Main thread only.

#include "host/ui/ViewController.h"
#include "host/ui/Window.h"

#include <memory>

class AppController {
public:
    // The root view controller; null before createWindow.
    static std::shared_ptr<host::ui::ViewController> getInstance();
    static std::shared_ptr<host::ui::Window> window();

    // The main screen and a key window of width x height points with a root
    // view controller; a second call replaces them.
    static void createWindow(double width, double height);
    // Forgets the window and its controller.
    static void reset();
};
