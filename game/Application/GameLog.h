#pragma once
// logMessage: the game layer's log. Formats printf-style into a zero-filled
// 2,048-byte buffer (longer output is cut) and writes it as one engine log
// line: standard output with a newline, flushed, and the console when one
// listens. Any thread.

void logMessage(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;
