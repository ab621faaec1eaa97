/*
 * Keeps the last-known GL bindings in file-level variables, compares each request against them and
 * calls GL only on a change. kNone marks a slot as unknown, so the first request after start or
 * after invalidateStateCache always reaches GL. deleteProgram and deleteTexture clear matching
 * slots, so a later object that reuses a freed name is bound again.
 */
#include "engine/render/GLStateCache.h"

#include "engine/core/Log.h"
#include "engine/render/GLExtensions.h"
#include "engine/render/RenderHost.h"

namespace e2d::GL {

namespace {

// All bits set: any real request differs from it, so the comparison fails and GL is called.
constexpr GLuint kNone = ~0u;
// Bits 0 ... 15 of the attribute mask are tracked.
constexpr GLuint kMaxVertexAttribs = 16;

GLuint s_currentProgram = kNone;
GLuint s_boundTextures[kMaxTextureUnits] = {kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone,
                                            kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone};
GLenum s_blendSource = kNone;
GLenum s_blendDestination = kNone;
GLenum s_activeTexture = kNone;
uint32_t s_enabledAttribs = 0;
GLuint s_boundVAO = 0;

} // namespace

void invalidateStateCache()
{
    RenderHost::get()->resetMatrixStack();
    s_enabledAttribs = 0;
    s_currentProgram = kNone;
    for (GLuint& texture : s_boundTextures) {
        texture = kNone;
    }
    s_blendSource = kNone;
    s_blendDestination = kNone;
    // A stale active unit would let a later bind land on the wrong unit.
    s_activeTexture = kNone;
    s_boundVAO = 0;
}

void useProgram(GLuint program)
{
    if (program != s_currentProgram) {
        s_currentProgram = program;
        glUseProgram(program);
    }
}

void deleteProgram(GLuint program)
{
    if (program == s_currentProgram) {
        s_currentProgram = kNone;
    }
    glDeleteProgram(program);
}

void setBlending(GLenum sfactor, GLenum dfactor)
{
    // {GL_ONE, GL_ZERO} writes the source unchanged, as with no blending, so blending is switched
    // off instead of set.
    if (sfactor == GL_ONE && dfactor == GL_ZERO) {
        glDisable(GL_BLEND);
    } else {
        glEnable(GL_BLEND);
        glBlendFunc(sfactor, dfactor);
    }
}

void blendFunc(GLenum sfactor, GLenum dfactor)
{
    // Only the pair is cached: calling blendFunc(GL_ONE, GL_ZERO) twice disables blending once.
    if (sfactor != s_blendSource || dfactor != s_blendDestination) {
        s_blendSource = sfactor;
        s_blendDestination = dfactor;
        setBlending(sfactor, dfactor);
    }
}

void bindTexture2D(GLuint textureId)
{
    bindTexture2DN(0, textureId);
}

void activeTexture(GLenum texture)
{
    if (texture != s_activeTexture) {
        s_activeTexture = texture;
        glActiveTexture(texture);
    }
}

void bindTexture2DN(GLuint textureUnit, GLuint textureId)
{
    // The check keeps the index inside s_boundTextures, which has kMaxTextureUnits entries.
    if (textureUnit >= kMaxTextureUnits) {
        log("GL::bindTexture2DN: texture unit %u refused (units 0 to %u are supported)", textureUnit,
            kMaxTextureUnits - 1);
        return;
    }
    if (s_boundTextures[textureUnit] == textureId) {
        return;
    }
    s_boundTextures[textureUnit] = textureId;
    // The active unit changes only when the bind reaches GL, and it stays changed for later calls.
    activeTexture(GL_TEXTURE0 + textureUnit);
    glBindTexture(GL_TEXTURE_2D, textureId);
}

void deleteTexture(GLuint textureId)
{
    // A texture can sit on several units; each of those slots is forgotten.
    for (GLuint& texture : s_boundTextures) {
        if (texture == textureId) {
            texture = kNone;
        }
    }
    glDeleteTextures(1, &textureId);
}

void bindVAO(GLuint vaoId)
{
    // Without VAO support the cached id stays 0 and no call is made.
    if (!glext::useVertexArrayObjects()) {
        return;
    }
    if (s_boundVAO != vaoId) {
        s_boundVAO = vaoId;
        glext::bindVertexArrayOES(vaoId);
    }
}

void enableVertexAttribs(uint32_t flags)
{
    bindVAO(0);
    // XOR keeps the bits that differ, limited to the 16 tracked: enabled 0b0111 and flags 0b0101
    // give 0b0010, so only array 1 is disabled.
    const uint32_t changed = (flags ^ s_enabledAttribs) & ((1u << kMaxVertexAttribs) - 1);
    if (changed) {
        for (GLuint i = 0; i < kMaxVertexAttribs; ++i) {
            const uint32_t bit = 1u << i;
            if (changed & bit) {
                if (flags & bit) {
                    glEnableVertexAttribArray(i);
                } else {
                    glDisableVertexAttribArray(i);
                }
            }
        }
    }
    // flags is stored as given, including any bits above 15.
    s_enabledAttribs = flags;
}

void onProjectionChanged()
{
}

GLuint getCurrentProgram()
{
    return s_currentProgram;
}

GLuint getBoundTexture(GLuint textureUnit)
{
    // A unit outside the table reports kNone instead of reading past the array.
    return textureUnit < kMaxTextureUnits ? s_boundTextures[textureUnit] : kNone;
}

uint32_t getEnabledVertexAttribs()
{
    return s_enabledAttribs;
}

} // namespace e2d::GL
