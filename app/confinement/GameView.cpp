#include "app/confinement/GameView.h"

#include "app/confinement/OwnSettings.h"
#include "app/confinement/PlaceOpener.h"
#include "app/confinement/ViewIdentity.h"

#include "host/runtime/PathWords.h"
#include "host/runtime/Paths.h"
#include "host/webengine/VirtualDisplay.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Device places the view's own /dev already has: bound from the machine,
// the game's /dev/shm would be the machine's, where other programs keep
// their shared memory.
const char* const kOwnDevices[] = {"/dev/null", "/dev/zero", "/dev/full", "/dev/shm"};
// The machine's shared memory folder: a place below it (the game's private
// temporary folder, where TMPDIR names a folder there) is a folder like any
// other, bound from its descriptor (and shown to a game started as root
// through its own user's copy), not a device bound by its path, which that
// user may not reach.
constexpr const char* kSharedMemory = "/dev/shm";
// Devices the game reads, bound in beside the list's (the confinement
// keeps them from being opened for writing): the controllers' inputs.
const char* const kReadDevices[] = {"/dev/input"};
// Of the list's devices, those the view leaves out: the sound cards. The
// game's sound leaves the view as samples alone, through the sound relay
// outside (host/audio/SoundRelay.h), and no sound server's socket is bound.
const char* const kLeftOutDevices[] = {"/dev/snd"};

// The system the game reads: bound read-only where it is (those missing
// are left out); /etc is the view's own (OwnSettings.h).
const char* const kSystemFolders[] = {"/usr", "/opt", "/sys", "/var/cache/fontconfig"};
constexpr const char* kSettings = "/etc";
// The root's folders of programs and libraries: links into /usr where the
// system has merged them (made the same links in the view), else folders.
const char* const kRootProgramFolders[] = {"bin", "sbin", "lib", "lib32", "lib64", "libx32"};
// The folders of the view's own, empty, mounted before anything is bound
// below them: the temporary folder (open to all and sticky, as the
// machine's) and the run-time one.
constexpr const char* kOwnTemporary = "/tmp";
constexpr const char* kOwnRuntime = "/run";
// Where an X display keeps its sockets, and where the tunnel device pasta
// opens is.
constexpr const char* kDisplaySockets = "/tmp/.X11-unix";
constexpr const char* kTunnelDevice = "/dev/net/tun";
// Where the game's copy of a window's X cookie goes, in its caches folder:
// sharing the machine's network its display has another number in the
// view, and a game started as root may not read root's authority file.
constexpr const char* kCookieFolder = "Display";
constexpr const char* kCookieFile = "Xauthority";

