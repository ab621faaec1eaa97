#pragma once
// The command line of the game executable:
//   game [--headless] [--frames N] [--screenshot FILE] [--size WxH]
//        [--samples N] [--focus-navigation]
//        [--root DIR] [--data DIR] [--caches DIR] [--open-server URL]
//        [--ad-event-server URL] [--open-url URL [--from APP]] [--tap N:X,Y]...
//        [--reach-loopback PORT]... [--share-network] [--stats] [--no-sandbox]
//        [--refusal-fd N] [--help]
// --headless draws off screen instead of in a window; --frames stops after N
// frames; --screenshot writes the last frame as a PNG; --size is the view in
// points (960x640 by default); --samples asks for multisampling with N
// samples per pixel; --focus-navigation turns on the keyboard's widget focus
// navigation (the engine's "e2d.ui.focus_navigation" setting); --root is the resource root (the game's
// Main.lua and files); --data the writable folder; --caches the SDK's
// folder; --open-server and --ad-event-server the maker's servers;
// --open-url a URL delivered as if the app --from had opened the game with
// it; --tap taps the view at X,Y (points from its top left) once N ticks of
// the frame clock have run (as often as given); --reach-loopback names a
// port of the machine's loopback the game reaches from its view (as often
// as given; its servers' ports are named by their URLs: loopbackPorts);
// --share-network has the view share the machine's network
// (app/confinement/GameView.h); --stats draws the director's statistics
// overlay; --no-sandbox leaves file writes unconfined (ProcessSandbox.h);
// --refusal-fd names a launcher's descriptor where the stop guard writes
// its line when it refuses to start a game as root (StopGuard.h); --help
// prints the usage with the game's settings.

#include <string>
#include <vector>

// A tap of --tap: at (x, y) points from the view's top left, once
// `afterFrame` ticks have run.
struct GameTap {
    long long afterFrame = 0;
    float x = 0;
    float y = 0;
};

struct GameOptions {
    bool headless = false;
    bool stats = false;
    bool help = false;
    bool sandbox = true; // confine file writes (off with --no-sandbox)
    long long frames = 0; // 0: run until the window closes or a signal arrives
    std::string screenshot;
    int width = 960;
    int height = 640;
    unsigned samples = 0; // 0: no multisampling
    bool focusNavigation = false;
    std::string root;
    std::string data;
    std::string caches;
    std::string openServer;
    std::string adEventServer;
    std::string openUrl;
    std::string openUrlSource;
    std::vector<GameTap> taps;
    std::vector<int> reachLoopback; // --reach-loopback's ports, as given
    bool shareNetwork = false;
    int refusalFd = -1; // --refusal-fd's descriptor; -1: none
};

// The launcher's option naming the descriptor of the refusal's line.
constexpr const char* kRefusalFdOption = "--refusal-fd";

// The settings file of the game's file cipher, in the writable folder.
constexpr const char* kCipherSettingsFile = "cipher.conf";

// Whether the option `word` takes the word after it as its value.
bool gameOptionTakesValue(const std::string& word);

// Fills `options` from argv; false with the reason in `error` when an
// argument is unknown or malformed.
bool parseGameOptions(int argc, char** argv, GameOptions* options, std::string* error);

// The ports of the machine's loopback the game is told about: those of
// --reach-loopback and of its servers' URLs (--open-server,
// --ad-event-server) whose host is a loopback one (localhost, 127.0.0.0/8,
// ::1; the scheme's port when the URL names none), each once, ascending.
std::vector<int> loopbackPorts(const GameOptions& options);

// `path` made absolute against the working folder (it need not exist yet).
std::string absolutePath(const std::string& path);

// The one-line usage.
const char* gameUsage();
// The usage with what each flag does, where the game's files come from and
// the settings file (what --help prints).
const char* gameHelp();
