#include "host/video/MovieMemoryCheck.h"

#include "host/runtime/ChildProcess.h"
#include "host/video/MovieCheckProtocol.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>
#include <random>
#include <thread>
#include <vector>

extern char** environ;

namespace host {
namespace video {

namespace {

using namespace check_protocol;
using Clock = std::chrono::steady_clock;

// The program's name beside the game.
const char* const kProgramName = "movie-check";
// The dynamic linker's variable that binds every symbol at the start.
const char* const kBindNow = "LD_BIND_NOW=";
// How often a wait looks at the cancel flag and the time.
constexpr int kPollMilliseconds = 20;
// The program's start (loading the libraries, which on a busy machine can
// take seconds) is the machine's cost, not the movie's: a program that has
// not said it is ready this long after its start has hung. One that has
// neither taken processor time nor waited for it (nor for the disk) for
// kQuietSeconds (stopped, say) is silent, as it would be once ready.
constexpr double kStartSeconds = 60;
// A program that owes an answer says something at least every quarter of a
// second (kBeatMilliseconds) however busy the machine: one silent this
// long is stopped or hung. It is ended, and the next check starts another.
constexpr double kQuietSeconds = 5;
// A check whose process has not ended this long after it was asked for
// (its processor seconds run out sooner, unless it is held up) is ended.
constexpr double kHangSeconds = 60;
// How long ending the program for a test waits for it to end by itself,
// and ending any program for it to go once killed.
constexpr double kEndSeconds = 5;
// Programs a check starts after the one it began with ended without
// answering (killed, say): one, then the check fails.
constexpr int kRestarts = 1;

Clock::time_point after(double seconds)
{
    return Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

// Whose turn it is: one check at a time. Never destroyed, as a decoding
// thread left to end by itself may still take it at exit.
std::timed_mutex& turn()
{
    static auto* mutex = new std::timed_mutex;
    return *mutex;
}

// The running program and the game's end of its socket. The socket is
// used by the holder of the turn alone; the mutex guards the fields, and
// is never held while waiting on the program. Never destroyed, as the turn.
struct Checker {
    std::mutex mutex;
    pid_t pid = -1;
    int socket = -1;
    bool ready = false; // it has said so
    Clock::time_point started;
    bool ending = false; // the process is exiting: no more programs
    bool endsAtExit = false;
};

Checker& checker()
{
    static auto* running = new Checker;
    return *running;
}

// The thread that starts the programs. A program's parent-death signal
// comes when the thread that started it ends, so that thread lives as long
// as the process: the program then ends with the game, also when the game
// is killed and the program is stopped. It runs at the niceness of the
// process's main thread (where the system lets it), which the programs
// take. Never destroyed.
class Starter {
public:
    // Runs `job` on the thread and waits for it.
    void run(const std::function<void()>& job)
    {
        std::unique_lock<std::mutex> lock(_mutex);
        if (!_started) {
            _started = true;
            std::thread([this] { serve(); }).detach();
        }
        _idle.wait(lock, [this] { return _job == nullptr; });
        _job = &job;
        const uint64_t ticket = ++_asked;
        _wake.notify_all();
        _idle.wait(lock, [this, ticket] { return _done >= ticket; });
    }

private:
    void serve()
    {
        errno = 0;
        const int niceness = getpriority(PRIO_PROCESS, static_cast<id_t>(getpid()));
        if (errno == 0) {
            setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), niceness);
        }
        std::unique_lock<std::mutex> lock(_mutex);
        for (;;) {
            _wake.wait(lock, [this] { return _job != nullptr; });
            (*_job)();
            _job = nullptr;
            ++_done;
            _idle.notify_all();
        }
    }

