/*
 * Formats printf-style text and writes it to standard output with the "[VQSDK]" prefix and a flush
 * for the SDK channel, or to standard error for the system channel. It then hands the same text to
 * every registered sink. Sinks sit in a process-wide registry keyed by increasing ids under one
 * mutex.
 */
#include "host/runtime/Log.h"

#include <cstdarg>
#include <cstdio>
#include <map>
#include <mutex>
#include <vector>

namespace host {

namespace {

struct Sinks {
    std::mutex mutex;
    std::map<int, LogSink> sinks;
    int nextId = 1;
};

Sinks& sinks()
{
    // Never deleted, so the registry is still there for logging done from static destructors at
    // exit.
    static Sinks* all = new Sinks();
    return *all;
}

// vsnprintf first measures the text on a va_copy, because a va_list can be consumed only once. It
// then formats into a string of exactly that length. The size + 1 lets it write its terminator
// into the string's own trailing null. For example, "id %d" with 42 measures 5, so the buffer is
// 6. A length of 0 or less (empty output or an encoding error) gives "".
std::string format(const char* format, va_list args)
{
    va_list copy;
    va_copy(copy, args);
    int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (length <= 0) {
        return std::string();
    }
    std::string text(static_cast<size_t>(length), '\0');
    std::vsnprintf(&text[0], text.size() + 1, format, args);
    return text;
}

} // namespace

void writeLog(LogChannel channel, const std::string& text)
{
    if (channel == LogChannel::Sdk) {
        std::fprintf(stdout, "[VQSDK] %s\n", text.c_str());
        std::fflush(stdout);
    } else {
        std::fprintf(stderr, "%s\n", text.c_str());
    }
    // Sinks are copied under the lock and called after it is released, so a sink may log, or add
    // and remove sinks, without deadlocking on the mutex.
    std::vector<LogSink> copies;
    {
        std::lock_guard<std::mutex> lock(sinks().mutex);
        for (auto& entry : sinks().sinks) {
            copies.push_back(entry.second);
        }
    }
    for (LogSink& sink : copies) {
        sink(channel, text);
    }
}

#define E2D_WRITE_FORMATTED(channel, fmt)       \
    do {                                        \
        va_list args;                           \
        va_start(args, fmt);                    \
        std::string text = format(fmt, args);   \
        va_end(args);                           \
        writeLog(channel, text);                \
    } while (0)

void systemLog(const char* fmt, ...)
{
    E2D_WRITE_FORMATTED(LogChannel::System, fmt);
}

void sdkLog(const char* fmt, ...)
{
    E2D_WRITE_FORMATTED(LogChannel::Sdk, fmt);
}

#undef E2D_WRITE_FORMATTED

int addLogSink(LogSink sink)
{
    std::lock_guard<std::mutex> lock(sinks().mutex);
    // Ids start at 1 and are never reused. Removing an id that is already gone erases nothing.
    int id = sinks().nextId++;
    sinks().sinks[id] = std::move(sink);
    return id;
}

void removeLogSink(int id)
{
    std::lock_guard<std::mutex> lock(sinks().mutex);
    sinks().sinks.erase(id);
}

} // namespace host
