#pragma once
// CustomCommand: a callback run in order during the render pass, after the
// renderer has drawn everything pending, so it may call GL directly (keeping
// the GL state cache consistent). The owner assigns `func`.

#include "engine/render/RenderCommand.h"

#include <functional>

namespace e2d {

class CustomCommand : public RenderCommand {
public:
    CustomCommand();

    // Exactly RenderCommand::init.
    void init(float globalZOrder, const Mat4& modelViewTransform, uint32_t flags);
    // Sets the global order only; the 3D flag and depth keep their values.
    void init(float globalZOrder);

    // Runs the callback when one is set.
    virtual void execute();

    std::function<void()> func;
};

} // namespace e2d
