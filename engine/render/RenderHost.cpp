/*
 * Keeps the built-in host as a function-local static and puts a BasicRenderHost back to its
 * starting values.
 */
#include "engine/render/RenderHost.h"

namespace e2d {

BasicRenderHost* RenderHost::builtIn()
{
    // Built on the first call and kept until program exit.
    static BasicRenderHost host;
    return &host;
}

void RenderHost::install(RenderHost* host)
{
    s_installed = host;
}

void BasicRenderHost::reset()
{
    _matrices.reset();
    _totalFrames = 0;
    _animationInterval = 1.0 / 60.0;
    _renderer = nullptr;
    _winSize = Size();
    _nonDefaultCamera = false;
    _lights.clear();
    _contentScaleFactor = 1.0f;
}

} // namespace e2d
