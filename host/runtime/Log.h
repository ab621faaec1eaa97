#pragma once
// The platform's two logs as the SDK uses them:
//   - the system log (the account screens and the game bridge): the line is
//     written to standard error;
//   - the SDK log: "[VQSDK] <text>" and a newline on standard output.
// Every line also goes to each installed sink, so tests can read what was
// logged. Never log a password, digest or session through either.
// Any thread.

#include <functional>
#include <string>

namespace host {

enum class LogChannel { System, Sdk };

using LogSink = std::function<void(LogChannel channel, const std::string& text)>;

// printf-style; the text without a trailing newline.
void systemLog(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;
void sdkLog(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;
void writeLog(LogChannel channel, const std::string& text);

// Adds a sink; answers a number for removeLogSink.
int addLogSink(LogSink sink);
void removeLogSink(int id);

} // namespace host
