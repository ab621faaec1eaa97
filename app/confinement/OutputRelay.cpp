#include "app/confinement/OutputRelay.h"

#include "app/StopSignals.h"
#include "engine/platform/linux/AtomicFile.h"
#include "host/runtime/ChildProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// The most written at once to a terminal the relay could not open anew
// (and so writes to as the guard holds it, blocking): about what a
// terminal that has said it takes bytes takes without blocking.
constexpr size_t kBlockingWriteChunk = 256;
// What the game's pipe holds, so that the game goes on writing while the
// guard copies (the kernel's limit for the user may make it less).
constexpr int kPipeBytes = 1 << 20;
// What the guard writes to the copier: the game's output has ended; the
// copy is to be cut (a stop signal while the copier writes the rest).
constexpr char kOutputEnded = 'E';
constexpr char kCutNow = 'C';
// What the copier writes to the guard once the output has ended: it lives;
// it has cut the copy and writes its end, as the terminal takes it.
constexpr char kAlive = '.';
constexpr char kCutMade = 'X';
// Once the output has ended, the copier's write comes back this often
// when the terminal takes nothing (a tick), so that it hears the guard and
// counts the time the terminal has taken nothing: ticks, not the clock, so
// that a copier stopped with Ctrl-Z meanwhile does not count that time.
constexpr int kTickMillis = 250;
constexpr int kStallTicks = OutputRelay::kStallMillis / kTickMillis;
// How often the copier says it lives, at least, once the output has ended.
constexpr int kAliveMillis = 500;
// A copier that has not said it lives for this long is stopped or hung:
// the guard ends it.
constexpr int kSilentCopierMillis = 3000;
// How long the guard waits, at most, for the copier to be in its write of
// the cut's end (which the shell's next write then waits for).
constexpr int kCutWriteMillis = 1000;
// What a read may add to what is held: its bytes filtered, what the filter
// held from before, and the stream's end.
constexpr size_t kReadReserve = TerminalTextFilter::kMaxSequenceBytes + TerminalTextFilter::kMaxFinishBytes;

// `fd` moved above the standard descriptors (-1 stays -1).
int aboveStandard(int fd)
{
    if (fd < 0 || fd > STDERR_FILENO) {
        return fd;
    }
    const int moved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    close(fd);
    return moved;
}

