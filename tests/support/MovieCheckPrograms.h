#pragma once
// The movie-check programs among this process's children, read from /proc
// (ended ones too, until they are reaped); a failure when /proc cannot be
// read.

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/types.h>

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

} // namespace e2d::test
