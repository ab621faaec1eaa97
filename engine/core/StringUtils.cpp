#include "engine/core/StringUtils.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace e2d {
namespace StringUtils {

namespace {
constexpr size_t kFormatBufferSize = 100 * 1024;
} // namespace

std::string format(const char* format, ...)
{
    char* buffer = static_cast<char*>(std::malloc(kFormatBufferSize));
    if (!buffer) {
        return std::string();
    }
    va_list args;
    va_start(args, format);
    int written = std::vsnprintf(buffer, kFormatBufferSize, format, args);
    va_end(args);
    std::string result = written < 0 ? std::string() : std::string(buffer);
    std::free(buffer);
    return result;
}

} // namespace StringUtils
} // namespace e2d