// The terminal `fd` is on, opened anew with a file description of its own
// that does not block; -1 when it cannot be (the guard then writes through
// `fd`, a little at a time).
int openNonBlocking(int fd)
{
    char path[32];
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
    const int opened = aboveStandard(open(path, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    struct stat given {};
    struct stat found {};
    if (opened >= 0 && fstat(fd, &given) == 0 && fstat(opened, &found) == 0 && S_ISCHR(found.st_mode) &&
        found.st_rdev == given.st_rdev && isatty(opened)) {
        return opened;
    }
    if (opened >= 0) {
        close(opened);
    }
    return -1;
}

// In a process just forked: closes every descriptor above the standard
// ones but the `count` in `kept` (ascending, -1s first). Allocates nothing.
void closeAllBut(const int* kept, size_t count)
{
    unsigned from = 3;
    const auto closeRange = [](unsigned first, unsigned last) {
        if (syscall(SYS_close_range, first, last, 0) != 0) {
            // A kernel before close_range (Linux 5.9): one at a time.
            struct rlimit limit {};
            const rlim_t most = getrlimit(RLIMIT_NOFILE, &limit) == 0 ? limit.rlim_cur : 1024;
            for (rlim_t fd = first; fd <= last && fd < most && fd < (1 << 20); ++fd) {
                close(static_cast<int>(fd));
            }
        }
    };
    for (size_t i = 0; i < count; ++i) {
        if (kept[i] < static_cast<int>(from)) {
            continue;
        }
        if (static_cast<unsigned>(kept[i]) > from) {
            closeRange(from, static_cast<unsigned>(kept[i]) - 1);
        }
        from = static_cast<unsigned>(kept[i]) + 1;
    }
    closeRange(from, ~0U);
}

// The copier's ticks, once the output has ended.
void tick(bool on)
{
    const timeval every = {0, on ? kTickMillis * 1000 : 0};
    const itimerval timer = {every, every};
    setitimer(ITIMER_REAL, &timer, nullptr);
}

volatile sig_atomic_t s_ticking = 0;

void onTick(int) {}

// The guard's SIGURG, once the output has ended, ends a write that waits
// (EINTR, or the bytes written so far) and starts the ticks. Not earlier:
// while the game plays, the copier's writes end only where what it read
// ends, never inside a sequence another writer could finish. (SIGURG is
// ignored until the copier takes it, and nothing else sends it one.)
void onOutputEnded(int)
{
    if (!s_ticking) {
        s_ticking = 1;
        const int saved = errno;
        tick(true);
        errno = saved;
    }
}

char* appendText(char* out, const char* text, size_t size)
{
    std::memcpy(out, text, size);
    return out + size;
}

char* appendNumber(char* out, size_t number)
{
    char digits[24];
    size_t count = 0;
    do {
        digits[count++] = static_cast<char>('0' + number % 10);
        number /= 10;
    } while (number != 0);
    while (count > 0) {
        *out++ = digits[--count];
    }
    return out;
}

// The bytes the pipe `fd` holds (0 for -1).
size_t pipeHolds(int fd)
{
    int bytes = 0;
    return fd >= 0 && ioctl(fd, FIONREAD, &bytes) == 0 && bytes > 0 ? static_cast<size_t>(bytes) : 0;
}

} // namespace

bool OutputRelay::Stream::hasRoom() const
{
    // Reads wait until the terminal has taken most of what was read last,
    // so that each read is a big one and what is left to move before it
    // is little.
    return heldBytes() <= kReadBytes / 2;
}

OutputRelay::OutputRelay()
{
    for (int i = 0; i < 2; ++i) {
        Stream& stream = _streams[i];
        stream.terminal = STDOUT_FILENO + i;
        int ends[2];
        if (!isatty(stream.terminal) || pipe2(ends, O_CLOEXEC) != 0) {
            continue;
        }
        // Both ends above the standard descriptors.
        ends[0] = aboveStandard(ends[0]);
        ends[1] = aboveStandard(ends[1]);
        if (ends[0] < 0 || ends[1] < 0) {
            for (const int end : ends) {
                if (end >= 0) {
                    close(end);
                }
            }
            continue;
        }
        fcntl(ends[0], F_SETFL, O_NONBLOCK);
        fcntl(ends[0], F_SETPIPE_SZ, kPipeBytes); // else the kernel's default
        stream.read = ends[0];
        stream.write = ends[1];
        stream.nonBlocking = openNonBlocking(stream.terminal);
        stream.held = std::make_unique<char[]>(kBufferBytes);
        if (!_readBuffer) {
            _readBuffer = std::make_unique<char[]>(kReadBytes);
        }
    }
    struct stat output {};
    struct stat errors {};
    _sameTerminal = _streams[0].held && _streams[1].held && fstat(STDOUT_FILENO, &output) == 0 &&
                    fstat(STDERR_FILENO, &errors) == 0 && output.st_rdev == errors.st_rdev;
}

OutputRelay::~OutputRelay()
{
    if (_control >= 0) {
        // The copier reads what is left and ends.
        const ssize_t written = write(_control, &kOutputEnded, 1);
        (void)written;
        close(_control);
    }
    if (_done >= 0) {
        close(_done);
    }
    closeGameEnds();
    for (Stream& stream : _streams) {
        for (const int fd : {stream.read, stream.nonBlocking}) {
            if (fd >= 0) {
                close(fd);
            }
        }
    }
}

int OutputRelay::gameEnd(int standard) const
{
    const Stream& stream = _streams[standard == STDERR_FILENO ? 1 : 0];
    return stream.write >= 0 ? stream.write : standard;
}

void OutputRelay::closeGameEnds()
{
    for (Stream& stream : _streams) {
        if (stream.write >= 0) {
            close(stream.write);
            stream.write = -1;
        }
    }
}

bool OutputRelay::startCopier()
{
    if (_streams[0].read < 0 && _streams[1].read < 0) {
        return true; // no terminal
    }
    int control[2] = {-1, -1};
    int done[2] = {-1, -1};
    if (pipe2(control, O_CLOEXEC) != 0 || pipe2(done, O_CLOEXEC) != 0) {
        std::fprintf(stderr,
                     "game: the game's output cannot be copied by a process of its own (%s); the guard copies it\n",
                     std::strerror(errno));
        for (const int fd : {control[0], control[1], done[0], done[1]}) {
            if (fd >= 0) {
                close(fd);
            }
        }
        return false;
    }
    for (int* fd : {&control[0], &control[1], &done[0], &done[1]}) {
        *fd = aboveStandard(*fd);
    }
    // What the guard says so far goes out before the fork.
    std::fflush(nullptr);
    const pid_t pid = control[0] < 0 || control[1] < 0 || done[0] < 0 || done[1] < 0 ? -1 : fork();
    if (pid == 0) {
        _control = control[0];
        _done = done[1];
        copyToTheEnd();
    }
    const int forkError = errno;
    for (const int fd : {control[0], done[1]}) {
        if (fd >= 0) {
            close(fd);
        }
    }
    if (pid < 0) {
        std::fprintf(stderr,
                     "game: the game's output cannot be copied by a process of its own (%s); the guard copies it\n",
                     std::strerror(forkError));
        for (const int fd : {control[1], done[0]}) {
            if (fd >= 0) {
                close(fd);
            }
        }
        return false;
    }
    _copier = pid;
    _control = control[1];
    _done = done[0];
    // The copier alone reads the pipes and writes to the terminal.
    for (Stream& stream : _streams) {
        for (int* fd : {&stream.read, &stream.nonBlocking}) {
            if (*fd >= 0) {
                close(*fd);
                *fd = -1;
            }
        }
        stream.finished = true;
    }
    return true;
}

void OutputRelay::addWaits(std::vector<pollfd>* waiting)
{
    const size_t before = waiting->size();
    waiting->resize(before + kMaxWaits);
    const size_t added = addWaits(waiting->data() + before);
    for (Stream& stream : _streams) {
        for (int* at : {&stream.readAt, &stream.writeAt}) {
            *at = *at < 0 ? -1 : *at + static_cast<int>(before);
        }
    }
    waiting->resize(before + added);
}

void OutputRelay::handle(const std::vector<pollfd>& waiting)
{
    handle(waiting.data());
}

size_t OutputRelay::addWaits(pollfd* waiting)
{
    size_t count = 0;
    for (Stream& stream : _streams) {
        stream.readAt = -1;
        stream.writeAt = -1;
        if (stream.read >= 0 && stream.hasRoom()) {
            stream.readAt = static_cast<int>(count);
            waiting[count++] = {stream.read, POLLIN, 0};
        }
        if (stream.heldBytes() > 0) {
            stream.writeAt = static_cast<int>(count);
            waiting[count++] = {stream.nonBlocking >= 0 ? stream.nonBlocking : stream.terminal, POLLOUT, 0};
        }
    }
    return count;
}

void OutputRelay::handle(const pollfd* waiting)
{
    for (Stream& stream : _streams) {
        if (stream.readAt >= 0 && waiting[stream.readAt].revents != 0) {
            readInto(stream, kReadBytes);
        }
        if (stream.writeAt >= 0 && waiting[stream.writeAt].revents != 0) {
            writeFrom(stream);
        }
    }
}

void OutputRelay::drain(int wake)
{
    if (_copier > 0) {
        awaitCopier(wake);
    } else {
        copyOnTheLoop(wake);
    }
}

void OutputRelay::awaitCopier(int wake)
{
    // The copier reads what the pipes hold, writes it and the end of the
    // colours, and ends: its end of `_done` closes. Meanwhile it says it
    // lives, or that it has cut the copy. (It may have ended already, its
    // pipes having ended: no SIGPIPE for what this process tells it.)
    signal(SIGPIPE, SIG_IGN);
    const ssize_t said = write(_control, &kOutputEnded, 1);
    (void)said;
    kill(_copier, SIGURG); // a write that waits comes back to hear it
    int64_t heard = stop_signals::nowMillis();
    bool cutAsked = false;
    bool ended = false;
    bool cutMade = false;
    while (!ended && !cutMade) {
        const int64_t left = heard + kSilentCopierMillis - stop_signals::nowMillis();
        if (left <= 0) {
            break;
        }
        pollfd waiting[2] = {{_done, POLLIN, 0}, {wake, POLLIN, 0}};
        if (poll(waiting, wake >= 0 ? 2 : 1, static_cast<int>(left)) <= 0) {
            continue;
        }
        if (waiting[0].revents != 0) {
            char bytes[64];
            const ssize_t got = read(_done, bytes, sizeof bytes);
            ended = got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN);
            if (got > 0) {
                heard = stop_signals::nowMillis();
                cutMade = std::memchr(bytes, kCutMade, static_cast<size_t>(got)) != nullptr;
            }
        }
        if (wake < 0 || waiting[1].revents == 0) {
            continue;
        }
        unsigned char signals[64];
        const ssize_t got = read(wake, signals, sizeof signals);
        for (ssize_t i = 0; i < got; ++i) {
            const int signal = signals[i];
            if (signal == SIGTSTP) {
                kill(_copier, SIGSTOP);
                raise(SIGSTOP);
                kill(_copier, SIGCONT);
                heard = stop_signals::nowMillis();
            } else if (signal == SIGCONT) {
                heard = stop_signals::nowMillis();
            } else if (signal != SIGCHLD && signal != SIGUSR1 && signal != SIGUSR2 && !cutAsked) {
                const ssize_t written = write(_control, &kCutNow, 1);
                (void)written;
                cutAsked = true;
            }
        }
    }
    if (cutMade) {
        // The copier writes the cut's end as the terminal takes it, after
        // this process if need be: once its write waits for the terminal,
        // what the shell writes after this process waits behind it.
        for (int i = 0; i < kCutWriteMillis; ++i) {
            pid_t parent = 0;
            char state = 0;
            if (!host::process::readProcessStat(_copier, &parent, &state) || (state != 'R' && state != 'D')) {
                break;
            }
            usleep(1000);
        }
        waitpid(_copier, nullptr, WNOHANG);
    } else if (ended) {
        waitpid(_copier, nullptr, 0);
    } else {
        // Stopped or hung: the rest is dropped.
        kill(_copier, SIGKILL);
        waitpid(_copier, nullptr, 0);
        endAttributesAfterDroppedText();
    }
    close(_control);
    _control = -1;
    close(_done);
    _done = -1;
    _copier = 0;
}

