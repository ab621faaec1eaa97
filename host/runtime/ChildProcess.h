#pragma once
// Waiting for a child process to end, with a bound, reading what the
// kernel says of a process, and finding a program built beside this one.
// Any thread.

#include <sys/types.h>

#include <string>
#include <vector>

namespace host {
namespace process {

// Waits up to `seconds` for the child `pid` to end; true when it has (and
// is reaped, or someone else has reaped it), its wait status then in
// `status` when given.
bool waitForExit(pid_t pid, double seconds, int* status = nullptr);

// Process `pid`'s parent and state (and name, and the processor seconds
// it has taken, when asked) from /proc/PID/stat; false when it has gone.
bool readProcessStat(pid_t pid, pid_t* parent, char* state, std::string* name = nullptr,
                     double* cpuSeconds = nullptr);

// The processes whose parent is `parent` (zombies included), as /proc
// lists them, each with its state (readProcessStat's) and name.
struct ChildProcessEntry {
    pid_t pid = 0;
    char state = 0;
    std::string name;
};
std::vector<ChildProcessEntry> childrenOf(pid_t parent);
// This process's threads, each with its thread id (as `pid`), state and
// name.
std::vector<ChildProcessEntry> threadsOfThisProcess();

// The program `name` in the folder of this process's executable, where it
// is there and may be run; else `built` (where the build put it).
std::string programBesideThisExecutable(const char* name, const char* built);

} // namespace process
} // namespace host
