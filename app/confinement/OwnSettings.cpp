#include "app/confinement/OwnSettings.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// What others may do with an entry for it to show in the view.
constexpr mode_t kFolderShown = S_IROTH | S_IXOTH;
constexpr mode_t kFileShown = S_IROTH;

// The modes an entry of the view's own gets: its permission bits (no
// set-id bit); a folder also keeps its owner's, which bwrap needs to fill it.
std::string permissions(mode_t mode, bool folder)
{
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>((mode & 0777) | (folder ? S_IRWXU : 0)));
    return text;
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

// The link at `name` in the folder `at`; empty when it cannot be read.
std::string linkTarget(int at, const char* name)
{
    char target[4096];
    const ssize_t length = readlinkat(at, name, target, sizeof target);
    return length > 0 && static_cast<size_t>(length) < sizeof target ? std::string(target, static_cast<size_t>(length))
                                                                       : std::string();
}

// Room for the copies' descriptors above the numbers the process uses:
// the soft limit of open files raised as far as the hard one lets it for
// the walk, and set back after it.
class DescriptorRoom {
public:
    DescriptorRoom()
    {
        if (getrlimit(RLIMIT_NOFILE, &_original) != 0) {
            return;
        }
        rlimit raised = _original;
        if (_original.rlim_cur < _original.rlim_max) {
            raised.rlim_cur = _original.rlim_max;
            _raised = setrlimit(RLIMIT_NOFILE, &raised) == 0;
        }
        // Above the numbers the process may use (when the limit could not
        // be raised, the upper half of them).
        const rlim_t base = _raised ? _original.rlim_cur : _original.rlim_cur / 2;
        _base = static_cast<int>(base > 1 << 30 ? 1 << 30 : base);
    }
    ~DescriptorRoom()
    {
        if (_raised) {
            setrlimit(RLIMIT_NOFILE, &_original);
        }
    }
    DescriptorRoom(const DescriptorRoom&) = delete;
    DescriptorRoom& operator=(const DescriptorRoom&) = delete;

    // `fd` moved into the room (closed on exec); -1 (and `fd` closed) when
    // the room is full.
    int moveIn(int fd) const
    {
        const int moved = _base > 2 ? fcntl(fd, F_DUPFD_CLOEXEC, _base) : -1;
        close(fd);
        return moved;
    }

private:
    rlimit _original {};
    bool _raised = false;
    int _base = -1;
};

} // namespace

OwnSettings::OwnSettings(const std::string& folder)
{
    _words = {"--perms", "0755", "--tmpfs", folder};
    struct Open {
        std::string path;
        DIR* entries;
    };
    std::vector<Open> stack;
    DIR* topEntries = openEntries(AT_FDCWD, folder.c_str());
    if (!topEntries) {
        _words.insert(_words.end(), {"--remount-ro", folder});
        return;
    }
    stack.push_back({folder, topEntries});
    const DescriptorRoom room;
    bool roomLeft = true;
    long long copied = 0;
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
        if (S_ISLNK(info.st_mode)) {
            const std::string target = linkTarget(atFd, name.c_str());
            if (!target.empty()) {
                _words.insert(_words.end(), {"--symlink", target, path});
            }
        } else if (S_ISDIR(info.st_mode)) {
            if ((info.st_mode & kFolderShown) != kFolderShown || stack.size() >= kMostDepth) {
                continue; // never shows, with all it holds
            }
            DIR* innerEntries = openEntries(atFd, name.c_str());
            if (!innerEntries) {
                continue;
            }
            _words.insert(_words.end(), {"--perms", permissions(info.st_mode, true), "--dir", path});
            stack.push_back({path, innerEntries});
        } else if (S_ISREG(info.st_mode) && (info.st_mode & kFileShown)) {
            // The file as it is opened (a process that may read any file
            // checks the modes of what it opened).
            int fd = openat(atFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
            struct stat opened {};
            if (fd >= 0 && (fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) || !(opened.st_mode & kFileShown))) {
                close(fd);
                fd = -1;
            }
            if (fd < 0) {
                continue;
            }
            const bool copy =
                roomLeft && opened.st_size <= kMostCopiedBytes && copied + opened.st_size <= kMostCopiedTotal;
            const int kept = copy ? room.moveIn(fd) : (close(fd), -1);
            if (kept >= 0) {
                _descriptors.push_back(kept);
                copied += opened.st_size;
                _words.insert(_words.end(),
                              {"--perms", permissions(opened.st_mode, false), "--file", std::to_string(kept), path});
            } else {
                if (copy) {
                    roomLeft = false; // no descriptor is left for the copies after this one
                }
                _words.insert(_words.end(), {"--ro-bind", path, path});
            }
        }
    }
    for (Open& left : stack) {
        closedir(left.entries);
    }
    _words.insert(_words.end(), {"--remount-ro", folder});
}

OwnSettings::~OwnSettings()
{
    closeDescriptors();
}

void OwnSettings::closeDescriptors()
{
    for (const int fd : _descriptors) {
        close(fd);
    }
    _descriptors.clear();
}
