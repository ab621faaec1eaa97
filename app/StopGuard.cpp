#include "app/StopGuard.h"

#include "app/StopSignals.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace stop_guard {

namespace {

// Names the guard to the game it starts: "<guard's process id>:<report pipe>".
constexpr const char* kGuardVariable = "E2D_STOP_GUARD";
// The report byte: the frame clock has stopped for the stop signal.
constexpr char kTeardown = 'T';

// The signals the guard takes: the stop signals always, the others unless
// they were ignored when the game started (nohup, say).
const int kStopSignals[] = {SIGINT, SIGTERM};
const int kPassedSignals[] = {SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2};

// In the game.
pid_t s_guard = 0;
int s_report = -1;
bool s_reported = false;

// In the guard: its process id and the pipe its handlers wake it through.
pid_t s_guardSelf = 0;
int s_wake = -1;

bool isStopSignal(int signal)
{
    return std::find(std::begin(kStopSignals), std::end(kStopSignals), signal) != std::end(kStopSignals);
}

// What the environment says of a guard.
enum class Named { kNone, kTaken, kWrongly };

// In the game: takes the guard named by the environment, when it is this
// process's parent and the pipe is one; the variable goes either way.
Named takeGuardFromEnvironment()
{
    const char* value = std::getenv(kGuardVariable);
    if (!value) {
        return Named::kNone;
    }
    char* end = nullptr;
    const long guard = std::strtol(value, &end, 10);
    const long report = *end == ':' ? std::strtol(end + 1, &end, 10) : -1;
    const bool complete = *end == '\0';
    unsetenv(kGuardVariable);
    struct stat info {};
    if (!complete || guard <= 0 || guard != getppid() || report < 3 || fstat(static_cast<int>(report), &info) != 0 ||
        !S_ISFIFO(info.st_mode)) {
        return Named::kWrongly;
    }
    s_guard = static_cast<pid_t>(guard);
    s_report = static_cast<int>(report);
    // Nothing the game starts keeps it; the report never waits.
    fcntl(s_report, F_SETFD, FD_CLOEXEC);
    fcntl(s_report, F_SETFL, fcntl(s_report, F_GETFL) | O_NONBLOCK);
    return Named::kTaken;
}

// The guard's handler, on whichever thread: the signal goes to the main
// loop through the wake pipe. (In the game, between the fork and the exec,
// it does nothing: the guard has the signal too, or will forward it.)
void onGuardSignal(int signal)
{
    const int savedErrno = errno;
    if (getpid() == s_guardSelf) {
        const unsigned char number = static_cast<unsigned char>(signal);
        const ssize_t written = write(s_wake, &number, 1);
        (void)written; // a full pipe holds enough wake-ups already
    }
    errno = savedErrno;
}

// The guard's life once the game runs: forwards the signals (woken through
// `wake`), reads the game's report from `report`, keeps the deadlines and
// ends as the game does.
[[noreturn]] void superviseGame(pid_t game, int wake, int report)
{
    int stopSignal = 0;
    int64_t firstStop = 0;
    int64_t teardown = 0;
    bool killed = false;
    for (;;) {
        int status = 0;
        if (waitpid(game, &status, WNOHANG) == game) {
            if (WIFSIGNALED(status)) {
                // Ends as the game ended (by the stop signal when the guard
                // killed it), with no core file of its own.
                const rlimit noCore = {0, 0};
                setrlimit(RLIMIT_CORE, &noCore);
                stop_signals::endBySignal(killed && WTERMSIG(status) == SIGKILL ? stopSignal : WTERMSIG(status));
            }
            _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 1);
        }
        int64_t deadline = -1;
        if (firstStop != 0 && !killed) {
            deadline = firstStop + stop_signals::kStopGraceSeconds * 1000 + kGuardMarginMillis;
            if (teardown != 0) {
                deadline = std::max(deadline, teardown + stop_signals::kTeardownSeconds * 1000 + kGuardMarginMillis);
            }
        }
        pollfd waiting[2] = {{wake, POLLIN, 0}, {report, POLLIN, 0}};
        const int timeout =
            deadline < 0 ? -1 : static_cast<int>(std::max<int64_t>(0, deadline - stop_signals::nowMillis()));
        const int ready = poll(waiting, report >= 0 ? 2 : 1, timeout);
        if (ready == 0 && deadline >= 0) {
            std::fprintf(stderr, "game: the game has not ended in time after the signal; it is ended\n");
            kill(game, SIGKILL);
            killed = true;
            continue;
        }
        if (ready < 0) {
            continue; // interrupted by a signal: its byte is in the pipe
        }
        if (report >= 0 && waiting[1].revents != 0) {
            char bytes[64];
            const ssize_t got = read(report, bytes, sizeof bytes);
            if (got > 0 && teardown == 0 && std::memchr(bytes, kTeardown, static_cast<size_t>(got))) {
                teardown = stop_signals::nowMillis();
            } else if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN)) {
                close(report); // the game closed it: no report comes
                report = -1;
            }
        }
        if ((waiting[0].revents & POLLIN) == 0) {
            continue;
        }
        unsigned char signals[64];
        const ssize_t got = read(wake, signals, sizeof signals);
        for (ssize_t i = 0; i < got; ++i) {
            const int signal = signals[i];
            if (signal == SIGCHLD) {
                continue; // the wait above sees it
            }
            if (!isStopSignal(signal)) {
                kill(game, signal);
                continue;
            }
            const int64_t now = stop_signals::nowMillis();
            if (firstStop == 0) {
                firstStop = now;
                stopSignal = signal;
                sigqueue(game, signal, sigval{});
            } else if (now - firstStop >= stop_signals::kRepeatMillis && !killed) {
                // The second one ends the game at once.
                stopSignal = signal;
                sigqueue(game, signal, sigval{});
                kill(game, SIGKILL);
                killed = true;
            }
            // Else the first one again (sent to both the process and its group).
        }
    }
}

} // namespace

