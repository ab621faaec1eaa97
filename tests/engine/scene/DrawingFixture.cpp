#include "tests/engine/scene/DrawingFixture.h"

#include "engine/core/Configuration.h"
#include "engine/render/GLExtensions.h"
#include "engine/render/GLProgramCache.h"
#include "engine/render/GLProgramState.h"
#include "engine/render/GLStateCache.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture2D.h"

#include <vector>

namespace e2d::test {

Texture2D* makeTexture(int width, int height, const std::function<Color4B(int x, int y)>& pixel)
{
    std::vector<Color4B> texels;
    texels.reserve(static_cast<size_t>(width * height));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            texels.push_back(pixel(x, y));
        }
    }
    auto* texture = new Texture2D();
    const Size size(static_cast<float>(width), static_cast<float>(height));
    if (!texture->initWithData(texels.data(), static_cast<ssize_t>(texels.size() * sizeof(Color4B)),
                               PixelFormat::RGBA8888, width, height, size)) {
        texture->release();
        return nullptr;
    }
    texture->setAliasTexParameters();
    texture->autorelease();
    return texture;
}

void DrawingTest::SetUp()
{
    GLTest::SetUp();
    Configuration::getInstance()->gatherGPUInfo();
    director = Director::getInstance();
    GL::invalidateStateCache();
    renderer = director->getRenderer();
    renderer->initGLView();

    Mat4 projection;
    const auto extent = static_cast<float>(size);
    Mat4::createOrthographicOffCenter(0, extent, 0, extent, -1024, 1024, &projection);
    director->loadMatrix(MatrixStackType::PROJECTION, projection);
    clearSurface();
}

void DrawingTest::TearDown()
{
    PoolManager::getInstance()->getCurrentPool()->clear();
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
    glClearColor(0, 0, 0, 0);
    glClearStencil(0);
    glStencilMask(0xFF);
    glDepthMask(GL_TRUE);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
}

void DrawingTest::render(Node* root)
{
    root->visit(renderer, Mat4::IDENTITY, Node::FLAGS_TRANSFORM_DIRTY);
    renderer->render();
}

} // namespace e2d::test