void OutputRelay::copyOnTheLoop(int wake)
{
    int64_t takenAt = stop_signals::nowMillis();
    bool stopped = false;
    for (;;) {
        bool pending = false;
        for (Stream& stream : _streams) {
            // What the pipe still holds; once it holds nothing, the game's
            // output has ended (a process it left that writes on is not
            // waited for).
            bool emptied = false;
            while (stream.read >= 0 && stream.hasRoom() && !emptied) {
                emptied = readInto(stream, kReadBytes) == 0;
            }
            if (emptied && stream.read >= 0) {
                close(stream.read);
                stream.read = -1;
                finish(stream);
            }
            pending = pending || stream.read >= 0 || stream.heldBytes() > 0;
        }
        if (!pending) {
            return;
        }
        const int64_t left = takenAt + kStallMillis - stop_signals::nowMillis();
        if (stopped || left <= 0) {
            break;
        }
        pollfd waiting[kMaxWaits + 1];
        const size_t count = addWaits(waiting);
        waiting[count] = {wake, POLLIN, 0};
        if (poll(waiting, count + (wake >= 0 ? 1 : 0), static_cast<int>(left)) <= 0) {
            continue;
        }
        if (wake >= 0 && waiting[count].revents != 0) {
            unsigned char signals[64];
            const ssize_t got = read(wake, signals, sizeof signals);
            for (ssize_t i = 0; i < got; ++i) {
                const int signal = signals[i];
                if (signal == SIGTSTP) {
                    raise(SIGSTOP);
                    takenAt = stop_signals::nowMillis();
                } else if (signal != SIGCHLD && signal != SIGUSR1 && signal != SIGUSR2 && signal != SIGCONT) {
                    stopped = true;
                }
            }
        }
        const size_t before = _written;
        handle(waiting);
        if (_written != before) {
            takenAt = stop_signals::nowMillis();
        }
    }
    // The terminal has taken nothing for a while (output stopped, Ctrl-S),
    // or a stop signal came: what is left is dropped, but not the end of
    // what was begun, the colours' and the line, if the terminal takes
    // them now.
    CutEnd ends[2];
    cut(stopped, ends);
    for (int i = 0; i < 2; ++i) {
        if (ends[i].size > 0 && _streams[i].nonBlocking >= 0) {
            const ssize_t written = write(_streams[i].nonBlocking, ends[i].bytes, ends[i].size);
            (void)written;
        }
    }
}

