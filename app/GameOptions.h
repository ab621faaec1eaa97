#pragma once
// The command line of the game executable:
//   game [--headless] [--frames N] [--screenshot FILE] [--size WxH]
//        [--root DIR] [--data DIR] [--stats]
// --headless draws off screen instead of in a window; --frames stops after N
// frames; --screenshot writes the last frame as a PNG; --size is the view in
// points (960x640 by default); --root is the resource root; --data the
// writable folder; --stats draws the director's statistics overlay.

#include <string>

struct GameOptions {
    bool headless = false;
    bool stats = false;
    long long frames = 0; // 0: run until the window closes or a signal arrives
    std::string screenshot;
    int width = 960;
    int height = 640;
    std::string root;
    std::string data;
};

// Fills `options` from argv; false with the reason in `error` when an
// argument is unknown or malformed.
bool parseGameOptions(int argc, char** argv, GameOptions* options, std::string* error);

// The usage text.
const char* gameUsage();
