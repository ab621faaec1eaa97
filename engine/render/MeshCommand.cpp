/*
 * Draws one indexed mesh from GL buffers, either alone through execute() or in a batch as
 * beginBatch(), then drawInBatch() per command, then endBatch(). beginBatch binds texture, blend
 * and buffers once, through a vertex array object built on first use when the extension is usable.
 * Each draw saves GL state, enables the mesh's cull and depth settings, applies the program with
 * the model-view, sends lights and issues glDrawElements; endBatch and execute restore the saved
 * state and unbind. Light uniforms are assembled in file-scope arrays that every command shares
 * and refills for each lit draw.
 */
#include "engine/render/MeshCommand.h"

#include "engine/core/Configuration.h"
#include "engine/render/GLExtensions.h"
#include "engine/render/GLProgram.h"
#include "engine/render/GLProgramState.h"
#include "engine/render/GLStateCache.h"
#include "engine/render/RenderHost.h"
#include "engine/render/Renderer.h"
#include "engine/render/SceneLight.h"

#include <xxhash.h>

#include <vector>

namespace e2d {

namespace {

// The light uniform arrays, shared by all mesh commands and rebuilt for each
// lit draw.
std::vector<Vec3> s_dirLightColors;
std::vector<Vec3> s_dirLightDirections;
std::vector<Vec3> s_pointLightColors;
std::vector<Vec3> s_pointLightPositions;
std::vector<float> s_pointLightRangeInverses;
std::vector<Vec3> s_spotLightColors;
std::vector<Vec3> s_spotLightPositions;
std::vector<Vec3> s_spotLightDirections;
std::vector<float> s_spotLightInnerAngleCos;
std::vector<float> s_spotLightOuterAngleCos;
std::vector<float> s_spotLightRangeInverses;

// Resizes to count default values, zeros for Vec3 and float, so slots from an earlier draw never
// leak into this one; a negative count gives an empty vector.
template <typename T>
void resetArray(std::vector<T>& values, int count)
{
    values.assign(static_cast<size_t>(count > 0 ? count : 0), T());
}

// Reads the Vec3 vector as consecutive floats x, y, z from its first element; callers send only
// vectors sized from a positive maximum, so a first element exists.
const float* floats(const std::vector<Vec3>& values)
{
    return &values.data()->x;
}

Vec3 normalized(Vec3 v)
{
    v.normalize();
    return v;
}

void countDraw(ptrdiff_t indexCount)
{
    if (Renderer* renderer = RenderHost::get()->getRenderer()) {
        renderer->addDrawnBatches(1);
        renderer->addDrawnVertices(indexCount);
    }
}

} // namespace

MeshCommand::MeshCommand()
{
    _type = Type::MESH_COMMAND;
}

MeshCommand::~MeshCommand()
{
    releaseVAO();
}

void MeshCommand::init(float globalZOrder, GLuint textureID, GLProgramState* glProgramState,
                       const BlendFunc& blendType, GLuint vertexBuffer, GLuint indexBuffer, GLenum primitive,
                       GLenum indexFormat, ptrdiff_t indexCount, const Mat4& mv, uint32_t flags)
{
    // Cull and depth settings, colour, palette, light mask, material id and VAO are left as they
    // are; only the draw inputs are replaced.
    RenderCommand::init(globalZOrder, mv, flags);
    _textureID = textureID;
    _blendType = blendType;
    _glProgramState = glProgramState;
    _vertexBuffer = vertexBuffer;
    _indexBuffer = indexBuffer;
    _primitive = primitive;
    _indexFormat = indexFormat;
    _indexCount = indexCount;
    _mv = mv;
}

void MeshCommand::genMaterialID(GLuint texId, GLProgramState* glProgramState, GLuint vertexBuffer,
                                GLuint indexBuffer, const BlendFunc& blend)
{
    // A null program state hashes as program 0. The six 32-bit values are hashed with seed 0, so
    // two commands agreeing on all six share an id and can batch.
    const uint32_t program = glProgramState ? glProgramState->getGLProgram()->getProgram() : 0;
    const uint32_t key[6] = {program, texId, vertexBuffer, indexBuffer, blend.src, blend.dst};
    _materialID = XXH32(key, sizeof(key), 0);
}

void MeshCommand::applyRenderState()
{
    // Saved before any change so restoreRenderState() in endBatch or execute can put back what GL
    // had.
    _savedState.save();
    // Only switches on what the mesh wants; never switches anything off.
    if (_cullFaceEnabled && !_savedState.cullFace) {
        glEnable(GL_CULL_FACE);
    }
    glCullFace(_cullFace);
    if (_depthTestEnabled && !_savedState.depthTest) {
        glEnable(GL_DEPTH_TEST);
    }
    if (_depthWriteEnabled && !_savedState.depthWrite) {
        glDepthMask(GL_TRUE);
    }
}

void MeshCommand::buildVAO()
{
    releaseVAO();
    glext::genVertexArraysOES(1, &_vao);
    GL::bindVAO(_vao);
    // The array buffer must be bound while attributes are applied so the pointers recorded in the
    // VAO refer to this mesh's vertex buffer.
    glBindBuffer(GL_ARRAY_BUFFER, _vertexBuffer);
    const uint32_t flags = _glProgramState->getVertexAttribsFlags();
    // Walks the attribute bits until no set bit remains at or above i: flags 0b101 enables
    // attribute 0, skips 1, enables 2 and stops at 3.
    for (GLuint i = 0; flags >> i; ++i) {
        if ((flags >> i) & 1u) {
            glEnableVertexAttribArray(i);
        }
    }
    _glProgramState->applyAttributes(false);
    // The element buffer binding is stored in the VAO, so it is bound while the VAO is, and the
    // VAO is unbound before the buffers are reset to 0 so that reset does not enter the VAO's
    // record.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, _indexBuffer);
    GL::bindVAO(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

void MeshCommand::releaseVAO()
{
    if (_vao) {
        glext::deleteVertexArraysOES(1, &_vao);
        _vao = 0;
        GL::bindVAO(0);
    }
}

void MeshCommand::beginBatch()
{
    if (!_glProgramState) {
        return;
    }
    GL::bindTexture2D(_textureID);
    GL::blendFunc(_blendType.src, _blendType.dst);
    // The VAO is built lazily, once per command, the first time a batch opens with VAO support;
    // without it the buffers and attributes are bound directly on every batch.
    if (glext::useVertexArrayObjects() && _vao == 0) {
        buildVAO();
    }
    if (_vao) {
        GL::bindVAO(_vao);
    } else {
        glBindBuffer(GL_ARRAY_BUFFER, _vertexBuffer);
        _glProgramState->applyAttributes(true);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, _indexBuffer);
    }
}

void MeshCommand::prepareDraw()
{
    _glProgramState->setUniformVec4("u_color", _displayColor);
    // The palette callback is registered only when both a size and rows are set; it captures this,
    // so the command must stay alive until the uniforms are applied.
    if (_matrixPaletteSize && _matrixPalette) {
        _glProgramState->setUniformCallback(
            "u_matrixPalette", [this](GLProgram* program, Uniform* uniform) { setMatrixPaletteUniform(program, uniform); });
    }
}

void MeshCommand::drawElements()
{
    glDrawElements(_primitive, static_cast<GLsizei>(_indexCount), _indexFormat, nullptr);
    countDraw(_indexCount);
}

void MeshCommand::drawInBatch()
{
    if (!_glProgramState) {
        return;
    }
    applyRenderState();
    prepareDraw();
    _glProgramState->applyGLProgram(_mv);
    _glProgramState->applyUniforms();
    // Lights are sent after applyUniforms so that, for a mesh without normals, the ambient-scaled
    // u_color replaces the one prepareDraw set.
    if (!RenderHost::get()->getSceneLights().empty()) {
        setLightUniforms();
    }
    drawElements();
}

void MeshCommand::endBatch()
{
    restoreRenderState();
    if (_vao) {
        GL::bindVAO(0);
    } else {
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
    }
}

// The unbatched path does in one call what beginBatch, drawInBatch and endBatch do together,
// without using a VAO.
void MeshCommand::execute()
{
    if (!_glProgramState) {
        return;
    }
    applyRenderState();
    GL::bindTexture2D(_textureID);
    GL::blendFunc(_blendType.src, _blendType.dst);
    glBindBuffer(GL_ARRAY_BUFFER, _vertexBuffer);
    prepareDraw();
    _glProgramState->apply(_mv);
    if (!RenderHost::get()->getSceneLights().empty()) {
        setLightUniforms();
    }
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, _indexBuffer);
    drawElements();
    restoreRenderState();
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

// Sends _matrixPaletteSize vec4 rows starting at the first row's x; with 2 joints the size is 6
// and 24 floats go out.
void MeshCommand::setMatrixPaletteUniform(GLProgram* program, Uniform* uniform)
{
    // Bypasses the value cache: the palette changes every frame.
    glUniform4fv(uniform->location, _matrixPaletteSize, &_matrixPalette->x);
}

void MeshCommand::resetLightArrays()
{
    const Configuration* conf = Configuration::getInstance();
    const int maxDir = conf->getMaxSupportDirLightInShader();
    const int maxPoint = conf->getMaxSupportPointLightInShader();
    const int maxSpot = conf->getMaxSupportSpotLightInShader();
    resetArray(s_dirLightColors, maxDir);
    resetArray(s_dirLightDirections, maxDir);
    resetArray(s_pointLightColors, maxPoint);
    resetArray(s_pointLightPositions, maxPoint);
    resetArray(s_pointLightRangeInverses, maxPoint);
    resetArray(s_spotLightColors, maxSpot);
    resetArray(s_spotLightPositions, maxSpot);
    resetArray(s_spotLightDirections, maxSpot);
    resetArray(s_spotLightInnerAngleCos, maxSpot);
    resetArray(s_spotLightOuterAngleCos, maxSpot);
    resetArray(s_spotLightRangeInverses, maxSpot);
}

void MeshCommand::setLightUniforms()
{
    const Configuration* conf = Configuration::getInstance();
    const int maxDir = conf->getMaxSupportDirLightInShader();
    const int maxPoint = conf->getMaxSupportPointLightInShader();
    const int maxSpot = conf->getMaxSupportSpotLightInShader();
    const std::vector<SceneLight>& lights = RenderHost::get()->getSceneLights();
    GLProgram* program = _glProgramState->getGLProgram();

    // A light takes part when enabled and its flag shares a bit with the mask: mask 0b0110 with
    // flag 0b0010 qualifies, flag 0b1000 does not.
    auto takesPart = [this](const SceneLight& light) { return light.enabled && (light.lightFlag & _lightMask) != 0; };
    // Bytes scale to 0..1 and then by intensity: colour (255, 128, 0) at intensity 0.5 gives (0.5,
    // about 0.25, 0).
    auto colourOf = [](const SceneLight& light) {
        return Vec3(light.color.r / 255.0f, light.color.g / 255.0f, light.color.b / 255.0f) * light.intensity;
    };

    if (!(_glProgramState->getVertexAttribsFlags() & GL::VERTEX_ATTRIB_FLAG_NORMAL)) {
        // Without normals only ambient light counts; none leaves the mesh black.
        Vec3 ambient;
        bool found = false;
        for (const SceneLight& light : lights) {
            if (takesPart(light) && light.type == LightType::AMBIENT) {
                // Sums raw byte colours times intensity and divides by 255 once afterwards,
                // matching colourOf per light: two (255, 255, 255) lights at 0.5 give (1, 1, 1).
                ambient += Vec3(light.color.r, light.color.g, light.color.b) * light.intensity;
                found = true;
            }
        }
        if (found) {
            ambient = ambient * (1.0f / 255.0f);
        }
        // The display colour's RGB is scaled by the ambient sum and alpha kept: display (1, 0.5,
        // 1, 1) under ambient (0.5, 0.5, 0.5) sends (0.5, 0.25, 0.5, 1).
        program->setUniformLocationWith4f(program->getUniformLocationForName("u_color"),
                                          _displayColor.x * ambient.x, _displayColor.y * ambient.y,
                                          _displayColor.z * ambient.z, _displayColor.w);
        return;
    }

    resetLightArrays();
    Vec3 ambient;
    int dirCount = 0;
    int pointCount = 0;
    int spotCount = 0;
    // Lights beyond a kind's maximum are skipped in scene order; ambient lights are summed without
    // a limit.
    for (const SceneLight& light : lights) {
        if (!takesPart(light)) {
            continue;
        }
        const Vec3 colour = colourOf(light);
        switch (light.type) {
        case LightType::DIRECTIONAL:
            if (dirCount < maxDir) {
                s_dirLightColors[dirCount] = colour;
                s_dirLightDirections[dirCount] = normalized(light.getDirectionInWorld());
                ++dirCount;
            }
            break;
        case LightType::POINT:
            if (pointCount < maxPoint) {
                s_pointLightColors[pointCount] = colour;
                s_pointLightPositions[pointCount] = light.getPositionInWorld();
                s_pointLightRangeInverses[pointCount] = 1.0f / light.range;
                ++pointCount;
            }
            break;
        case LightType::SPOT:
            if (spotCount < maxSpot) {
                s_spotLightColors[spotCount] = colour;
                s_spotLightPositions[spotCount] = light.getPositionInWorld();
                s_spotLightDirections[spotCount] = normalized(light.getDirectionInWorld());
                s_spotLightInnerAngleCos[spotCount] = light.innerAngleCos;
                s_spotLightOuterAngleCos[spotCount] = light.outerAngleCos;
                s_spotLightRangeInverses[spotCount] = 1.0f / light.range;
                ++spotCount;
            }
            break;
        case LightType::AMBIENT:
            ambient += colour;
            break;
        }
    }

    // Each array goes out whole, slots without a light zero-filled.
    auto send3 = [program](const char* name, const std::vector<Vec3>& values) {
        program->setUniformLocationWith3fv(program->getUniformLocationForName(name), floats(values),
                                           static_cast<unsigned>(values.size()));
    };
    auto send1 = [program](const char* name, const std::vector<float>& values) {
        program->setUniformLocationWith1fv(program->getUniformLocationForName(name), values.data(),
                                           static_cast<unsigned>(values.size()));
    };
    // A kind whose maximum is 0 sends nothing, leaving its uniforms untouched; the ambient colour
    // is always sent.
    if (maxDir > 0) {
        send3("u_DirLightSourceColor", s_dirLightColors);
        send3("u_DirLightSourceDirection", s_dirLightDirections);
    }
    if (maxPoint > 0) {
        send3("u_PointLightSourceColor", s_pointLightColors);
        send3("u_PointLightSourcePosition", s_pointLightPositions);
        send1("u_PointLightSourceRangeInverse", s_pointLightRangeInverses);
    }
    if (maxSpot > 0) {
        send3("u_SpotLightSourceColor", s_spotLightColors);
        send3("u_SpotLightSourcePosition", s_spotLightPositions);
        send3("u_SpotLightSourceDirection", s_spotLightDirections);
        send1("u_SpotLightSourceInnerAngleCos", s_spotLightInnerAngleCos);
        send1("u_SpotLightSourceOuterAngleCos", s_spotLightOuterAngleCos);
        send1("u_SpotLightSourceRangeInverse", s_spotLightRangeInverses);
    }
    program->setUniformLocationWith3f(program->getUniformLocationForName("u_AmbientLightSourceColor"), ambient.x,
                                      ambient.y, ambient.z);
}

} // namespace e2d
