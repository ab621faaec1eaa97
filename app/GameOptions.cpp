#include "app/GameOptions.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kMaxSide = 16384;
// The most samples per pixel --samples takes.
constexpr long long kMaxSamples = 16;

bool parseCount(const char* text, long long* value)
{
    errno = 0;
    char* end = nullptr;
    const long long n = std::strtoll(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || n <= 0) {
        return false;
    }
    *value = n;
    return true;
}

// "WxH" with both sides in 1 ... kMaxSide.
bool parseSize(const char* text, int* width, int* height)
{
    char* end = nullptr;
    errno = 0;
    const long w = std::strtol(text, &end, 10);
    if (errno != 0 || end == text || (*end != 'x' && *end != 'X')) {
        return false;
    }
    const char* rest = end + 1;
    const long h = std::strtol(rest, &end, 10);
    if (errno != 0 || end == rest || *end != '\0') {
        return false;
    }
    if (w < 1 || h < 1 || w > kMaxSide || h > kMaxSide) {
        return false;
    }
    *width = static_cast<int>(w);
    *height = static_cast<int>(h);
    return true;
}

// "N:X,Y": N a positive count, X and Y points (0 up to kMaxSide).
bool parseTap(const char* text, GameTap* tap)
{
    char* end = nullptr;
    errno = 0;
    const long long frame = std::strtoll(text, &end, 10);
    if (errno != 0 || end == text || *end != ':' || frame <= 0) {
        return false;
    }
    const char* rest = end + 1;
    const double x = std::strtod(rest, &end);
    if (end == rest || *end != ',') {
        return false;
    }
    rest = end + 1;
    const double y = std::strtod(rest, &end);
    if (end == rest || *end != '\0') {
        return false;
    }
    // Also false for NaN.
    if (!(x >= 0 && x <= kMaxSide && y >= 0 && y <= kMaxSide)) {
        return false;
    }
    tap->afterFrame = frame;
    tap->x = static_cast<float>(x);
    tap->y = static_cast<float>(y);
    return true;
}

// What --help prints after the usage line.
const char* const kHelpDetails =
    "\n"
    "Plays the game whose scripts start at Main.lua, in a window or off screen.\n"
    "\n"
    "  --headless         draw off screen instead of in a window\n"
    "  --frames N         stop after N ticks of the frame clock, drawn or not\n"
    "                     (default: run until the window closes, SIGINT or SIGTERM)\n"
    "  --screenshot FILE  write the last frame as a PNG file\n"
    "  --size WxH         the view in points (default 960x640)\n"
    "  --samples N        draw multisampled, N samples per pixel (1 to 16); a driver that\n"
    "                     gives fewer or none is logged, and the game draws with what it gives\n"
    "  --focus-navigation move the focus between widgets with the arrow keys, Tab and\n"
    "                     Shift-Tab in a window (the engine setting e2d.ui.focus_navigation)\n"
    "  --root DIR         the resource root: the game's Main.lua, scripts and files\n"
    "                     (default: samples/ next to this executable)\n"
    "  --data DIR         the writable folder (default: $XDG_DATA_HOME/e2d/Documents/)\n"
    "  --caches DIR       the folder of the SDK's own files (default: $XDG_CACHE_HOME/e2d/)\n"
    "  --open-server URL  the maker's open server (configuration, events, payment orders);\n"
    "                     payment orders go over https only (default: none, as if offline)\n"
    "  --ad-event-server URL  the maker's ad-event server (house ads; default: none)\n"
    "  --open-url URL     once the SDK runs, deliver URL as if another app opened the game\n"
    "                     with it (a payment app returning its result)\n"
    "  --from APP         the identifier of that app (a result counts only from the payment\n"
    "                     app an order went to)\n"
    "  --tap N:X,Y        tap the view at X,Y (points from its top left) once N ticks of the\n"
    "                     frame clock have run; may be given several times\n"
    "  --stats            draw the frame statistics over the game\n"
    "  --no-sandbox       leave file writes unconfined (for development; see below)\n"
    "  --help             print this text\n"
    "\n"
    "Files are looked up in DATA/Update/, DATA/Update/Scripts/, ROOT/, then ROOT/Scripts/,\n"
    "so files downloaded into Update/ take the place of the shipped ones. Scripts create,\n"
    "write and remove files only inside DATA/ (DATA/ itself stays).\n"
    "\n"
    "Sandbox: once its folders are known, the game confines its own file writes, and\n"
    "those of the processes it starts, with Landlock: it can then create, change and\n"
    "remove files only in DATA/, CACHES/, its own temporary folder (made owner-only in\n"
    "$TMPDIR, else /tmp, named by TMPDIR, removed at the end), and where its graphics,\n"
    "sound and font libraries write (device files, their caches);\n"
    "the screenshot FILE is opened before. No file's mode, owner, times or extended\n"
    "attributes can be changed (a seccomp filter), and run as root the game gives up\n"
    "the capabilities it never needs. Reading is not confined. On a kernel without\n"
    "Landlock a line says so and the game's writes are not confined.\n"
    "\n"
    "Enciphered files: DATA/cipher.conf, when present, holds the game's cipher settings,\n"
    "one \"name = value\" a line ('#' starts a comment):\n"
    "  signature = XXXX        the 4 bytes in front of an enciphered file\n"
    "  resource_key = ...      the key of enciphered resources\n"
    "  save_key = ...          the key of enciphered save data\n"
    "A value is taken as written, or as bytes when written hex:<digits>; keys use up to\n"
    "16 bytes. Settings left out keep the game's built-in values. The file should be\n"
    "readable by its owner only; its values are never printed. A file that cannot be\n"
    "used stops the game before it starts (exit status 1).\n"
    "\n"
    "Exit status: 0 when the game ran (and the screenshot was written), 1 when the resource\n"
    "root is no folder, Main.lua is missing or unreadable, or the settings, the view or the\n"
    "screenshot failed, or when the teardown ran past its 2 s, 2 for a bad command line. A\n"
    "game a signal stopped whose teardown ran past its 2 s ends by that signal.\n";

} // namespace

