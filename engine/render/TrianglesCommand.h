#pragma once
// TrianglesCommand: indexed triangles with one texture, program state and
// blend function, batched by the renderer like quads (neighbours with the same
// non-zero material id share a draw call). Indices are relative to the
// command's own vertices. Nothing is owned: the vertices, indices and program
// state must outlive the render pass.

#include "engine/render/BatchMaterial.h"
#include "engine/render/QuadVertex.h"
#include "engine/render/RenderCommand.h"

#include <cstddef>
#include <cstdint>

namespace e2d {

class TrianglesCommand : public RenderCommand {
public:
    struct Triangles {
        const QuadVertex* verts = nullptr;
        const uint16_t* indices = nullptr;
        ptrdiff_t vertCount = 0;
        ptrdiff_t indexCount = 0;
    };

    TrianglesCommand();

    // As QuadCommand::init: the material id is computed again only when the
    // texture, blend or program state changed.
    void init(float globalOrder, GLuint textureID, GLProgramState* glProgramState, const BlendFunc& blendType,
              const Triangles& triangles, const Mat4& mv, uint32_t flags);

    // Binds texture and blend and applies the program state.
    void useMaterial() const { _material.use(_mv); }

    uint32_t getMaterialID() const { return _material.id; }
    GLuint getTextureID() const { return _material.textureID; }
    GLProgramState* getGLProgramState() const { return _material.glProgramState; }
    BlendFunc getBlendType() const { return _material.blendType; }
    const Triangles& getTriangles() const { return _triangles; }
    const QuadVertex* getVertices() const { return _triangles.verts; }
    const uint16_t* getIndices() const { return _triangles.indices; }
    ptrdiff_t getVertexCount() const { return _triangles.vertCount; }
    ptrdiff_t getIndexCount() const { return _triangles.indexCount; }
    const Mat4& getModelView() const { return _mv; }

protected:
    BatchMaterial _material;
    Triangles _triangles;
    Mat4 _mv;
};

} // namespace e2d
