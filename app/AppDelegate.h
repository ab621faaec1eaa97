#pragma once
// AppDelegate: the executable's application object. It asks for an
// RGBA8 surface with 24-bit depth and 8-bit stencil and starts the
// StartScene once the engine is up. Main thread only.

#include "engine/platform/Application.h"

class AppDelegate : public e2d::Application {
public:
    void initGLContextAttrs() override;
    bool applicationDidFinishLaunching() override;
    void applicationDidEnterBackground() override {}
    void applicationWillEnterForeground() override {}
};
