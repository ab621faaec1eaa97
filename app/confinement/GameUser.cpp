#include "app/confinement/GameUser.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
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
// there, and the System V IPC objects' tables.
const char* const kSharedFolders[] = {"/tmp", "/var/tmp", "/dev/shm", "/run/user"};
const char* const kIpcTables[] = {"/proc/sysvipc/shm", "/proc/sysvipc/sem", "/proc/sysvipc/msg"};
// The columns of those tables that name a user or a group.
const char* const kIpcOwnerColumns[] = {"uid", "gid", "cuid", "cgid"};
// The most entries looked at in one folder, and of a process's status.
constexpr size_t kMostEntries = 100000;
constexpr size_t kStatusBytes = 4096;
// The most of an IPC table read.
constexpr size_t kMostTableBytes = 4 << 20;
// How often a lock is taken again when its file went while it was taken.
constexpr int kLockAttempts = 4;

using Numbers = std::unordered_set<unsigned long>;

// The text of the file `path`, at most kMostTableBytes of it; empty when
// it cannot be read.
std::string readAll(const char* path)
{
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    std::string text;
    char buffer[16384];
    ssize_t got = 0;
    while (fd >= 0 && text.size() < kMostTableBytes && (got = read(fd, buffer, sizeof buffer)) > 0) {
        text.append(buffer, static_cast<size_t>(got));
    }
    if (fd >= 0) {
        close(fd);
    }
    return text;
}

// The numbers after `field` ("Uid:", say) at a line's start in `status`.
void addNumbersOf(const std::string& status, const std::string& field, Numbers* used)
{
    const size_t at = status.find("\n" + field);
    if (at == std::string::npos) {
        return;
    }
    const size_t end = status.find('\n', at + 1);
    std::istringstream numbers(status.substr(at + 1 + field.size(), end == std::string::npos ? std::string::npos
                                                                                            : end - at - 1 - field.size()));
    for (unsigned long number = 0; numbers >> number;) {
        used->insert(number);
    }
}

// The user and group ids (real, effective, saved, file system and the
// supplementary groups) of every process of the machine.
void addProcessIds(Numbers* used)
{
    DIR* proc = opendir("/proc");
    if (!proc) {
        return;
    }
    for (const dirent* entry = readdir(proc); entry; entry = readdir(proc)) {
        if (entry->d_name[0] < '1' || entry->d_name[0] > '9') {
            continue;
        }
        const int fd = openat(dirfd(proc), (std::string(entry->d_name) + "/status").c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            continue; // gone
        }
        char text[kStatusBytes];
        const ssize_t got = read(fd, text, sizeof text);
        close(fd);
        const std::string status = got > 0 ? std::string(text, static_cast<size_t>(got)) : std::string();
        for (const char* field : {"Uid:", "Gid:", "Groups:"}) {
            addNumbersOf(status, field, used);
        }
    }
    closedir(proc);
}

// The owners and groups of the System V IPC objects of the machine.
void addIpcOwners(Numbers* used)
{
    for (const char* table : kIpcTables) {
        std::istringstream lines(readAll(table));
        std::string line;
        std::getline(lines, line);
        std::vector<size_t> columns;
        std::istringstream heading(line);
        size_t column = 0;
        for (std::string name; heading >> name; ++column) {
            for (const char* owner : kIpcOwnerColumns) {
                if (name == owner) {
                    columns.push_back(column);
                }
            }
        }
        while (std::getline(lines, line)) {
            std::istringstream fields(line);
            column = 0;
            for (std::string field; fields >> field; ++column) {
                for (const size_t wanted : columns) {
                    if (column == wanted) {
                        used->insert(std::strtoul(field.c_str(), nullptr, 10));
                    }
                }
            }
        }
    }
}

// The owners and groups of what lies directly in the shared folders.
void addSharedOwners(Numbers* used)
{
    for (const char* folder : kSharedFolders) {
        DIR* entries = opendir(folder);
        if (!entries) {
            continue;
        }
        size_t seen = 0;
        for (const dirent* entry = readdir(entries); entry && seen < kMostEntries; entry = readdir(entries), ++seen) {
            struct stat info {};
            if (fstatat(dirfd(entries), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0) {
                used->insert(info.st_uid);
                used->insert(info.st_gid);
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
    Numbers used;
    addProcessIds(&used);
    addIpcOwners(&used);
    addSharedOwners(&used);
    for (unsigned long id = kFirst; id <= kLast && _lock < 0 && unheld.empty(); ++id) {
        if (used.count(id) == 0 && !getpwuid(static_cast<uid_t>(id)) && !getgrgid(static_cast<gid_t>(id))) {
            _lock = lockNumber(folder, id, &unheld);
            _id = _lock >= 0 ? static_cast<uid_t>(id) : 0;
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
