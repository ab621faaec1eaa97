/*
 * Formats printf-style into a stack buffer and passes the result through "%s", so its percent
 * signs are not read again as a format.
 */
#include "game/Application/GameLog.h"

#include "engine/core/Log.h"

#include <cstdarg>
#include <cstdio>

namespace {
constexpr size_t kGameLogBufferSize = 2048;
}

void logMessage(const char* format, ...)
{
    char buffer[kGameLogBufferSize] = {};
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    e2d::log("%s", buffer);
}
