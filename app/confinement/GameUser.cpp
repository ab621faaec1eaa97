#include "app/confinement/GameUser.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <linux/openat2.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <unordered_set>
#include <vector>

namespace {

// Where systemd runs the machine (its mark), the locks of its dynamic
// users; elsewhere the game's own.
constexpr const char* kServiceManagerMark = "/run/systemd/system";
constexpr const char* kServiceManagerLocks = "/run/systemd/dynamic-uid";
constexpr const char* kOwnLocks = "/run/e2d-game-users";
// The machine's shared folders, whose entries a program of a user leaves
// there, and the folder of the users' run-time folders, each named by its
// user's number.
const char* const kSharedFolders[] = {"/tmp", "/var/tmp", "/dev/shm", "/run/user"};
constexpr const char* kRuntimeFolders = "/run/user";
// The System V IPC objects' tables, and the columns that name who made an
// object: the kernel sets them, and no call changes them (the owner's
// columns, uid and gid, its owner may give to anyone: IPC_SET needs no
// privilege).
const char* const kIpcTables[] = {"/proc/sysvipc/shm", "/proc/sysvipc/sem", "/proc/sysvipc/msg"};
const char* const kIpcMakerColumns[] = {"cuid", "cgid"};
// The ids the machine hands users as their own to become (newuidmap's and
// newgidmap's), each line "user:first:count".
const char* const kSubordinateIds[] = {"/etc/subuid", "/etc/subgid"};
// The ids of a process's status, each line "Field:\tnumbers".
const char* const kStatusIdFields[] = {"Uid:", "Gid:", "Groups:"};
// The most entries looked at in one folder.
constexpr size_t kMostEntries = 100000;
// The longest line kept of the files read (longer ones are cut there): a
// process's groups (at most 65536 of them) fit, and the kernel's tables'
// lines and the subordinate ids' are far shorter.
constexpr size_t kMostLineBytes = 1 << 20;
// How often a lock is taken again when its file went while it was taken.
constexpr int kLockAttempts = 4;

// The numbers of the range found taken.
class Taken {
public:
    void add(unsigned long long id)
    {
        if (id >= GameUser::kFirst && id <= GameUser::kLast) {
            _ids.insert(static_cast<uid_t>(id));
        }
    }
    // Every number from `first`, `count` of them.
    void addRange(unsigned long long first, unsigned long long count)
    {
        const unsigned long long from = std::max<unsigned long long>(first, GameUser::kFirst);
        const unsigned long long last = count == 0 ? 0 : first + std::min(count - 1, ~0ULL - first);
        for (unsigned long long id = from; count > 0 && id <= last && id <= GameUser::kLast; ++id) {
            _ids.insert(static_cast<uid_t>(id));
        }
    }
    bool has(uid_t id) const { return _ids.count(id) != 0; }

private:
    std::unordered_set<uid_t> _ids;
};

// The number `text` is wholly (decimal); false when it is not one.
bool wholeNumber(const std::string& text, unsigned long long* number)
{
    if (text.empty() || text.size() > 20 || text.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    errno = 0;
    *number = std::strtoull(text.c_str(), nullptr, 10);
    return errno == 0;
}

// Calls `line` with each line of the file at `path` (opened at `folder`),
// read to its end as it goes (no more of it held than one line, cut at
// kMostLineBytes). Nothing when it cannot be opened.
void forEachLine(int folder, const char* path, const std::function<void(const std::string&)>& line)
{
    const int fd = openat(folder, path, O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    struct stat info {};
    if (fd < 0 || fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        if (fd >= 0) {
            close(fd); // a FIFO or a device where a file belongs is none
        }
        return;
    }
    std::string current;
    char buffer[16384];
    for (ssize_t got = 0; (got = read(fd, buffer, sizeof buffer)) > 0 || (got < 0 && errno == EINTR);) {
        for (ssize_t at = 0; at < got; ++at) {
            if (buffer[at] == '\n') {
                line(current);
                current.clear();
            } else if (current.size() < kMostLineBytes) {
                current.push_back(buffer[at]);
            }
        }
    }
    if (!current.empty()) {
        line(current);
    }
    close(fd);
}

// The user and group ids (real, effective, saved, file system and the
// supplementary groups) of every process of the machine.
void addProcessIds(Taken* taken)
{
    DIR* proc = opendir("/proc");
    if (!proc) {
        return;
    }
    for (const dirent* entry = readdir(proc); entry; entry = readdir(proc)) {
        if (entry->d_name[0] < '1' || entry->d_name[0] > '9') {
            continue;
        }
        forEachLine(dirfd(proc), (std::string(entry->d_name) + "/status").c_str(), [&](const std::string& line) {
            for (const char* field : kStatusIdFields) {
                if (line.compare(0, std::strlen(field), field) == 0) {
                    std::istringstream numbers(line.substr(std::strlen(field)));
                    for (unsigned long long id = 0; numbers >> id;) {
                        taken->add(id);
                    }
                }
            }
        });
    }
    closedir(proc);
}

// Who made each System V IPC object of the machine (its user and group).
void addIpcMakers(Taken* taken)
{
    for (const char* table : kIpcTables) {
        std::vector<size_t> columns;
        bool heading = true;
        forEachLine(AT_FDCWD, table, [&](const std::string& line) {
            std::istringstream fields(line);
            size_t column = 0;
            for (std::string field; fields >> field; ++column) {
                unsigned long long id = 0;
                if (heading && std::find(std::begin(kIpcMakerColumns), std::end(kIpcMakerColumns), field) !=
                                   std::end(kIpcMakerColumns)) {
                    columns.push_back(column);
                } else if (!heading && std::find(columns.begin(), columns.end(), column) != columns.end() &&
                           wholeNumber(field, &id)) {
                    taken->add(id);
                }
            }
            heading = false;
        });
    }
}

// The ids the machine gave users to become as their own (their
// subordinate ids): such a user may take one at any moment.
void addSubordinateIds(Taken* taken)
{
    for (const char* file : kSubordinateIds) {
        forEachLine(AT_FDCWD, file, [&](const std::string& line) {
            const size_t first = line.find(':');
            const size_t count = first == std::string::npos ? first : line.find(':', first + 1);
            unsigned long long from = 0;
            unsigned long long many = 0;
            if (count != std::string::npos && wholeNumber(line.substr(first + 1, count - first - 1), &from) &&
                wholeNumber(line.substr(count + 1), &many)) {
                taken->addRange(from, many);
            }
        });
    }
}

// The owner and group of `name` in the folder `folder`, as its own file
// system keeps them; false for an entry that is a mount's root (its owner
// is its file system's word: a FUSE file system, which a user may mount on
// a folder of theirs, answers what it likes, or never) or that is gone.
bool ownerOf(int folder, const char* name, struct stat* info)
{
    struct open_how how {};
    how.flags = O_PATH | O_NOFOLLOW | O_CLOEXEC;
    how.resolve = RESOLVE_NO_XDEV | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS | RESOLVE_BENEATH;
    const int fd = static_cast<int>(syscall(SYS_openat2, folder, name, &how, sizeof how));
    if (fd < 0) {
        return errno == ENOSYS && fstatat(folder, name, info, AT_SYMLINK_NOFOLLOW) == 0; // before Linux 5.6
    }
    const bool found = fstat(fd, info) == 0;
    close(fd);
    return found;
}

// The owners and groups of what lies directly in the shared folders; of
// the users' run-time folders, also the users they are named by (each is
// a mount of its own, made by root for that user).
void addSharedOwners(Taken* taken)
{
    for (const char* path : kSharedFolders) {
        DIR* entries = opendir(path);
        if (!entries) {
            continue;
        }
        size_t seen = 0;
        for (const dirent* entry = readdir(entries); entry && seen < kMostEntries; entry = readdir(entries), ++seen) {
            struct stat info {};
            unsigned long long user = 0;
            if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) {
                continue;
            }
            if (ownerOf(dirfd(entries), entry->d_name, &info)) {
                taken->add(info.st_uid);
                taken->add(info.st_gid);
            }
            if (std::strcmp(path, kRuntimeFolders) == 0 && wholeNumber(entry->d_name, &user)) {
                taken->add(user);
            }
        }
        closedir(entries);
    }
}

// The folder of the locks, made where missing: root's, and writable by
// root alone. -1, with `why`, when it cannot be had.
int openLockFolder(std::string* why)
{
    struct stat info {};
    const bool serviceManager = stat(kServiceManagerMark, &info) == 0 && S_ISDIR(info.st_mode);
    const char* folder = serviceManager ? kServiceManagerLocks : kOwnLocks;
    if (mkdir(folder, serviceManager ? 0755 : 0700) != 0 && errno != EEXIST) {
        *why = std::string(folder) + " cannot be made (" + std::strerror(errno) + ")";
        return -1;
    }
    const int fd = open(folder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 || fstat(fd, &info) != 0 || info.st_uid != 0 || (info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        *why = std::string(folder) + (fd < 0 ? std::string(" cannot be opened (") + std::strerror(errno) + ")"
                                             : std::string(" is not root's alone"));
        if (fd >= 0) {
            close(fd);
        }
        return -1;
    }
    return fd;
}

// A write lock of the whole file `fd`, as systemd takes its dynamic
// users' (lockf, a record lock, which flock's locks do not see): an open
// file description's own, so that it holds for as long as `fd` does.
// False, with errno EWOULDBLOCK when another holds it.
bool lockRecord(int fd)
{
    struct flock whole {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    if (fcntl(fd, F_OFD_SETLK, &whole) == 0) {
        return true;
    }
    if (errno == EAGAIN || errno == EACCES) {
        errno = EWOULDBLOCK;
    }
    return false;
}

// The lock of the number `id`, taken (its file made where missing); -1
// when another holds it, and -1 with `why` when it cannot be taken.
int lockNumber(int folder, unsigned long id, std::string* why)
{
    const std::string name = std::to_string(id);
    for (int attempt = 0; attempt < kLockAttempts; ++attempt) {
        const int fd = openat(folder, name.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600);
        struct stat info {};
        if (fd < 0 || flock(fd, LOCK_EX | LOCK_NB) != 0 || !lockRecord(fd) || fstat(fd, &info) != 0) {
            if (errno != EWOULDBLOCK) {
                *why = "the lock of the user " + name + " cannot be taken (" + std::strerror(errno) + ")";
            }
            if (fd >= 0) {
                close(fd);
            }
            return -1;
        }
        if (info.st_nlink > 0) {
            return fd;
        }
        close(fd); // its holder removed it as it let it go: the number's file is a new one
    }
    return -1;
}

} // namespace

GameUser::GameUser(std::string* why)
{
    std::string unheld;
    const int folder = openLockFolder(&unheld);
    if (folder < 0) {
        *why = "no user of its own can be held for the game: " + unheld;
        return;
    }
    Taken taken;
    addProcessIds(&taken);
    addIpcMakers(&taken);
    addSubordinateIds(&taken);
    addSharedOwners(&taken);
    for (uid_t id = kFirst; id <= kLast && _lock < 0 && unheld.empty(); ++id) {
        if (!taken.has(id) && !getpwuid(id) && !getgrgid(static_cast<gid_t>(id))) {
            _lock = lockNumber(folder, id, &unheld);
            _id = _lock >= 0 ? id : 0;
        }
    }
    close(folder);
    if (!unheld.empty()) {
        *why = "no user of its own can be held for the game: " + unheld;
    } else if (_lock < 0) {
        *why = "no user of its own is free for the game (" + std::to_string(kFirst) + " to " + std::to_string(kLast) +
               ", the ids kept for dynamic users, are all taken)";
    }
}

GameUser::~GameUser()
{
    if (_lock >= 0) {
        close(_lock);
    }
}
