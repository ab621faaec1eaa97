/*
 * Linux helpers for child processes, built on /proc and raw system calls. waitForExit polls
 * waitpid without blocking until a deadline. readProcessStat parses /proc/PID/stat, and the
 * listing helpers run it over each numeric entry of a /proc folder. The remaining functions cover
 * the gap between fork and exec: the child calls dieWithParent, takeDefaultSignals and
 * closeAllBut, and the parent then calls programFailedToStart on the reading end of the report
 * pipe to learn whether exec failed.
 */
#include "host/runtime/ChildProcess.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <chrono>
#include <thread>

namespace host {
namespace process {

bool waitForExit(pid_t pid, double seconds, int* status)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (true) {
        int ended = 0;
        const pid_t done = waitpid(pid, &ended, WNOHANG);
        // ECHILD means the pid is no longer this process's to wait for, as when it was reaped
        // elsewhere; that also counts as ended, with `ended` left at 0.
        if (done == pid || (done < 0 && errno == ECHILD)) {
            if (status) {
                *status = ended;
            }
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        // Polls every 2 ms. A zero or negative bound still makes one check before giving up.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

bool readProcessStat(pid_t pid, pid_t* parent, char* state, std::string* name, double* cpuSeconds)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%ld/stat", static_cast<long>(pid));
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    char text[512];
    const ssize_t got = fd >= 0 ? read(fd, text, sizeof text - 1) : -1;
    if (fd >= 0) {
        close(fd);
    }
    if (got <= 0) {
        return false;
    }
    // One read of at most 511 bytes, leaving room for the terminator written here.
    text[got] = '\0';
    // "PID (NAME) STATE PARENT ...": the name may hold anything but ends at
    // the last ')'.
    const char* open = std::strchr(text, '(');
    const char* close = std::strrchr(text, ')');
    long up = 0;
    // The state letter and parent id are read right after the last ')', so a name holding spaces
    // or ')' does not shift the fields.
    if (!open || !close || close < open || std::sscanf(close + 1, " %c %ld", state, &up) != 2) {
        return false;
    }
    *parent = static_cast<pid_t>(up);
    if (name) {
        name->assign(open + 1, close);
    }
    if (cpuSeconds) {
        // The user and system ticks, the 12th and 13th fields after the state.
        unsigned long long user = 0;
        unsigned long long system = 0;
        // For example, 250 user and 50 system ticks at 100 ticks per second give 3.0 seconds.
        if (std::sscanf(close + 1, " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &user, &system) != 2) {
            return false;
        }
        // Falls back to 100 ticks per second when sysconf reports no positive rate.
        const long ticks = sysconf(_SC_CLK_TCK);
        *cpuSeconds = static_cast<double>(user + system) / static_cast<double>(ticks > 0 ? ticks : 100);
    }
    return true;
}

namespace {

// The processes (or threads) a /proc folder lists by id, each with its
// state and name, those for which `keep` holds.
template <typename Keep>
std::vector<ChildProcessEntry> listed(const char* folder, Keep keep)
{
    std::vector<ChildProcessEntry> entries;
    DIR* ids = opendir(folder);
    if (!ids) {
        return entries;
    }
    while (const dirent* entry = readdir(ids)) {
        char* end = nullptr;
        const long id = std::strtol(entry->d_name, &end, 10);
        // Only entries whose whole name is a positive decimal number are ids; ".", ".." and other
        // entries are skipped.
        if (id <= 0 || *end != '\0') {
            continue;
        }
        ChildProcessEntry listedEntry;
        pid_t up = 0;
        // A process that ends between readdir and the stat read is dropped silently.
        if (readProcessStat(static_cast<pid_t>(id), &up, &listedEntry.state, &listedEntry.name) && keep(up)) {
            listedEntry.pid = static_cast<pid_t>(id);
            entries.push_back(std::move(listedEntry));
        }
    }
    closedir(ids);
    return entries;
}

} // namespace

std::vector<ChildProcessEntry> childrenOf(pid_t parent)
{
    return listed("/proc", [parent](pid_t up) { return up == parent; });
}

std::vector<ChildProcessEntry> threadsOfThisProcess()
{
    return listed("/proc/self/task", [](pid_t) { return true; });
}

std::string programBesideThisExecutable(const char* name, const char* built)
{
    char self[4096];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length > 0) {
        std::string beside(self, static_cast<size_t>(length));
        // find_last_of gives npos when there is no slash, and npos + 1 wraps to 0, so the name
        // then stands alone.
        beside = beside.substr(0, beside.find_last_of('/') + 1) + name;
        if (access(beside.c_str(), X_OK) == 0) {
            return beside;
        }
    }
    return built;
}

bool dieWithParent(pid_t parent)
{
    // A parent that ended before prctl took effect would send no signal. The getppid check
    // afterwards catches that case, because the child has been re-parented by then.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    return getppid() == parent;
}

void takeDefaultSignals()
{
    struct sigaction byDefault = {};
    byDefault.sa_handler = SIG_DFL;
    // Resets every signal number below NSIG. Calls the kernel rejects, such as for SIGKILL or
    // SIGSTOP, fail without effect and are ignored.
    for (int signal = 1; signal < NSIG; ++signal) {
        sigaction(signal, &byDefault, nullptr);
    }
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
}

void closeAllBut(const std::vector<int>& kept)
{
    // Walks the kept descriptors upward, closing the gap below each one. For example, kept {5, 9}
    // closes 3–4, then 6–8, then everything from 10 up. A kept descriptor of 3 or lower closes no
    // gap before it.
    int from = 3;
    for (const int fd : kept) {
        if (fd > from) {
            syscall(SYS_close_range, from, fd - 1, 0);
        }
        from = fd + 1;
    }
    syscall(SYS_close_range, from, ~0U, 0);
}

bool programFailedToStart(int report, pid_t pid, int* failure)
{
    *failure = 0;
    ssize_t got = -1;
    // Retries a read interrupted by a signal. End of file, meaning exec succeeded and closed the
    // writing end, gives 0 bytes and so false.
    do {
        got = read(report, failure, sizeof *failure);
    } while (got < 0 && errno == EINTR);
    close(report);
    if (got != static_cast<ssize_t>(sizeof *failure)) {
        return false;
    }
    // Reaps the failed child, blocking until it ends and retrying on EINTR.
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    if (*failure == 0) {
        *failure = ENOEXEC;
    }
    return true;
}

} // namespace process
} // namespace host
