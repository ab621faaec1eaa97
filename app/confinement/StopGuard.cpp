#include "app/confinement/StopGuard.h"

#include "app/GameOptions.h"
#include "app/confinement/GameView.h"
#include "app/confinement/LoopbackRelay.h"
#include "app/confinement/NetworkRelay.h"
#include "app/confinement/OutputRelay.h"
#include "app/confinement/PlaceOpener.h"
#include "app/confinement/PrivateTemporaryFolder.h"
#include "app/confinement/ProcessSandbox.h"
#include "app/Screenshot.h"
#include "app/StopSignals.h"
#include "engine/audio/OpenALContext.h"
#include "engine/platform/linux/AtomicFile.h"
#include "engine/platform/linux/DesktopOpener.h"
#include "engine/platform/linux/FileUtilsLinux.h"
#include "host/audio/SoundRelayProgram.h"
#include "host/runtime/ChildProcess.h"
#include "host/runtime/Paths.h"
#include "host/video/MovieMemoryCheck.h"
#include "host/webengine/WebEngine.h"
#include "host/webengine/VirtualDisplay.h"

#include <fcntl.h>
#include <linux/keyctl.h>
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
#include <memory>
#include <string>
#include <vector>

extern char** environ;

namespace stop_guard {

namespace {

// Waits up to `millis` for `fd` to be readable (or closed at its other
// end), through signals; whether it is.
bool waitReadable(int fd, int64_t millis)
{
    pollfd ready{fd, POLLIN, 0};
    const int64_t until = stop_signals::nowMillis() + millis;
    for (int64_t now = stop_signals::nowMillis(); now < until; now = stop_signals::nowMillis()) {
        const int polled = poll(&ready, 1, static_cast<int>(until - now));
        if (polled > 0) {
            return true;
        }
        if (polled == 0 || errno != EINTR) {
            return false;
        }
    }
    return false;
}

// Names what the guard hands the game it starts (Handed, below).
constexpr const char* kGuardVariable = "E2D_STOP_GUARD";
// The report's bytes: the game has started (its first act), and its frame
// clock has stopped for the stop signal.
constexpr char kStarted = 'S';
constexpr char kTeardown = 'T';
// The most of bwrap's own messages kept while it sets the view up.
constexpr size_t kMaxMessageBytes = 4096;
// How long the guard waits for the rest of the game's namespace to end
// once the game has ended.
constexpr int kNamespaceEndMillis = 5000;
// How long the game waits for pasta to set its network up.
constexpr int64_t kNetworkWaitMillis = 20000;
// The game's buffer for its standard output where the guard relays it to a
// terminal: a line up to this long goes in one write.
constexpr size_t kRelayedLineBufferBytes = 64 * 1024;
// What the guard's own end adds to the game's, at most, once the game and
// its view have ended, besides the time a terminal takes the game's last
// text (OutputRelay::drain: all of it to a slow terminal, cut once it takes
// nothing): the sound relay's close of its output (asked for as the view
// began to end), from the start of that end; past it, the relay is killed.
constexpr int kEndMillis = 200;
// How long the sound relay has to close its output where the game runs
// without its view (the relay is not needed there).
constexpr int kSoundRelayEndMillis = 1000;

// The signals the guard takes: the stop signals always, the others unless
// they were ignored when the game started (nohup, say).
const int kStopSignals[] = {SIGINT, SIGTERM};
const int kPassedSignals[] = {SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2};
// The terminal's job control (Ctrl-Z, fg, bg), which no longer reaches the
// game in a session of its own: the guard stops and continues it.
const int kJobSignals[] = {SIGTSTP, SIGCONT};

// What the guard hands the game, in kGuardVariable as its fields' numbers
// joined by ':'. Descriptors are -1 when not handed.
struct Handed {
    long view = 0;        // 1: the game runs in its view
    long guard = 0;       // the guard's process id; 0 in the view, which cannot name it
    long report = -1;     // the report pipe's writing end
    long errors = -1;     // in the view: the standard error the game takes in place of bwrap's
    long program = -1;    // in the view: the executable bwrap ran, which the game closes
    long opener = -1;     // the URL helper's socket (DesktopOpener)
    long screenshot = -1; // the screenshot file (openScreenshotFile)
    long temporary = 0;   // 1: TMPDIR names the game's private temporary folder
    long relayed = 0;     // 1: the game's output reaches a terminal through the guard (OutputRelay)
    long network = -1;    // in a view with a network namespace of its own: pasta's report (NetworkRelay)
    long sound = -1;      // in the view: the sound ring, which the sound relay outside plays (SoundRing)
};

std::string describe(const Handed& handed)
{
    std::string text;
    for (const long field : {handed.view, handed.guard, handed.report, handed.errors, handed.program, handed.opener,
                             handed.screenshot, handed.temporary, handed.relayed, handed.network, handed.sound}) {
        text += (text.empty() ? "" : ":") + std::to_string(field);
    }
    return text;
}

bool parse(const char* text, Handed* handed)
{
    long* const fields[] = {&handed->view,   &handed->guard,      &handed->report,   &handed->errors,
                            &handed->program, &handed->opener,    &handed->screenshot, &handed->temporary,
                            &handed->relayed, &handed->network, &handed->sound};
    const char* at = text;
    for (size_t i = 0; i < std::size(fields); ++i) {
        char* end = nullptr;
        errno = 0;
        *fields[i] = std::strtol(at, &end, 10);
        if (errno != 0 || end == at || *end != (i + 1 < std::size(fields) ? ':' : '\0')) {
            return false;
        }
        at = end + 1;
    }
    return true;
}

// In the game.
pid_t s_guard = 0;
int s_report = -1;
bool s_reported = false;
bool s_inView = false;
bool s_madePlaces = false;
std::string s_temporaryFolder;
int s_screenshot = -1;
int s_network = -1;
bool s_ownNetwork = false;

// In the guard: its process id, the pipe its handlers wake it through, and
// the game's temporary folder, whose remover it started.
pid_t s_guardSelf = 0;
int s_wake = -1;
std::unique_ptr<PrivateTemporaryFolder> s_ownTemporaryFolder;
// The game's output to the guard's terminal; the standard input it gets.
std::unique_ptr<OutputRelay> s_relay;
int s_nullInput = -1;
// The sound relay, which plays what the game in its view renders.
host::sound_relay::Relay s_soundRelay;
// The launcher's descriptor for the refusal's line (--refusal-fd), or -1.
int s_refusal = -1;

bool isStopSignal(int signal)
{
    return std::find(std::begin(kStopSignals), std::end(kStopSignals), signal) != std::end(kStopSignals);
}

bool isPipe(long fd)
{
    struct stat info {};
    return fd >= 3 && fstat(static_cast<int>(fd), &info) == 0 && S_ISFIFO(info.st_mode);
}

// What the environment says of a guard.
enum class Named { kNone, kTaken, kWrongly };

// In the game: takes what the guard named by the environment handed it,
// when the guard is this process's parent (in the view: when this is the
// namespace's first process's child) and the report is a pipe; the
// variable goes either way. Then tells the guard that the game runs.
Named takeGuardFromEnvironment()
{
    const char* value = std::getenv(kGuardVariable);
    if (!value) {
        return Named::kNone;
    }
    Handed handed;
    const bool complete = parse(value, &handed);
    unsetenv(kGuardVariable);
    const bool fromGuard = handed.view == 1 ? handed.guard == 0 && getppid() == 1 && handed.errors >= 0
                                            : handed.view == 0 && handed.guard > 0 && handed.guard == getppid();
    if (!complete || !fromGuard || !isPipe(handed.report)) {
        return Named::kWrongly;
    }
    s_inView = handed.view == 1;
    if (s_inView) {
        // Until now this process wrote to bwrap's messages, which the guard
        // reads while it sets the view up.
        dup2(static_cast<int>(handed.errors), STDERR_FILENO);
        close(static_cast<int>(handed.errors));
        if (handed.program >= 3) {
            close(static_cast<int>(handed.program));
        }
    }
    s_guard = s_inView ? 0 : static_cast<pid_t>(handed.guard);
    s_report = static_cast<int>(handed.report);
    // Nothing the game starts keeps it; the report never waits.
    fcntl(s_report, F_SETFD, FD_CLOEXEC);
    fcntl(s_report, F_SETFL, fcntl(s_report, F_GETFL) | O_NONBLOCK);
    const ssize_t written = write(s_report, &kStarted, 1);
    (void)written;
    e2d::desktop_opener::useHelper(static_cast<int>(handed.opener));
    if (handed.screenshot >= 0) {
        s_screenshot = static_cast<int>(handed.screenshot);
        fcntl(s_screenshot, F_SETFD, FD_CLOEXEC);
    }
    if (handed.relayed == 1) {
        // Lines reach the terminal as they are written, as they would
        // written to it directly; each in one write, a long one too (the
        // pipe's own buffer would take a line in pieces).
        static char lineBuffer[kRelayedLineBufferBytes];
        setvbuf(stdout, lineBuffer, _IOLBF, sizeof lineBuffer);
    }
    if (s_inView && handed.network >= 3) {
        s_ownNetwork = true;
        s_network = static_cast<int>(handed.network);
        fcntl(s_network, F_SETFD, FD_CLOEXEC);
    }
    if (s_inView && handed.sound >= 3) {
        // The view holds no sound server: the sound goes out as samples.
        e2d::OpenALContext::useRing(static_cast<int>(handed.sound));
    }
    s_madePlaces = true;
    const char* temporary = std::getenv("TMPDIR");
    if (handed.temporary == 1 && temporary) {
        s_temporaryFolder = temporary;
    }
    return Named::kTaken;
}

// The guard's handler, on whichever thread: the signal goes to the main
// loop through the wake pipe. (In a child between the fork and the exec it
// does nothing: the guard has the signal too, or will forward it.)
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

// `fd` moved above the standard descriptors, which may have been closed
// when the game started (-1 stays -1).
int aboveStandard(int fd)
{
    const int moved = fd >= 0 && fd < 3 ? fcntl(fd, F_DUPFD_CLOEXEC, 3) : fd;
    if (moved != fd) {
        close(fd);
    }
    return moved;
}

// A pipe, both ends above the standard descriptors and closed on exec.
bool makePipe(int ends[2])
{
    if (pipe2(ends, O_CLOEXEC) != 0) {
        return false;
    }
    ends[0] = aboveStandard(ends[0]);
    ends[1] = aboveStandard(ends[1]);
    return ends[0] >= 0 && ends[1] >= 0;
}

void closeAll(std::initializer_list<int> fds)
{
    for (const int fd : fds) {
        if (fd >= 0) {
            close(fd);
        }
    }
}

// Whether process `pid` lives (has not ended, not even as a zombie).
bool isLive(pid_t pid, pid_t* parent)
{
    char state = 0;
    return host::process::readProcessStat(pid, parent, &state) && state != 'Z' && state != 'X';
}

// A process whose parent is `parent`; 0 when there is none.
pid_t childOf(pid_t parent)
{
    const std::vector<host::process::ChildProcessEntry> children = host::process::childrenOf(parent);
    return children.empty() ? 0 : children.front().pid;
}

// The number bwrap's information gives for `key`; 0 when it is not there.
unsigned long long numberIn(const std::string& information, const char* key)
{
    const size_t at = information.find(std::string("\"") + key + "\"");
    const size_t colon = at == std::string::npos ? at : information.find(':', at);
    return colon == std::string::npos ? 0 : std::strtoull(information.c_str() + colon + 1, nullptr, 10);
}

// The namespace's first process's id in bwrap's information ("child-pid");
// 0 when it is not there.
pid_t firstProcessIn(const std::string& information)
{
    return static_cast<pid_t>(numberIn(information, "child-pid"));
}

// Whether bwrap has written all its information (it ends with '}').
bool wholeInformation(const std::string& information)
{
    return information.find('}') != std::string::npos;
}

// What a read of a pipe found.
enum class Read { kBytes, kNothingYet, kEnd };

// Appends what the (non-blocking) `fd` has now to `text`, up to
// kMaxMessageBytes in all.
Read readAvailable(int fd, std::string* text)
{
    char buffer[512];
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got > 0) {
        const size_t room = kMaxMessageBytes - std::min(text->size(), kMaxMessageBytes);
        text->append(buffer, std::min(static_cast<size_t>(got), room));
        return Read::kBytes;
    }
    return got < 0 && (errno == EINTR || errno == EAGAIN) ? Read::kNothingYet : Read::kEnd;
}

// Appends all that the (non-blocking) `fd` has now to `text`, as above.
void readAllAvailable(int fd, std::string* text)
{
    for (int reads = 0; fd >= 0 && reads < 64 && readAvailable(fd, text) == Read::kBytes; ++reads) {
    }
}

// The game as the guard started it.
struct Started {
    pid_t child = -1; // the guard's child: bwrap, or the game itself
    bool inView = false;
    int messages = -1; // in the view: bwrap's standard error, while it sets the view up
    int information = -1; // in the view: bwrap's --info-fd
    // In a view with a network namespace of its own: pasta (empty when the
    // game runs offline) and the loopback ports the game is told about,
    // both started once the namespace is known, and the writing end of the
    // game's report that its network is there (pasta's, or the guard's
    // where it runs offline).
    std::string pasta;
    std::vector<int> loopbackPorts;
    int networkReady = -1;
};

// The pasta that keeps the game's view on the network, and the relay that
// carries its named loopback ports, while the guard lives.
std::unique_ptr<NetworkRelay> s_networkRelay;
std::unique_ptr<LoopbackRelay> s_loopbackRelay;

// Without the view: the guard's children from before the game (its
// helpers: the temporary folder's remover, the URL helper), which it does
// not end with the game's processes.
std::vector<pid_t> s_helpers;
bool s_subreaper = false;

// The guard's children but its helpers.
std::vector<pid_t> gameProcessesLeft()
{
    std::vector<pid_t> found;
    for (const host::process::ChildProcessEntry& child : host::process::childrenOf(getpid())) {
        if (child.state != 'Z' && child.state != 'X' &&
            std::find(s_helpers.begin(), s_helpers.end(), child.pid) == s_helpers.end()) {
            found.push_back(child.pid);
        }
    }
    return found;
}

// Without the view: ends every process the game started that is still
// there. The guard is their subreaper, so a process whose parent has ended
// (a double fork, a setsid child) becomes the guard's child rather than
// init's: each is ended, and reaped, until none is left (each round ends
// those a process forked while the last one was ended).
void endGameProcessesLeft()
{
    if (!s_subreaper) {
        return;
    }
    for (int round = 0; round < 64; ++round) {
        const std::vector<pid_t> left = gameProcessesLeft();
        if (left.empty()) {
            break;
        }
        for (const pid_t pid : left) {
            kill(pid, SIGKILL);
        }
        for (const pid_t pid : left) {
            while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
            }
        }
    }
}

