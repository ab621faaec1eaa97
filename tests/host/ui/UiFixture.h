/*
 * SetUp resets the main loop, application and keyboard before building the window, so state from
 * earlier tests does not reach the next; the screen bounds are set first because the window takes
 * its frame from them. TearDown removes observers registered with the fixture as owner, such as
 * the keyboard listeners in ControlsTest, then resets application and main loop.
 */
#pragma once
// A key window (the main screen, 568 x 320) showing a plain root view
// controller, on a fresh main loop and keyboard.

#include "host/runtime/MainLoop.h"
#include "host/runtime/NotificationCenter.h"
#include "host/ui/Keyboard.h"
#include "host/ui/ViewController.h"
#include "host/ui/Window.h"

#include <gtest/gtest.h>

#include <memory>

class UiFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        host::MainLoop::main().reset();
        host::ui::Screen::main().setBounds(host::ui::Rect(0, 0, 568, 320));
        host::ui::Application::shared().reset();
        host::ui::keyboard::reset();
        window = std::make_shared<host::ui::Window>(host::ui::Screen::main().bounds());
        root = std::make_shared<host::ui::ViewController>();
        window->setRootViewController(root);
        window->makeKeyAndVisible();
    }
    void TearDown() override
    {
        host::NotificationCenter::defaultCenter().removeObserver(this);
        host::ui::Application::shared().reset();
        host::MainLoop::main().reset();
    }

    std::shared_ptr<host::ui::Window> window;
    std::shared_ptr<host::ui::ViewController> root;
};
