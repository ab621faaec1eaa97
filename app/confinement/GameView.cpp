#include "app/confinement/GameView.h"

#include "app/confinement/PlaceOpener.h"

#include "host/runtime/PathWords.h"
#include "host/runtime/Paths.h"
#include "host/webengine/VirtualDisplay.h"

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

// Where Xvfb makes its socket, and where it compiles its keymap when it can
// write there (as root), else in /tmp.
constexpr const char* kDisplaySockets = "/tmp/.X11-unix";
constexpr const char* kKeymaps = "/var/lib/xkb";

// The kernel's settings in /proc, which the view shows read-only to a game
// run as root (in a user namespace they are the kernel's already).
const char* const kKernelSettings[] = {"/proc/sys", "/proc/sysrq-trigger", "/proc/irq", "/proc/bus", "/proc/fs"};

// The sound servers' sockets in the user's run-time folder, reached by the
// game's sound library.
const char* const kSoundSockets[] = {"pulse/native", "pipewire-0"};

bool isFolder(const std::string& path)
{
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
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

} // namespace

GameView::GameView(const std::vector<std::string>& writable, const std::string& displayFolder, bool ownDisplay)
{
    _bwrap = host::web::findProgram("bwrap");
    std::vector<std::string> places;
    std::vector<std::string> devices;
    // The user's run-time folder: an empty one of the view's own, with the
    // sound servers' sockets (and a window's display socket) bound in
    // read-only: connecting to a socket needs no write right on its mount.
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const std::string runtimeFolder =
        runtime && runtime[0] == '/' && isFolder(runtime) ? host::paths::resolved(runtime) : std::string();
    if (!runtimeFolder.empty()) {
        _places.insert(_places.end(), {"--perms", "0700", "--tmpfs", runtimeFolder});
        std::vector<std::string> sockets(std::begin(kSoundSockets), std::end(kSoundSockets));
        const char* wayland = std::getenv("WAYLAND_DISPLAY");
        if (!ownDisplay && wayland && *wayland && !std::strchr(wayland, '/')) {
            sockets.push_back(wayland);
        }
        for (const std::string& socket : sockets) {
            const std::string path = host::paths::join(runtimeFolder, socket);
            struct stat info {};
            if (lstat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode)) {
                _places.insert(_places.end(), {"--ro-bind", path, path});
            }
        }
    }
    for (const std::string& path : writable) {
        if (!runtimeFolder.empty() && host::paths::resolved(path) == runtimeFolder) {
            continue; // the view's own
        }
        if (!host::paths::isInside(path, "/dev")) {
            places.push_back(path);
        } else if (std::find(std::begin(kOwnDevices), std::end(kOwnDevices), path) == std::end(kOwnDevices)) {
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
    if (ownDisplay && isFolder(displayFolder) && !host::web::findProgram("Xvfb").empty()) {
        // Made inside the game's places without following a link the game
        // left there; the sockets' folder as Xvfb makes it: open to all,
        // sticky. The machine's /tmp/.X11-unix is only the mount point.
        using place_opener::Missing;
        const int sockets = place_opener::openPlace(host::paths::join(displayFolder, ".X11-unix"), writable,
                                                    Missing::kMake, 01777, true);
        const int mountPoint = place_opener::openPlace(kDisplaySockets, {"/tmp"}, Missing::kMake, 01777, true);
        if (mountPoint >= 0) {
            close(mountPoint);
            bindFolder(sockets, kDisplaySockets);
        } else if (sockets >= 0) {
            close(sockets);
        }
        if (isFolder(kKeymaps)) {
            bindFolder(place_opener::openPlace(host::paths::join(displayFolder, "xkb"), writable, Missing::kMake,
                                               0700, true),
                       kKeymaps);
        }
    }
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

std::vector<std::string> GameView::command(const std::string& program, char** arguments, int infoFd) const
{
    std::vector<std::string> words = {_bwrap, "--ro-bind", "/", "/", "--dev", "/dev", "--proc", "/proc"};
    if (geteuid() == 0) {
        for (const char* settings : kKernelSettings) {
            words.insert(words.end(), {"--ro-bind-try", settings, settings});
        }
    }
    words.insert(words.end(), _places.begin(), _places.end());
    words.insert(words.end(), {"--unshare-pid", "--unshare-ipc", "--unshare-uts", "--new-session",
                               "--die-with-parent", "--info-fd",
                               std::to_string(infoFd), "--", program});
    for (char** argument = arguments + 1; *argument; ++argument) {
        words.push_back(*argument);
    }
    return words;
}