bool isFolder(const std::string& path)
{
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Whether `path` itself (not a link's target) is a socket.
bool isSocket(const std::string& path)
{
    struct stat info {};
    return lstat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
}

// The places of `paths` to bind, each once: a place inside another one is
// left out, compared as written and then as resolved, parents first.
std::vector<std::string> outermostPlaces(const std::vector<std::string>& paths)
{
    const auto keepOutermost = [](std::vector<std::string> places) {
        std::sort(places.begin(), places.end(),
                  [](const std::string& a, const std::string& b) { return a.size() < b.size(); });
        std::vector<std::string> kept;
        for (const std::string& place : places) {
            if (!host::paths::isInsideAny(place, kept)) {
                kept.push_back(place);
            }
        }
        return kept;
    };
    std::vector<std::string> written;
    for (const std::string& path : paths) {
        if (!path.empty() && path[0] == '/') {
            written.push_back(host::paths::normalised(path));
        }
    }
    std::vector<std::string> real;
    for (const std::string& place : keepOutermost(written)) {
        const std::string found = host::paths::resolved(place);
        if (!found.empty()) {
            real.push_back(found);
        }
    }
    return keepOutermost(real);
}

// The system's folders and the root's links into /usr, as bwrap's words.
std::vector<std::string> systemWords()
{
    std::vector<std::string> words;
    for (const char* folder : kSystemFolders) {
        if (isFolder(folder)) {
            words.insert(words.end(), {"--ro-bind", folder, folder});
        }
    }
    for (const char* name : kRootProgramFolders) {
        const std::string path = std::string("/") + name;
        struct stat info {};
        if (lstat(path.c_str(), &info) != 0) {
            continue;
        }
        if (S_ISLNK(info.st_mode)) {
            char target[4096] = {};
            const ssize_t length = readlink(path.c_str(), target, sizeof target - 1);
            const std::string to = length > 0 ? std::string(target, static_cast<size_t>(length)) : std::string();
            const std::string absolute = !to.empty() && to[0] == '/' ? to : "/" + to;
            if (host::paths::isInside(host::paths::normalised(absolute), "/usr")) {
                words.insert(words.end(), {"--symlink", to, path});
            }
        } else if (S_ISDIR(info.st_mode)) {
            words.insert(words.end(), {"--ro-bind", path, path});
        }
    }
    return words;
}

// The name resolver's settings where /etc/resolv.conf leads out of /etc
// (to the resolver's run-time folder, say): the file it leads to, read-only,
// once the view's own /run is there. Empty when it stays in /etc.
std::vector<std::string> resolverWords()
{
    const std::string target = host::paths::resolved("/etc/resolv.conf");
    struct stat info {};
    if (target.empty() || host::paths::isInside(target, "/etc") || stat(target.c_str(), &info) != 0 ||
        !S_ISREG(info.st_mode)) {
        return {};
    }
    return {"--ro-bind", target, target};
}

// The home folder ($HOME, absolute) made an empty one of the view's own;
// nothing when it is none, the root, or a folder of the system's.
std::vector<std::string> homeWords()
{
    const char* home = std::getenv("HOME");
    if (!home || home[0] != '/') {
        return {};
    }
    const std::string folder = host::paths::normalised(home);
    std::vector<std::string> system(std::begin(kSystemFolders), std::end(kSystemFolders));
    system.push_back(kSettings);
    for (const char* name : kRootProgramFolders) {
        system.push_back(std::string("/") + name);
    }
    system.insert(system.end(), {"/proc", "/dev"});
    if (folder == "/" || folder == kOwnTemporary || folder == kOwnRuntime || host::paths::isInsideAny(folder, system)) {
        return {};
    }
    return {"--perms", "0700", "--tmpfs", folder};
}

// The display number of a window's X display (DISPLAY ":N", ":N.S" or
// "unix:N"), with what follows it (".S"); false for another display (over
// TCP, say).
bool localDisplay(std::string* number, std::string* screen)
{
    const char* display = std::getenv("DISPLAY");
    std::string name = display ? display : "";
    if (name.compare(0, 5, "unix:") == 0) {
        name = name.substr(4);
    }
    if (name.empty() || name[0] != ':') {
        return false;
    }
    const size_t dot = name.find('.');
    *number = name.substr(1, dot == std::string::npos ? std::string::npos : dot - 1);
    *screen = dot == std::string::npos ? std::string() : name.substr(dot);
    return !number->empty() && number->size() < 6 && number->find_first_not_of("0123456789") == std::string::npos;
}

// The window's X authority file: XAUTHORITY, else ~/.Xauthority; empty when
// it names none that is a file.
std::string authorityFile()
{
    const char* authority = std::getenv("XAUTHORITY");
    const char* home = std::getenv("HOME");
    const std::string file = authority && authority[0] == '/' ? std::string(authority)
                             : home && home[0] == '/'         ? host::paths::join(home, ".Xauthority")
                                                              : std::string();
    struct stat info {};
    return !file.empty() && stat(file.c_str(), &info) == 0 && S_ISREG(info.st_mode) ? file : std::string();
}

} // namespace

void GameView::reachWindowDisplay(bool sharedNetwork)
{
    std::string number;
    std::string screen;
    const bool local = localDisplay(&number, &screen);
    const std::string socket = local ? host::paths::join(kDisplaySockets, "X" + number) : std::string();
    const std::string authority = authorityFile();
    if (!sharedNetwork) {
        // In a network namespace of the view's own the display's abstract
        // name is not there: its client finds the socket file, bound here.
        // A game started as root, whose own user may not read root's
        // authority file, gets a copy of its cookie there.
        if (local && isSocket(socket)) {
            _places.insert(_places.end(), {"--ro-bind", socket, socket});
        }
        const std::string copy = !authority.empty() && local && _identity->changes() ? copyCookie(authority, number)
                                                                                     : std::string();
        if (!copy.empty()) {
            _places.insert(_places.end(), {"--setenv", "XAUTHORITY", copy});
        } else if (!authority.empty() && !_identity->changes()) {
            _places.insert(_places.end(), {"--ro-bind", authority, authority});
        }
        return;
    }
    if (!local || !isSocket(socket)) {
        return; // a display over TCP needs neither
    }
    // Sharing the machine's network, Landlock refuses the display's abstract
    // socket, and an X client gives up on a refused one: the socket file
    // goes under a number whose abstract name no server holds, where the
    // client falls back to the file, with its cookie for that number.
    const long free = host::web::freeDisplayNumber(host::web::kSharedDisplayFirst);
    if (free < 0) {
        std::fprintf(stderr,
                     "game: no display number is free for the window's display in the view; it shows nothing\n");
        return;
    }
    const std::string inView = host::paths::join(kDisplaySockets, "X" + std::to_string(free));
    _places.insert(_places.end(), {"--ro-bind", socket, inView, "--setenv", "DISPLAY",
                                   ":" + std::to_string(free) + screen});
    const std::string copy = authority.empty() ? std::string() : copyCookie(authority, number);
    if (!copy.empty()) {
        _places.insert(_places.end(), {"--setenv", "XAUTHORITY", copy});
    }
}

std::string GameView::copyCookie(const std::string& authority, const std::string& number)
{
    const std::string record = host::web::cookieRecordFor(authority, number);
    const std::string caches = host::paths::cachesDirectory();
    const std::string folder = host::paths::join(caches, kCookieFolder);
    // Reached, and written, without following a link the game left there.
    const int at = record.empty() ? -1
                                  : place_opener::openPlace(folder, {caches}, place_opener::Missing::kMake, 0700, true);
    if (at < 0) {
        return std::string();
    }
    unlinkat(at, kCookieFile, 0);
    const int fd = openat(at, kCookieFile, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    const bool written = fd >= 0 && write(fd, record.data(), record.size()) == static_cast<ssize_t>(record.size());
    if (fd >= 0) {
        close(fd);
    }
    close(at);
    return written ? host::paths::join(folder, kCookieFile) : std::string();
}

GameView::GameView(const std::vector<std::string>& writable, const std::vector<std::string>& readable,
                   bool ownDisplay, bool shareNetwork)
    : _shareNetwork(shareNetwork)
{
    _bwrap = host::web::findProgram("bwrap");
    if (_bwrap.empty()) {
        return; // no view to make
    }
    _identity = std::make_unique<ViewIdentity>(&_unmade);
    if (!shareNetwork) {
        _pasta = host::web::findProgram("pasta");
        if (_pasta.empty()) {
            _offline = "no pasta on PATH (the passt package gives the game a network)";
        } else if (access(kTunnelDevice, R_OK | W_OK) != 0) {
            _offline = std::string("pasta cannot open ") + kTunnelDevice + " (" + std::strerror(errno) +
                       "; the device open to every user, as Debian ships it, gives the game a network)";
            _pasta.clear();
        }
    }
    // The system, then the folders of the view's own (before anything is
    // bound below them), then what is bound into those.
    _places = systemWords();
    _settings = std::make_unique<OwnSettings>(kSettings);
    _places.insert(_places.end(), _settings->words().begin(), _settings->words().end());
    _places.insert(_places.end(), {"--proc", "/proc", "--dev", "/dev", "--perms", "01777", "--tmpfs",
                                   kOwnTemporary, "--perms", "0755", "--tmpfs", kOwnRuntime});
    for (const std::vector<std::string>& words : {homeWords(), resolverWords()}) {
        _places.insert(_places.end(), words.begin(), words.end());
    }
    std::vector<std::string> places;
    std::vector<std::string> devices;
    // The user's run-time folder: an empty one of the view's own, with a
    // Wayland window's display socket bound in read-only (connecting to a
    // socket needs no write right on its mount). No sound server's socket:
    // whoever reaches one holds the server (its modules, every stream).
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const std::string runtimeFolder =
        runtime && runtime[0] == '/' && isFolder(runtime) ? host::paths::resolved(runtime) : std::string();
    if (!runtimeFolder.empty()) {
        _places.insert(_places.end(), {"--perms", "0700", "--tmpfs", runtimeFolder});
        const char* wayland = std::getenv("WAYLAND_DISPLAY");
        if (!ownDisplay && wayland && *wayland && !std::strchr(wayland, '/')) {
            const std::string path = host::paths::join(runtimeFolder, wayland);
            if (isSocket(path)) {
                _places.insert(_places.end(), {"--ro-bind", path, path});
            }
        }
    }
    if (!ownDisplay) {
        reachWindowDisplay(shareNetwork);
    }
    // The game's own files and folders, read-only, where they are.
    for (const std::string& path : readable) {
        bindReadable(path);
    }
    for (const std::string& path : writable) {
        if (!runtimeFolder.empty() && host::paths::resolved(path) == runtimeFolder) {
            continue; // the view's own
        }
        if (!host::paths::isInside(path, "/dev") ||
            (host::paths::isInside(path, kSharedMemory) && host::paths::normalised(path) != kSharedMemory)) {
            places.push_back(path);
        } else if (std::find(std::begin(kOwnDevices), std::end(kOwnDevices), path) == std::end(kOwnDevices) &&
                   !host::paths::isInsideAny(path, {std::begin(kLeftOutDevices), std::end(kLeftOutDevices)})) {
            devices.push_back(path);
        }
    }
    devices.insert(devices.end(), std::begin(kReadDevices), std::end(kReadDevices));
    // Each place bound from the descriptor it was checked through.
    for (const std::string& place : outermostPlaces(places)) {
        bindFolder(place_opener::openPlace(place, writable, place_opener::Missing::kLeave, 0, true), place);
    }
    for (const std::string& device : devices) {
        // Device nodes and their folders are the kernel's: no link of the
        // game's leads there. A game started as root reaches them through
        // their groups.
        _places.insert(_places.end(), {"--dev-bind-try", device, device});
        if (device != kReadDevices[0]) {
            _identity->keepDeviceGroups(device);
        }
    }
    // What bwrap made at the view's root to bind things at is read-only.
    _places.insert(_places.end(), {"--remount-ro", "/"});
}

GameView::~GameView()
{
    for (const int fd : _descriptors) {
        close(fd);
    }
}

void GameView::bindReadable(const std::string& path)
{
    const std::string found = path.empty() || path[0] != '/' ? std::string() : host::paths::resolved(path);
    // Its links resolved, it is opened without following one: a link
    // swapped in since leads nowhere. It is bound where the game looks for
    // it, as named (the sample game's folder beside the executable is a
    // link into the sources in a build, say).
    open_how how {};
    how.flags = O_PATH | O_CLOEXEC;
    how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    const int fd =
        found.empty() ? -1 : static_cast<int>(syscall(SYS_openat2, AT_FDCWD, found.c_str(), &how, sizeof how));
    struct stat info {};
    if (fd < 0 || fstat(fd, &info) != 0 || !(S_ISDIR(info.st_mode) || S_ISREG(info.st_mode))) {
        if (fd >= 0) {
            close(fd);
        }
        return;
    }
    const std::string named = host::paths::normalised(path);
    if (!_identity->changes()) {
        _descriptors.push_back(fd);
        _places.insert(_places.end(), {"--ro-bind-fd", std::to_string(fd), named});
        return;
    }
    // Shown to a game started as root through its own user's copy.
    const int copy = _identity->mapPlace(fd, found, &_unmade);
    close(fd);
    if (copy >= 0) {
        _places.insert(_places.end(), {"--ro-bind-fd", std::to_string(copy), named});
    }
}

void GameView::bindFolder(int fd, const std::string& destination)
{
    if (fd < 0) {
        return;
    }
    if (_identity->changes()) {
        // Shown to a game started as root through its own user's copy.
        const int copy = _identity->mapPlace(fd, destination, &_unmade);
        close(fd);
        if (copy >= 0) {
            _places.insert(_places.end(), {"--bind-fd", std::to_string(copy), destination});
        }
        return;
    }
    _descriptors.push_back(fd);
    _places.insert(_places.end(), {"--bind-fd", std::to_string(fd), destination});
}

const std::string& GameView::bwrap(std::string* why) const
{
    static const std::string kNone;
    if (_bwrap.empty()) {
        *why = "no bwrap on PATH (the bubblewrap package)";
    } else if (!_unmade.empty()) {
        *why = _unmade;
        return kNone;
    }
    return _bwrap;
}

bool GameView::enterIdentity() const
{
    return !_identity || _identity->enter();
}

const std::string& GameView::pasta(std::string* why) const
{
    if (_pasta.empty()) {
        *why = _offline;
    }
    return _pasta;
}

std::vector<int> GameView::descriptors() const
{
    std::vector<int> all = _descriptors;
    if (_settings) {
        all.insert(all.end(), _settings->descriptors().begin(), _settings->descriptors().end());
    }
    return all;
}

void GameView::closeCopies()
{
    if (_settings) {
        _settings->closeDescriptors();
    }
}

std::vector<std::string> GameView::command(const std::string& program, char** arguments, int infoFd) const
{
    std::vector<std::string> words = {_bwrap};
    words.insert(words.end(), _places.begin(), _places.end());
    words.insert(words.end(), {"--unshare-pid", "--unshare-ipc", "--unshare-uts", "--cap-drop", "ALL"});
    if (!_shareNetwork) {
        words.push_back("--unshare-net");
    }
    words.insert(words.end(), {"--new-session", "--die-with-parent", "--info-fd", std::to_string(infoFd), "--",
                               program});
    for (char** argument = arguments + 1; *argument; ++argument) {
        words.push_back(*argument);
    }
    return words;
}
