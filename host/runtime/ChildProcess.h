#pragma once
// Waiting for a child process to end, with a bound, reading what the
// kernel says of a process, and finding a program built beside this one.
// Any thread. And, in a process just forked, settling it before it
// executes a program, and learning whether that program started.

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

// In a process just forked (or vforked) from `parent`: it dies with its
// parent (SIGKILL, however the parent ends); false when the parent has
// gone already. Only calls that are safe after a fork.
bool dieWithParent(pid_t parent);

// In a process just forked from a program that handles or ignores signals:
// every signal at its default, none blocked, as a program expects them.
// Only calls that are safe after a fork.
void takeDefaultSignals();

// In a process just forked: closes every descriptor above the standard
// ones but those in `kept` (in ascending order). Only calls that are safe
// after a fork.
void closeAllBut(const std::vector<int>& kept);

// Whether the program a child `pid` was to execute failed to start: the
// child writes its errno on the pipe whose reading end is `report` (the
// writing end close-on-exec, so it closes unwritten once the program
// runs). Reads and closes `report`; on a failure reaps the child and puts
// its errno (ENOEXEC when it said 0) in `failure`.
bool programFailedToStart(int report, pid_t pid, int* failure);

} // namespace process
} // namespace host
