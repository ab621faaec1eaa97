#pragma once
// e2d::log: the engine's one logging call. printf-style; formats into a
// 16,384-byte buffer (at most 16,380 characters of the message survive),
// appends a newline, writes to standard output with no prefix and flushes,
// then offers the line to the console forwarder when one is installed.
// Any thread.

namespace e2d {

void log(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

// Receives every logged line (with its newline) after it is printed. The
// director installs its console here while it exists and removes it (null)
// when it goes; logging never creates the director. `forward` may be called
// from any thread.
using LogForwarder = void (*)(const char* line);
void setLogForwarder(LogForwarder forward);

} // namespace e2d