// Ends as the game ended, with `status` (of the game, or in the view of
// bwrap, which exits with the game's status, and 128 + N when it died by
// signal N). `stopSignal`: the stop signal handed on, if any; `killed`:
// the guard ended the game; `wake`: the signals the guard takes meanwhile.
[[noreturn]] void endAsTheGame(int status, bool inView, int stopSignal, bool killed, int wake)
{
    // pasta ends with the namespace it served (where it has not yet).
    s_networkRelay.reset();
    s_loopbackRelay.reset();
    // The temporary folder goes first, as when the game removed it; when the
    // guard ended the game, its remover removes it as the guard ends.
    endGameProcessesLeft();
    if (!killed) {
        s_ownTemporaryFolder.reset();
    }
    // Then the guard's own end: the terminal's copy first (the game's
    // words, as the terminal takes them), then the sound relay, within
    // kEndMillis of the start of the copy's end.
    const int64_t endBy = stop_signals::nowMillis() + kEndMillis;
    if (s_relay) {
        s_relay->drain(wake);
    }
    host::sound_relay::end(&s_soundRelay,
                           static_cast<int>(std::max<int64_t>(0, endBy - stop_signals::nowMillis())));
    int signal = 0;
    if (killed) {
        signal = stopSignal;
    } else if (WIFSIGNALED(status)) {
        signal = WTERMSIG(status);
    } else if (inView && stopSignal != 0 && WIFEXITED(status) && WEXITSTATUS(status) == 128 + stopSignal) {
        signal = stopSignal; // the game ended by the stop signal
    }
    if (signal != 0) {
        // No core file of its own.
        const rlimit noCore = {0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        stop_signals::endBySignal(signal);
    }
    _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 1);
}

