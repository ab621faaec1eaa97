#pragma once
// The movie-check programs among this process's children, read from /proc
// (ended ones too, until they are reaped); a failure when /proc cannot be
// read. And this process's end of the socket to one, found as a script
// with ffi could find it (the only sequenced-packet socket of a process
// that opens no other), to speak on it as a stranger would.

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/socket.h>
#include <sys/types.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <string>

namespace e2d::test {

inline std::set<pid_t> movieCheckPrograms()
{
    std::set<pid_t> programs;
    DIR* tasks = opendir("/proc/self/task");
    if (!tasks) {
        ADD_FAILURE() << "no /proc/self/task";
        return programs;
    }
    while (const dirent* task = readdir(tasks)) {
        if (task->d_name[0] == '.') {
            continue;
        }
        std::ifstream children(std::string("/proc/self/task/") + task->d_name + "/children");
        pid_t child = 0;
        while (children >> child) {
            std::ifstream comm("/proc/" + std::to_string(child) + "/comm");
            std::string name;
            if (std::getline(comm, name) && name == "movie-check") {
                programs.insert(child);
            }
        }
    }
    closedir(tasks);
    return programs;
}

// This process's first sequenced-packet socket; -1 when there is none.
inline int movieCheckSocket()
{
    DIR* fds = opendir("/proc/self/fd");
    if (!fds) {
        return -1;
    }
    int found = -1;
    while (const dirent* entry = readdir(fds)) {
        const int fd = std::atoi(entry->d_name);
        int type = 0;
        socklen_t length = sizeof type;
        if (entry->d_name[0] != '.' && fd != dirfd(fds) &&
            getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &length) == 0 && type == SOCK_SEQPACKET) {
            found = fd;
            break;
        }
    }
    closedir(fds);
    return found;
}

} // namespace e2d::test
