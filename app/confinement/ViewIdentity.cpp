#include "app/confinement/ViewIdentity.h"

#include "app/confinement/GameUser.h"
#include "host/runtime/ChildProcess.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

namespace {

// How long the guard waits for the helper that makes the id-mapping.
constexpr int kMappingMillis = 5000;
constexpr double kHelperEndSeconds = 2.0;
// The tmpfs the copies are attached in: folders and empty files alone.
constexpr const char* kStagingOptions = "mode=0755,size=64k,nr_inodes=4096";

bool writeText(const std::string& path, const std::string& text)
{
    const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    const bool written = fd >= 0 && write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    if (fd >= 0) {
        close(fd);
    }
    return written;
}

// A user namespace whose ids map root (0) to the game's user and group, as
// an id-mapped mount reads them: root's files show as the game's user's,
// and what that user makes is root's on the disk. -1 (errno set) when it
// cannot be made.
int makeMapping(uid_t user, gid_t group)
{
    int ready[2] = {-1, -1};
    int hold[2] = {-1, -1};
    if (pipe2(ready, O_CLOEXEC) != 0 || pipe2(hold, O_CLOEXEC) != 0) {
        return -1;
    }
    // A helper enters a new user namespace and waits while its ids are set
    // and the namespace is taken; it allocates nothing.
    const pid_t helper = fork();
    if (helper == 0) {
        // It ends as the guard closes its end of `hold`.
        close(hold[1]);
        close(ready[0]);
        char byte = unshare(CLONE_NEWUSER) == 0 ? 'u' : 'x';
        const ssize_t written = write(ready[1], &byte, 1);
        (void)written;
        while (read(hold[0], &byte, 1) < 0 && errno == EINTR) {
        }
        _exit(0);
    }
    close(ready[1]);
    close(hold[0]);
    int mapping = -1;
    int error = helper < 0 ? errno : EPERM;
    char byte = 0;
    pollfd waiting = {ready[0], POLLIN, 0};
    if (helper > 0 && poll(&waiting, 1, kMappingMillis) == 1 && read(ready[0], &byte, 1) == 1 && byte == 'u') {
        const std::string process = "/proc/" + std::to_string(helper);
        const std::string ids = "0 " + std::to_string(user) + " 1\n";
        const std::string groups = "0 " + std::to_string(group) + " 1\n";
        if (writeText(process + "/uid_map", ids) && writeText(process + "/gid_map", groups)) {
            mapping = open((process + "/ns/user").c_str(), O_RDONLY | O_CLOEXEC);
        }
        error = errno;
    }
    close(ready[0]);
    close(hold[1]); // the helper ends
    if (helper > 0 && !host::process::waitForExit(helper, kHelperEndSeconds)) {
        kill(helper, SIGKILL);
        host::process::waitForExit(helper, kHelperEndSeconds);
    }
    errno = error;
    return mapping;
}

} // namespace

ViewIdentity::ViewIdentity(std::string* why)
{
    _changes = geteuid() == 0;
    if (!_changes) {
        return;
    }
    for (const char* folder : kStagingFolders) {
        struct stat info {};
        if (_staging.empty() && lstat(folder, &info) == 0 && S_ISDIR(info.st_mode)) {
            _staging = folder;
        }
    }
    if (_staging.empty()) {
        *why = "no folder is there to show the game's places to its own user through (/mnt, /media or /srv)";
        return;
    }
    _user = std::make_unique<GameUser>(why);
    if (!_user->held()) {
        return;
    }
    _mapping = makeMapping(_user->user(), _user->group());
    if (_mapping < 0) {
        *why = std::string("the game's own user cannot be given its places (") + std::strerror(errno) + ")";
    }
}

ViewIdentity::~ViewIdentity()
{
    for (const int fd : _copies) {
        close(fd);
    }
    if (_mapping >= 0) {
        close(_mapping);
    }
}

int ViewIdentity::mapPlace(int fd, const std::string& path, std::string* why)
{
    if (_mapping < 0) {
        return -1; // why was said when the mapping could not be made
    }
    const int copy = fd >= 0
                         ? open_tree(fd, "", OPEN_TREE_CLONE | OPEN_TREE_CLOEXEC | AT_EMPTY_PATH | AT_RECURSIVE)
                         : -1;
    mount_attr idmap {};
    idmap.attr_set = MOUNT_ATTR_IDMAP;
    idmap.userns_fd = static_cast<uint64_t>(_mapping);
    if (copy < 0 || mount_setattr(copy, "", AT_EMPTY_PATH | AT_RECURSIVE, &idmap, sizeof idmap) != 0) {
        *why = "its file system cannot show " + path + " to the game's own user (" + std::strerror(errno) + ")";
        if (copy >= 0) {
            close(copy);
        }
        return -1;
    }
    struct stat info {};
    _copies.push_back(copy);
    _stages.push_back(_staging + "/" + std::to_string(_copies.size()));
    _files.push_back(fstat(copy, &info) == 0 && !S_ISDIR(info.st_mode));
    return copy;
}

void ViewIdentity::keepDeviceGroups(const std::string& folder)
{
    DIR* entries = opendir(folder.c_str());
    if (!entries) {
        keepGroupOf(folder);
        return;
    }
    for (const dirent* entry = readdir(entries); entry; entry = readdir(entries)) {
        struct stat info {};
        if (fstatat(dirfd(entries), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
            (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode)) && info.st_gid != 0 &&
            std::find(_groups.begin(), _groups.end(), info.st_gid) == _groups.end()) {
            _groups.push_back(info.st_gid);
        }
    }
    closedir(entries);
}

void ViewIdentity::keepGroupOf(const std::string& path)
{
    struct stat info {};
    if (lstat(path.c_str(), &info) == 0 && info.st_gid != 0 &&
        std::find(_groups.begin(), _groups.end(), info.st_gid) == _groups.end()) {
        _groups.push_back(info.st_gid);
    }
}

bool ViewIdentity::enter() const
{
    if (!_changes) {
        return true;
    }
    if (!_user || !_user->held()) {
        return false;
    }
    // The copies are attached in a mount namespace of this process's own
    // (nothing shows on the machine, and they go with the view), each in a
    // folder of a tmpfs the game's user may enter.
    umask(022);
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("tmpfs", _staging.c_str(), "tmpfs", MS_NOSUID | MS_NODEV | MS_NOEXEC, kStagingOptions) != 0) {
        return false;
    }
    for (size_t i = 0; i < _copies.size(); ++i) {
        // A file's copy goes on a file, a folder's on a folder.
        const bool made = _files[i] ? mknod(_stages[i].c_str(), S_IFREG | 0644, 0) == 0
                                    : mkdir(_stages[i].c_str(), 0755) == 0;
        if (!made || move_mount(_copies[i], "", AT_FDCWD, _stages[i].c_str(), MOVE_MOUNT_F_EMPTY_PATH) != 0) {
            return false;
        }
        fcntl(_copies[i], F_SETFD, 0); // bwrap binds it
    }
    // The game's user: every capability goes with root's ids.
    const uid_t user = _user->user();
    const gid_t group = _user->group();
    return setgroups(_groups.size(), _groups.data()) == 0 && setresgid(group, group, group) == 0 &&
           setresuid(user, user, user) == 0;
}
