/*
 * Records a Primitive with its texture, program state, blend and model-view during the visit;
 * execute() binds them and draws it when the renderer reaches the command, and does nothing
 * without a primitive or program state.
 */
#include "engine/render/PrimitiveCommand.h"

#include "engine/render/GLProgramState.h"
#include "engine/render/GLStateCache.h"
#include "engine/render/Primitive.h"
#include "engine/render/RenderHost.h"
#include "engine/render/Renderer.h"

namespace e2d {

PrimitiveCommand::PrimitiveCommand()
{
    _type = Type::PRIMITIVE_COMMAND;
}

void PrimitiveCommand::init(float globalOrder, GLuint textureID, GLProgramState* glProgramState,
                            const BlendFunc& blendType, Primitive* primitive, const Mat4& mv, uint32_t flags)
{
    RenderCommand::init(globalOrder, mv, flags);
    _primitive = primitive;
    _mv = mv;
    _textureID = textureID;
    _blendType = blendType;
    _glProgramState = glProgramState;
}

void PrimitiveCommand::execute() const
{
    if (!_primitive || !_glProgramState) {
        return;
    }
    GL::bindTexture2D(_textureID);
    GL::blendFunc(_blendType.src, _blendType.dst);
    _glProgramState->apply(_mv);
    _primitive->draw();
    if (Renderer* renderer = RenderHost::get()->getRenderer()) {
        renderer->addDrawnBatches(1);
        // The count added is the primitive's count, the indices or vertices it drew.
        renderer->addDrawnVertices(_primitive->getCount());
    }
}

} // namespace e2d