void start(char** argv)
{
    switch (takeGuardFromEnvironment()) {
    case Named::kTaken:
        return;
    case Named::kWrongly:
        // Never a guard under a guard.
        std::fprintf(stderr, "game: %s does not name this game's stop guard; the game runs without one\n",
                     kGuardVariable);
        return;
    case Named::kNone:
        break;
    }
    // Everything the child needs is made before the fork: the program (kept
    // open, so a new build in its place changes nothing), the pipes, the
    // environment.
    const int program = open("/proc/self/exe", O_PATH | O_CLOEXEC);
    int report[2] = {-1, -1};
    int wake[2] = {-1, -1};
    int execResult[2] = {-1, -1};
    // The game's end of the report above the standard descriptors, which
    // may have been closed when the game started.
    const auto aboveStandard = [](int fd) {
        const int moved = fd >= 0 && fd < 3 ? fcntl(fd, F_DUPFD_CLOEXEC, 3) : fd;
        if (moved != fd) {
            close(fd);
        }
        return moved;
    };
    if (program < 0 || pipe2(report, O_CLOEXEC) != 0 || (report[1] = aboveStandard(report[1])) < 0 ||
        pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0 || pipe2(execResult, O_CLOEXEC) != 0) {
        std::fprintf(stderr, "game: the stop guard cannot start (%s); a script can keep signals from ending the game\n",
                     std::strerror(errno));
        for (int fd : {program, report[0], report[1], wake[0], wake[1], execResult[0], execResult[1]}) {
            if (fd >= 0) {
                close(fd);
            }
        }
        return;
    }
    s_guardSelf = getpid();
    s_wake = wake[1];
    const std::string named =
        std::string(kGuardVariable) + "=" + std::to_string(s_guardSelf) + ":" + std::to_string(report[1]);
    // The environment as it is: it names no guard (takeGuardFromEnvironment).
    std::vector<char*> environment;
    for (char** entry = environ; *entry; ++entry) {
        environment.push_back(*entry);
    }
    environment.push_back(const_cast<char*>(named.c_str()));
    environment.push_back(nullptr);

    // The handlers come before the fork, so that no signal finds the guard
    // without them; the game gets back what it would have had.
    std::vector<int> taken = {SIGCHLD};
    taken.insert(taken.end(), std::begin(kStopSignals), std::end(kStopSignals));
    for (const int signal : kPassedSignals) {
        struct sigaction current = {};
        if (sigaction(signal, nullptr, &current) == 0 && current.sa_handler != SIG_IGN) {
            taken.push_back(signal);
        }
    }
    std::vector<struct sigaction> original(taken.size());
    for (size_t i = 0; i < taken.size(); ++i) {
        struct sigaction action = {};
        action.sa_handler = onGuardSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART | (taken[i] == SIGCHLD ? SA_NOCLDSTOP : 0);
        sigaction(taken[i], &action, &original[i]);
    }

    const pid_t guard = s_guardSelf;
    const pid_t game = fork();
    if (game == 0) {
        for (size_t i = 0; i < taken.size(); ++i) {
            sigaction(taken[i], &original[i], nullptr);
        }
        // The game dies with the guard.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != guard) {
            _exit(127);
        }
        fcntl(report[1], F_SETFD, 0);
        syscall(SYS_execveat, program, "", argv, environment.data(), AT_EMPTY_PATH);
        const int error = errno;
        const ssize_t written = write(execResult[1], &error, sizeof error);
        (void)written;
        _exit(127);
    }
    close(program);
    close(report[1]);
    close(execResult[1]);
    int error = game < 0 ? errno : 0;
    if (game > 0) {
        ssize_t got = 0;
        while ((got = read(execResult[0], &error, sizeof error)) < 0 && errno == EINTR) {
        }
        if (got != static_cast<ssize_t>(sizeof error)) {
            error = 0; // closed by the exec: the game runs
        }
    }
    close(execResult[0]);
    if (error == 0) {
        superviseGame(game, wake[0], report[0]);
    }
    // The game could not start: this process plays it, unguarded.
    if (game > 0) {
        while (waitpid(game, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    for (size_t i = 0; i < taken.size(); ++i) {
        sigaction(taken[i], &original[i], nullptr);
    }
    close(report[0]);
    close(wake[0]);
    close(wake[1]);
    s_wake = -1;
    s_guardSelf = 0;
    std::fprintf(stderr, "game: the stop guard cannot start the game (%s); a script can keep signals from ending it\n",
                 std::strerror(error));
}

pid_t guardProcess()
{
    return s_guard;
}

void reportTeardown()
{
    if (s_report >= 0 && !s_reported) {
        s_reported = true;
        const ssize_t written = write(s_report, &kTeardown, 1);
        (void)written;
    }
}

} // namespace stop_guard
