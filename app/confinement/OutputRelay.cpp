#include "app/confinement/OutputRelay.h"

#include "app/StopSignals.h"
#include "host/runtime/ChildProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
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
// What the guard writes to the copier once the game's output has ended.
constexpr char kOutputEnded = 'E';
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
            readInto(stream);
        }
        if (stream.writeAt >= 0 && waiting[stream.writeAt].revents != 0) {
            writeFrom(stream);
        }
    }
}

void OutputRelay::drain(int millis)
{
    const int64_t until = stop_signals::nowMillis() + millis;
    if (_copier > 0) {
        // The copier reads what the pipes hold, writes it and the end of the
        // colours, and ends: its end of `_done` closes.
        const ssize_t written = write(_control, &kOutputEnded, 1);
        (void)written;
        close(_control);
        _control = -1;
        bool ended = false;
        for (int64_t left = millis; !ended && left > 0; left = until - stop_signals::nowMillis()) {
            pollfd end{_done, POLLIN, 0};
            const int polled = poll(&end, 1, static_cast<int>(left));
            ended = polled > 0;
            if (polled == 0 || (polled < 0 && errno != EINTR)) {
                break;
            }
        }
        if (!ended) {
            kill(_copier, SIGKILL); // the terminal takes nothing: the rest is dropped
            endAttributesAfterDroppedText();
        }
        waitpid(_copier, nullptr, ended ? 0 : WNOHANG);
        close(_done);
        _done = -1;
        _copier = 0;
        return;
    }
    for (;;) {
        bool pending = false;
        for (Stream& stream : _streams) {
            // What the pipe still holds; once it holds nothing, the game's
            // output has ended (a process it left that writes on is not
            // waited for).
            bool emptied = false;
            while (stream.read >= 0 && stream.hasRoom() && !emptied) {
                emptied = !readInto(stream);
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
        pollfd waiting[kMaxWaits];
        const size_t count = addWaits(waiting);
        const int64_t left = until - stop_signals::nowMillis();
        const int polled = left > 0 ? poll(waiting, count, static_cast<int>(left)) : 0;
        if (polled < 0 && errno == EINTR) {
            continue;
        }
        if (polled <= 0) {
            break;
        }
        handle(waiting);
    }
    // The terminal has taken nothing for a while (output stopped, Ctrl-S):
    // what is left is dropped, but not the end of the colours, if it takes
    // that much now.
    for (Stream& stream : _streams) {
        const bool owed = stream.finished ? stream.endsAttributes && stream.heldBytes() > 0
                                          : stream.text.leavesAttributesSet();
        if (owed && stream.nonBlocking >= 0) {
            const ssize_t written = write(stream.nonBlocking, TerminalTextFilter::kResetSequence,
                                          sizeof TerminalTextFilter::kResetSequence - 1);
            (void)written;
        }
        stream.from = stream.to = 0;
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
    for (;;) {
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
            // The game's output has ended (or the guard has gone): what the
            // pipes hold is the rest of it.
            for (Stream& stream : _streams) {
                readToTheEnd(stream);
            }
            _exit(0);
        }
        for (int i = 0; i < 2; ++i) {
            if (readAt[i] >= 0 && waiting[readAt[i]].revents != 0) {
                readInto(_streams[i]);
                writeAll(_streams[i]);
            }
        }
    }
}

void OutputRelay::readToTheEnd(Stream& stream)
{
    while (stream.read >= 0 && readInto(stream)) {
        writeAll(stream);
    }
    if (stream.read >= 0) {
        close(stream.read);
        stream.read = -1;
        finish(stream);
    }
    writeAll(stream);
}

void OutputRelay::writeAll(Stream& stream)
{
    while (stream.heldBytes() > 0) {
        const ssize_t written = write(stream.terminal, stream.held.get() + stream.from, stream.heldBytes());
        if (written > 0) {
            stream.from += static_cast<size_t>(written);
        } else if (written == 0 || errno != EINTR) {
            break; // the terminal has gone: nothing to copy to
        }
    }
    stream.from = stream.to = 0;
}

bool OutputRelay::readInto(Stream& stream)
{
    // What the filter makes of what is read fits in the room left, with the
    // stream's end.
    const size_t room = kBufferBytes - stream.heldBytes();
    if (room < kReadReserve + TerminalTextFilter::kMaxGrowth) {
        return false;
    }
    const size_t most = std::min(kReadBytes, (room - kReadReserve) / TerminalTextFilter::kMaxGrowth);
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
        return true;
    }
    if (got == 0 || errno != EAGAIN) {
        close(stream.read);
        stream.read = -1;
        finish(stream);
    }
    return false;
}

void OutputRelay::finish(Stream& stream)
{
    if (!stream.finished) {
        stream.finished = true;
        stream.endsAttributes = stream.text.leavesAttributesSet();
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
