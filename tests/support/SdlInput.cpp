/*
 * Builds SDL events addressed to one window, pushes them onto SDL's queue, pins loaded libraries,
 * and runs this test binary again under xvfb-run, capturing its merged output. Each event starts
 * zero-filled, so fields it does not set (key modifiers, scancodes, timestamps) stay 0. A key
 * release is a key press with its type and state swapped.
 */
#include "tests/support/SdlInput.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <dlfcn.h>
#include <link.h>
#include <sys/wait.h>
#include <unistd.h>

namespace e2d::test {

void keepLoadedLibraries()
{
    // Visits every object mapped into the process; the main program's entry has an empty name and
    // is skipped. Returning 0 continues the walk.
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void*) {
            if (info->dlpi_name && info->dlpi_name[0]) {
                // Takes a reference that is never given back, and marks the
                // library as never to be unloaded; loads nothing new.
                dlopen(info->dlpi_name, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
            }
            return 0;
        },
        nullptr);
}

SDL_Event sdlMouseEvent(Uint32 type, uint32_t windowId, int x, int y)
{
    SDL_Event event{};
    event.type = type;
    // Motion reports the left button held. Any other type is filled as a left-button press or
    // release.
    if (type == SDL_MOUSEMOTION) {
        event.motion.windowID = windowId;
        event.motion.x = x;
        event.motion.y = y;
        event.motion.state = SDL_BUTTON_LMASK;
    } else {
        event.button.windowID = windowId;
        event.button.button = SDL_BUTTON_LEFT;
        event.button.x = x;
        event.button.y = y;
    }
    return event;
}

SDL_Event sdlTextInput(uint32_t windowId, const char* text)
{
    SDL_Event event{};
    event.type = SDL_TEXTINPUT;
    event.text.windowID = windowId;
    // Copies at most size-1 bytes, so longer text is cut and the zeroed last byte still ends the
    // string.
    std::strncpy(event.text.text, text, sizeof(event.text.text) - 1);
    return event;
}

SDL_Event sdlKeyDown(uint32_t windowId, SDL_Keycode key)
{
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.windowID = windowId;
    event.key.state = SDL_PRESSED;
    event.key.keysym.sym = key;
    return event;
}

SDL_Event sdlKeyUp(uint32_t windowId, SDL_Keycode key)
{
    SDL_Event event = sdlKeyDown(windowId, key);
    event.type = SDL_KEYUP;
    event.key.state = SDL_RELEASED;
    return event;
}

::testing::AssertionResult pushSdlEvent(SDL_Event event)
{
    // SDL_PushEvent gives 1 when the event is queued, 0 when an event filter drops it, and a
    // negative value on error.
    if (SDL_PushEvent(&event) == 1) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "SDL refused the event: " << SDL_GetError();
}

bool xvfbRunAvailable()
{
    // The shell's `command -v` exits with 0 only when it finds the program on PATH.
    return std::system("command -v xvfb-run > /dev/null") == 0;
}

ChildRun runSelfUnderXvfb(const std::string& variable, const std::string& value, const std::string& filter)
{
    ChildRun run;
    std::array<char, 4096> self{};
    const ssize_t length = readlink("/proc/self/exe", self.data(), self.size() - 1);
    if (length <= 0) {
        run.output = "cannot find the test program";
        return run;
    }
    // `-a` makes xvfb-run pick a free display number, and 2>&1 sends the child's errors into the
    // same pipe.
    const std::string command = "ASAN_OPTIONS=detect_leaks=0 " + variable + "='" + value + "' xvfb-run -a '" +
                                std::string(self.data(), static_cast<size_t>(length)) + "' --gtest_filter='" +
                                filter + "' 2>&1";
    FILE* child = popen(command.c_str(), "r");
    if (!child) {
        run.output = "cannot start: " + command;
        return run;
    }
    std::array<char, 512> chunk{};
    // Lines longer than 511 bytes arrive over several reads, each appended in order.
    while (fgets(chunk.data(), static_cast<int>(chunk.size()), child)) {
        run.output += chunk.data();
    }
    const int status = pclose(child);
    // A child ended by a signal leaves ran false and exitStatus -1.
    run.ran = WIFEXITED(status);
    run.exitStatus = run.ran ? WEXITSTATUS(status) : -1;
    return run;
}

} // namespace e2d::test
