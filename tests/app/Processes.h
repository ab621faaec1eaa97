#pragma once
// Looking at the processes a game started, through /proc: their parents,
// names and files, read so that a process ending while it is looked at
// reads as gone.

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace e2d::test {

// The whole text of a process's file in /proc; empty when the process has
// gone, also while the file is read.
inline std::string processFile(pid_t pid, const char* name)
{
    const int fd = open(("/proc/" + std::to_string(pid) + "/" + name).c_str(), O_RDONLY | O_CLOEXEC);
    std::string text;
    char buffer[4096];
    ssize_t got = -1;
    while (fd >= 0 && (got = read(fd, buffer, sizeof buffer)) > 0) {
        text.append(buffer, static_cast<size_t>(got));
    }
    if (fd >= 0) {
        close(fd);
    }
    return got == 0 ? text : std::string();
}

// A live process's parent and name, from /proc/PID/stat; false when it
// has ended (gone, or a zombie).
inline bool liveProcess(pid_t pid, pid_t* parent, std::string* name)
{
    const std::string stat = processFile(pid, "stat");
    const size_t open = stat.find('(');
    const size_t close = stat.rfind(')');
    char state = 0;
    long up = 0;
    if (open == std::string::npos || close == std::string::npos ||
        std::sscanf(stat.c_str() + close + 1, " %c %ld", &state, &up) != 2 || state == 'Z') {
        return false;
    }
    *parent = static_cast<pid_t>(up);
    *name = stat.substr(open + 1, close - open - 1);
    return true;
}

// Every live process, by process id with its parent and name.
inline std::map<pid_t, std::pair<pid_t, std::string>> liveProcesses()
{
    std::map<pid_t, std::pair<pid_t, std::string>> all;
    if (DIR* proc = opendir("/proc")) {
        while (const dirent* entry = readdir(proc)) {
            pid_t parent = 0;
            std::string name;
            const pid_t pid = static_cast<pid_t>(std::atol(entry->d_name));
            if (pid > 0 && liveProcess(pid, &parent, &name)) {
                all[pid] = {parent, name};
            }
        }
        closedir(proc);
    }
    return all;
}

// The live processes below `ancestor` (its children, theirs, ...), by
// process id with their names.
inline std::map<pid_t, std::string> descendantsOf(pid_t ancestor)
{
    const std::map<pid_t, std::pair<pid_t, std::string>> all = liveProcesses();
    std::map<pid_t, std::string> found;
    for (bool grew = true; grew;) {
        grew = false;
        for (const auto& [pid, about] : all) {
            if ((about.first == ancestor || found.count(about.first)) && !found.count(pid)) {
                found[pid] = about.second;
                grew = true;
            }
        }
    }
    return found;
}

} // namespace e2d::test
