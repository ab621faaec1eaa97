/*
 * Starts programs in a forked child with both output streams sent to a log file, and uses that to
 * run this test binary again under bwrap. runSelfInSandbox first runs `true` in a sandbox of the
 * same shape as a probe. Only when the probe exits with 0 does it mark the sandbox available and
 * start the real run, whose log becomes the output. Both logs are written inside the writable
 * folder.
 */
#include "tests/support/Sandbox.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <fstream>
#include <sstream>

namespace e2d::test {

namespace {

std::string readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

} // namespace

int runProgram(const std::vector<std::string>& args, const std::string& logFile)
{
    // The pointers point into `args`, which outlives the exec; the final nullptr ends the list, as
    // execvp requires.
    std::vector<char*> argv;
    for (const std::string& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        const int out = open(logFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (out >= 0) {
            dup2(out, STDOUT_FILENO);
            dup2(out, STDERR_FILENO);
        }
        execvp(argv[0], argv.data());
        // Exit status 127 reports a failed exec to the parent.
        _exit(127);
    }
    int status = 0;
    // A failed fork, a failed wait and a child killed by a signal all give -1.
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

SandboxRun runSelfInSandbox(const std::string& folder, const std::string& filter, const char* marker)
{
    SandboxRun run;
    std::string base = folder;
    // "/tmp/x//" becomes "/tmp/x", so appended names get one slash; "/" stays as it is.
    while (base.size() > 1 && base.back() == '/') {
        base.pop_back();
    }
    const std::string probeLog = base + "/sandbox-probe.log";
    if (runProgram({"bwrap", "--ro-bind", "/", "/", "--bind", base, base, "--unshare-net", "true"}, probeLog) != 0) {
        run.output = readAll(probeLog);
        return run;
    }
    run.available = true;
    char self[PATH_MAX] = {};
    // The zeroed buffer and the size-1 limit keep the path NUL-terminated, which readlink does not
    // do itself.
    if (readlink("/proc/self/exe", self, sizeof(self) - 1) <= 0) {
        run.output = "cannot read /proc/self/exe";
        return run;
    }
    const std::string log = base + "/sandbox-run.log";
    // The rest of the file system is read-only, so TMPDIR points at the one writable folder.
    run.status = runProgram({"bwrap", "--ro-bind", "/", "/", "--bind", base, base, "--chdir", base,
                             "--unshare-net", "--die-with-parent", "--setenv", "TMPDIR", base, "--setenv", marker, "1",
                             self, "--gtest_filter=" + filter},
                            log);
    run.output = readAll(log);
    return run;
}

} // namespace e2d::test
