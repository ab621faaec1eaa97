/*
 * Runs each drawing test's lifecycle. SetUp gathers GPU info, makes a director and installs a
 * surface-sized host that wraps it. It then resets the cached GL state, initialises the renderer's
 * GL view and loads an orthographic projection. TearDown undoes these steps in roughly reverse
 * order. render visits a tree into the renderer and flushes it, and expectPixels checks probes
 * against a read-back frame.
 */
#include "tests/engine/scene/DrawingFixture.h"

#include "engine/core/Configuration.h"
#include "engine/render/GLExtensions.h"
#include "engine/render/GLProgramCache.h"
#include "engine/render/GLProgramState.h"
#include "engine/render/GLStateCache.h"
#include "engine/render/Renderer.h"

namespace e2d::test {

void DrawingTest::SetUp()
{
    GLTest::SetUp();
    Configuration::getInstance()->gatherGPUInfo();
    director = Director::getInstance();
    const auto extent = static_cast<float>(size);
    host = std::make_unique<SurfaceSizedHost>(director, Size(extent, extent));
    RenderHost::install(host.get());
    // Invalidating the cached GL state makes the next binds go to the driver rather than being
    // skipped as already current.
    GL::invalidateStateCache();
    renderer = director->getRenderer();
    renderer->initGLView();

    Mat4 projection;
    // With the default size 64, points 0 to 64 on both axes map onto the surface, one point per
    // pixel; z from -1024 to 1024 keeps nodes with moderate vertex Z inside the clip volume.
    Mat4::createOrthographicOffCenter(0, extent, 0, extent, -1024, 1024, &projection);
    director->loadMatrix(MatrixStackType::PROJECTION, projection);
    clearSurface();
}

void DrawingTest::TearDown()
{
    // The pool is drained both before and after the director is destroyed, so objects autoreleased
    // during destruction are released too.
    PoolManager::getInstance()->getCurrentPool()->clear();
    // The host is uninstalled before the unique_ptr frees it, so no installed pointer outlives it.
    RenderHost::install(nullptr);
    host.reset();
    Director::destroyInstance();
    PoolManager::getInstance()->getCurrentPool()->clear();
    GLProgramStateCache::destroyInstance();
    GLProgramCache::destroyInstance();
    GL::invalidateStateCache();
    glext::disableVertexArrayObjects(false);
    GLTest::TearDown();
}

void DrawingTest::clearSurface()
{
    // The stencil and depth write masks are opened first because glClear honours them; a test that
    // left them closed would otherwise keep old values.
    glClearColor(0, 0, 0, 0);
    glClearStencil(0);
    glStencilMask(0xFF);
    glDepthMask(GL_TRUE);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
}

void DrawingTest::expectPixels(const Pixels& pixels, const std::vector<Probe>& probes, const std::string& context)
{
    for (const Probe& p : probes) {
        // Each probe is checked on its own, so every failing one is reported; ": " follows the
        // context only when it is not empty.
        EXPECT_TRUE(pixelNear(pixels, p.x, p.y, p.expected)) << context << (context.empty() ? "" : ": ") << p.what;
    }
}

void DrawingTest::render(Node* root)
{
    // Passing FLAGS_TRANSFORM_DIRTY makes every node recompute its model-view from the identity
    // parent, as on a first frame.
    root->visit(renderer, Mat4::IDENTITY, Node::FLAGS_TRANSFORM_DIRTY);
    renderer->render();
}

} // namespace e2d::test