// Whether the game was started as root: then it plays only in its view, as
// a user of its own (ViewIdentity.h).
bool startedAsRoot()
{
    return geteuid() == 0;
}

// A game started as root whose view cannot be had (`why`): as root with its
// own confinement alone, a script would read and reach all that root may
// (files only root may read, root's sockets, as uid 0). So it does not
// start: one line says why and what plays it instead, and the process ends
// with kRootRefusalStatus, taking the helpers the guard started (the sound
// relay, the temporary folder and its remover) with it.
[[noreturn]] void refuseAsRoot(const std::string& why)
{
    const std::string line = "game: " + why +
                             "; started as root, the game plays only in its view, as a user of its own, so it does "
                             "not start (play it as an ordinary user, or unconfined with --no-sandbox, for "
                             "development)\n";
    std::fputs(line.c_str(), stderr);
    // The launcher's channel holds this line alone: it is never the game's.
    if (s_refusal >= 0) {
        e2d::writeAll(s_refusal, line.data(), line.size());
    }
    s_networkRelay.reset();
    s_loopbackRelay.reset();
    host::sound_relay::end(&s_soundRelay, kSoundRelayEndMillis);
    s_ownTemporaryFolder.reset();
    if (s_relay) {
        s_relay->drain(-1);
    }
    std::fflush(nullptr);
    _exit(kRootRefusalStatus);
}