void OutputRelay::cut(bool stopped, CutEnd ends[2])
{
    // Each terminal's end: the rest of the sequence or character begun at
    // the cut, the end of the colours, and a line of what was not shown,
    // once for a terminal that shows both streams.
    size_t dropped[2] = {0, 0};
    bool begun[2] = {false, false};
    for (int i = 0; i < 2; ++i) {
        Stream& stream = _streams[i];
        if (!stream.held) {
            continue;
        }
        const size_t end = TerminalTextFilter::unitEnd(stream.held.get(), stream.to, stream.from);
        ends[i].size = static_cast<size_t>(appendText(ends[i].bytes, stream.held.get() + stream.from, end - stream.from) -
                                           ends[i].bytes);
        begun[i] = stream.heldBytes() > 0;
        dropped[i] = stream.to - end;
        stream.from = stream.to = 0;
        if (!_ending) {
            stream.left = pipeHolds(stream.read); // copied on the loop: what the pipe holds is the rest
        }
        while (stream.read >= 0 && stream.left > 0) {
            const ssize_t got = read(stream.read, _readBuffer.get(), std::min(kReadBytes, stream.left));
            if (got <= 0 && !(got < 0 && errno == EINTR)) {
                break;
            }
            dropped[i] += static_cast<size_t>(std::max<ssize_t>(got, 0));
            stream.left -= static_cast<size_t>(std::max<ssize_t>(got, 0));
        }
        if (stream.read >= 0) {
            close(stream.read);
            stream.read = -1;
        }
        stream.finished = true;
    }
    // A terminal that shows both streams gets it all where the copy stopped.
    const int said = begun[1] && !begun[0] ? 1 : 0;
    if (_sameTerminal) {
        dropped[said] += dropped[1 - said];
        dropped[1 - said] = 0;
    }
    static constexpr char kStalled[] = "game: the terminal took nothing for ";
    static constexpr char kStopped[] = "game: the copy to the terminal was stopped";
    static constexpr char kNotShown[] = " bytes of the game's output were not shown\n";
    for (int i = 0; i < 2; ++i) {
        const bool owed = _sameTerminal ? i == said
                                        : dropped[i] > 0 || begun[i] || _streams[i].text.leavesAttributesSet();
        if (!_streams[i].held || !owed) {
            continue;
        }
        char* at = ends[i].bytes + ends[i].size;
        at = appendText(at, TerminalTextFilter::kResetSequence, sizeof TerminalTextFilter::kResetSequence - 1);
        if (dropped[i] > 0) {
            if (!_atLineStart || ends[i].size > 0) {
                *at++ = '\n';
            }
            if (stopped) {
                at = appendText(at, kStopped, sizeof kStopped - 1);
            } else {
                at = appendText(at, kStalled, sizeof kStalled - 1);
                at = appendNumber(at, kStallMillis / 1000);
                at = appendText(at, " s", 2);
            }
            at = appendText(at, "; the last ", 11);
            at = appendNumber(at, dropped[i]);
            at = appendText(at, kNotShown, sizeof kNotShown - 1);
        }
        ends[i].size = static_cast<size_t>(at - ends[i].bytes);
    }
}

