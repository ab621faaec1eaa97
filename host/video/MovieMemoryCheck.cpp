#include "host/video/MovieMemoryCheck.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <mutex>

extern char** environ;

namespace host {
namespace video {

namespace {

using Clock = std::chrono::steady_clock;

// The program's name beside the game.
const char* const kProgramName = "movie-check";
// The descriptors the program reads the movie from and answers on.
constexpr int kMovieDescriptor = 3;
constexpr int kAnswerDescriptor = 4;
// How often a wait looks at the cancel flag and the time.
constexpr int kPollMilliseconds = 20;
// The longest answer the program gives ("reading", then "exceeds" and a
// number).
constexpr size_t kMostAnswerBytes = 64;
// The program's start (loading the libraries, which on a busy machine can
// take seconds) is the machine's cost, not the movie's: the movie's time
// runs from the program's "reading" line. A start that takes longer than
// this has hung.
constexpr double kStartSeconds = 60;

// Whose turn it is: one check at a time. Never destroyed, as a decoding
// thread left to end by itself may still take it at exit.
std::timed_mutex& turn()
{
    static auto* mutex = new std::timed_mutex;
    return *mutex;
}

std::string bytesInWords(int64_t bytes)
{
    if (bytes >= (1 << 20) && bytes % (1 << 20) == 0) {
        return std::to_string(bytes >> 20) + " MB";
    }
    return std::to_string(bytes) + " bytes";
}

// The program started on the movie: its process and our end of its answer.
struct Run {
    pid_t pid = -1;
    int answer = -1;

    ~Run()
    {
        if (pid > 0) {
            kill(pid, SIGKILL);
            reap();
        }
        if (answer >= 0) {
            close(answer);
        }
    }

    // Waits for the process to end; its wait status, or -1 when someone
    // else reaped it.
    int reap()
    {
        int status = 0;
        pid_t done = -1;
        do {
            done = waitpid(pid, &status, 0);
        } while (done < 0 && errno == EINTR);
        pid = -1;
        return done < 0 ? -1 : status;
    }
};

// Starts the program on `fd`; false with `why` when it cannot be started.
bool start(int fd, int64_t budget, double seconds, Run* run, std::string* why)
{
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) {
        *why = std::strerror(errno);
        return false;
    }
    run->answer = ends[0];
    // Both above the numbers the program gets them as, so that neither
    // copy overwrites the other.
    const int movie = fcntl(fd, F_DUPFD_CLOEXEC, kAnswerDescriptor + 1);
    const int answer = fcntl(ends[1], F_DUPFD_CLOEXEC, kAnswerDescriptor + 1);
    close(ends[1]);
    if (movie < 0 || answer < 0) {
        *why = std::strerror(errno);
        if (movie >= 0) {
            close(movie);
        }
        if (answer >= 0) {
            close(answer);
        }
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, movie, kMovieDescriptor);
    posix_spawn_file_actions_adddup2(&actions, answer, kAnswerDescriptor);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclosefrom_np(&actions, kAnswerDescriptor + 1);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int signal : {SIGPIPE, SIGCHLD, SIGINT, SIGTERM, SIGXCPU}) {
        sigaddset(&defaults, signal);
    }
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    const std::string program = movieCheckProgram();
    std::string budgetWord = std::to_string(budget);
    // Processor seconds: a backstop to the wall-clock time below.
    std::string secondsWord = std::to_string(static_cast<long>(std::ceil(seconds)) + 1);
    char* argv[] = {const_cast<char*>(program.c_str()), budgetWord.data(), secondsWord.data(), nullptr};
    const int error = posix_spawn(&run->pid, program.c_str(), &actions, &attributes, argv, environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    close(movie);
    close(answer);
    if (error != 0) {
        run->pid = -1;
        *why = "the memory check " + program + " cannot be started (" + std::strerror(error) + ")";
        return false;
    }
    return true;
}

} // namespace

std::string movieCheckProgram()
{
    char self[4096];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length > 0) {
        std::string beside(self, static_cast<size_t>(length));
        beside = beside.substr(0, beside.find_last_of('/') + 1) + kProgramName;
        if (access(beside.c_str(), X_OK) == 0) {
            return beside;
        }
    }
    return E2D_MOVIE_CHECK_PROGRAM;
}

MemoryCheck checkMovieMemory(int fd, int64_t budget, double seconds, const std::atomic<bool>* cancel,
                             std::string* why)
{
    auto cancelled = [cancel] { return cancel && cancel->load(); };
    std::unique_lock<std::timed_mutex> myTurn(turn(), std::defer_lock);
    while (!myTurn.try_lock_for(std::chrono::milliseconds(kPollMilliseconds))) {
        if (cancelled()) {
            return MemoryCheck::Cancelled;
        }
    }
    if (cancelled()) {
        return MemoryCheck::Cancelled;
    }
    auto after = [](double limit) {
        return Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(limit));
    };
    auto deadline = after(kStartSeconds);
    bool reading = false;
    Run run;
    if (!start(fd, budget, seconds, &run, why)) {
        return MemoryCheck::Failed;
    }
    // The answer, then the end of the pipe as the program ends.
    std::string answer;
    for (;;) {
        if (cancelled()) {
            return MemoryCheck::Cancelled; // the run's end kills the program
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            return MemoryCheck::OverTime;
        }
        pollfd wait{run.answer, POLLIN, 0};
        const int ready = poll(&wait, 1, static_cast<int>(std::min<long long>(left, kPollMilliseconds)));
        if (ready < 0 && errno != EINTR) {
            *why = std::string("the memory check cannot be waited for (") + std::strerror(errno) + ")";
            return MemoryCheck::Failed;
        }
        if (ready <= 0) {
            continue;
        }
        char bytes[kMostAnswerBytes];
        const ssize_t got = read(run.answer, bytes, sizeof bytes);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0 || answer.size() + static_cast<size_t>(got) > kMostAnswerBytes) {
            break;
        }
        answer.append(bytes, static_cast<size_t>(got));
        if (!reading && answer.rfind("reading\n", 0) == 0) {
            reading = true;
            answer.erase(0, 8);
            deadline = after(seconds);
        }
    }
    const int status = run.reap();
    if (reading && answer.rfind("fits ", 0) == 0) {
        return MemoryCheck::Fits;
    }
    if (reading && answer.rfind("exceeds ", 0) == 0) {
        *why = "reading it needs more than " + bytesInWords(budget) + " of memory";
        return MemoryCheck::Exceeds;
    }
    if (status != -1 && WIFSIGNALED(status)) {
        *why = "the memory check of it ended by signal " + std::to_string(WTERMSIG(status));
    } else {
        *why = "the memory check of it ended without an answer";
    }
    return MemoryCheck::Failed;
}

} // namespace video
} // namespace host