// The guard's life once the game runs: forwards the signals (woken through
// `wake`), reads the game's report from `reportFd`, keeps the deadlines and
// ends as the game does. Returns only when the view could not be made (the
// game never started in it), with bwrap's reason in `why`.
bool superviseGame(Started& started, int wake, int reportFd, std::string* why)
{
    const bool inView = started.inView;
    pid_t first = 0;                      // in the view: the namespace's first process
    pid_t game = inView ? 0 : started.child; // the game's process id here, once known
    bool gameStarted = false;             // the game reported its start
    // What the guard reads of the report: the start (one byte), then,
    // after the first stop signal, the teardown (one read); nothing else.
    enum class Report { kStart, kIdle, kTeardown, kDone };
    Report report = Report::kStart;
    bool stopBeforeStart = false;         // a stop signal came before the start was read
    std::string messages;
    std::string information;
    int stopSignal = 0;
    int64_t firstStop = 0;
    int64_t teardown = 0;
    bool killed = false;
    // The namespace's first process, held from the moment it is known (bwrap,
    // its parent, has not been reaped then, so the id is still its own).
    int firstHandle = -1;
    bool bwrapReaped = false;
    const auto learnFirst = [&](pid_t pid) {
        first = pid;
        if (first > 0 && firstHandle < 0 && !bwrapReaped) {
            firstHandle = static_cast<int>(syscall(SYS_pidfd_open, first, 0));
        }
    };
    // bwrap returns as soon as the game has ended, but the rest of the
    // namespace (what the game forked, its helpers) ends only as the first
    // process does, which it then does by itself a moment later: the guard
    // ends it now and waits until it, and with it the namespace, is gone,
    // so that nothing the game started outlives the guard. The processes
    // the game left take the kernel a while to end (a fraction of a
    // millisecond each): meanwhile the guard ends its own helpers that
    // served the view (the sound relay, pasta, the loopback relay).
    const auto endNamespace = [&] {
        if (firstHandle >= 0) {
            syscall(SYS_pidfd_send_signal, firstHandle, SIGKILL, nullptr, 0);
        }
        if (s_soundRelay.pid > 0) {
            kill(s_soundRelay.pid, SIGTERM); // it closes its output meanwhile
        }
        s_networkRelay.reset();
        s_loopbackRelay.reset();
        if (firstHandle >= 0) {
            waitReadable(firstHandle, kNamespaceEndMillis);
            close(firstHandle);
            firstHandle = -1;
        }
    };

    // Once the game has reported its start, the loopback relay listens in
    // the view's namespace at the ports the game is told about, and pasta
    // sets its network up beside the rest of the game's start (the game
    // waits for both only before its scripts run: awaitNetwork); a pasta
    // that cannot start leaves the game its loopback alone. Not earlier:
    // until the game runs, bwrap may still be setting the namespace's
    // loopback up, and a pasta that brings it up at the same moment makes
    // bwrap fail and the view with it.
    const auto startNetwork = [&] {
        if (started.networkReady < 0 || !wholeInformation(information)) {
            return;
        }
        if (first == 0) {
            learnFirst(firstProcessIn(information));
        }
        const int ready = started.networkReady;
        started.networkReady = -1;
        const unsigned long long netns = numberIn(information, "net-namespace");
        std::string failure = "bwrap named no first process";
        if (first > 0 && !started.loopbackPorts.empty()) {
            s_loopbackRelay = LoopbackRelay::start(first, netns, started.loopbackPorts, &failure);
            if (!s_loopbackRelay) {
                std::fprintf(stderr, "game: the machine's loopback is out of the game's reach (%s)\n", failure.c_str());
            }
        }
        if (started.pasta.empty()) {
            // Offline: its network is there already.
            const ssize_t written = write(ready, "L", 1);
            (void)written;
            close(ready);
            return;
        }
        if (first > 0) {
            s_networkRelay = NetworkRelay::start(started.pasta, first, netns, ready, &failure);
        } else {
            close(ready);
        }
        if (!s_networkRelay) {
            std::fprintf(stderr, "game: pasta cannot start (%s); the game has its own loopback and no network\n",
                         failure.c_str());
        }
    };

    // Ends the game and everything it started: in the view the namespace's
    // first process, whose end ends the namespace (bwrap itself when that
    // is not known yet: the first process dies with it).
    const auto endEverything = [&] {
        if (inView) {
            kill(first > 0 ? first : started.child, SIGKILL);
        } else {
            kill(-started.child, SIGKILL); // its session's group
            kill(started.child, SIGKILL);
        }
        killed = true;
    };
    // Hands `signal` to the game; before the game runs, it ends the start.
    const auto handOn = [&](int signal, bool queued) {
        if (game > 0) {
            if (queued) {
                sigqueue(game, signal, sigval{});
            } else {
                kill(game, signal);
            }
        } else if (!killed) {
            stopSignal = signal;
            endEverything();
        }
    };
    const auto takeStart = [&] {
        char byte = 0;
        const ssize_t got = read(reportFd, &byte, 1);
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) {
            return;
        }
        report = stopBeforeStart ? Report::kTeardown : Report::kIdle;
        if (got != 1 || byte != kStarted) {
            report = Report::kDone;
            return;
        }
        gameStarted = true;
        if (inView) {
            // bwrap wrote its information before it started anything; the
            // game may hold the pipe's other end, so it is read no more.
            readAllAvailable(started.information, &information);
            closeAll({started.information});
            started.information = -1;
            learnFirst(firstProcessIn(information));
            startNetwork();
            game = first > 0 ? childOf(first) : 0;
            // What bwrap said on the way (warnings) goes on; then it has
            // nothing more to say. The pipe stays open: a late message
            // must not end bwrap.
            readAllAvailable(started.messages, &messages);
            if (!messages.empty()) {
                std::fputs(messages.c_str(), stderr);
            }
        }
    };

    for (;;) {
        int status = 0;
        if (waitpid(started.child, &status, WNOHANG) == started.child) {
            bwrapReaped = true;
            if (report == Report::kStart) {
                takeStart(); // a game that started and ended at once
            }
            if (inView && !gameStarted && !killed) {
                readAllAvailable(started.messages, &messages);
                const std::string line = messages.substr(0, messages.find('\n'));
                *why = !line.empty() ? line
                                     : "bwrap ended with status " +
                                           std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
                closeAll({started.messages, started.information, started.networkReady});
                s_networkRelay.reset();
                s_loopbackRelay.reset();
                return false;
            }
            endNamespace();
            endAsTheGame(status, inView, stopSignal, killed, wake);
        }
        int64_t deadline = -1;
        if (firstStop != 0 && !killed) {
            deadline = firstStop + stop_signals::kStopGraceSeconds * 1000 + kGuardMarginMillis;
            if (teardown != 0) {
                deadline = std::max(deadline, teardown + stop_signals::kTeardownSeconds * 1000 + kGuardMarginMillis);
            }
        }
        // The deadline is checked at every wake-up, whatever woke the guard.
        const int64_t now = stop_signals::nowMillis();
        if (deadline >= 0 && now >= deadline) {
            // A game that ended on its own a moment ago (its view still
            // ending) is not said to have overrun.
            pid_t parent = 0;
            if (game > 0 && isLive(game, &parent)) {
                std::fprintf(stderr, "game: the game has not ended in time after the signal; it is ended\n");
            }
            endEverything();
            continue;
        }
        std::vector<pollfd> waiting = {{wake, POLLIN, 0}};
        const bool watchReport = report == Report::kStart || report == Report::kTeardown;
        const int reportAt = watchReport ? static_cast<int>(waiting.size()) : -1;
        if (reportAt >= 0) {
            waiting.push_back({reportFd, POLLIN, 0});
        }
        const int messagesAt = !gameStarted && started.messages >= 0 ? static_cast<int>(waiting.size()) : -1;
        if (messagesAt >= 0) {
            waiting.push_back({started.messages, POLLIN, 0});
        }
        const int informationAt = started.information >= 0 ? static_cast<int>(waiting.size()) : -1;
        if (informationAt >= 0) {
            waiting.push_back({started.information, POLLIN, 0});
        }
        s_relay->addWaits(&waiting);
        const int timeout = deadline < 0 ? -1 : static_cast<int>(deadline - now);
        if (poll(waiting.data(), waiting.size(), timeout) <= 0) {
            continue; // the deadline, or a signal: its byte is in the pipe
        }
        s_relay->handle(waiting);
        if (reportAt >= 0 && waiting[reportAt].revents != 0) {
            if (report == Report::kStart) {
                takeStart();
            } else {
                // Read once: whatever else the game writes is never read.
                char bytes[64];
                const ssize_t got = read(reportFd, bytes, sizeof bytes);
                if (got > 0 || (got < 0 && errno != EINTR && errno != EAGAIN)) {
                    report = Report::kDone;
                }
                if (got > 0 && std::memchr(bytes, kTeardown, static_cast<size_t>(got))) {
                    teardown = stop_signals::nowMillis();
                }
            }
        }
        if (messagesAt >= 0 && waiting[messagesAt].revents != 0 &&
            readAvailable(started.messages, &messages) == Read::kEnd) {
            close(started.messages);
            started.messages = -1;
        }
        if (informationAt >= 0 && waiting[informationAt].revents != 0) {
            const Read read = readAvailable(started.information, &information);
            if (read == Read::kEnd) {
                close(started.information);
                started.information = -1;
                learnFirst(firstProcessIn(information));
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
            if (signal == SIGTSTP || signal == SIGCONT) {
                // Stopped with the guard, the game goes on when it does.
                if (signal == SIGTSTP && game > 0) {
                    kill(-game, SIGSTOP);
                    kill(game, SIGSTOP);
                }
                if (signal == SIGTSTP) {
                    raise(SIGSTOP);
                }
                if (game > 0) {
                    kill(-game, SIGCONT);
                    kill(game, SIGCONT);
                }
                continue;
            }
            if (!isStopSignal(signal)) {
                handOn(signal, false);
                continue;
            }
            const int64_t at = stop_signals::nowMillis();
            if (firstStop == 0) {
                firstStop = at;
                stopSignal = signal;
                // The teardown's report is read once from now.
                if (report == Report::kIdle) {
                    report = Report::kTeardown;
                }
                stopBeforeStart = report == Report::kStart;
                handOn(signal, true);
            } else if (at - firstStop >= stop_signals::kRepeatMillis && !killed) {
                // The second one ends the game at once.
                stopSignal = signal;
                handOn(signal, true);
                endEverything();
            }
            // Else the first one again (sent to both the process and its group).
        }
    }
}

