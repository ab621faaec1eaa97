#pragma once
// The fixture of the drawing-node tests: a real GL ES 2.0 context on the
// headless surface (RGBA8, depth 24, stencil 8), a fresh director per test
// whose renderer has its GL buffers, an orthographic projection over the
// surface (one point per pixel, origin bottom left), and a helper that
// visits a node tree into the renderer and renders it, as the frame loop does.
// Unlike DrawFixture (whose makeTexture the tests share), the director's own
// matrix stacks and renderer serve as the render host's, so nodes that use
// the stacks (the clipping node) draw as in the running engine.

#include "engine/core/AutoreleasePool.h"
#include "engine/core/Color.h"
#include "engine/render/RenderHost.h"
#include "engine/scene/Director.h"
#include "engine/scene/Node.h"
#include "tests/engine/scene/DrawFixture.h"
#include "tests/support/GLTest.h"

#include <memory>
#include <string>
#include <vector>

namespace e2d::test {

// The director as render host, but with the surface's size as its window
// (no GL view gives the director one here): the renderer's culling then
// sees the surface.
class SurfaceSizedHost : public RenderHost {
public:
    SurfaceSizedHost(Director* director, const Size& winSize) : _director(director), _winSize(winSize) {}
    const Mat4& getMatrix(MatrixStackType type) const override { return _director->getMatrix(type); }
    void resetMatrixStack() override { _director->resetMatrixStack(); }
    uint32_t getTotalFrames() const override { return _director->getTotalFrames(); }
    double getAnimationInterval() const override { return _director->getAnimationInterval(); }
    Renderer* getRenderer() const override { return _director->getRenderer(); }
    const Size& getWinSize() const override { return _winSize; }
    bool isVisitingNonDefaultCamera() const override { return _director->isVisitingNonDefaultCamera(); }
    float getDepthInView(const Mat4& transform) const override { return _director->getDepthInView(transform); }
    const std::vector<SceneLight>& getSceneLights() const override { return _director->getSceneLights(); }
    float getContentScaleFactor() const override { return _director->getContentScaleFactor(); }

private:
    Director* _director;
    Size _winSize;
};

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

    // A pixel to look at and the colour expected there.
    struct Probe {
        const char* what;
        int x, y;
        Rgba expected;
    };
    // Expects every probe's colour (within 2 per channel); `context` names
    // the case in a failure.
    void expectPixels(const Pixels& pixels, const std::vector<Probe>& probes, const std::string& context = "");

    Director* director = nullptr;
    Renderer* renderer = nullptr;
    const int size;
    std::unique_ptr<SurfaceSizedHost> host;
};

// Colours as read back.
inline constexpr Rgba kClear{0, 0, 0, 0};
inline constexpr Rgba kRed{255, 0, 0, 255};
inline constexpr Rgba kGreen{0, 255, 0, 255};
inline constexpr Rgba kBlue{0, 0, 255, 255};
inline constexpr Rgba kWhite{255, 255, 255, 255};

} // namespace e2d::test
