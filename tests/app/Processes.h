#pragma once
// Looking at the processes a game started, through /proc: their parents,
// names, ids and files, read so that a process ending while it is looked
// at reads as gone; and finding the game's own among them by what they
// are.

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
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

// The numbers after `field` ("Uid:", "NSpid:") on its line of process
// `pid`'s status; empty when the process has gone.
inline std::vector<long> statusNumbers(pid_t pid, const char* field)
{
    const std::string status = processFile(pid, "status");
    const size_t at = status.find("\n" + std::string(field));
    std::vector<long> numbers;
    if (at == std::string::npos) {
        return numbers;
    }
    const size_t from = at + 1 + std::string(field).size();
    std::istringstream line(status.substr(from, status.find('\n', from) - from));
    for (long number = 0; line >> number;) {
        numbers.push_back(number);
    }
    return numbers;
}

// The tasks (processes and threads: RLIMIT_NPROC counts both) whose real
// user is `uid`.
inline size_t tasksOfUser(uid_t uid)
{
    size_t count = 0;
    DIR* proc = opendir("/proc");
    if (!proc) {
        return 0;
    }
    while (const dirent* entry = readdir(proc)) {
        const std::string tasks = std::string("/proc/") + entry->d_name + "/task";
        if (DIR* folder = entry->d_name[0] >= '1' && entry->d_name[0] <= '9' ? opendir(tasks.c_str()) : nullptr) {
            while (const dirent* task = readdir(folder)) {
                if (task->d_name[0] < '1' || task->d_name[0] > '9') {
                    continue; // "." and "..": ".." would count the process once more
                }
                const std::string status = processFile(static_cast<pid_t>(std::atol(entry->d_name)),
                                                       (std::string("task/") + task->d_name + "/status").c_str());
                const size_t at = status.find("\nUid:");
                if (at != std::string::npos && std::strtoul(status.c_str() + at + 5, nullptr, 10) == uid) {
                    ++count;
                }
            }
            closedir(folder);
        }
    }
    closedir(proc);
    return count;
}

// The processes of a game in its view, found below its guard by what they
// are: the view's first process (the first of a process-id namespace one
// deeper than the guard's), bwrap (its parent, which made the view) and
// the game (the first process the view's first one started). 0 for those
// not there.
struct ViewProcesses {
    pid_t bwrap = 0;
    pid_t first = 0;
    pid_t game = 0;
};

inline ViewProcesses viewProcessesOf(pid_t guard)
{
    ViewProcesses found;
    const size_t depth = statusNumbers(guard, "NSpid:").size();
    const std::map<pid_t, std::string> below = descendantsOf(guard);
    for (const auto& [pid, name] : below) {
        const std::vector<long> ids = statusNumbers(pid, "NSpid:");
        pid_t parent = 0;
        std::string ignored;
        if (depth > 0 && ids.size() == depth + 1 && ids.back() == 1 && liveProcess(pid, &parent, &ignored)) {
            found.first = pid;
            found.bwrap = parent;
        }
    }
    long earliest = 0;
    for (const auto& [pid, name] : below) {
        const std::vector<long> ids = statusNumbers(pid, "NSpid:");
        pid_t parent = 0;
        std::string ignored;
        if (found.first > 0 && ids.size() == depth + 1 && liveProcess(pid, &parent, &ignored) &&
            parent == found.first && (earliest == 0 || ids.back() < earliest)) {
            earliest = ids.back();
            found.game = pid;
        }
    }
    return found;
}

} // namespace e2d::test
