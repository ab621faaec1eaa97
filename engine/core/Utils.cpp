/*
 * Implements the helpers declared in Utils.h: a bit-smearing next power of two, a clamped
 * double-to-int truncation, a decimal parser that shortens the fraction before calling the C
 * library atof, and a wall-clock reading taken from gettimeofday.
 */
#include "engine/core/Utils.h"

#include <sys/time.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace e2d {

const std::string STD_STRING_EMPTY;

int geNextPOT(int x)
{
    // Subtracting one first keeps an exact power of two in place; the shifts then copy the top set
    // bit into every lower bit. For 5: 4 is 100, smeared to 111 (7), giving 8.
    x = x - 1;
    x = x | (x >> 1);
    x = x | (x >> 2);
    x = x | (x >> 4);
    x = x | (x >> 8);
    x = x | (x >> 16);
    return x + 1;
}

namespace utils {

namespace {
constexpr size_t kNumberBufferSize = 256;
constexpr size_t kDigitsAfterPoint = 7;
} // namespace

int truncateToInt(double value)
{
    if (std::isnan(value)) {
        return 0;
    }
    // Values at or beyond either int limit, infinities included, clamp here instead of reaching
    // the cast.
    if (value >= static_cast<double>(INT_MAX)) {
        return INT_MAX;
    }
    if (value <= static_cast<double>(INT_MIN)) {
        return INT_MIN;
    }
    return static_cast<int>(value);
}

double atof(const char* text)
{
    if (!text) {
        return 0.0;
    }
    // One byte more than the text we keep, so a 256-character copy is still
    // terminated.
    char buffer[kNumberBufferSize + 1] = {};
    strncpy(buffer, text, kNumberBufferSize);
    char* dot = strchr(buffer, '.');
    // Ends the copy after the dot and 7 digits, but only when that position is inside the buffer:
    // "1.123456789" becomes "1.1234567".
    if (dot && static_cast<size_t>(dot - buffer) + kDigitsAfterPoint + 1 < kNumberBufferSize) {
        dot[kDigitsAfterPoint + 1] = '\0';
    }
    return ::atof(buffer);
}

double gettime()
{
    struct timeval now;
    gettimeofday(&now, nullptr);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_usec) / 1000000.0;
}

} // namespace utils
} // namespace e2d
