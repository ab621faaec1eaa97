/*
 * Marks a command 3D, taking its depth from whichever render host get() answers.
 */
#include "engine/render/RenderCommand.h"

#include "engine/render/RenderHost.h"

namespace e2d {

void RenderCommand::init3D(const Mat4& modelViewTransform)
{
    _depth = RenderHost::get()->getDepthInView(modelViewTransform);
    _is3D = true;
}

} // namespace e2d