// In the child that becomes the game (or bwrap): standard input from
// /dev/null, standard output and error to `output` and `errors` (the relay's
// pipes where the guard's are terminals), and a session keyring of its own
// in place of the one the game was started in, whose keys it then cannot
// name. Only calls that are safe between fork and exec.
void takeNoTerminal(int output, int errors)
{
    if (s_nullInput >= 0) {
        dup2(s_nullInput, STDIN_FILENO);
    }
    if (output != STDOUT_FILENO) {
        dup2(output, STDOUT_FILENO);
    }
    if (errors != STDERR_FILENO) {
        dup2(errors, STDERR_FILENO);
    }
    syscall(SYS_keyctl, KEYCTL_JOIN_SESSION_KEYRING, nullptr);
}

// The signal dispositions a child gets back before it runs the game.
struct Dispositions {
    std::vector<int> taken;
    std::vector<struct sigaction> original;

    void restore() const
    {
        for (size_t i = 0; i < taken.size(); ++i) {
            sigaction(taken[i], &original[i], nullptr);
        }
    }
};

// The environment as it is (it names no guard: takeGuardFromEnvironment)
// with `named`; valid while `named` is.
std::vector<char*> environmentWith(const std::string& named)
{
    std::vector<char*> environment;
    for (char** entry = environ; *entry; ++entry) {
        environment.push_back(*entry);
    }
    environment.push_back(const_cast<char*>(named.c_str()));
    environment.push_back(nullptr);
    return environment;
}

