#pragma once
// A script host on the headless GL surface: ScriptHostTest with a GL view
// (width x height pixels of the game's RGBA8 / depth 24 / stencil 8 format,
// design size the same; another kind of view through createView) given to
// the director, a
// frame clock that moves 1/60 s per tick, and the director's own frame loop.
// The last frame's pixels are read just before it is presented.

#include "tests/game/ScriptHostFixture.h"
#include "tests/support/GLTest.h"

#include "engine/platform/linux/E2DEAGLView.h"
#include "engine/platform/linux/GLViewImpl.h"

#include <functional>
#include <string>
#include <vector>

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

    // The GL view the director gets: by default a headless one of the
    // fixture's size. Null skips nothing: SetUp fails.
    virtual GLViewImpl* createView(int width, int height);

    // `count` display-link ticks (DisplayLinkDirector::mainLoop), 1/60 s apart.
    void tick(int count = 1);
    // Touch `id` at (x, y) in GL points (origin bottom left), through the
    // platform view as the window delivers it (so overlay views see it
    // first) on to the GL view.
    void touchBegin(float x, float y, intptr_t id = 1) { touch(&E2DEAGLView::touchesBegan, x, y, id); }
    void touchMove(float x, float y, intptr_t id = 1) { touch(&E2DEAGLView::touchesMoved, x, y, id); }
    void touchEnd(float x, float y, intptr_t id = 1) { touch(&E2DEAGLView::touchesEnded, x, y, id); }
    // A whole tap at one point.
    void tap(float x, float y, intptr_t id = 1)
    {
        touchBegin(x, y, id);
        touchEnd(x, y, id);
    }
    // A drag from (x0, y0) to (x1, y1) in `steps` moves, a frame after each.
    void drag(float x0, float y0, float x1, float y1, int steps = 4, intptr_t id = 1);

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
    void touch(void (E2DEAGLView::*phase)(const std::vector<PlatformTouch>&), float x, float y, intptr_t id);

    int _width;
    int _height;
    double _clockSeconds = 100.0;
    Pixels _lastFrame;
};

} // namespace e2d::test
