/*
 * Implements the fixture: SetUp makes a headless surface of the size given to the constructor, and
 * TearDown destroys it. readBack copies the surface's pixels into a Pixels. pixelNear and
 * imageNear compare channels against a tolerance and, on failure, write PNGs to paths from
 * failurePath. Pixels rows are stored top first while coordinates count from the bottom, so at()
 * and imageNear flip y.
 */
#include "tests/support/GLTest.h"

#include "tests/support/PngWriter.h"

#include <cstdlib>
#include <filesystem>
#include <ostream>

#ifndef E2D_TEST_FAILURE_DIR
// A relative path, so it resolves against the test's working directory.
#define E2D_TEST_FAILURE_DIR "failures"
#endif

namespace e2d::test {

std::ostream& operator<<(std::ostream& os, const Rgba& c)
{
    return os << "(" << int(c.r) << ", " << int(c.g) << ", " << int(c.b) << ", " << int(c.a) << ")";
}

Rgba Pixels::at(int x, int y) const
{
    // Coordinates outside the image give an all-zero Rgba rather than reading past the buffer.
    if (x < 0 || y < 0 || x >= width || y >= height) {
        return {};
    }
    // Flips from GL coordinates to stored rows: with height 256, y 0 becomes row 255.
    const size_t row = static_cast<size_t>(height - 1 - y);
    const uint8_t* p = rgba.data() + (row * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4;
    return {p[0], p[1], p[2], p[3]};
}

void GLTest::SetUp()
{
    // A failed ASSERT in SetUp stops the test before its body runs.
    ASSERT_TRUE(surface.init(_width, _height)) << "headless GL surface: " << surface.lastError();
}

void GLTest::TearDown()
{
    surface.destroy();
}

Pixels GLTest::readBack() const
{
    Pixels p;
    p.width = surface.width();
    p.height = surface.height();
    p.rgba = surface.readPixels();
    return p;
}

std::string GLTest::failurePath(const std::string& suffix) const
{
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = info ? std::string(info->test_suite_name()) + "." + info->name() : "unknown";
    // Names of parameterised tests contain '/', which would otherwise create subfolders.
    for (char& c : name) {
        if (c == '/') {
            c = '_';
        }
    }
    std::error_code ec;
    // Errors go into ec and are ignored; a later writePng to that path then fails on its own.
    std::filesystem::create_directories(E2D_TEST_FAILURE_DIR, ec);
    return std::string(E2D_TEST_FAILURE_DIR) + "/" + name + suffix + ".png";
}

static bool near(uint8_t a, uint8_t b, int tolerance)
{
    // Compares as int so that subtracting unsigned bytes cannot wrap.
    return std::abs(int(a) - int(b)) <= tolerance;
}

::testing::AssertionResult GLTest::pixelNear(const Pixels& pixels, int x, int y, Rgba expected,
                                             int tolerance) const
{
    Rgba got = pixels.at(x, y);
    if (near(got.r, expected.r, tolerance) && near(got.g, expected.g, tolerance) &&
        near(got.b, expected.b, tolerance) && near(got.a, expected.a, tolerance)) {
        return ::testing::AssertionSuccess();
    }
    std::string saved;
    // _savedFailure is mutable so this const check can record that the one PNG for this test has
    // been written. Later failures only report.
    if (!_savedFailure) {
        _savedFailure = true;
        saved = failurePath("");
        if (!writePng(saved, pixels.rgba.data(), pixels.width, pixels.height)) {
            saved = "(could not write " + saved + ")";
        }
    }
    auto result = ::testing::AssertionFailure();
    result << "pixel (" << x << ", " << y << ") is " << got << ", expected " << expected
           << " within " << tolerance;
    if (!saved.empty()) {
        result << "; read-back saved to " << saved;
    }
    return result;
}

::testing::AssertionResult GLTest::imageNear(const Pixels& actual, const Pixels& expected,
                                             int tolerance) const
{
    if (actual.width != expected.width || actual.height != expected.height) {
        return ::testing::AssertionFailure() << "image sizes differ: " << actual.width << "x"
                                             << actual.height << " vs " << expected.width << "x"
                                             << expected.height;
    }
    std::vector<uint8_t> diff(actual.rgba.size(), 0);
    size_t bad = 0;
    int firstX = -1, firstY = -1;
    for (size_t i = 0; i + 3 < actual.rgba.size(); i += 4) {
        bool same = true;
        for (int c = 0; c < 4; ++c) {
            int d = std::abs(int(actual.rgba[i + c]) - int(expected.rgba[i + c]));
            if (d > tolerance) {
                same = false;
            }
            // The difference is scaled by 4 and capped at 255, and alpha is opaque so it shows up:
            // d 10 gives 40, d 70 gives 255.
            diff[i + c] = c == 3 ? 255 : static_cast<uint8_t>(std::min(255, d * 4));
        }
        if (!same) {
            if (bad == 0) {
                size_t px = i / 4;
                firstX = static_cast<int>(px % actual.width);
                // Converts the first bad pixel to GL coordinates: width 256, height 256, px 256
                // gives x 0, stored row 1, y 254.
                firstY = actual.height - 1 - static_cast<int>(px / actual.width);
            }
            ++bad;
        }
    }
    if (bad == 0) {
        return ::testing::AssertionSuccess();
    }
    writePng(failurePath(".actual"), actual.rgba.data(), actual.width, actual.height);
    writePng(failurePath(".expected"), expected.rgba.data(), expected.width, expected.height);
    writePng(failurePath(".diff"), diff.data(), actual.width, actual.height);
    // failurePath(".*") is a wildcard pattern that covers all three saved files.
    return ::testing::AssertionFailure() << bad << " pixels differ by more than " << tolerance
                                         << ", first at (" << firstX << ", " << firstY
                                         << "); images saved as " << failurePath(".*");
}

} // namespace e2d::test