std::string absolutePath(const std::string& path)
{
    if (path.empty() || path[0] == '/') {
        return path;
    }
    char* cwd = getcwd(nullptr, 0);
    if (!cwd) {
        return path;
    }
    std::string absolute = std::string(cwd) + "/" + path;
    std::free(cwd);
    return absolute;
}

const char* gameUsage()
{
    return "usage: game [--headless] [--frames N] [--screenshot FILE] [--size WxH] [--samples N] "
           "[--focus-navigation] [--root DIR] [--data DIR] [--caches DIR] [--open-server URL] "
           "[--ad-event-server URL] [--open-url URL [--from APP]] [--tap N:X,Y]... [--stats] [--no-sandbox] "
           "[--help]\n";
}

const char* gameHelp()
{
    static const std::string help = std::string(gameUsage()) + kHelpDetails;
    return help.c_str();
}

bool parseGameOptions(int argc, char** argv, GameOptions* options, std::string* error)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--headless") {
            options->headless = true;
            continue;
        }
        if (arg == "--stats") {
            options->stats = true;
            continue;
        }
        if (arg == "--no-sandbox") {
            options->sandbox = false;
            continue;
        }
        if (arg == "--focus-navigation") {
            options->focusNavigation = true;
            continue;
        }
        if (arg == "--help" || arg == "-h") {
            options->help = true;
            continue;
        }
        const bool takesValue = arg == "--frames" || arg == "--screenshot" || arg == "--size" ||
                                arg == "--samples" || arg == "--root" ||
                                arg == "--data" || arg == "--caches" || arg == "--open-server" ||
                                arg == "--ad-event-server" || arg == "--open-url" || arg == "--from" ||
                                arg == "--tap";
        if (!takesValue) {
            *error = "unknown argument: " + arg;
            return false;
        }
        if (i + 1 >= argc) {
            *error = arg + " needs a value";
            return false;
        }
        const char* value = argv[++i];
        if (arg == "--frames") {
            if (!parseCount(value, &options->frames)) {
                *error = std::string("--frames needs a positive number, not ") + value;
                return false;
            }
        } else if (arg == "--tap") {
            GameTap tap;
            if (!parseTap(value, &tap)) {
                *error = std::string("--tap needs N:X,Y (a positive tick count, then a point of the view), not ") +
                         value;
                return false;
            }
            options->taps.push_back(tap);
        } else if (arg == "--samples") {
            long long samples = 0;
            if (!parseCount(value, &samples) || samples > kMaxSamples) {
                *error = std::string("--samples needs a number from 1 to 16, not ") + value;
                return false;
            }
            options->samples = static_cast<unsigned>(samples);
        } else if (arg == "--size") {
            if (!parseSize(value, &options->width, &options->height)) {
                *error = std::string("--size needs WxH (1 to 16384 each), not ") + value;
                return false;
            }
        } else if (std::strlen(value) == 0) {
            *error = arg + " needs a non-empty value";
            return false;
        } else if (arg == "--screenshot") {
            options->screenshot = value;
        } else if (arg == "--root") {
            options->root = value;
        } else if (arg == "--data") {
            options->data = value;
        } else if (arg == "--caches") {
            options->caches = value;
        } else if (arg == "--open-server") {
            options->openServer = value;
        } else if (arg == "--ad-event-server") {
            options->adEventServer = value;
        } else if (arg == "--open-url") {
            options->openUrl = value;
        } else {
            options->openUrlSource = value;
        }
    }
    return true;
}
