#pragma once
// GL state cache: free functions that remember the last program, textures,
// blend function, enabled vertex attribute arrays and vertex array object
// given to GL and skip calls that would change nothing. Every engine path that
// binds these goes through here; code that calls GL directly for them must
// keep the cache consistent (or invalidate it). The cache is process-wide and
// main thread only (the GL thread).

#include <GLES2/gl2.h>

#include <cstdint>

namespace e2d::GL {

// Texture units the cache tracks (0 ... 15).
constexpr GLuint kMaxTextureUnits = 16;

// Vertex attribute bits, following the predefined attribute locations.
enum : uint32_t {
    VERTEX_ATTRIB_FLAG_NONE = 0,
    VERTEX_ATTRIB_FLAG_POSITION = 1 << 0,
    VERTEX_ATTRIB_FLAG_COLOR = 1 << 1,
    VERTEX_ATTRIB_FLAG_TEX_COORD = 1 << 2,
    VERTEX_ATTRIB_FLAG_NORMAL = 1 << 6,
    VERTEX_ATTRIB_FLAG_POS_COLOR_TEX =
        VERTEX_ATTRIB_FLAG_POSITION | VERTEX_ATTRIB_FLAG_COLOR | VERTEX_ATTRIB_FLAG_TEX_COORD,
};

// Forgets everything cached, so the next call of each operation reaches GL
// (the active texture unit included), and resets the host's matrix stacks.
// Call when the GL context changes or after GL was driven behind the cache.
void invalidateStateCache();

// glUseProgram when `program` is not the cached one.
void useProgram(GLuint program);
// Forgets the program when it is the cached one; glDeleteProgram.
void deleteProgram(GLuint program);

// Applies the pair through setBlending when it differs from the cached pair.
void blendFunc(GLenum sfactor, GLenum dfactor);
// {GL_ONE, GL_ZERO} disables blending; any other pair enables it and sets
// glBlendFunc. Not cached by itself.
void setBlending(GLenum sfactor, GLenum dfactor);

// bindTexture2DN on unit 0.
void bindTexture2D(GLuint textureId);
// Binds `textureId` to GL_TEXTURE_2D on `textureUnit` (0 ... 15) when it is
// not already bound there, switching the active unit only when needed. A
// unit of 16 or more is refused with a log line.
void bindTexture2DN(GLuint textureUnit, GLuint textureId);
// Unbinds the texture from every unit that caches it; glDeleteTextures.
void deleteTexture(GLuint textureId);
// Switches the active texture unit (GL_TEXTURE0 + n) when it differs.
void activeTexture(GLenum texture);

// Binds a vertex array object when VAOs are in use and it differs from the
// cached one; without VAOs nothing happens.
void bindVAO(GLuint vaoId);

// Unbinds any VAO, then enables exactly the vertex attribute arrays whose bits
// (0 ... 15) are set in `flags` and disables the others that were enabled.
void enableVertexAttribs(uint32_t flags);

// Called whenever the projection is set; nothing to do.
void onProjectionChanged();

// The cached values, for code that must stay consistent with the cache.
GLuint getCurrentProgram();
GLuint getBoundTexture(GLuint textureUnit);
uint32_t getEnabledVertexAttribs();

} // namespace e2d::GL
