#pragma once
// The frame's draw statistics, for nodes that call glDraw* themselves from a
// custom command: one draw call and its vertices go to the host's renderer.

#include "engine/render/RenderHost.h"
#include "engine/render/Renderer.h"

#include <cstdint>

namespace e2d {
namespace detail {

inline void countDrawCall(int64_t vertices, int64_t drawCalls = 1)
{
    if (Renderer* renderer = RenderHost::get()->getRenderer()) {
        renderer->addDrawnBatches(drawCalls);
        renderer->addDrawnVertices(vertices);
    }
}

} // namespace detail
} // namespace e2d
