/*
 * Turns the game's command line into GameOptions and derives the loopback ports and help text from
 * it. parseGameOptions walks argv once: flags set booleans, and every other word must be a
 * value-taking option whose next word goes through strict parsers that reject trailing text,
 * non-positive counts and out-of-range numbers. loopbackPorts joins the --reach-loopback ports
 * with those of the two server URLs whose host libcurl reads as a loopback one, sorted and each
 * once. gameHelp builds the full text from the usage line and kHelpDetails on first call.
 */
#include "app/GameOptions.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// The largest side --size takes, and the largest coordinate a --tap point may have.
constexpr int kMaxSide = 16384;
// The most samples per pixel --samples takes.
constexpr long long kMaxSamples = 16;

// Reads the whole of `text` as a base-10 count above zero, e.g. "12" gives 12; "12x", "", "0",
// "-3" and numbers past long long's range answer false and leave *value as it was. Leading blanks
// and a '+' pass, as strtoll takes them.
bool parseCount(const char* text, long long* value)
{
    // strtoll sets errno only on overflow, so a stale ERANGE from an earlier call would otherwise
    // reject a good number.
    errno = 0;
    char* end = nullptr;
    const long long n = std::strtoll(text, &end, 10);
    // end == text means no digit was read; *end != '\0' means text follows the number.
    if (errno != 0 || end == text || *end != '\0' || n <= 0) {
        return false;
    }
    *value = n;
    return true;
}

// "WxH" with both sides in 1 ... kMaxSide.
bool parseSize(const char* text, int* width, int* height)
{
    // "1280x720" stops the first strtol at 'x' with w = 1280, and the second reads 720 up to the
    // end; "1280X720" is taken as well.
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
    // Checked on the long values, before the casts, so a side too large for int is rejected rather
    // than narrowed; "0x5" fails here, as w reads 0.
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
    // "120:10.5,20" gives afterFrame 120, x 10.5 and y 20; the tick count must be a positive whole
    // number, the coordinates may be any form strtod reads.
    char* end = nullptr;
    errno = 0;
    const long long frame = std::strtoll(text, &end, 10);
    if (errno != 0 || end == text || *end != ':' || frame <= 0) {
        return false;
    }
    const char* rest = end + 1;
    // strtod also takes exponents and "inf"; an infinite or overflowing value fails the range
    // check below.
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
    // `tap` is written only after every check passes, so a rejected text leaves it as it was.
    tap->afterFrame = frame;
    tap->x = static_cast<float>(x);
    tap->y = static_cast<float>(y);
    return true;
}

// The lowest descriptor --refusal-fd takes: the standard ones stay the
// game's own.
constexpr long long kFirstRefusalFd = 3;

// The highest port --reach-loopback takes.
constexpr long kMaxPort = 65535;

// "N", a port from 1 to kMaxPort.
bool parsePort(const char* text, int* port)
{
    // parseCount already rejects 0 and negatives, so only the upper bound is left: "65536" fails.
    long long value = 0;
    if (!parseCount(text, &value) || value > kMaxPort) {
        return false;
    }
    *port = static_cast<int>(value);
    return true;
}

// Whether `host`, as a URL names it (IPv6 addresses in brackets), is one of
// the machine's loopback: localhost, an address of 127.0.0.0/8, or ::1.
bool isLoopbackHost(std::string host)
{
    // The host comes by value and is lowercased in place, so "LOCALHOST" matches; the cast to
    // unsigned char keeps tolower defined for bytes above 127.
    std::transform(host.begin(), host.end(), host.begin(), [](unsigned char c) { return std::tolower(c); });
    // The trailing dot is the fully qualified form of the same name.
    if (host == "localhost" || host == "localhost.") {
        return true;
    }
    in_addr v4 {};
    if (inet_pton(AF_INET, host.c_str(), &v4) == 1) {
        return (ntohl(v4.s_addr) >> 24) == 127;
    }
    // URLs write IPv6 hosts in brackets, so "[::1]" is stripped to "::1" before inet_pton; size >
    // 2 leaves "[]" out.
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
        in6_addr v6 {};
        return inet_pton(AF_INET6, host.substr(1, host.size() - 2).c_str(), &v6) == 1 &&
               IN6_IS_ADDR_LOOPBACK(&v6);
    }
    // Any other name is not looked up, so a name resolving to loopback other than localhost
    // answers false here.
    return false;
}

