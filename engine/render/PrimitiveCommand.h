#pragma once
// PrimitiveCommand: a Primitive (vertex data and index buffer in GL buffers)
// drawn in order with a texture, program state and blend function. Nothing it
// points to is retained; all must outlive the render pass.

#include "engine/core/BlendFunc.h"
#include "engine/render/RenderCommand.h"

#include <GLES2/gl2.h>

namespace e2d {

class GLProgramState;
class Primitive;

class PrimitiveCommand : public RenderCommand {
public:
    PrimitiveCommand();

    void init(float globalOrder, GLuint textureID, GLProgramState* glProgramState, const BlendFunc& blendType,
              Primitive* primitive, const Mat4& mv, uint32_t flags);

    // Texture, blend, program state with the model-view, then the primitive;
    // counts one draw call and the primitive's elements in the host renderer.
    void execute() const;

    GLuint getTextureID() const { return _textureID; }
    GLProgramState* getGLProgramState() const { return _glProgramState; }
    BlendFunc getBlendType() const { return _blendType; }
    Primitive* getPrimitive() const { return _primitive; }
    const Mat4& getModelView() const { return _mv; }

protected:
    GLuint _textureID = 0;
    GLProgramState* _glProgramState = nullptr;
    BlendFunc _blendType = BlendFunc::DISABLE;
    Primitive* _primitive = nullptr;
    Mat4 _mv;
};

} // namespace e2d
