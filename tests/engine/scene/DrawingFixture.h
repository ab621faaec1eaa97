#pragma once
// The fixture of the drawing-node tests: a real GL ES 2.0 context on the
// headless surface (RGBA8, depth 24, stencil 8), a fresh director per test
// whose renderer has its GL buffers, an orthographic projection over the
// surface (one point per pixel, origin bottom left), and a helper that
// visits a node tree into the renderer and renders it, as the frame loop does.

#include "engine/core/AutoreleasePool.h"
#include "engine/core/Color.h"
#include "engine/scene/Director.h"
#include "engine/scene/Node.h"
#include "tests/support/GLTest.h"

#include <functional>

namespace e2d {
class Texture2D;
}

namespace e2d::test {

// An RGBA texture of width × height pixels (row 0 at the bottom, as GL reads
// them), texel (x, y) = pixel(x, y), nearest filtering; autoreleased.
Texture2D* makeTexture(int width, int height, const std::function<Color4B(int x, int y)>& pixel);

class DrawingTest : public GLTest {
protected:
    explicit DrawingTest(int size = 64) : GLTest(size, size), size(size) {}

    void SetUp() override;
    void TearDown() override;

    // Visits `root` (its own transform applied) and renders the queue.
    void render(Node* root);
    // render(root), then the surface's pixels.
    Pixels frame(Node* root)
    {
        render(root);
        return readBack();
    }
    // Clears colour, depth and stencil to zero.
    void clearSurface();

    Director* director = nullptr;
    Renderer* renderer = nullptr;
    const int size;
};

// Colours as read back.
inline constexpr Rgba kClear{0, 0, 0, 0};
inline constexpr Rgba kRed{255, 0, 0, 255};
inline constexpr Rgba kGreen{0, 255, 0, 255};
inline constexpr Rgba kBlue{0, 0, 255, 255};
inline constexpr Rgba kWhite{255, 255, 255, 255};

} // namespace e2d::test
