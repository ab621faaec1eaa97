/*
 * Formats a message into a stack buffer and ends it with a newline. It prints and flushes that
 * line to stdout, then hands the same line to the forwarder when one is set.
 */
#include "engine/core/Log.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

namespace e2d {

namespace {
constexpr int kLogBufferSize = 16 * 1024;
// Room for the formatted text, the appended newline and the terminator.
constexpr int kLogFormatLimit = kLogBufferSize - 3;

std::atomic<LogForwarder> s_forwarder{nullptr};
} // namespace

void setLogForwarder(LogForwarder forward)
{
    s_forwarder.store(forward);
}

void log(const char* format, ...)
{
    char buffer[kLogBufferSize];
    va_list args;
    va_start(args, format);
    int written = std::vsnprintf(buffer, kLogFormatLimit, format, args);
    va_end(args);
    if (written < 0) {
        written = 0;
        buffer[0] = '\0';
    } else if (written >= kLogFormatLimit) {
        // A truncated message keeps 16,380 characters, so the newline falls at index 16,380 and
        // the terminator at 16,381, both inside the buffer.
        written = kLogFormatLimit - 1;
    }
    buffer[written] = '\n';
    buffer[written + 1] = '\0';
    std::fputs(buffer, stdout);
    std::fflush(stdout);
    if (LogForwarder forward = s_forwarder.load()) {
        forward(buffer);
    }
}

} // namespace e2d
