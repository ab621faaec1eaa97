#pragma once
// The statistics overlay's character map, stored in the program: a PNG of
// 999 x 54 RGBA pixels holding the characters "." to "~" in cells of 12 x 32
// along its top row. Generated at build time from DejaVu Sans Mono
// (engine/scene/tools/MakeStatsDigits.cpp).

#include <cstddef>

namespace e2d {

extern const unsigned char kStatsDigitsPng[];
extern const size_t kStatsDigitsPngSize;

} // namespace e2d
