#include "app/confinement/GameView.h"

#include "app/confinement/PlaceOpener.h"

#include "host/runtime/PathWords.h"
#include "host/runtime/Paths.h"
#include "host/webengine/VirtualDisplay.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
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
// Devices the game reads, bound in beside the list's (the confinement
// keeps them from being opened for writing): the controllers' inputs.
const char* const kReadDevices[] = {"/dev/input"};
// Of the list's devices, those the view leaves out: the sound cards. The
// game's sound leaves the view as samples alone, through the sound relay
// outside (host/audio/SoundRelay.h), and no sound server's socket is bound.
const char* const kLeftOutDevices[] = {"/dev/snd"};

// The system the game reads: bound read-only where it is (those missing
// are left out).
const char* const kSystemFolders[] = {"/usr", "/etc", "/opt", "/sys", "/var/cache/fontconfig"};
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

// The kernel's settings in /proc, which the view shows read-only to a game
// run as root (in a user namespace they are the kernel's already).
const char* const kKernelSettings[] = {"/proc/sys", "/proc/sysrq-trigger", "/proc/irq", "/proc/bus", "/proc/fs"};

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

// The entries of the folder `name` (in the folder `at`, or the current
// one), opened without following a link; null when it cannot be.
DIR* openEntries(int at, const char* name)
{
    const int folder = openat(at, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    DIR* entries = folder >= 0 ? fdopendir(folder) : nullptr;
    if (!entries && folder >= 0) {
        close(folder);
    }
    return entries;
}

// Of the system's settings the view shows only what every user may read:
// the machine's secrets there (password hashes, host and TLS keys, a
// database's access rules) are marked by their modes, and a game run as
// root would read them. What others may not read, below `folder`, is
// covered: a file by an empty one, a folder by an empty one of the view's.
// Links are not followed; the walk is bounded (a settings folder holds a
// few thousand entries).
std::vector<std::string> coverUnreadableWords(const char* folder)
{
    constexpr size_t kMostEntries = 200000;
    constexpr size_t kMostDepth = 64;
    std::vector<std::string> words;
    struct Open {
        std::string path;
        DIR* entries;
    };
    std::vector<Open> stack;
    DIR* topEntries = openEntries(AT_FDCWD, folder);
    if (!topEntries) {
        return words;
    }
    stack.push_back({folder, topEntries});
    size_t seen = 0;
    while (!stack.empty() && seen < kMostEntries) {
        Open& at = stack.back();
        const dirent* entry = readdir(at.entries);
        if (!entry) {
            closedir(at.entries);
            stack.pop_back();
            continue;
        }
        ++seen;
        const std::string name = entry->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        const int atFd = dirfd(at.entries);
        const std::string path = at.path + "/" + name;
        struct stat info {};
        if (fstatat(atFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            continue;
        }
        if (S_ISREG(info.st_mode) && !(info.st_mode & S_IROTH)) {
            words.insert(words.end(), {"--ro-bind", "/dev/null", path});
        } else if (S_ISDIR(info.st_mode)) {
            if ((info.st_mode & (S_IROTH | S_IXOTH)) != (S_IROTH | S_IXOTH)) {
                words.insert(words.end(), {"--perms", "0755", "--tmpfs", path});
                continue;
            }
            if (stack.size() >= kMostDepth) {
                continue;
            }
            DIR* innerEntries = openEntries(atFd, name.c_str());
            if (!innerEntries) {
                continue;
            }
            stack.push_back({path, innerEntries});
        }
    }
    for (Open& left : stack) {
        closedir(left.entries);
    }
    return words;
}

// The system's folders (of /etc what every user may read), the root's
// links into /usr and the files /etc's links lead to outside it, as
// bwrap's words.
std::vector<std::string> systemWords()
{
    std::vector<std::string> words;
    for (const char* folder : kSystemFolders) {
        if (isFolder(folder)) {
            words.insert(words.end(), {"--ro-bind", folder, folder});
        }
    }
    const std::vector<std::string> covers = coverUnreadableWords("/etc");
    words.insert(words.end(), covers.begin(), covers.end());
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
    for (const char* name : kRootProgramFolders) {
        system.push_back(std::string("/") + name);
    }
    system.insert(system.end(), {"/proc", "/dev"});
    if (folder == "/" || folder == kOwnTemporary || folder == kOwnRuntime || host::paths::isInsideAny(folder, system)) {
        return {};
    }
    return {"--perms", "0700", "--tmpfs", folder};
}

// A window's X display (DISPLAY ":N" or "unix:N") is reached through its
// socket in /tmp/.X11-unix, bound read-only, and its authority file
// (XAUTHORITY, else ~/.Xauthority), read-only: the view's /tmp and home are
// its own, and its network namespace (or Landlock) closes the display's
// abstract socket. A display over TCP needs neither.
std::vector<std::string> windowDisplayWords()
{
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) {
        return {};
    }
    std::string name = display;
    if (name.compare(0, 5, "unix:") == 0) {
        name = name.substr(4);
    }
    std::vector<std::string> words;
    if (name[0] == ':') {
        const std::string number = name.substr(1, name.find('.') == std::string::npos ? std::string::npos
                                                                                       : name.find('.') - 1);
        const std::string socket = host::paths::join(kDisplaySockets, "X" + number);
        if (!number.empty() && number.find_first_not_of("0123456789") == std::string::npos && isSocket(socket)) {
            words.insert(words.end(), {"--ro-bind", socket, socket});
        }
    }
    const char* authority = std::getenv("XAUTHORITY");
    const char* home = std::getenv("HOME");
    const std::string file = authority && authority[0] == '/' ? std::string(authority)
                             : home && home[0] == '/'         ? host::paths::join(home, ".Xauthority")
                                                              : std::string();
    struct stat info {};
    if (!file.empty() && stat(file.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
        words.insert(words.end(), {"--ro-bind", file, file});
    }
    return words;
}

} // namespace

GameView::GameView(const std::vector<std::string>& writable, const std::vector<std::string>& readable, bool ownDisplay)
{
    _bwrap = host::web::findProgram("bwrap");
    _pasta = host::web::findProgram("pasta");
    if (_pasta.empty()) {
        _noNetwork = "no pasta on PATH (the passt package)";
    } else if (access(kTunnelDevice, R_OK | W_OK) != 0) {
        _noNetwork = std::string("pasta cannot open ") + kTunnelDevice + " (" + std::strerror(errno) + ")";
        _pasta.clear();
    }
    // The system, then the folders of the view's own (before anything is
    // bound below them), then what is bound into those.
    _places = systemWords();
    _places.insert(_places.end(), {"--proc", "/proc", "--dev", "/dev", "--perms", "01777", "--tmpfs",
                                   kOwnTemporary, "--perms", "0755", "--tmpfs", kOwnRuntime});
    for (const std::vector<std::string>& words : {homeWords(), resolverWords()}) {
        _places.insert(_places.end(), words.begin(), words.end());
    }
    if (geteuid() == 0) {
        for (const char* settings : kKernelSettings) {
            _places.insert(_places.end(), {"--ro-bind-try", settings, settings});
        }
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
        const std::vector<std::string> words = windowDisplayWords();
        _places.insert(_places.end(), words.begin(), words.end());
    }
    // The game's own files, read-only, where they are.
    for (const std::string& folder : readable) {
        const std::string found = folder.empty() || folder[0] != '/' ? std::string() : host::paths::resolved(folder);
        if (!found.empty() && isFolder(found)) {
            _places.insert(_places.end(), {"--ro-bind", found, found});
        }
    }
    for (const std::string& path : writable) {
        if (!runtimeFolder.empty() && host::paths::resolved(path) == runtimeFolder) {
            continue; // the view's own
        }
        if (!host::paths::isInside(path, "/dev")) {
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
        // game's leads there.
        _places.insert(_places.end(), {"--dev-bind-try", device, device});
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

void GameView::bindFolder(int fd, const std::string& destination)
{
    if (fd < 0) {
        return;
    }
    _descriptors.push_back(fd);
    _places.insert(_places.end(), {"--bind-fd", std::to_string(fd), destination});
}

const std::string& GameView::bwrap(std::string* why) const
{
    if (_bwrap.empty()) {
        *why = "no bwrap on PATH (the bubblewrap package)";
    }
    return _bwrap;
}

bool GameView::ownNetwork(std::string* why) const
{
    if (_pasta.empty()) {
        *why = _noNetwork;
        return false;
    }
    return true;
}

std::vector<std::string> GameView::command(const std::string& program, char** arguments, int infoFd) const
{
    std::vector<std::string> words = {_bwrap};
    words.insert(words.end(), _places.begin(), _places.end());
    words.insert(words.end(), {"--unshare-pid", "--unshare-ipc", "--unshare-uts"});
    if (!_pasta.empty()) {
        words.push_back("--unshare-net");
    }
    words.insert(words.end(), {"--new-session", "--die-with-parent", "--info-fd", std::to_string(infoFd), "--",
                               program});
    for (char** argument = arguments + 1; *argument; ++argument) {
        words.push_back(*argument);
    }
    return words;
}