    std::mutex _mutex;
    std::condition_variable _wake;
    std::condition_variable _idle;
    const std::function<void()>* _job = nullptr;
    uint64_t _asked = 0;
    uint64_t _done = 0;
    bool _started = false;
};

Starter& starter()
{
    static auto* thread = new Starter;
    return *thread;
}

std::string bytesInWords(int64_t bytes)
{
    if (bytes >= (1 << 20) && bytes % (1 << 20) == 0) {
        return std::to_string(bytes >> 20) + " MB";
    }
    return std::to_string(bytes) + " bytes";
}

bool startsWith(const std::string& text, const char* word)
{
    const size_t length = std::strlen(word);
    return text.compare(0, length, word) == 0 && (text.size() == length || text[length] == ' ');
}

// Ends a program taken out of the checker: its socket's end is shut (and
// closed with `closeSocket`), upon which it ends by itself; unless it has
// ended `graceSeconds` later it is killed -- a stopped program too -- and
// then it is reaped.
void endProgram(pid_t pid, int socket, bool closeSocket, double graceSeconds)
{
    if (socket >= 0) {
        shutdown(socket, SHUT_RDWR);
        if (closeSocket) {
            close(socket);
        }
    }
    if (pid > 0 && !(graceSeconds > 0 && process::waitForExit(pid, graceSeconds))) {
        kill(pid, SIGKILL);
        process::waitForExit(pid, kEndSeconds);
    }
}

// The process that started the program: a process forked from it ends
// none at its exit.
std::atomic<pid_t> g_owner{-1};

void endAtExit()
{
    if (getpid() != g_owner.load()) {
        return;
    }
    Checker& running = checker();
    pid_t pid = -1;
    int socket = -1;
    {
        std::lock_guard<std::mutex> lock(running.mutex);
        running.ending = true;
        std::swap(pid, running.pid);
        std::swap(socket, running.socket);
    }
    // A check may still be waiting on the socket: it is shut, not closed.
    // The game's exit waits for no program: it is killed at once.
    endProgram(pid, socket, false, 0);
}

// Starts `program` with `socket` as its descriptor kSocketDescriptor, its
// standard input and output on /dev/null, no other descriptor, no signal
// blocked and the default action for those the game handles or ignores,
// and SIGKILL as its parent-death signal from before it is loaded (so
// that it ends with the calling thread even when it is stopped while
// loading). Answers its process id, or -1 with the reason in `error`.
pid_t spawnProgram(const char* program, int socket, char* const argv[], char* const environment[], int* error)
{
    // The child's report of a failed start: a descriptor that closes as
    // the program is executed.
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) {
        *error = errno;
        return -1;
    }
    if (report[1] <= kSocketDescriptor) {
        // Above the numbers the program's descriptors take.
        const int above = fcntl(report[1], F_DUPFD_CLOEXEC, kSocketDescriptor + 1);
        close(report[1]);
        report[1] = above;
        if (above < 0) {
            *error = errno;
            close(report[0]);
            return -1;
        }
    }
    const pid_t parent = getpid();
    // The child shares the game's memory until it executes the program (the
    // calling thread waits meanwhile): only calls that change the child's
    // own state, and no memory of the game's but the locals here.
    const pid_t pid = vfork();
    if (pid == 0) {
        if (!host::process::dieWithParent(parent)) {
            _exit(127); // the game has gone already
        }
        int failure = 0;
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        struct sigaction byDefault {};
        byDefault.sa_handler = SIG_DFL;
        for (int signal : {SIGPIPE, SIGCHLD, SIGINT, SIGTERM, SIGXCPU, SIGPROF, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2}) {
            sigaction(signal, &byDefault, nullptr);
        }
        const int in = open("/dev/null", O_RDONLY);
        const int out = open("/dev/null", O_WRONLY);
        if (in < 0 || out < 0 || dup2(in, STDIN_FILENO) < 0 || dup2(out, STDOUT_FILENO) < 0 ||
            dup2(socket, kSocketDescriptor) < 0) {
            failure = errno;
        } else {
            // Every other descriptor goes (the report's with the execution).
            close_range(kSocketDescriptor + 1, static_cast<unsigned>(report[1]) - 1, 0);
            close_range(static_cast<unsigned>(report[1]) + 1, ~0U, 0);
            execve(program, argv, environment);
            failure = errno;
        }
        (void)!write(report[1], &failure, sizeof failure);
        _exit(127);
    }
    close(report[1]);
    if (pid < 0) {
        *error = errno;
        close(report[0]);
        return -1;
    }
    if (host::process::programFailedToStart(report[0], pid, error)) {
        return -1;
    }
    *error = 0;
    return pid;
}

// Starts the program (on the starter's thread); false with `why` when it
// cannot be started.
bool startLocked(Checker& running, std::string* why)
{
    const std::string program = movieCheckProgram();
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) {
        *why = "the memory check " + program + " cannot be started (" + std::strerror(errno) + ")";
        return false;
    }
    // Above the number the program gets it as, so that the copy cannot
    // fall on itself.
    const int theirs = fcntl(ends[1], F_DUPFD_CLOEXEC, kSocketDescriptor + 1);
    close(ends[1]);
    if (theirs < 0) {
        *why = "the memory check " + program + " cannot be started (" + std::strerror(errno) + ")";
        close(ends[0]);
        return false;
    }
    // The niceness of the process's main thread, whose play the checks
    // serve: the program takes it where the system lets it.
    errno = 0;
    const int niceness = getpriority(PRIO_PROCESS, static_cast<id_t>(getpid()));
    std::string nicenessWord = std::to_string(errno == 0 ? niceness : 0);
    char* argv[] = {const_cast<char*>(program.c_str()), nicenessWord.data(), nullptr};
    // Every symbol of the libraries bound as the program starts, rather
    // than at its first call in each check's process (a search through
    // some 130 libraries per symbol, per check).
    std::vector<char*> environment;
    for (char** variable = environ; *variable; ++variable) {
        if (std::strncmp(*variable, kBindNow, std::strlen(kBindNow)) != 0) {
            environment.push_back(*variable);
        }
    }
    std::string bindNow = std::string(kBindNow) + "1";
    environment.push_back(bindNow.data());
    environment.push_back(nullptr);
    pid_t pid = -1;
    int error = 0;
    starter().run([&] { pid = spawnProgram(program.c_str(), theirs, argv, environment.data(), &error); });
    close(theirs);
    if (error != 0) {
        close(ends[0]);
        *why = "the memory check " + program + " cannot be started (" + std::strerror(error) + ")";
        return false;
    }
    running.pid = pid;
    running.socket = ends[0];
    running.ready = false;
    running.started = Clock::now();
    if (!running.endsAtExit) {
        running.endsAtExit = true;
        g_owner = getpid();
        std::atexit(endAtExit);
    }
    return true;
}

