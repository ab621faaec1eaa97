#pragma once
// GLTest: a GoogleTest fixture that gives each test a current OpenGL ES 2.0
// context on a headless surface (RGBA8, depth 24, stencil 8), with read-back
// helpers. When a pixel check fails, the read-back is written as a PNG under
// <build>/tests/failures/ so the failure can be looked at.

#include "engine/platform/linux/HeadlessSurface.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace e2d::test {

struct Rgba {
    uint8_t r = 0, g = 0, b = 0, a = 0;
};
std::ostream& operator<<(std::ostream& os, const Rgba& c);

// A read-back of the surface. Coordinates are GL window coordinates: (0, 0)
// is the bottom-left pixel, as in the engine's own points.
struct Pixels {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba; // rows from the top of the image down (PNG order)

    Rgba at(int x, int y) const;
};

class GLTest : public ::testing::Test {
protected:
    explicit GLTest(int width = 256, int height = 256) : _width(width), _height(height) {}

    void SetUp() override;
    void TearDown() override;

    Pixels readBack() const;

    // Every channel of the pixel at (x, y) within `tolerance` of `expected`.
    // On failure the read-back is saved once per test as a PNG.
    ::testing::AssertionResult pixelNear(const Pixels& pixels, int x, int y, Rgba expected,
                                         int tolerance = 2) const;
    // Every pixel within `tolerance`; on failure writes expected, actual and
    // difference PNGs.
    ::testing::AssertionResult imageNear(const Pixels& actual, const Pixels& expected,
                                         int tolerance = 2) const;

    // Where failure images go: <build>/tests/failures/<Suite>.<Test><suffix>.png
    std::string failurePath(const std::string& suffix) const;

    HeadlessSurface surface;

private:
    int _width;
    int _height;
    mutable bool _savedFailure = false;
};

} // namespace e2d::test
