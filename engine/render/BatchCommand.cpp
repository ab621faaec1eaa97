/*
 * Captures one atlas draw at init and replays it in execute: the program with built-in uniforms
 * for the stored model-view, then the texture, then the blend, then the atlas's quads.
 */
#include "engine/render/BatchCommand.h"

#include "engine/render/GLProgram.h"
#include "engine/render/GLStateCache.h"

namespace e2d {

BatchCommand::BatchCommand()
{
    _type = Type::BATCH_COMMAND;
}

void BatchCommand::init(float globalZOrder, GLProgram* shader, const BlendFunc& blendType, BatchAtlas* textureAtlas,
                        const Mat4& modelViewTransform, uint32_t flags)
{
    RenderCommand::init(globalZOrder, modelViewTransform, flags);
    // The texture name is read here, once; execute binds this copy, and a null atlas stores 0.
    _textureID = textureAtlas ? textureAtlas->getBatchTextureName() : 0;
    _shader = shader;
    _blendType = blendType;
    _textureAtlas = textureAtlas;
    _mv = modelViewTransform;
}

void BatchCommand::execute()
{
    if (!_shader || !_textureAtlas) {
        return;
    }
    _shader->use();
    _shader->setUniformsForBuiltins(_mv);
    GL::bindTexture2D(_textureID);
    GL::blendFunc(_blendType.src, _blendType.dst);
    _textureAtlas->drawQuads();
}

} // namespace e2d