void OutputRelay::endAttributesAfterDroppedText()
{
    // The copier may have been ended in the middle of a sequence, and with
    // colours set: a cancel ends the sequence (the terminal shows nothing
    // for it), the reset the colours. Written once, if the terminal takes
    // that much now; nothing is waited for.
    static constexpr char kCancelAndReset[] = "\x18\x1b[0m";
    for (Stream& stream : _streams) {
        if (!stream.held) {
            continue; // no terminal: nothing was copied
        }
        const int terminal = openNonBlocking(stream.terminal);
        if (terminal >= 0) {
            const ssize_t written = write(terminal, kCancelAndReset, sizeof kCancelAndReset - 1);
            (void)written;
            close(terminal);
        }
    }
}

void OutputRelay::copyToTheEnd()
{
    closeGameEnds();
    int kept[4];
    size_t count = 0;
    for (const int fd : {_streams[0].read, _streams[1].read, _control, _done}) {
        kept[count++] = fd;
    }
    std::sort(kept, kept + count);
    closeAllBut(kept, count);
    // Ctrl-C, a hang-up of the terminal and its end leave it copying (its
    // writes failing) until its writers end: none of them is ended by a
    // full pipe, nor by a write to a pipe nobody reads.
    host::process::takeDefaultSignals();
    for (const int signal : {SIGINT, SIGQUIT, SIGHUP, SIGPIPE}) {
        ::signal(signal, SIG_IGN);
    }
    // Neither restarts a write that waits.
    struct sigaction taken {};
    sigemptyset(&taken.sa_mask);
    taken.sa_handler = onTick;
    sigaction(SIGALRM, &taken, nullptr);
    taken.sa_handler = onOutputEnded;
    sigaction(SIGURG, &taken, nullptr);
    if (_done >= 0) {
        fcntl(_done, F_SETFL, O_NONBLOCK);
    }
    for (;;) {
        if (_ending) {
            copyTheRest();
        }
        pollfd waiting[3];
        int readAt[2] = {-1, -1};
        size_t waits = 0;
        for (int i = 0; i < 2; ++i) {
            if (_streams[i].read >= 0) {
                readAt[i] = static_cast<int>(waits);
                waiting[waits++] = {_streams[i].read, POLLIN, 0};
            }
        }
        if (waits == 0) {
            _exit(0);
        }
        const int controlAt = _control >= 0 ? static_cast<int>(waits) : -1;
        if (controlAt >= 0) {
            waiting[waits++] = {_control, POLLIN, 0};
        }
        if (poll(waiting, waits, -1) <= 0) {
            continue;
        }
        if (controlAt >= 0 && waiting[controlAt].revents != 0) {
            listenToGuard();
            continue;
        }
        for (int i = 0; i < 2; ++i) {
            if (readAt[i] >= 0 && waiting[readAt[i]].revents != 0) {
                readInto(_streams[i], kReadBytes);
                writeAll(_streams[i]);
            }
        }
    }
}

