#pragma once
// What the window tests need to drive an SDL window: events built as SDL
// delivers them to a window (mouse buttons and motion with the left button
// down, committed text, key presses and releases) and pushed onto SDL's
// queue, and a run of the test program itself inside xvfb-run, for tests
// that need a real X window.

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace e2d::test {

// Window `windowId`, points from the top left.
SDL_Event sdlMouseEvent(Uint32 type, uint32_t windowId, int x, int y);
SDL_Event sdlTextInput(uint32_t windowId, const char* text);
SDL_Event sdlKeyDown(uint32_t windowId, SDL_Keycode key);
SDL_Event sdlKeyUp(uint32_t windowId, SDL_Keycode key);
// Puts the event on SDL's queue; false (with SDL's reason) when it is refused.
::testing::AssertionResult pushSdlEvent(SDL_Event event);

// Keeps every shared library loaded now loaded until the process ends. A
// window test calls it once its window is up: SDL lets the GL driver go
// when its last window closes, and the leak checker then cannot name the
// driver's own leaks (which it is told to ignore by the driver's name).
void keepLoadedLibraries();

struct ChildRun {
    bool ran = false;     // the child ran and ended by itself
    int exitStatus = -1;  // its exit status
    std::string output;   // what it wrote, both streams
};
// Whether xvfb-run is installed.
bool xvfbRunAvailable();
// Runs this test program again under `xvfb-run -a` with the environment
// variable `variable` set to `value` (and the leak checker off: the X
// server's GL driver leaves blocks it cannot name), only the tests that
// `filter` names.
ChildRun runSelfUnderXvfb(const std::string& variable, const std::string& value, const std::string& filter);

} // namespace e2d::test
