#pragma once
// BatchCommand: a whole texture atlas drawn in order with one program, blend
// function and model-view. The atlas is not retained and must outlive the
// render pass.

#include "engine/core/BlendFunc.h"
#include "engine/render/RenderCommand.h"

#include <GLES2/gl2.h>

namespace e2d {

class GLProgram;

// What a batch command draws: the quads of a texture atlas. TextureAtlas
// implements it; the command needs only the atlas's texture and its draw call.
class BatchAtlas {
public:
    // GL name of the atlas texture (0 when it has none).
    virtual GLuint getBatchTextureName() const = 0;
    // Draws all of the atlas's quads with the program and texture in place.
    virtual void drawQuads() = 0;

protected:
    ~BatchAtlas() = default;
};

class BatchCommand : public RenderCommand {
public:
    BatchCommand();

    void init(float globalZOrder, GLProgram* shader, const BlendFunc& blendType, BatchAtlas* textureAtlas,
              const Mat4& modelViewTransform, uint32_t flags);

    // Program with the built-ins, texture, blend, then the atlas's quads.
    void execute();

    GLuint getTextureID() const { return _textureID; }
    GLProgram* getShader() const { return _shader; }
    BlendFunc getBlendType() const { return _blendType; }
    BatchAtlas* getTextureAtlas() const { return _textureAtlas; }
    const Mat4& getModelView() const { return _mv; }

protected:
    GLuint _textureID = 0;
    GLProgram* _shader = nullptr;
    BlendFunc _blendType = BlendFunc::DISABLE;
    BatchAtlas* _textureAtlas = nullptr;
    Mat4 _mv;
};

} // namespace e2d
