#pragma once
// Runs the test binary again inside bwrap, with the root file system
// read-only and only one folder writable, for tests that hand arbitrary
// strings or objects to rows that may write or remove files. The run inside
// finds `marker` set in its environment; the fixtures it selects skip
// everywhere else.

#include <string>
#include <vector>

namespace e2d::test {

// Runs `args` with its output in `logFile`; the exit status, or -1.
int runProgram(const std::vector<std::string>& args, const std::string& logFile);

struct SandboxRun {
    bool available = false; // false: bwrap cannot make a sandbox here
    int status = -1;        // the inner run's exit status
    std::string output;     // its output (or why there is no sandbox)
};

// Runs this binary with --gtest_filter=`filter` inside a sandbox whose only
// writable folder is `folder` (also its working and temporary folder), with
// no network, `marker`=1 set in its environment.
SandboxRun runSelfInSandbox(const std::string& folder, const std::string& filter, const char* marker);

} // namespace e2d::test
