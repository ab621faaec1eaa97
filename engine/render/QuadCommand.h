#pragma once
// QuadCommand: quads with one texture, program state and blend function. The
// renderer merges neighbouring quad commands with the same non-zero material
// id into one draw call, transforming their positions on the CPU, so quad
// commands use programs that apply only the projection (such as
// "ShaderPositionTextureColor_noMVP"). The quads and the program state are not
// owned: they must stay alive and unchanged until the render pass ends.

#include "engine/render/BatchMaterial.h"
#include "engine/render/QuadVertex.h"
#include "engine/render/RenderCommand.h"

#include <cstddef>
#include <cstdint>

namespace e2d {

class QuadCommand : public RenderCommand {
public:
    QuadCommand();

    // Re-initialises the command for this visit. The material id is computed
    // again only when the texture, blend or program state changed.
    void init(float globalOrder, GLuint textureID, GLProgramState* glProgramState, const BlendFunc& blendType,
              const VertexQuad* quads, ptrdiff_t quadCount, const Mat4& mv, uint32_t flags);

    // Sets the material alone (as init() does); the material id is computed
    // again only when something changed.
    void setMaterial(GLuint textureID, GLProgramState* glProgramState, const BlendFunc& blendType)
    {
        _material.update(textureID, glProgramState, blendType);
    }

    // Binds texture and blend and applies the program state.
    void useMaterial() const { _material.use(_mv); }

    // 0 (never merged) when the program state has user uniforms; otherwise a
    // hash of program, texture and blend.
    uint32_t getMaterialID() const { return _material.id; }
    GLuint getTextureID() const { return _material.textureID; }
    GLProgramState* getGLProgramState() const { return _material.glProgramState; }
    BlendFunc getBlendType() const { return _material.blendType; }
    const VertexQuad* getQuads() const { return _quads; }
    ptrdiff_t getQuadCount() const { return _quadsCount; }
    const Mat4& getModelView() const { return _mv; }

    // Where the renderer keeps this command's vertices, already transformed,
    // while `staging` (the renderer's count of render passes) is current:
    // set by Renderer::addStagedCommand, forgotten by init().
    void setStaged(uint32_t staging, uint32_t firstVertex)
    {
        _staging = staging;
        _stagedFirstVertex = firstVertex;
    }
    bool isStagedIn(uint32_t staging) const { return _staging == staging; }
    uint32_t getStagedFirstVertex() const { return _stagedFirstVertex; }

protected:
    void generateMaterialID() { _material.generateID(); }

    BatchMaterial _material;
    const VertexQuad* _quads = nullptr;
    ptrdiff_t _quadsCount = 0;
    uint32_t _staging = 0; // 0: not staged
    uint32_t _stagedFirstVertex = 0;
    Mat4 _mv;
};

} // namespace e2d