// Starts the game in its view through bwrap; false (with the reason in
// `why`) when bwrap cannot be started.
bool startInView(GameView& view, int program, char** argv, Handed handed, const Dispositions& dispositions,
                 const std::vector<int>& loopbackPorts, Started* started, std::string* why)
{
    const std::string& bwrap = view.bwrap(why);
    if (bwrap.empty()) {
        return false;
    }
    int messages[2] = {-1, -1};
    int information[2] = {-1, -1};
    // The game writes where the guard does (nowhere when the guard has no
    // standard error), not to bwrap's messages.
    int errors = fcntl(s_relay->gameEnd(STDERR_FILENO), F_DUPFD_CLOEXEC, 3);
    if (errors < 0) {
        errors = aboveStandard(open("/dev/null", O_WRONLY | O_CLOEXEC));
    }
    if (errors < 0 || !makePipe(messages) || !makePipe(information)) {
        *why = std::string("its pipes cannot be made: ") + std::strerror(errno);
        closeAll({errors, messages[0], messages[1], information[0], information[1]});
        return false;
    }
    // With a network namespace of its own, the game learns from a report
    // when its network is there (pasta's, or the guard's where it runs
    // offline).
    int networkReady[2] = {-1, -1};
    std::string offline;
    const std::string& pasta = view.pasta(&offline);
    if (view.ownNetwork() && pasta.empty()) {
        std::fprintf(stderr,
                     "game: the game runs offline, with a loopback of its own: %s; --share-network shares the "
                     "machine's network\n",
                     offline.c_str());
    }
    if (view.ownNetwork() && !makePipe(networkReady)) {
        *why = std::string("its pipes cannot be made: ") + std::strerror(errno);
        closeAll({errors, messages[0], messages[1], information[0], information[1]});
        return false;
    }
    handed.view = 1;
    handed.guard = 0;
    handed.errors = errors;
    handed.program = program;
    handed.network = networkReady[0];
    const std::string named = std::string(kGuardVariable) + "=" + describe(handed);
    std::vector<char*> environment = environmentWith(named);
    // The executable by its name (which names its process), unless a new
    // build has taken its place: then by the descriptor kept open.
    char path[4096] = {};
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    std::string executable = length > 0 ? std::string(path, static_cast<size_t>(length)) : std::string();
    struct stat opened {};
    struct stat found {};
    if (executable.empty() || fstat(program, &opened) != 0 || stat(executable.c_str(), &found) != 0 ||
        opened.st_dev != found.st_dev || opened.st_ino != found.st_ino) {
        executable = "/proc/self/fd/" + std::to_string(program);
    }
    std::vector<std::string> words = view.command(executable, argv, information[1]);
    std::vector<char*> arguments;
    for (std::string& word : words) {
        arguments.push_back(word.data());
    }
    arguments.push_back(nullptr);
    const int inherited[] = {static_cast<int>(handed.report), errors, program, static_cast<int>(handed.opener),
                             static_cast<int>(handed.screenshot), information[1], networkReady[0],
                             static_cast<int>(handed.sound)};
    const int output = s_relay->gameEnd(STDOUT_FILENO);
    const std::vector<int> viewDescriptors = view.descriptors();
    const int bwrapProgram = open(bwrap.c_str(), O_PATH | O_CLOEXEC);

    const pid_t guard = getpid();
    const pid_t child = fork();
    if (child == 0) {
        dispositions.restore();
        // Out of the terminal's foreground group: a Ctrl-C reaches the guard,
        // which hands it on, and not bwrap, whose end would end the game.
        setpgid(0, 0);
        takeNoTerminal(output, messages[1]);
        // A game started as root is an ordinary user in its view (a change
        // of user clears the parent-death signal: it comes after).
        if (!view.enterIdentity()) {
            static const char kCannot[] = "the game's own user cannot be entered\n";
            const ssize_t written = write(STDERR_FILENO, kCannot, sizeof kCannot - 1);
            (void)written;
            _exit(127);
        }
        if (!host::process::dieWithParent(guard)) {
            _exit(127);
        }
        for (const int fd : inherited) {
            if (fd >= 0) {
                fcntl(fd, F_SETFD, 0);
            }
        }
        for (const int fd : viewDescriptors) {
            fcntl(fd, F_SETFD, 0);
        }
        // bwrap as opened here: a game started as root runs it as its own
        // user, who may not reach the folder PATH found it in.
        syscall(SYS_execveat, bwrapProgram, "", arguments.data(), environment.data(), AT_EMPTY_PATH);
        static const char kCannot[] = "bwrap cannot be run\n";
        const ssize_t written = write(STDERR_FILENO, kCannot, sizeof kCannot - 1);
        (void)written;
        _exit(127);
    }
    const int forkError = errno;
    closeAll({errors, messages[1], information[1], networkReady[0], bwrapProgram});
    // bwrap copies the view's /etc from its own descriptors.
    view.closeCopies();
    if (child < 0) {
        *why = std::string("bwrap cannot be started: ") + std::strerror(forkError);
        closeAll({messages[0], information[0], networkReady[1]});
        return false;
    }
    fcntl(messages[0], F_SETFL, O_NONBLOCK);
    fcntl(information[0], F_SETFL, O_NONBLOCK);
    started->child = child;
    started->inView = true;
    started->messages = messages[0];
    started->information = information[0];
    started->pasta = pasta;
    started->loopbackPorts = loopbackPorts;
    started->networkReady = networkReady[1];
    return true;
}

// Starts the game as the guard's own child, in a session of its own; its
// process id, or -1 with errno's value in `error`.
pid_t startDirectly(int program, char** argv, Handed handed, const Dispositions& dispositions, int* error)
{
    int execResult[2] = {-1, -1};
    if (!makePipe(execResult)) {
        *error = errno;
        return -1;
    }
    const pid_t guard = getpid();
    handed.view = 0;
    handed.guard = guard;
    const std::string named = std::string(kGuardVariable) + "=" + describe(handed);
    std::vector<char*> environment = environmentWith(named);
    const int inherited[] = {static_cast<int>(handed.report), static_cast<int>(handed.opener),
                             static_cast<int>(handed.screenshot)};
    const int output = s_relay->gameEnd(STDOUT_FILENO);
    const int errors = s_relay->gameEnd(STDERR_FILENO);
    const pid_t game = fork();
    if (game == 0) {
        dispositions.restore();
        // No terminal: TIOCSTI cannot push into it.
        setsid();
        // The game dies with the guard.
        if (!host::process::dieWithParent(guard)) {
            _exit(127);
        }
        takeNoTerminal(output, errors);
        for (const int fd : inherited) {
            if (fd >= 0) {
                fcntl(fd, F_SETFD, 0);
            }
        }
        syscall(SYS_execveat, program, "", argv, environment.data(), AT_EMPTY_PATH);
        const int failure = errno;
        const ssize_t written = write(execResult[1], &failure, sizeof failure);
        (void)written;
        _exit(127);
    }
    *error = game < 0 ? errno : 0;
    close(execResult[1]);
    if (game > 0) {
        ssize_t got = 0;
        while ((got = read(execResult[0], error, sizeof *error)) < 0 && errno == EINTR) {
        }
        if (got != static_cast<ssize_t>(sizeof *error)) {
            *error = 0; // closed by the exec: the game runs
        }
    }
    close(execResult[0]);
    if (game > 0 && *error != 0) {
        while (waitpid(game, nullptr, 0) < 0 && errno == EINTR) {
        }
        return -1;
    }
    return game;
}