// The running program's socket, started when none runs; -1 with `why`
// when none can be.
int programSocket(std::string* why)
{
    Checker& running = checker();
    std::lock_guard<std::mutex> lock(running.mutex);
    if (running.socket < 0) {
        if (running.ending) {
            *why = "the memory check cannot be started as the game ends";
            return -1;
        }
        if (!startLocked(running, why)) {
            return -1;
        }
    }
    return running.socket;
}

// Ends the program whose socket is `socket`, unless another has taken its
// place already.
void discardProgram(int socket)
{
    Checker& running = checker();
    pid_t pid = -1;
    {
        std::lock_guard<std::mutex> lock(running.mutex);
        if (running.socket != socket) {
            return;
        }
        std::swap(pid, running.pid);
        running.socket = -1;
    }
    endProgram(pid, socket, true, 0);
}

// A fresh name for a request: random, so that no one else's message on the
// socket can pass for an answer to it.
std::string drawId()
{
    static std::mutex mutex;
    static std::mt19937_64 numbers{std::random_device{}()};
    uint64_t value = 0;
    {
        std::lock_guard<std::mutex> lock(mutex);
        value = numbers();
    }
    char text[kIdLength + 1];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
    return text;
}

enum class Heard {
    Message, // in `message`
    Nothing, // nothing yet (or nothing of ours)
    Gone,    // the program has ended
};

// The next message, waiting up to `milliseconds` for it.
Heard hear(int socket, int milliseconds, std::string* message)
{
    pollfd wait{socket, POLLIN, 0};
    const int ready = poll(&wait, 1, milliseconds);
    if (ready < 0 && errno != EINTR) {
        return Heard::Gone;
    }
    if (ready <= 0) {
        return Heard::Nothing;
    }
    char bytes[kMostMessageBytes + 1];
    const ssize_t got = recv(socket, bytes, sizeof bytes, MSG_DONTWAIT);
    if (got < 0) {
        return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? Heard::Nothing : Heard::Gone;
    }
    if (got == 0) {
        return Heard::Gone; // no empty messages are sent
    }
    if (got > kMostMessageBytes) {
        return Heard::Nothing;
    }
    message->assign(bytes, static_cast<size_t>(got));
    return Heard::Message;
}

