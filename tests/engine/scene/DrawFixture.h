#pragma once
// The fixture of the drawing tests of the scene graph: a real GL ES 2.0
// context on a headless surface, the director (whose texture cache, frame
// caches and scheduler the nodes use), and a renderer driven the way the
// director's frame does: visit the root into the queue, then render it.
// A render host with the window's size, a 2D projection and the renderer
// stands in for the director's GL view.

#include "engine/core/AutoreleasePool.h"
#include "engine/core/Configuration.h"
#include "engine/core/Log.h"
#include "engine/platform/FileUtils.h"
#include "engine/render/GLProgramCache.h"
#include "engine/render/GLProgramState.h"
#include "engine/render/GLStateCache.h"
#include "engine/render/RenderHost.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture2D.h"
#include "engine/scene/Director.h"
#include "engine/scene/Node.h"
#include "tests/engine/platform/LogCapture.h"
#include "tests/support/GLTest.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace e2d::test {

class DrawFixture : public GLTest {
protected:
    explicit DrawFixture(int width = 64, int height = 64) : GLTest(width, height), _width(width), _height(height) {}

    void SetUp() override
    {
        GLTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        Configuration::getInstance()->gatherGPUInfo();
        GL::invalidateStateCache();
        director = Director::getInstance();

        renderer = std::make_unique<Renderer>();
        renderer->initGLView();
        host.setRenderer(renderer.get());
        host.setWinSize(Size(static_cast<float>(_width), static_cast<float>(_height)));
        Mat4 projection;
        Mat4::createOrthographicOffCenter(0, static_cast<float>(_width), 0, static_cast<float>(_height), -1024, 1024,
                                          &projection);
        host.matrices().load(MatrixStackType::PROJECTION, projection);
        RenderHost::install(&host);
        clear();
    }

    void TearDown() override
    {
        drainPool();
        Director::destroyInstance();
        drainPool();
        RenderHost::install(nullptr);
        renderer.reset();
        GLProgramStateCache::destroyInstance();
        GLProgramCache::destroyInstance();
        FileUtils::getInstance()->setSearchPaths({});
        GLTest::TearDown();
    }

    static void drainPool() { PoolManager::getInstance()->getCurrentPool()->clear(); }

    void clear()
    {
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }

    // One frame of `root`: cleared, visited into the queue, rendered.
    // Answers the draw calls it took.
    int64_t drawFrame(Node* root)
    {
        clear();
        renderer->setDrawnBatches(0);
        renderer->setDrawnVertices(0);
        root->visit(renderer.get(), Mat4::IDENTITY, 0);
        renderer->render();
        return renderer->getDrawnBatches();
    }

    // Pixels per point, for the nodes (the director) and the textures (the host).
    void setContentScaleFactor(float factor)
    {
        director->setContentScaleFactor(factor);
        host.setContentScaleFactor(factor);
    }

public:
    // A texture of width x height pixels, `pixel(x, y)` with y from the top
    // row down, nearest filtering, not premultiplied. Autoreleased.
    static Texture2D* makeTexture(int width, int height, const std::function<Color4B(int x, int y)>& pixel)
    {
        std::vector<Color4B> pixels;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                pixels.push_back(pixel(x, y));
            }
        }
        auto* texture = new Texture2D();
        texture->initWithData(pixels.data(), static_cast<ssize_t>(pixels.size() * 4), PixelFormat::RGBA8888, width,
                              height, Size(static_cast<float>(width), static_cast<float>(height)));
        texture->setAliasTexParameters();
        texture->autorelease();
        return texture;
    }

    static Rgba rgba(const Color4B& c) { return {c.r, c.g, c.b, c.a}; }

protected:
    Director* director = nullptr;
    std::unique_ptr<Renderer> renderer;
    BasicRenderHost host;

private:
    int _width;
    int _height;
};

} // namespace e2d::test
