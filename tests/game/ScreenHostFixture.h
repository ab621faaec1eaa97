#pragma once
// A script host on the headless GL surface: ScriptHostTest with a GL view
// (width x height pixels, design size the same) given to the director, a
// frame clock that moves 1/60 s per tick, and the director's own frame loop.
// The last frame's pixels are read just before it is presented.

#include "tests/game/ScriptHostFixture.h"
#include "tests/support/GLTest.h"

#include "engine/platform/linux/GLViewImpl.h"
#include "tests/support/PngWriter.h"

#include <cstdint>
#include <string>
#include <vector>

namespace e2d::test {

// Script lines that run a script scene `stage` with the 2D projection:
// P = lib2d, d = the director.
extern const char* const kStageScript;

class ScreenHostTest : public ScriptHostTest {
protected:
    explicit ScreenHostTest(int width = 64, int height = 64) : _width(width), _height(height) {}

    void SetUp() override;
    void TearDown() override;

    // `count` display-link ticks (DisplayLinkDirector::mainLoop), 1/60 s apart.
    void tick(int count = 1);
    // The pixels of the last frame drawn.
    const Pixels& lastFrame() const { return _lastFrame; }
    // Whether the pixel at (x, y) (origin bottom left) of the last frame is
    // within `tolerance` of `expected` in every channel.
    ::testing::AssertionResult pixelIs(int x, int y, Rgba expected, int tolerance = 2) const;

    // A PNG in the temporary folder (folders made as needed) whose pixel
    // (x, y), counted from the top left, is colour(x, y).
    template <class Colour>
    void writeImage(const std::string& name, int width, int height, Colour colour)
    {
        std::vector<uint8_t> rgba;
        rgba.reserve(static_cast<size_t>(width) * height * 4);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const Rgba c = colour(x, y);
                rgba.insert(rgba.end(), {c.r, c.g, c.b, c.a});
            }
        }
        ASSERT_TRUE(dir.write(name, ""));
        ASSERT_TRUE(writePng(dir.file(name), rgba.data(), width, height));
    }
    // The same, of one colour.
    void writeImage(const std::string& name, int width, int height, Rgba colour = {255, 255, 255, 255})
    {
        writeImage(name, width, height, [colour](int, int) { return colour; });
    }

    GLViewImpl* view = nullptr;

private:
    int _width;
    int _height;
    double _clockSeconds = 100.0;
    Pixels _lastFrame;
};

} // namespace e2d::test