void OutputRelay::listenToGuard()
{
    pollfd said{_control, POLLIN, 0};
    if (_control < 0 || poll(&said, 1, 0) <= 0) {
        return;
    }
    char bytes[16];
    const ssize_t got = read(_control, bytes, sizeof bytes);
    if (got == 0 || (got < 0 && errno != EINTR)) {
        // The guard has gone: the output has ended.
        close(_control);
        _control = -1;
        startEnding();
    }
    for (ssize_t i = 0; i < got; ++i) {
        if (bytes[i] == kOutputEnded) {
            startEnding();
        } else if (bytes[i] == kCutNow) {
            _cutAsked = true;
        }
    }
}

void OutputRelay::startEnding()
{
    if (_ending) {
        return;
    }
    // The output is what the pipes hold now: a process the game left that
    // writes on is not waited for.
    _ending = true;
    _idleTicks = 0;
    for (Stream& stream : _streams) {
        stream.left = pipeHolds(stream.read);
    }
    // (Where the guard has gone, no SIGURG of its starts them.)
    if (!s_ticking) {
        s_ticking = 1;
        tick(true);
    }
}

void OutputRelay::copyTheRest()
{
    sayAlive();
    for (Stream& stream : _streams) {
        if (!stream.held) {
            continue; // no terminal
        }
        while (stream.read >= 0 && stream.left > 0 && readInto(stream, stream.left) > 0) {
            writeAll(stream);
            listenToGuard();
            sayAlive();
            if (_cutAsked) {
                cutAndEnd();
            }
        }
        if (stream.read >= 0) {
            close(stream.read);
            stream.read = -1;
        }
        finish(stream);
        writeAll(stream);
    }
    _exit(0);
}

