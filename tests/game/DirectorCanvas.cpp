/*
 * Sets the director's projection and model-view, creates a renderer, and draws a tree by visiting
 * it and then rendering. The constructor must run with a GL context current. The destructor
 * releases the renderer before the program caches it may have filled.
 */
#include "tests/game/DirectorCanvas.h"

#include "engine/core/Configuration.h"
#include "engine/render/GLProgramCache.h"
#include "engine/render/GLProgramState.h"
#include "engine/render/GLStateCache.h"
#include "engine/scene/Director.h"
#include "engine/scene/Node.h"

namespace e2d::test {

DirectorCanvas::DirectorCanvas(int width, int height)
{
    Configuration::getInstance()->gatherGPUInfo();
    GL::invalidateStateCache();
    Director* director = Director::getInstance();
    Mat4 projection;
    // Near and far at -1024 and 1024 give node depth that much room on either side of the screen
    // plane.
    Mat4::createOrthographicOffCenter(0, static_cast<float>(width), 0, static_cast<float>(height), -1024, 1024,
                                      &projection);
    director->loadMatrix(MatrixStackType::PROJECTION, projection);
    director->loadIdentityMatrix(MatrixStackType::MODELVIEW);
    _renderer = std::make_unique<Renderer>();
    _renderer->initGLView();
    clear();
}

DirectorCanvas::~DirectorCanvas()
{
    // The renderer is released first so nothing it holds outlives the program state and program
    // caches destroyed next.
    _renderer.reset();
    GLProgramStateCache::destroyInstance();
    GLProgramCache::destroyInstance();
}

void DirectorCanvas::clear()
{
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void DirectorCanvas::draw(Node* root)
{
    // An identity parent transform and zero flags make `root` the top of the tree; the visit only
    // queues commands, and render() draws them.
    root->visit(_renderer.get(), Mat4::IDENTITY, 0);
    _renderer->render();
}

} // namespace e2d::test
