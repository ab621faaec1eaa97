#pragma once
// MeshCommand: an indexed 3D mesh in GL buffers, drawn with its own cull and
// depth state, optional skinning (a matrix palette) and the lights of the
// running scene. The renderer batches consecutive mesh commands with equal
// mesh material ids: the first opens a batch (binds the buffers once), each
// draws, and the batch is closed before anything else draws. The lit built-in
// programs ("Shader3DPositionNormal", ...) take their light uniforms from
// here. Nothing is retained; buffers, program state and palette must outlive
// the render pass. Main thread only.

#include "engine/core/BlendFunc.h"
#include "engine/core/Vec4.h"
#include "engine/render/RenderCommand.h"
#include "engine/render/SavedRenderState.h"

#include <GLES2/gl2.h>

#include <cstddef>
#include <cstdint>

namespace e2d {

class GLProgram;
class GLProgramState;
struct Uniform;

class MeshCommand : public RenderCommand {
public:
    MeshCommand();
    ~MeshCommand() override;

    // Fills the command for this visit. `indexFormat` is GL_UNSIGNED_SHORT or
    // GL_UNSIGNED_INT.
    void init(float globalZOrder, GLuint textureID, GLProgramState* glProgramState, const BlendFunc& blendType,
              GLuint vertexBuffer, GLuint indexBuffer, GLenum primitive, GLenum indexFormat, ptrdiff_t indexCount,
              const Mat4& mv, uint32_t flags);

    void setCullFaceEnabled(bool enable) { _cullFaceEnabled = enable; }
    void setCullFace(GLenum cullFace) { _cullFace = cullFace; }
    void setDepthTestEnabled(bool enable) { _depthTestEnabled = enable; }
    void setDepthWriteEnabled(bool enable) { _depthWriteEnabled = enable; }
    // Sent as u_color; also the base of the ambient-only colour.
    void setDisplayColor(const Vec4& color) { _displayColor = color; }
    // Skinning rows, `size` vec4 values (three per joint); not owned.
    void setMatrixPalette(const Vec4* matrixPalette) { _matrixPalette = matrixPalette; }
    void setMatrixPaletteSize(int size) { _matrixPaletteSize = size; }
    // Lights whose flag shares a bit with the mask light the mesh.
    void setLightMask(uint32_t lightmask) { _lightMask = lightmask; }
    // The batching key: a hash of program, texture, buffers and blend.
    void genMaterialID(GLuint texId, GLProgramState* glProgramState, GLuint vertexBuffer, GLuint indexBuffer,
                       const BlendFunc& blend);
    uint32_t getMaterialID() const { return _materialID; }
    GLuint getVAO() const { return _vao; }

    // Renderer interface: opening a batch, drawing in it, closing it, and the
    // unbatched draw.
    void beginBatch();
    void drawInBatch();
    void endBatch();
    void execute();

    // Sizes and zero-fills the light uniform arrays to the configured maxima.
    static void resetLightArrays();

private:
    void buildVAO();
    void releaseVAO();
    void applyRenderState();
    void restoreRenderState() const { _savedState.restore(); }
    // Sets u_color, the palette callback and the program with the model-view.
    void prepareDraw();
    void drawElements();
    void setMatrixPaletteUniform(GLProgram* program, Uniform* uniform);
    void setLightUniforms();

    GLuint _textureID = 0;
    GLProgramState* _glProgramState = nullptr;
    BlendFunc _blendType = BlendFunc::DISABLE;
    Vec4 _displayColor = Vec4(1.0f, 1.0f, 1.0f, 1.0f);
    const Vec4* _matrixPalette = nullptr;
    int _matrixPaletteSize = 0;
    uint32_t _materialID = 0;
    GLuint _vao = 0;
    GLuint _vertexBuffer = 0;
    GLuint _indexBuffer = 0;
    GLenum _primitive = GL_TRIANGLES;
    GLenum _indexFormat = GL_UNSIGNED_SHORT;
    ptrdiff_t _indexCount = 0;
    bool _cullFaceEnabled = false;
    GLenum _cullFace = GL_BACK;
    bool _depthTestEnabled = false;
    bool _depthWriteEnabled = false;
    SavedRenderState _savedState; // GL's state before the draw
    Mat4 _mv;
    uint32_t _lightMask = 0xFFFFFFFFu;
};

} // namespace e2d
