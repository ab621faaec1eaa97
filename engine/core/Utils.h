#pragma once
// Small helpers shared across the engine: the number parser used for every
// decimal read from data files, a checked truncation to int, the wall-clock
// time, the next power of two for texture sizes, and the shared empty string.
// Reentrant, any thread.

#include <string>

namespace e2d {

// The engine's shared empty string, returned by reference where a text is absent.
extern const std::string STD_STRING_EMPTY;

// The smallest power of two not below x; a power of two maps to itself and 0
// to 0.
int geNextPOT(int x);

namespace utils {

// Decimal text to double, keeping at most 7 digits after the first '.' (the
// rest is dropped before conversion). Only the first 256 characters are read.
// 0 for a null pointer.
double atof(const char* text);

// Truncation toward zero held to the int range; NaN gives 0.
int truncateToInt(double value);

// The wall-clock time in seconds (with microseconds) since the epoch.
double gettime();

} // namespace utils
} // namespace e2d