void OutputRelay::cutAndEnd()
{
    // The end goes in one write, which nothing interrupts: what others
    // write to the terminal meanwhile waits for all of it.
    tick(false);
    sigset_t interrupting;
    sigemptyset(&interrupting);
    sigaddset(&interrupting, SIGALRM);
    sigaddset(&interrupting, SIGURG);
    sigprocmask(SIG_BLOCK, &interrupting, nullptr);
    CutEnd ends[2];
    cut(_cutAsked, ends);
    if (_done >= 0) {
        const ssize_t said = write(_done, &kCutMade, 1);
        (void)said;
    }
    for (int i = 0; i < 2; ++i) {
        e2d::writeAll(_streams[i].terminal, ends[i].bytes, ends[i].size); // stops where the terminal fails
    }
    _exit(0);
}

void OutputRelay::sayAlive()
{
    const int64_t now = stop_signals::nowMillis();
    if (_ending && _done >= 0 && now - _saidAt >= kAliveMillis) {
        const ssize_t said = write(_done, &kAlive, 1);
        (void)said;
        _saidAt = now;
    }
}

void OutputRelay::writeAll(Stream& stream)
{
    while (stream.heldBytes() > 0) {
        const ssize_t written = write(stream.terminal, stream.held.get() + stream.from, stream.heldBytes());
        if (written > 0) {
            stream.from += static_cast<size_t>(written);
            _atLineStart = stream.held[stream.from - 1] == '\n';
            _idleTicks = 0;
        } else if (written == 0 || errno != EINTR) {
            break; // the terminal has gone: nothing to copy to
        } else if (_ending) {
            ++_idleTicks;
        }
        if (stream.heldBytes() == 0) {
            break;
        }
        // A tick, or the guard's SIGURG, came before the end of the write.
        listenToGuard();
        sayAlive();
        if (_ending && (_cutAsked || _idleTicks >= kStallTicks)) {
            cutAndEnd();
        }
    }
    stream.from = stream.to = 0;
}