// The descriptors above the standard ones that the process was started
// with (a launcher's, an editor's, a shell's `exec 3>`): closed before the
// guard opens anything, so that the game, its helpers and the URL helper
// start with the standard ones and what the guard hands them on purpose.
// `kept` (the refusal's channel, close-on-exec; -1: none) stays the guard's.
void closeInheritedDescriptors(int kept)
{
    const auto closeRange = [](unsigned first, unsigned last) {
        if (first > last || syscall(SYS_close_range, first, last, 0) == 0) {
            return;
        }
        // A kernel before close_range (Linux 5.9): one at a time.
        struct rlimit limit {};
        const rlim_t most = getrlimit(RLIMIT_NOFILE, &limit) == 0 ? limit.rlim_cur : 1024;
        for (rlim_t fd = first; fd <= last && fd < most && fd < (1 << 20); ++fd) {
            close(static_cast<int>(fd));
        }
    };
    if (kept >= 3) {
        closeRange(3, static_cast<unsigned>(kept) - 1);
        closeRange(static_cast<unsigned>(kept) + 1, ~0U);
    } else {
        closeRange(3, ~0U);
    }
}

// The launcher's descriptor `fd` (--refusal-fd; -1: none) for the line of
// refuseAsRoot, made close-on-exec; -1 with one line when it is not open
// for writing.
int takeRefusalChannel(int fd)
{
    if (fd < 0) {
        return -1;
    }
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY) {
        std::fprintf(stderr,
                     "game: --refusal-fd %d names no descriptor open for writing; a refusal is said on the standard "
                     "error alone\n",
                     fd);
        return -1;
    }
    fcntl(fd, F_SETFD, FD_CLOEXEC);
    return fd;
}

// Where this process plays the game itself (no guard), the refusal's
// channel, which the game never holds, is closed.
void closeRefusalChannel()
{
    if (s_refusal >= 0) {
        close(s_refusal);
        s_refusal = -1;
    }
}

// The game's words as given, with its folders (--root, --data, --caches)
// as the guard resolved and made them: the game in its view finds them
// there as they are, with no link or ".." through a folder the view does
// not hold. Its own places are always named, the default ones too (in its
// view the game is another user, with another home); one refused is left
// out, and the game goes without it. The refusal's channel (--refusal-fd)
// is the guard's alone.
std::vector<std::string> resolvedWords(char** argv)
{
    const std::string root = e2d::FileUtilsLinux::getDefaultBundleRoot();
    const std::pair<const char*, std::string> places[] = {
        {"--data", e2d::FileUtils::getInstance()->getWritablePath()},
        {"--caches", host::paths::cachesDirectory()},
    };
    std::vector<std::string> words = {argv[0]};
    for (char** word = argv + 1; *word; ++word) {
        if (std::strcmp(*word, kRefusalFdOption) == 0 && word[1]) {
            ++word;
            continue;
        }
        const std::string option = *word;
        const bool place = option == places[0].first || option == places[1].first;
        if (!place) {
            words.push_back(option);
        }
        if (!gameOptionTakesValue(option) || !word[1]) {
            continue;
        }
        ++word;
        const std::string found = option == "--root" ? host::paths::resolved(root) : std::string();
        if (!place) {
            words.push_back(found.empty() ? *word : found);
        }
    }
    for (const auto& [option, folder] : places) {
        const std::string found = folder.empty() ? std::string() : host::paths::resolved(folder);
        if (!found.empty()) {
            words.insert(words.end(), {option, found});
        }
    }
    return words;
}

} // namespace

