#include "app/confinement/OutputRelay.h"

#include "app/StopSignals.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace {

// The most written to a terminal at once: about what a terminal that has
// said it takes bytes takes without blocking.
constexpr size_t kWriteChunk = 256;

} // namespace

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
        for (int& end : ends) {
            if (end < 3) {
                const int moved = fcntl(end, F_DUPFD_CLOEXEC, 3);
                close(end);
                end = moved;
            }
        }
        if (ends[0] < 0 || ends[1] < 0) {
            for (const int end : ends) {
                if (end >= 0) {
                    close(end);
                }
            }
            continue;
        }
        fcntl(ends[0], F_SETFL, O_NONBLOCK);
        stream.read = ends[0];
        stream.write = ends[1];
    }
}

OutputRelay::~OutputRelay()
{
    closeGameEnds();
    for (Stream& stream : _streams) {
        if (stream.read >= 0) {
            close(stream.read);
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

void OutputRelay::addWaits(std::vector<pollfd>* waiting)
{
    for (Stream& stream : _streams) {
        stream.readAt = -1;
        stream.writeAt = -1;
        if (stream.read >= 0 && stream.held.size() < kBufferBytes) {
            stream.readAt = static_cast<int>(waiting->size());
            waiting->push_back({stream.read, POLLIN, 0});
        }
        if (!stream.held.empty()) {
            stream.writeAt = static_cast<int>(waiting->size());
            waiting->push_back({stream.terminal, POLLOUT, 0});
        }
    }
}

void OutputRelay::handle(const std::vector<pollfd>& waiting)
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
    for (;;) {
        std::vector<pollfd> waiting;
        for (Stream& stream : _streams) {
            // What the pipe still holds (its writers have gone or go on).
            while (stream.read >= 0 && stream.held.size() < kBufferBytes && readInto(stream)) {
            }
        }
        addWaits(&waiting);
        const int64_t left = until - stop_signals::nowMillis();
        bool pending = false;
        for (const Stream& stream : _streams) {
            pending = pending || !stream.held.empty();
        }
        if (!pending || left <= 0 || poll(waiting.data(), waiting.size(), static_cast<int>(left)) <= 0) {
            return;
        }
        handle(waiting);
    }
}

bool OutputRelay::readInto(Stream& stream)
{
    char buffer[4096];
    // What the filter makes of what is read fits in the room left.
    const size_t room = kBufferBytes - std::min(stream.held.size(), kBufferBytes);
    const size_t most = std::max<size_t>(1, room / TerminalTextFilter::kMaxGrowth);
    const ssize_t got = read(stream.read, buffer, std::min(sizeof buffer, most));
    if (got > 0) {
        stream.text.filter(buffer, static_cast<size_t>(got), &stream.held);
        return true;
    }
    if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
        stream.text.finish(&stream.held);
        close(stream.read);
        stream.read = -1;
    }
    return false;
}

void OutputRelay::writeFrom(Stream& stream)
{
    const ssize_t written = write(stream.terminal, stream.held.data(), std::min(stream.held.size(), kWriteChunk));
    if (written > 0) {
        stream.held.erase(0, static_cast<size_t>(written));
    } else if (written < 0 && errno != EINTR && errno != EAGAIN) {
        stream.held.clear(); // the terminal has gone: nothing to copy to
    }
}