// The words of a message after its first ("fits ID PEAK": "ID PEAK"), and
// whether its request is `id`.
bool answers(const std::string& message, const std::string& id)
{
    const size_t space = message.find(' ');
    return space != std::string::npos && message.compare(space + 1, id.size(), id) == 0 &&
           (message.size() == space + 1 + id.size() || message[space + 1 + id.size()] == ' ');
}

// Whether the program has said it is ready, when it was started, and its
// process.
bool programReady(Clock::time_point* started, pid_t* pid)
{
    Checker& running = checker();
    std::lock_guard<std::mutex> lock(running.mutex);
    *started = running.started;
    *pid = running.pid;
    return running.ready;
}

// Whether the process `pid` goes on with its start: it has taken
// processor time since `*cpuSeconds` (which is updated), or waits to run
// or for the disk.
bool starting(pid_t pid, double* cpuSeconds)
{
    pid_t parent = 0;
    char state = 0;
    double now = 0;
    if (pid <= 0 || !process::readProcessStat(pid, &parent, &state, nullptr, &now)) {
        return false;
    }
    const bool moved = now > *cpuSeconds;
    *cpuSeconds = now;
    return moved || state == 'R' || state == 'D';
}

// The request a "reading ID" or "checking ID" message names (empty for
// other messages).
std::string runningRequest(const std::string& message)
{
    if (!startsWith(message, kReading) && !startsWith(message, kChecking)) {
        return std::string();
    }
    const size_t space = message.find(' ');
    const size_t end = message.find(' ', space + 1);
    return message.substr(space + 1, end == std::string::npos ? std::string::npos : end - space - 1);
}

void markReady(int socket)
{
    Checker& running = checker();
    std::lock_guard<std::mutex> lock(running.mutex);
    if (running.socket == socket) {
        running.ready = true;
    }
}

