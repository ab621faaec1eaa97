/*
 * Runs work in a forked child and reads its peak resident memory from /proc/self/status before and
 * after. The child sends back one text, the rise, a newline, then the answer, through a pipe. The
 * parent reads until end of file, reaps the child and parses the text only when the child exited
 * with 0.
 */
#include "tests/support/ChildPeak.h"

#include "engine/platform/linux/AtomicFile.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace e2d::test {

namespace {

// The process's peak resident memory so far, in kB; -1 when unknown.
long peakResidentKb()
{
    FILE* status = std::fopen("/proc/self/status", "r");
    if (!status) {
        return -1;
    }
    long kb = -1;
    char line[256];
    while (std::fgets(line, sizeof line, status)) {
        if (std::strncmp(line, "VmHWM:", 6) == 0) {
            std::sscanf(line + 6, "%ld", &kb);
            break;
        }
    }
    std::fclose(status);
    return kb;
}

} // namespace

ChildPeak runMeasured(const std::function<std::string()>& work)
{
    ChildPeak result;
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) {
        return result;
    }
    // Pending stdio output is flushed before forking so the child does not write the parent's
    // buffered text a second time.
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child < 0) {
        ::close(pipeEnds[0]);
        ::close(pipeEnds[1]);
        return result;
    }
    if (child == 0) {
        ::close(pipeEnds[0]);
        const long before = peakResidentKb();
        const std::string answer = work();
        const long after = peakResidentKb();
        const std::string report = std::to_string(after - before) + "\n" + answer;
        const bool written = before >= 0 && after >= 0 && writeAll(pipeEnds[1], report.data(), report.size());
        std::fflush(nullptr);
        // _exit skips the exit handlers and static destructors the child inherited from the test
        // process. Status 1 marks an unknown peak or a failed write.
        _exit(written ? 0 : 1);
    }
    ::close(pipeEnds[1]);
    std::string said;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(pipeEnds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        said.append(buffer, static_cast<size_t>(n));
    }
    ::close(pipeEnds[0]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    const size_t newline = said.find('\n');
    // A child that crashed, exited nonzero or wrote no newline leaves the result at its defaults.
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0 && newline != std::string::npos) {
        result.peakRiseKb = std::stol(said.substr(0, newline));
        result.answer = said.substr(newline + 1);
    }
    return result;
}

} // namespace e2d::test