size_t OutputRelay::readInto(Stream& stream, size_t most)
{
    // What the filter makes of what is read fits in the room left, with the
    // stream's end.
    const size_t room = kBufferBytes - stream.heldBytes();
    if (room < kReadReserve + TerminalTextFilter::kMaxGrowth) {
        return 0;
    }
    most = std::min({most, kReadBytes, (room - kReadReserve) / TerminalTextFilter::kMaxGrowth});
    if (kBufferBytes - stream.to < TerminalTextFilter::maxOutput(most) + TerminalTextFilter::kMaxFinishBytes) {
        std::memmove(stream.held.get(), stream.held.get() + stream.from, stream.heldBytes());
        stream.to -= stream.from;
        stream.from = 0;
    }
    ssize_t got = -1;
    do {
        got = read(stream.read, _readBuffer.get(), most);
    } while (got < 0 && errno == EINTR);
    if (got > 0) {
        stream.to += stream.text.filter(_readBuffer.get(), static_cast<size_t>(got), stream.held.get() + stream.to);
        stream.left -= std::min(stream.left, static_cast<size_t>(got));
        return static_cast<size_t>(got);
    }
    if (got == 0 || errno != EAGAIN) {
        close(stream.read);
        stream.read = -1;
        finish(stream);
    }
    return 0;
}

void OutputRelay::finish(Stream& stream)
{
    if (!stream.finished) {
        stream.finished = true;
        stream.to += stream.text.finish(stream.held.get() + stream.to);
    }
}

void OutputRelay::writeFrom(Stream& stream)
{
    const bool blocking = stream.nonBlocking < 0;
    const size_t size = blocking ? std::min(stream.heldBytes(), kBlockingWriteChunk) : stream.heldBytes();
    const int terminal = blocking ? stream.terminal : stream.nonBlocking;
    const ssize_t written = write(terminal, stream.held.get() + stream.from, size);
    if (written > 0) {
        stream.from += static_cast<size_t>(written);
        _written += static_cast<size_t>(written);
        _atLineStart = stream.held[stream.from - 1] == '\n';
    } else if (written < 0 && errno != EINTR && errno != EAGAIN) {
        stream.from = stream.to; // the terminal has gone: nothing to copy to
    }
    if (stream.from == stream.to) {
        stream.from = stream.to = 0;
    }
}

HelperOutput::HelperOutput()
{
    // What this process said so far goes out before the fork, and to the
    // terminal as it is.
    std::fflush(nullptr);
    OutputRelay relay;
    const int ends[2] = {relay.gameEnd(STDOUT_FILENO), relay.gameEnd(STDERR_FILENO)};
    if (ends[0] == STDOUT_FILENO && ends[1] == STDERR_FILENO) {
        return; // no terminal
    }
    const pid_t pid = fork();
    if (pid == 0) {
        relay.copyToTheEnd();
    }
    if (pid < 0) {
        std::fprintf(stderr, "game: the helpers' output cannot be copied (%s); they write to the terminal as it is\n",
                     std::strerror(errno));
        return;
    }
    for (int i = 0; i < 2; ++i) {
        const int standard = STDOUT_FILENO + i;
        if (ends[i] == standard) {
            continue;
        }
        _saved[i] = fcntl(standard, F_DUPFD_CLOEXEC, 3);
        if (_saved[i] >= 0 && dup2(ends[i], standard) < 0) {
            close(_saved[i]);
            _saved[i] = -1;
        }
    }
    // The relay's own ends close here: the copier and the standard
    // descriptors hold them.
}

HelperOutput::~HelperOutput()
{
    std::fflush(nullptr);
    for (int i = 0; i < 2; ++i) {
        if (_saved[i] >= 0) {
            dup2(_saved[i], STDOUT_FILENO + i);
            close(_saved[i]);
        }
    }
}
