#pragma once
// Waiting for a child process to end, with a bound. Any thread.

#include <sys/types.h>

namespace host {
namespace process {

// Waits up to `seconds` for the child `pid` to end; true when it has (and
// is reaped, or someone else has reaped it), its wait status then in
// `status` when given.
bool waitForExit(pid_t pid, double seconds, int* status = nullptr);

} // namespace process
} // namespace host