// One check on the program at `socket`. Nothing when the program ended
// before the check did; `programSound` false when it must be ended. A
// cancelled check is told to stop and left: what the program still says
// of it names it, and no later check takes it.
std::optional<MemoryCheck> checkOnce(int socket, int fd, int64_t budget, double seconds,
                                     const std::atomic<bool>* cancel, bool* programSound, std::string* why)
{
    *programSound = true;
    const std::string id = drawId();
    char secondsWord[32];
    std::snprintf(secondsWord, sizeof secondsWord, "%.3f", std::max(seconds, 0.0));
    if (!sendCheckMessage(socket, std::string(kCheck) + " " + id + " " + std::to_string(budget) + " " + secondsWord, fd)) {
        *programSound = false;
        return std::nullopt;
    }
    const auto hang = after(kHangSeconds);
    Clock::time_point started;
    pid_t pid = -1;
    bool ready = programReady(&started, &pid);
    auto heardLast = Clock::now();
    // Before the program is ready: when it last went on with its start.
    auto startMoved = Clock::now();
    auto startLooked = Clock::now();
    double startCpu = -1;
    bool reading = false;
    std::string stranger; // the last other request told to stop
    std::string answer;
    int status = -1;
    for (;;) {
        const auto now = Clock::now();
        const bool cancelled = cancel && cancel->load();
        if (cancelled || now > hang) {
            *programSound = sendCheckMessage(socket, std::string(kStop) + " " + id);
            if (cancelled) {
                return MemoryCheck::Cancelled;
            }
            *why = "the memory check of it did not end";
            return MemoryCheck::OverTime;
        }
        if (!ready && now - startLooked > std::chrono::milliseconds(kBeatMilliseconds)) {
            startLooked = now;
            if (starting(pid, &startCpu)) {
                startMoved = now;
            }
        }
        const auto quiet = std::chrono::duration<double>(kQuietSeconds);
        const bool silent = ready ? now - heardLast > quiet
                                  : now - started > std::chrono::duration<double>(kStartSeconds) ||
                                        (now - startMoved > quiet && now - heardLast > quiet);
        if (silent) {
            *programSound = false;
            *why = ready ? "the memory check of it did not answer" : "the memory check did not start";
            return MemoryCheck::Failed;
        }
        std::string message;
        const Heard heard = hear(socket, kPollMilliseconds, &message);
        if (heard == Heard::Gone) {
            *programSound = false;
            return std::nullopt;
        }
        if (heard == Heard::Nothing) {
            continue;
        }
        heardLast = Clock::now();
        if (message == kReady) {
            ready = true;
            markReady(socket);
            continue;
        }
        if (!answers(message, id)) {
            // Another request's. The game's own checks run one at a time,
            // so one that runs while this waits is someone else's: it is
            // told to stop, and holds this one up no longer.
            const std::string other = runningRequest(message);
            if (!reading && !other.empty() && other != stranger) {
                stranger = other;
                sendCheckMessage(socket, std::string(kStop) + " " + other);
            }
            continue;
        }
        if (startsWith(message, kReading)) {
            reading = true;
        } else if (startsWith(message, kFits) || startsWith(message, kExceeds)) {
            if (reading) {
                // The check's process says this as the last thing it does:
                // the answer is had, and the program's "ended" that follows
                // (once it has reaped the process, before it takes the next
                // check) is not waited for.
                answer = message;
                break;
            }
        } else if (startsWith(message, kRefused)) {
            *why = "the memory check refused it";
            return MemoryCheck::Failed;
        } else if (startsWith(message, kEnded)) {
            char* end = nullptr;
            const char* word = message.c_str() + std::strlen(kEnded) + 1 + id.size();
            const long value = std::strtol(word, &end, 10);
            status = *end == '\0' && end != word ? static_cast<int>(value) : -1;
            break;
        }
    }
    if (reading && startsWith(answer, kFits)) {
        return MemoryCheck::Fits;
    }
    if (reading && startsWith(answer, kExceeds)) {
        *why = "reading it needs more than " + bytesInWords(budget) + " of memory";
        return MemoryCheck::Exceeds;
    }
    if (status != -1 && WIFSIGNALED(status) && (WTERMSIG(status) == SIGPROF || WTERMSIG(status) == SIGXCPU)) {
        return MemoryCheck::OverTime;
    }
    if (status != -1 && WIFSIGNALED(status)) {
        *why = "the memory check of it ended by signal " + std::to_string(WTERMSIG(status));
    } else {
        *why = "the memory check of it ended without an answer";
    }
    return MemoryCheck::Failed;
}

} // namespace

std::string movieCheckProgram()
{
    return process::programBesideThisExecutable(kProgramName, E2D_MOVIE_CHECK_PROGRAM);
}

void startMovieChecks()
{
    std::string why;
    programSocket(&why); // a check that cannot start it says why
}

void endMovieChecks()
{
    std::lock_guard<std::timed_mutex> myTurn(turn());
    Checker& running = checker();
    pid_t pid = -1;
    int socket = -1;
    {
        std::lock_guard<std::mutex> lock(running.mutex);
        std::swap(pid, running.pid);
        std::swap(socket, running.socket);
    }
    endProgram(pid, socket, true, kEndSeconds);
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
    for (int restarts = 0;; ++restarts) {
        if (cancelled()) {
            return MemoryCheck::Cancelled;
        }
        const int socket = programSocket(why);
        if (socket < 0) {
            return MemoryCheck::Failed;
        }
        bool programSound = true;
        const std::optional<MemoryCheck> answer = checkOnce(socket, fd, budget, seconds, cancel, &programSound, why);
        if (!programSound) {
            discardProgram(socket);
        }
        if (answer) {
            return *answer;
        }
        if (restarts == kRestarts) {
            *why = "the memory check of it ended without an answer";
            return MemoryCheck::Failed;
        }
    }
}

bool sendCheckMessage(int socket, const std::string& words, int fd)
{
    return check_protocol::sendWithDescriptor(socket, words, fd, MSG_DONTWAIT);
}

} // namespace video
} // namespace host