void start(char** givenArgv, const GameOptions& options)
{
    s_refusal = takeRefusalChannel(options.refusalFd);
    switch (takeGuardFromEnvironment()) {
    case Named::kTaken:
        // In its view the game is never root; a guard starts it as its own
        // child only where the view cannot be had, and never a game
        // started as root.
        if (startedAsRoot()) {
            refuseAsRoot("its stop guard started it outside its view");
        }
        closeRefusalChannel();
        return;
    case Named::kWrongly:
        // Never a guard under a guard.
        if (startedAsRoot()) {
            refuseAsRoot(std::string(kGuardVariable) + " does not name this game's stop guard, which makes its view");
        }
        closeRefusalChannel();
        std::fprintf(stderr, "game: %s does not name this game's stop guard; the game runs without one\n",
                     kGuardVariable);
        return;
    case Named::kNone:
        break;
    }
    closeInheritedDescriptors(s_refusal);
    // The words the game is started with, once its places are made (below).
    std::vector<std::string> words;
    std::vector<char*> wordPointers;
    char** argv = givenArgv;
    // Everything the child needs is made before the fork: the program (kept
    // open, so a new build in its place changes nothing), the game's places,
    // the pipes, the environment.
    const int program = aboveStandard(open("/proc/self/exe", O_PATH | O_CLOEXEC));
    int report[2] = {-1, -1};
    int wake[2] = {-1, -1};
    if (program < 0 || !makePipe(report) || !makePipe(wake)) {
        const std::string failure = std::strerror(errno);
        if (startedAsRoot()) {
            refuseAsRoot("the stop guard, which makes the game's view, cannot start (" + failure + ")");
        }
        std::fprintf(stderr, "game: the stop guard cannot start (%s); a script can keep signals from ending the game\n",
                     failure.c_str());
        closeAll({program, report[0], report[1], wake[0], wake[1]});
        closeRefusalChannel();
        return;
    }
    fcntl(report[0], F_SETFL, O_NONBLOCK);
    fcntl(wake[0], F_SETFL, O_NONBLOCK);
    fcntl(wake[1], F_SETFL, O_NONBLOCK);

    // The URL helper and the sound relay first, with the user's own
    // environment: the browser the one starts gets the user's TMPDIR, not
    // the game's private folder, and the other reaches the user's sound
    // server. Then the game's places. The helpers started here (the URL
    // opener, the sound relay, the temporary folder's remover) come before
    // the guard's handlers. What they write to a terminal passes the filter
    // the game's text does, through a copier that lives as long as they do.
    std::string soundWhy;
    bool soundStarted = true;
    {
        const HelperOutput helperOutput;
        e2d::desktop_opener::start();
        // (Without bwrap there is no view, and the game plays as it always did.)
        soundStarted = host::web::findProgram("bwrap").empty() || host::sound_relay::start(&s_soundRelay, &soundWhy);
    }
    if (!soundStarted) {
        std::fprintf(stderr, "game: the sound relay cannot start (%s); the game's sound in its view plays to nothing\n",
                     soundWhy.c_str());
    }
    s_soundRelay.ring = aboveStandard(s_soundRelay.ring);
    prepareLibraryCaches(true);
    s_ownTemporaryFolder = std::make_unique<PrivateTemporaryFolder>();
    const std::string& temporary = s_ownTemporaryFolder->path();
    Handed handed;
    handed.report = report[1];
    handed.temporary = temporary.empty() ? 0 : 1;
    s_relay = std::make_unique<OutputRelay>();
    s_relay->startCopier();
    handed.relayed = s_relay->gameEnd(STDOUT_FILENO) != STDOUT_FILENO ? 1 : 0;
    s_nullInput = aboveStandard(open("/dev/null", O_RDONLY | O_CLOEXEC));
    handed.screenshot = options.screenshot.empty() ? -1 : aboveStandard(openScreenshotFile(options.screenshot));
    handed.opener = aboveStandard(e2d::desktop_opener::handOverHelper());
    // Without a display the game starts its own, in the view's own /tmp.
    const char* display = std::getenv("DISPLAY");
    const bool ownDisplay = !display || !*display;
    // What the game reads of its own: the resource root, and of what lies
    // beside the executable only what the game runs, each file alone (the
    // executable, the movie check's program, the web pages' file guard).
    // The rest there, a file its owner keeps to itself say, is not in the
    // view: shown to a game started as root as its own, it would be read.
    // (The sound relay runs outside the view.)
    const std::vector<std::string> readable = {e2d::FileUtilsLinux::getDefaultBundleRoot(),
                                               host::paths::resolved("/proc/self/exe"),
                                               host::video::movieCheckProgram(),
                                               host::web::WebEngine::fileGuardModule()};
    GameView view(sandboxWritablePaths(temporary), readable, ownDisplay, options.shareNetwork);
    words = resolvedWords(givenArgv);
    for (std::string& word : words) {
        wordPointers.push_back(word.data());
    }
    wordPointers.push_back(nullptr);
    argv = wordPointers.data();
    // What the guard said so far goes out before it forks, and before it
    // ends with _exit.
    std::fflush(nullptr);

    s_guardSelf = getpid();
    s_wake = wake[1];
    // The handlers come before the fork, so that no signal finds the guard
    // without them; the game gets back what it would have had.
    Dispositions dispositions;
    dispositions.taken = {SIGCHLD};
    dispositions.taken.insert(dispositions.taken.end(), std::begin(kStopSignals), std::end(kStopSignals));
    std::vector<int> optional(std::begin(kPassedSignals), std::end(kPassedSignals));
    optional.insert(optional.end(), std::begin(kJobSignals), std::end(kJobSignals));
    for (const int signal : optional) {
        struct sigaction current = {};
        if (sigaction(signal, nullptr, &current) == 0 && current.sa_handler != SIG_IGN) {
            dispositions.taken.push_back(signal);
        }
    }
    dispositions.original.resize(dispositions.taken.size());
    for (size_t i = 0; i < dispositions.taken.size(); ++i) {
        struct sigaction action = {};
        action.sa_handler = onGuardSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART | (dispositions.taken[i] == SIGCHLD ? SA_NOCLDSTOP : 0);
        sigaction(dispositions.taken[i], &action, &dispositions.original[i]);
    }

    Started started;
    std::string why;
    handed.sound = s_soundRelay.ring;
    if (startInView(view, program, argv, handed, dispositions, loopbackPorts(options), &started, &why)) {
        superviseGame(started, wake[0], report[0], &why);
    }
    // Without the view the game reaches the sound server itself, as it
    // reaches the rest of the machine.
    host::sound_relay::end(&s_soundRelay, kSoundRelayEndMillis);
    handed.sound = -1;
    const std::string unmade = "the game's read-only view of the machine cannot be made (" + why + ")";
    if (startedAsRoot()) {
        refuseAsRoot(unmade);
    }
    std::fprintf(stderr,
                 "game: %s; it runs in its own confinement alone, sharing the machine's process ids\n",
                 unmade.c_str());
    int error = 0;
    started = Started();
    // Every process the game starts, however it leaves its parent, stays
    // below the guard, which ends it with the game.
    s_helpers = gameProcessesLeft();
    s_subreaper = prctl(PR_SET_CHILD_SUBREAPER, 1) == 0;
    started.child = startDirectly(program, argv, handed, dispositions, &error);
    if (started.child > 0) {
        superviseGame(started, wake[0], report[0], &why);
    }
    // The game could not start: this process plays it, unguarded, with the
    // places made for it.
    dispositions.restore();
    closeAll({program, report[0], report[1], wake[0], wake[1], s_nullInput});
    closeRefusalChannel();
    s_nullInput = -1;
    s_relay.reset();
    s_wake = -1;
    s_guardSelf = 0;
    e2d::desktop_opener::useHelper(static_cast<int>(handed.opener));
    s_madePlaces = true;
    s_temporaryFolder = temporary;
    s_screenshot = static_cast<int>(handed.screenshot);
    std::fprintf(stderr, "game: the stop guard cannot start the game (%s); a script can keep signals from ending it\n",
                 std::strerror(error));
}

pid_t guardProcess()
{
    return s_guard;
}

bool gameInView()
{
    return s_inView;
}

bool gameHasOwnNetwork()
{
    return s_ownNetwork;
}

void awaitNetwork()
{
    if (s_network < 0) {
        return;
    }
    // pasta's process id once it has set the namespace up; nothing when it
    // ended without.
    char report[32];
    const bool polled = waitReadable(s_network, kNetworkWaitMillis);
    ssize_t got = -1;
    if (polled) {
        while ((got = read(s_network, report, sizeof report)) < 0 && errno == EINTR) {
        }
    }
    if (got <= 0) {
        std::fprintf(stderr, "game: %s; the game has its own loopback and no network\n",
                     polled ? "pasta ended without setting up the game's network"
                                : "pasta has not set up the game's network in time");
    }
    close(s_network);
    s_network = -1;
}

bool madePlaces()
{
    return s_madePlaces;
}

const std::string& temporaryFolder()
{
    return s_temporaryFolder;
}

int screenshotFile()
{
    return s_screenshot;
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
