#pragma once
// The fixture of the widget tests: the director with a headless GL view of
// size x size pixels (RGBA8, depth 24, stencil 8; design size the same, 2D
// projection, one point per pixel, origin bottom left), a running scene to
// put widgets on, touches injected through the GL view as the platform view
// sends them, and frames drawn by the director's own loop and read back.

#include "engine/core/Vec2.h"
#include "engine/platform/linux/GLViewImpl.h"
#include "engine/scene/Director.h"
#include "engine/scene/Scene.h"
#include "tests/support/GLTest.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace e2d::test {

inline constexpr Rgba kClear{0, 0, 0, 0};
inline constexpr Rgba kRed{255, 0, 0, 255};
inline constexpr Rgba kGreen{0, 255, 0, 255};
inline constexpr Rgba kBlue{0, 0, 255, 255};
inline constexpr Rgba kWhite{255, 255, 255, 255};

class WidgetStage : public ::testing::Test {
protected:
    explicit WidgetStage(int size = 128) : size(size) {}

    void SetUp() override;
    void TearDown() override;

    // The GL view the stage draws in: by default a headless view of
    // size x size points; null fails the test.
    virtual GLViewImpl* createView();

    // One display-link tick: update, visit, render; the frame is read back.
    void tick();
    // tick(), then the frame's pixels.
    const Pixels& frame();
    // The pixels of the last frame drawn.
    const Pixels& lastFrame() const { return _lastFrame; }

    // Touch `id` at a world point (GL coordinates).
    void touchBegin(const Vec2& point, intptr_t id = 1);
    void touchMove(const Vec2& point, intptr_t id = 1);
    void touchEnd(const Vec2& point, intptr_t id = 1);
    void touchCancel(const Vec2& point, intptr_t id = 1);

    // Whether the last frame's pixel at (x, y) is within 2 of `expected`.
    ::testing::AssertionResult pixelIs(int x, int y, Rgba expected, int tolerance = 2) const;

    // A pixel to look at and the colour expected there.
    struct Probe {
        const char* what;
        int x, y;
        Rgba expected;
    };
    // Expects every probe in the last frame; `context` names the case.
    void expectPixels(const std::vector<Probe>& probes, const std::string& context = "");

    // A PNG in the test's folder with `pixel(x, y)` at each pixel (y from
    // the image's top row); answers its path.
    std::string png(const std::string& name, int width, int height, const std::function<Rgba(int x, int y)>& pixel);
    // A PNG of one colour in the test's folder; answers its path.
    std::string solidPng(const std::string& name, int width, int height, Rgba colour);
    // A sprite frame of one colour, width x height points, in the sprite-frame
    // cache under `name`.
    void solidFrame(const std::string& name, int width, int height, Rgba colour);

    // The test's own folder, removed with everything in it afterwards.
    TempDir folder;

    const int size;
    Director* director = nullptr;
    GLViewImpl* view = nullptr;
    Scene* scene = nullptr;

private:
    void send(void (GLView::*handler)(int, intptr_t[], float[], float[]), const Vec2& point, intptr_t id);

    double _clockSeconds = 100.0;
    Pixels _lastFrame;
    std::vector<intptr_t> _down;
    int _frameImages = 0;
};

} // namespace e2d::test
