#pragma once
// A script host on the headless GL surface: ScriptHostTest with a GL view
// (width x height pixels of the game's RGBA8 / depth 24 / stencil 8 format,
// design size the same) given to the director, a
// frame clock that moves 1/60 s per tick, and the director's own frame loop.
// The last frame's pixels are read just before it is presented.

#include "tests/game/ScriptHostFixture.h"
#include "tests/support/GLTest.h"

#include "engine/platform/linux/GLViewImpl.h"

#include <functional>
#include <string>

namespace e2d::test {

// The cleared frame: transparent black (the surface has alpha).
const Rgba kBackground{0, 0, 0, 0};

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
    // Writes a width x height PNG at `name` in the test folder (folders made
    // as needed), pixel (x, y) (origin top left) coloured colour(x, y).
    void writeImage(const std::string& name, int width, int height, const std::function<Rgba(int, int)>& colour);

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
