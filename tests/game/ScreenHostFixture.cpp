/*
 * Runs the script host through a headless GL view. SetUp installs a fixture-driven director clock,
 * opens the view and hands it to the director, and hooks the after-draw event to copy each frame's
 * pixels. tick advances that clock by 1/60 s per main-loop run. The touch helpers feed the
 * platform view with y flipped, and pixelIs checks the copied frame.
 */
#include "tests/game/ScreenHostFixture.h"

#include "engine/core/EventDispatcher.h"
#include "engine/core/EventListenerCustom.h"
#include "engine/platform/linux/E2DEAGLView.h"
#include "tests/support/PngWriter.h"

#include <cstdlib>
#include <vector>

namespace e2d::test {

const char* const kStageScript = R"(
P = lib2d
d = P.geDirector_getInstance()
P.geDirector_setProjection(d, 0)
stage = P.geScene_create()
P.geDirector_runWithScene(d, stage)
)";

void ScreenHostTest::SetUp()
{
    // Installed before the base SetUp and cleared only after the base TearDown, so the director's
    // clock stays this one throughout. For example, 100 + 1/60 s splits into 100 seconds and 16667
    // microseconds, with the fraction rounded to the nearest.
    Director::setClock([this](Director::TimeStamp* now) {
        now->seconds = static_cast<int64_t>(_clockSeconds);
        now->microseconds = static_cast<int64_t>((_clockSeconds - static_cast<double>(now->seconds)) * 1e6 + 0.5);
        return true;
    });
    ScriptHostTest::SetUp();
    // The surface the game asks for (RGBA8, depth 24, stencil 8), as the
    // executable sets it up before opening its view.
    app->initGLContextAttrs();
    view = createView(_width, _height);
    ASSERT_NE(view, nullptr) << "no GL view";
    director->setOpenGLView(view);
    // Runs after each draw, so lastFrame holds the most recent frame; until one is drawn, pixelIs
    // fails.
    director->getEventDispatcher()->addCustomEventListener(Director::EVENT_AFTER_DRAW, [this](EventCustom*) {
        _lastFrame.width = _width;
        _lastFrame.height = _height;
        _lastFrame.rgba = view->getPlatformView()->readPixels();
    });
}

GLViewImpl* ScreenHostTest::createView(int width, int height)
{
    return GLViewImpl::createHeadless("bindings", Rect(0, 0, static_cast<float>(width), static_cast<float>(height)));
}

void ScreenHostTest::TearDown()
{
    ScriptHostTest::TearDown();
    Director::setClock(nullptr);
}

// The clock moves before each mainLoop, so every frame sees a step of exactly 1/60 s.
void ScreenHostTest::tick(int count)
{
    for (int i = 0; i < count; ++i) {
        _clockSeconds += 1.0 / 60;
        Director::getInstance()->mainLoop();
    }
}

// With the default height 64, a touch at y = 10 reaches the view at 54.
void ScreenHostTest::touch(void (E2DEAGLView::*phase)(const std::vector<PlatformTouch>&), float x, float y,
                           intptr_t id)
{
    // The view's coordinates run down from the top.
    (view->getPlatformView()->*phase)({PlatformTouch{id, x, static_cast<float>(_height) - y}});
}

void ScreenHostTest::drag(float x0, float y0, float x1, float y1, int steps, intptr_t id)
{
    touchBegin(x0, y0, id);
    for (int i = 1; i <= steps; ++i) {
        // With 4 steps from x 0 to 8, the moves are at 2, 4, 6 and 8; zero steps gives a plain
        // begin and end.
        const float t = static_cast<float>(i) / static_cast<float>(steps);
        touchMove(x0 + (x1 - x0) * t, y0 + (y1 - y0) * t, id);
        tick();
    }
    touchEnd(x1, y1, id);
}

::testing::AssertionResult ScreenHostTest::pixelIs(int x, int y, Rgba expected, int tolerance) const
{
    if (_lastFrame.rgba.empty()) {
        return ::testing::AssertionFailure() << "no frame drawn";
    }
    const Rgba actual = _lastFrame.at(x, y);
    // With the default tolerance 2, a channel of 253 matches 255 and 252 does not.
    auto near = [tolerance](int a, int b) { return std::abs(a - b) <= tolerance; };
    if (near(actual.r, expected.r) && near(actual.g, expected.g) && near(actual.b, expected.b) &&
        near(actual.a, expected.a)) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is " << actual << ", expected "
                                         << expected;
}

void ScreenHostTest::writeImage(const std::string& name, int width, int height,
                                const std::function<Rgba(int, int)>& colour)
{
    std::vector<uint8_t> rgba;
    rgba.reserve(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    // Rows run from y 0 at the top, four bytes per pixel in RGBA order.
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const Rgba c = colour(x, y);
            rgba.insert(rgba.end(), {c.r, c.g, c.b, c.a});
        }
    }
    ASSERT_TRUE(dir.write(name, "")); // makes the folders
    ASSERT_TRUE(writePng(dir.file(name), rgba.data(), width, height));
}

} // namespace e2d::test
