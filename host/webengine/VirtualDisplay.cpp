#include "host/webengine/VirtualDisplay.h"

#include "engine/core/Log.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace host {
namespace web {

namespace {

// Reads the display number Xvfb writes on `fd` (a line); -1 when none comes in time.
int readDisplayNumber(int fd)
{
    std::string text;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(VirtualDisplay::kStartTimeoutSeconds);
    while (text.find('\n') == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return -1;
        }
        pollfd ready{fd, POLLIN, 0};
        const int polled = poll(&ready, 1, static_cast<int>(left.count()));
        if (polled < 0 && errno == EINTR) {
            continue;
        }
        if (polled <= 0) {
            return -1;
        }
        char buffer[32];
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return -1; // the server ended without a display
        }
        text.append(buffer, static_cast<size_t>(got));
        if (text.size() > 16) {
            return -1;
        }
    }
    char* end = nullptr;
    const long number = std::strtol(text.c_str(), &end, 10);
    return end != text.c_str() && number >= 0 && number < 65536 ? static_cast<int>(number) : -1;
}

} // namespace

bool waitForExit(pid_t pid, double seconds, int* status)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (true) {
        int ended = 0;
        const pid_t done = waitpid(pid, &ended, WNOHANG);
        if (done == pid || (done < 0 && errno == ECHILD)) {
            if (status) {
                *status = ended;
            }
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

std::string findProgram(const std::string& program)
{
    const char* path = std::getenv("PATH");
    std::string folders = path && *path ? path : "/usr/local/bin:/usr/bin:/bin";
    size_t at = 0;
    while (at <= folders.size()) {
        const size_t colon = std::min(folders.find(':', at), folders.size());
        const std::string folder = folders.substr(at, colon - at);
        at = colon + 1;
        if (folder.empty()) {
            continue;
        }
        const std::string candidate = folder + "/" + program;
        struct stat info {};
        if (stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
    }
    return std::string();
}

std::unique_ptr<VirtualDisplay> VirtualDisplay::start()
{
    const std::string server = findProgram("Xvfb");
    if (server.empty()) {
        e2d::log("web pages: no display and no Xvfb to make one (install the xvfb package)");
        return nullptr;
    }
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) {
        e2d::log("web pages: cannot start Xvfb: %s", std::strerror(errno));
        return nullptr;
    }
    // Everything the child needs is made before the fork: it only calls
    // what is safe between fork and exec in a threaded process.
    const std::string reportFd = std::to_string(report[1]);
    std::vector<std::string> words = {server, "-displayfd", reportFd, "-screen", "0", "1024x768x24",
                                      "-nolisten", "tcp", "-noreset",
                                      // No lock file in /tmp: the game's writes may be confined to
                                      // its own folders; a display in use still refuses its socket.
                                      "-nolock"};
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    const pid_t parent = getpid();

    const pid_t pid = fork();
    if (pid < 0) {
        e2d::log("web pages: cannot start Xvfb: %s", std::strerror(errno));
        close(report[0]);
        close(report[1]);
        return nullptr;
    }
    if (pid == 0) {
        // The server ends with the game, whichever way the game ends.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent) {
            _exit(127);
        }
        fcntl(report[1], F_SETFD, 0); // the report pipe stays open across exec
        const int quiet = open("/dev/null", O_RDWR | O_CLOEXEC);
        if (quiet >= 0) {
            dup2(quiet, STDIN_FILENO);
            dup2(quiet, STDOUT_FILENO);
            dup2(quiet, STDERR_FILENO);
        }
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(report[1]);
    const int number = readDisplayNumber(report[0]);
    close(report[0]);
    if (number < 0) {
        e2d::log("web pages: Xvfb (%s) did not start a display", server.c_str());
        kill(pid, SIGKILL);
        waitForExit(pid, 2.0);
        return nullptr;
    }
    return std::unique_ptr<VirtualDisplay>(new VirtualDisplay(pid, ":" + std::to_string(number)));
}

VirtualDisplay::~VirtualDisplay()
{
    kill(_pid, SIGTERM);
    if (!waitForExit(_pid, 2.0)) {
        kill(_pid, SIGKILL);
        waitForExit(_pid, 2.0);
    }
}

} // namespace web
} // namespace host
