/*
 * Holds the one assertion handler that phReportFailure forwards failed checks to, and wraps the C
 * heap for phAlloc and phFree. A negative size to phAlloc is reported and returns null.
 */
#include "physics/common/phSettings.h"

#include <cstdlib>

namespace {
phAssertHandler s_assertHandler = nullptr;
}

void phSetAssertHandler(phAssertHandler handler)
{
    s_assertHandler = handler;
}

phAssertHandler phGetAssertHandler()
{
    return s_assertHandler;
}

void phReportFailure(const char* expression, const char* file, int32_t line)
{
    if (s_assertHandler) {
        s_assertHandler(expression, file, line);
    }
}

void* phAlloc(int32_t size)
{
    if (!phCheck(size >= 0)) {
        return nullptr;
    }
    return std::malloc(static_cast<size_t>(size));
}

void phFree(void* mem)
{
    std::free(mem);
}
