#include "app/confinement/PrivateTemporaryFolder.h"

#include "app/confinement/ProcessSandbox.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr char kRemove = 'R';
constexpr char kRemoved = 'D';
// Times the walk starts again from the top when a folder it is in was
// moved meanwhile.
constexpr int kMostRestarts = 16;

// A folder as the walk knows it again when it comes back up.
struct Identity {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const Identity& other) const { return device == other.device && inode == other.inode; }
};

Identity identityOf(int fd)
{
    struct stat info {};
    return fstat(fd, &info) == 0 ? Identity{info.st_dev, info.st_ino} : Identity{};
}

// Gives the owner every right to the folder open as `fd` (reading, writing,
// searching) where it lacks one: the game may leave folders without them.
// Only where this process is the owner (or root); the remover is outside the
// game's filter, which refuses mode changes.
void openToOwner(int fd)
{
    struct stat info {};
    if (fstat(fd, &info) == 0 && (info.st_mode & S_IRWXU) != S_IRWXU) {
        const int changed = fchmod(fd, (info.st_mode & 07777) | S_IRWXU);
        (void)changed; // where it cannot, the removal says so
    }
}

// Opens the folder `name` in the folder open as `at` for reading, without
// following a link; one left without reading or searching is opened to its
// owner first, through a descriptor of it (no name is looked up twice for
// the change). -1 when it cannot be opened.
int openFolder(int at, const char* name)
{
    constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    const int fd = openat(at, name, kFlags);
    if (fd >= 0 || errno != EACCES) {
        return fd;
    }
    const int place = openat(at, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (place < 0) {
        return -1;
    }
    // An O_PATH descriptor's mode changes through its /proc link.
    const bool opened = chmod(("/proc/self/fd/" + std::to_string(place)).c_str(), S_IRWXU) == 0;
    close(place);
    return opened ? openat(at, name, kFlags) : -1;
}

enum class Outcome { kEmptied, kDescended, kFailed };

// Removes what is in the folder open as `folder`: its files, links and
// empty folders. At the first folder that is not empty it stops and puts
// a descriptor of it in *child (kDescended).
Outcome removeEntries(int folder, int* child)
{
    // A listing of its own: from the start each time the walk comes back.
    const int listing = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* entries = listing >= 0 ? fdopendir(listing) : nullptr;
    if (!entries) {
        if (listing >= 0) {
            close(listing);
        }
        return Outcome::kFailed;
    }
    Outcome outcome = Outcome::kEmptied;
    while (const dirent* entry = readdir(entries)) {
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) {
            continue;
        }
        if (unlinkat(folder, name, 0) == 0 || errno == ENOENT) {
            continue;
        }
        if (errno == EISDIR && (unlinkat(folder, name, AT_REMOVEDIR) == 0 || errno == ENOENT)) {
            continue;
        }
        if (errno != ENOTEMPTY && errno != EEXIST) {
            outcome = Outcome::kFailed;
            break;
        }
        *child = openFolder(folder, name);
        outcome = *child >= 0 ? Outcome::kDescended : Outcome::kFailed;
        break;
    }
    closedir(entries);
    return outcome;
}

// Removes everything in the folder open as `top`, at any depth: a walk by
// descriptors, down into each folder that is not empty and back up through
// "..", so no path is ever longer than a name and the walk's memory grows
// by an identity a level (no recursion). Coming back up it checks that
// ".." is the folder it came from; a folder moved meanwhile has the walk
// start again from the top. False when something could not be removed.
bool removeEverythingIn(int top)
{
    std::vector<Identity> above; // the folders above the current one, outermost first
    int current = fcntl(top, F_DUPFD_CLOEXEC, 0);
    int restarts = 0;
    while (current >= 0) {
        openToOwner(current);
        int child = -1;
        const Outcome outcome = removeEntries(current, &child);
        if (outcome == Outcome::kFailed) {
            break;
        }
        if (outcome == Outcome::kDescended) {
            above.push_back(identityOf(current));
            close(current);
            current = child;
            continue;
        }
        if (above.empty()) {
            close(current);
            return true;
        }
        const int parent = openat(current, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        close(current);
        current = parent;
        if (parent >= 0 && identityOf(parent) == above.back()) {
            above.pop_back(); // its emptied folder goes on its next listing
            continue;
        }
        if (parent >= 0) {
            close(parent);
        }
        if (++restarts > kMostRestarts) {
            return false;
        }
        above.clear();
        current = fcntl(top, F_DUPFD_CLOEXEC, 0);
    }
    if (current >= 0) {
        close(current);
    }
    return false;
}

// The remover: waits on `fd` for the word or for the game's end, then
// removes `folder`, confined to that, and answers.
[[noreturn]] void removeWhenAsked(int fd, const std::string& folder)
{
    // A stop signal to the game's process group must not stop the cleaning.
    for (int stop : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) {
        signal(stop, SIG_IGN);
    }
    // Nothing of the game's stays open here (its output, its helpers' sockets).
    if (fd != 3) {
        dup2(fd, 3);
    }
    close_range(4, ~0U, 0);
    const int quiet = open("/dev/null", O_RDWR);
    for (int standard = 0; standard < 3 && quiet >= 0; ++standard) {
        dup2(quiet, standard);
    }
    if (quiet > 3) {
        close(quiet);
    }
    char word = 0;
    while (read(3, &word, 1) < 0 && errno == EINTR) {
    }
    if (confineToRemoving(folder)) {
        // What is inside, at any depth and whatever its modes, then the folder.
        const int top = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (top >= 0) {
            removeEverythingIn(top);
            close(top);
        }
        rmdir(folder.c_str());
    }
    const ssize_t answered = send(3, &kRemoved, 1, MSG_NOSIGNAL);
    (void)answered;
    _exit(0);
}

} // namespace

PrivateTemporaryFolder::PrivateTemporaryFolder()
{
    const char* shared = std::getenv("TMPDIR");
    const std::string parent = shared && shared[0] == '/' ? shared : "/tmp";
    std::string pattern = parent;
    while (pattern.size() > 1 && pattern.back() == '/') {
        pattern.pop_back();
    }
    pattern += (pattern == "/" ? "game-XXXXXX" : "/game-XXXXXX");
    // mkdtemp makes it 0700.
    if (!mkdtemp(&pattern[0])) {
        std::fprintf(stderr, "game: cannot make a private temporary folder in %s (%s); the game has none\n",
                     parent.c_str(), std::strerror(errno));
        return;
    }
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) == 0) {
        const pid_t pid = fork();
        if (pid == 0) {
            close(ends[0]);
            removeWhenAsked(ends[1], pattern);
        }
        close(ends[1]);
        if (pid > 0) {
            _remover = ends[0];
            _removerPid = pid;
        } else {
            close(ends[0]);
        }
    }
    if (_remover < 0) {
        std::fprintf(stderr, "game: cannot start the remover of the temporary folder %s (%s); it will stay\n",
                     pattern.c_str(), std::strerror(errno));
    }
    _path = pattern;
    setenv("TMPDIR", _path.c_str(), 1);
}

PrivateTemporaryFolder::~PrivateTemporaryFolder()
{
    if (_remover < 0) {
        return;
    }
    char answer = 0;
    pollfd ready{_remover, POLLIN, 0};
    const bool removed = send(_remover, &kRemove, 1, MSG_NOSIGNAL) == 1 &&
                         poll(&ready, 1, kRemoveTimeoutSeconds * 1000) == 1 && read(_remover, &answer, 1) == 1 &&
                         answer == kRemoved;
    close(_remover);
    if (removed) {
        waitpid(_removerPid, nullptr, 0);
    }
}
