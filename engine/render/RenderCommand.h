#pragma once
// RenderCommand: the base of everything a node hands to the renderer instead
// of drawing while the scene is visited. A command is a plain object owned by
// the node that draws it (usually a member), re-initialised on every visit;
// the renderer keeps only a pointer from Renderer::addCommand until the end of
// the render pass, so the command and what it points to must stay alive and
// unchanged until then. Main thread only.

#include "engine/core/Mat4.h"

#include <cstdint>

namespace e2d {

class RenderCommand {
public:
    enum class Type : int32_t {
        UNKNOWN_COMMAND = 0,
        QUAD_COMMAND = 1,
        CUSTOM_COMMAND = 2,
        BATCH_COMMAND = 3,
        GROUP_COMMAND = 4,
        MESH_COMMAND = 5,
        PRIMITIVE_COMMAND = 6,
        TRIANGLES_COMMAND = 7,
    };

    // The visit flag that asks for 3D rendering (depth sorting, 3D lists).
    static constexpr uint32_t FLAGS_RENDER_AS_3D = 1u << 3;

    RenderCommand() = default;
    virtual ~RenderCommand() = default;

    // Stores the global order; with FLAGS_RENDER_AS_3D in `flags` the command
    // is 3D at the depth of `modelViewTransform` in the visiting camera's
    // view, otherwise 2D at depth 0. Transparency and skip-batching stay.
    void init(float globalZOrder, const Mat4& modelViewTransform, uint32_t flags)
    {
        _globalOrder = globalZOrder;
        if (flags & FLAGS_RENDER_AS_3D) {
            init3D(modelViewTransform);
        } else {
            _is3D = false;
            _depth = 0.0f;
        }
    }

    Type getType() const { return _type; }
    float getGlobalOrder() const { return _globalOrder; }
    float getDepth() const { return _depth; }
    bool isTransparent() const { return _isTransparent; }
    void setTransparent(bool isTransparent) { _isTransparent = isTransparent; }
    // A skip-batching quad or triangles command is drawn on its own.
    bool isSkipBatching() const { return _skipBatching; }
    void setSkipBatching(bool value) { _skipBatching = value; }
    bool is3D() const { return _is3D; }

protected:
    // Marks the command 3D at the depth of the transform in the visiting
    // camera's view.
    void init3D(const Mat4& modelViewTransform);

    Type _type = Type::UNKNOWN_COMMAND;
    float _globalOrder = 0.0f;
    bool _isTransparent = true;
    bool _skipBatching = false;
    bool _is3D = false;
    float _depth = 0.0f;
};

} // namespace e2d
