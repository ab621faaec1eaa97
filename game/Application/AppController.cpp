/*
 * Holds one window and its root view controller in a process-wide holder. createWindow sizes the
 * main screen, builds both, makes the controller the window's root and shows the window as key;
 * the getters hand out shared references, and reset drops the holder's own.
 */
#include "game/Application/AppController.h"

namespace {

struct Held {
    std::shared_ptr<host::ui::Window> window;
    std::shared_ptr<host::ui::ViewController> root;
};

Held& held()
{
    // Heap-allocated and never deleted, so no destructor runs during static teardown.
    static Held* h = new Held();
    return *h;
}

} // namespace

std::shared_ptr<host::ui::ViewController> AppController::getInstance()
{
    return held().root;
}

std::shared_ptr<host::ui::Window> AppController::window()
{
    return held().window;
}

void AppController::createWindow(double width, double height)
{
    const host::ui::Rect bounds(0, 0, width, height);
    host::ui::Screen::main().setBounds(bounds);
    held().window = std::make_shared<host::ui::Window>(bounds);
    held().root = std::make_shared<host::ui::ViewController>();
    held().window->setRootViewController(held().root);
    held().window->makeKeyAndVisible();
}

void AppController::reset()
{
    held().window.reset();
    held().root.reset();
}