// The loopback port `url` names, as libcurl (which the game's HTTP goes
// through) reads it; 0 when its host is none of the loopback's or libcurl
// does not take it.
int loopbackPortOf(const std::string& url)
{
    // An empty URL is an unset server option, answered without libcurl.
    if (url.empty()) {
        return 0;
    }
    // The handle is freed by curl_url_cleanup on every return; a null handle from curl_url makes
    // `parts` false and skips the chain below.
    const std::unique_ptr<CURLU, void (*)(CURLU*)> parts(curl_url(), curl_url_cleanup);
    char* host = nullptr;
    char* port = nullptr;
    int found = 0;
    if (parts && curl_url_set(parts.get(), CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
        curl_url_get(parts.get(), CURLUPART_HOST, &host, 0) == CURLUE_OK &&
        curl_url_get(parts.get(), CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK && isLoopbackHost(host)) {
        // When the port text does not parse as 1 to 65535, `found` stays 0.
        parsePort(port, &found);
    }
    // Both are freed whether or not their get was reached; one not reached is still null.
    curl_free(host);
    curl_free(port);
    return found;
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
    "  --data DIR         the writable folder (default: $XDG_DATA_HOME/GAME/Documents/)\n"
    "  --caches DIR       the folder of the SDK's own files (default: $XDG_CACHE_HOME/GAME/)\n"
    "  --open-server URL  the maker's open server (configuration, events, payment orders);\n"
    "                     payment orders go over https only (default: none, as if offline)\n"
    "  --ad-event-server URL  the maker's ad-event server (house ads; default: none)\n"
    "  --open-url URL     once the SDK runs, deliver URL as if another app opened the game\n"
    "                     with it (a payment app returning its result)\n"
    "  --from APP         the identifier of that app (a result counts only from the payment\n"
    "                     app an order went to)\n"
    "  --tap N:X,Y        tap the view at X,Y (points from its top left) once N ticks of the\n"
    "                     frame clock have run; may be given several times\n"
    "  --reach-loopback PORT  let the game reach the machine's loopback at PORT (its\n"
    "                     servers' loopback ports are reached without it); may be given\n"
    "                     several times\n"
    "  --share-network    share the machine's network with the game's view (see below)\n"
    "  --stats            draw the frame statistics over the game\n"
    "  --no-sandbox       leave file writes unconfined (for development; see below)\n"
    "  --refusal-fd N     for launchers: descriptor N (3 or more, open for writing) gets\n"
    "                     the line of a game started as root that does not start (below),\n"
    "                     and nothing else; the game never holds it\n"
    "  --help             print this text\n"
    "\n"
    "GAME names the game by its resource root: the root's folder name, '-' and the\n"
    "SHA-256 digest of its resolved path, so that each game has default folders of its\n"
    "own, the same in every run. XDG_DATA_HOME defaults to ~/.local/share and\n"
    "XDG_CACHE_HOME to ~/.cache; without HOME the user database's home is used. A\n"
    "folder that is a link, or lies in a folder that another user owns or that others may\n"
    "write (unless sticky, as /tmp), is refused with one line, and the game goes without it.\n"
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
    "attributes can be changed (a seccomp filter), and run as root the game holds no\n"
    "capability. Reading is not confined. On a kernel without Landlock a line says so\n"
    "and the game's writes are not confined.\n"
    "\n"
    "Network: the game's view has a network namespace of its own, kept on the machine's\n"
    "network by pasta (the passt package; where pasta cannot run, the game runs offline\n"
    "and a line says why). Of the machine's loopback it reaches only the ports it is\n"
    "told about: its servers' and those of --reach-loopback, also when their server\n"
    "starts after the game. --share-network shares the machine's network instead: the\n"
    "game then reaches every port of the machine's loopback and may take abstract\n"
    "socket names, though it connects to none made outside it.\n"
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
    "game a signal stopped whose teardown ran past its 2 s ends by that signal. Started as\n"
    "root, the game plays only in its view of the machine, as a user of its own: where that\n"
    "cannot be had it does not start, and a line says why (exit status 69).\n";

} // namespace

// An empty or already absolute path comes back unchanged; a relative one is joined to the working
// folder without resolving ".." or links, so "../x" in /home/u gives "/home/u/../x". When getcwd
// fails, the path comes back still relative.
std::string absolutePath(const std::string& path)
{
    if (path.empty() || path[0] == '/') {
        return path;
    }
    // With a null buffer and size 0, glibc allocates one as large as needed, which is why it is
    // freed after the join.
    char* cwd = getcwd(nullptr, 0);
    if (!cwd) {
        return path;
    }
    std::string absolute = std::string(cwd) + "/" + path;
    std::free(cwd);
    return absolute;
}

std::vector<int> loopbackPorts(const GameOptions& options)
{
    std::vector<int> ports = options.reachLoopback;
    // Pointers let one loop read both URL members without copying them.
    for (const std::string* url : {&options.openServer, &options.adEventServer}) {
        const int port = loopbackPortOf(*url);
        if (port > 0) {
            ports.push_back(port);
        }
    }
    std::sort(ports.begin(), ports.end());
    // std::unique drops only adjacent repeats, hence the sort before it.
    ports.erase(std::unique(ports.begin(), ports.end()), ports.end());
    return ports;
}

const char* gameUsage()
{
    return "usage: game [--headless] [--frames N] [--screenshot FILE] [--size WxH] [--samples N] "
           "[--focus-navigation] [--root DIR] [--data DIR] [--caches DIR] [--open-server URL] "
           "[--ad-event-server URL] [--open-url URL [--from APP]] [--tap N:X,Y]... [--reach-loopback PORT]... "
           "[--share-network] [--stats] [--no-sandbox] [--refusal-fd N] [--help]\n";
}

const char* gameHelp()
{
    // A function-local static is built once, on the first call, and lives to the end of the
    // program, so the pointer returned stays valid for every caller.
    static const std::string help = std::string(gameUsage()) + kHelpDetails;
    return help.c_str();
}

bool gameOptionTakesValue(const std::string& word)
{
    // Every name here needs its own branch in parseGameOptions: a value-taking option without one
    // falls to the last else and is stored as openUrlSource, which is how --from is handled.
    static const char* const kTakingValues[] = {"--frames", "--screenshot", "--size", "--samples", "--root",
                                                "--data", "--caches", "--open-server", "--ad-event-server",
                                                "--open-url", "--from", "--tap", "--reach-loopback",
                                                kRefusalFdOption};
    return std::find(std::begin(kTakingValues), std::end(kTakingValues), word) != std::end(kTakingValues);
}

bool parseGameOptions(int argc, char** argv, GameOptions* options, std::string* error)
{
    // argv[0] is skipped. A repeated single-valued option keeps its last value, while --tap and
    // --reach-loopback append; the first error returns with the options already set left in place,
    // and --help does not stop the parse, so a bad word after it still fails.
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
        if (arg == "--share-network") {
            options->shareNetwork = true;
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
        // Flags are matched above, so any word reaching here that takes no value is unknown.
        if (!gameOptionTakesValue(arg)) {
            *error = "unknown argument: " + arg;
            return false;
        }
        // The next word is taken as the value whatever it looks like, so "--root --headless" sets
        // the root to "--headless".
        if (i + 1 >= argc) {
            *error = arg + " needs a value";
            return false;
        }
        // Advancing i here keeps the loop from reading the value again as an option.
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
        } else if (arg == "--reach-loopback") {
            int port = 0;
            if (!parsePort(value, &port)) {
                *error = std::string("--reach-loopback needs a port from 1 to 65535, not ") + value;
                return false;
            }
            options->reachLoopback.push_back(port);
        } else if (arg == kRefusalFdOption) {
            long long fd = 0;
            // Descriptors 0 to 2 are refused and the upper bound is INT_MAX, so the cast to int
            // below keeps the number.
            if (!parseCount(value, &fd) || fd < kFirstRefusalFd || fd > INT_MAX) {
                *error = std::string("--refusal-fd needs a descriptor number from 3 up, not ") + value;
                return false;
            }
            options->refusalFd = static_cast<int>(fd);
        } else if (arg == "--samples") {
            long long samples = 0;
            // With parseCount's lower bound this allows 1 to 16 samples.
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
