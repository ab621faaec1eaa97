// The GL state cache on a real context: a repeated bind is suppressed, which
// shows as GL keeping a binding that was changed behind the cache's back.

#include "tests/engine/render/RenderTestSupport.h"

namespace e2d::test {
namespace {

// Reads one integer GL state value, starting at 0 so a query that writes nothing reads as zero.
GLint glInt(GLenum name)
{
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
}

using GLStateCacheTest = RenderTest;

// The pattern used throughout: bind through the cache, change GL directly, then repeat the cached
// bind. GL keeping the direct change proves the repeat was skipped.
TEST_F(GLStateCacheTest, RepeatedTextureBindIsSuppressedAndAnotherTextureReachesGL)
{
    GLuint textures[2];
    glGenTextures(2, textures);

    GL::bindTexture2D(textures[0]);
    EXPECT_EQ(glInt(GL_TEXTURE_BINDING_2D), static_cast<GLint>(textures[0]));

    // Behind the cache's back; the cache still believes textures[0] is bound.
    glBindTexture(GL_TEXTURE_2D, textures[1]);
    GL::bindTexture2D(textures[0]);
    EXPECT_EQ(glInt(GL_TEXTURE_BINDING_2D), static_cast<GLint>(textures[1])) << "repeated bind reached GL";

    // Binding textures[1] through the cache updates its record, so textures[0] now differs from
    // the cache and reaches GL.
    GL::bindTexture2D(textures[1]);
    GL::bindTexture2D(textures[0]);
    EXPECT_EQ(glInt(GL_TEXTURE_BINDING_2D), static_cast<GLint>(textures[0]));
    glDeleteTextures(2, textures);
}

TEST_F(GLStateCacheTest, UnitsSwitchTheActiveTextureOnlyWhenNeeded)
{
    GLuint textures[2];
    glGenTextures(2, textures);
    // The cache switches the active unit only when the requested unit differs from the one it last
    // made active, so after this call GL is on unit 1.
    GL::bindTexture2DN(0, textures[0]);
    GL::bindTexture2DN(1, textures[0]);
    EXPECT_EQ(glInt(GL_ACTIVE_TEXTURE), GL_TEXTURE1);

    // A second bind on unit 1 binds without switching units again.
    glActiveTexture(GL_TEXTURE3); // behind the cache's back
    // The cache still believes unit 1 is active, so it skips glActiveTexture. The bind therefore
    // lands on unit 3 in GL, and GL stays on unit 3.
    GL::bindTexture2DN(1, textures[1]);
    EXPECT_EQ(glInt(GL_ACTIVE_TEXTURE), GL_TEXTURE3);
    EXPECT_EQ(glInt(GL_TEXTURE_BINDING_2D), static_cast<GLint>(textures[1]));

    // Unit 0 still holds textures[0] in GL.
    glActiveTexture(GL_TEXTURE0);
    EXPECT_EQ(glInt(GL_TEXTURE_BINDING_2D), static_cast<GLint>(textures[0]));
    glDeleteTextures(2, textures);
}

// Units 16, 17 and 1000 are outside the cache's table. Each is refused without a GL call or GL
// error, and ~0u (no binding recorded) is read back. The log names the first refused unit.
TEST_F(GLStateCacheTest, UnitSixteenOrMoreIsRefusedWithALogLine)
{
    LogCapture log;
    GLuint texture;
    glGenTextures(1, &texture);
    for (GLuint unit : {16u, 17u, 1000u}) {
        GL::bindTexture2DN(unit, texture);
        EXPECT_EQ(GL::getBoundTexture(unit), ~0u);
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_TRUE(log.contains("texture unit 16 refused"));
    // The cache's own units are unharmed.
    for (GLuint unit = 0; unit < GL::kMaxTextureUnits; ++unit) {
        EXPECT_EQ(GL::getBoundTexture(unit), ~0u) << "unit " << unit;
    }
    glDeleteTextures(1, &texture);
}

// deleteTexture clears every unit's record that held this name, not only the active unit's, and
// deletes the texture in GL.
TEST_F(GLStateCacheTest, DeletedTextureIsForgottenOnEveryUnit)
{
    GLuint texture;
    glGenTextures(1, &texture);
    GL::bindTexture2DN(0, texture);
    GL::bindTexture2DN(3, texture);
    GL::deleteTexture(texture);
    EXPECT_EQ(GL::getBoundTexture(0), ~0u);
    EXPECT_EQ(GL::getBoundTexture(3), ~0u);
    EXPECT_FALSE(glIsTexture(texture));
}

// A repeated pair is skipped like a repeated bind. The pair (GL_ONE, GL_ZERO) turns GL_BLEND off
// instead of setting a blend function.
TEST_F(GLStateCacheTest, BlendFuncIsCachedAndOneZeroDisablesBlending)
{
    GL::blendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    EXPECT_EQ(glInt(GL_BLEND_SRC_RGB), GL_SRC_ALPHA);

    glBlendFunc(GL_ONE, GL_ONE); // behind the cache's back
    GL::blendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    EXPECT_EQ(glInt(GL_BLEND_SRC_RGB), GL_ONE) << "repeated pair reached GL";

    GL::blendFunc(GL_ONE, GL_ZERO);
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_EQ(glInt(GL_BLEND_SRC_RGB), GL_ONE) << "disabling must not call glBlendFunc";
}

TEST_F(GLStateCacheTest, EnableVertexAttribsChangesOnlyTheDifferingArrays)
{
    // Reads GL's own enabled flag for one array, independent of the cache's mask.
    auto enabled = [](GLuint index) {
        GLint value = 0;
        glGetVertexAttribiv(index, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &value);
        return value != 0;
    };
    // The argument is a bit mask: 3 enables arrays 0 and 1. A later mask of 7 touches only array
    // 2, the only bit that differs from the cached mask.
    GL::enableVertexAttribs(3);
    EXPECT_TRUE(enabled(0));
    EXPECT_TRUE(enabled(1));
    EXPECT_FALSE(enabled(2));

    glDisableVertexAttribArray(0); // behind the cache's back
    GL::enableVertexAttribs(7);
    EXPECT_FALSE(enabled(0)) << "array 0 was already enabled for the cache";
    EXPECT_TRUE(enabled(2));

    // Mask 0 disables every array that is still set in the cached mask.
    GL::enableVertexAttribs(0);
    EXPECT_FALSE(enabled(1));
    EXPECT_FALSE(enabled(2));
    EXPECT_EQ(GL::getEnabledVertexAttribs(), 0u);
}

// useProgram skips a program the cache believes is current. Deleting the current program resets
// the cache's record to ~0u, so the next useProgram always reaches GL.
TEST_F(GLStateCacheTest, UseProgramAfterDeletingTheCurrentOneReachesGL)
{
    GLProgram* a = GLProgramCache::getInstance()->getGLProgram("ShaderPositionColor");
    GLProgram* b = GLProgramCache::getInstance()->getGLProgram("ShaderPositionTexture");
    GL::useProgram(a->getProgram());
    glUseProgram(b->getProgram()); // behind the cache's back
    GL::useProgram(a->getProgram());
    EXPECT_EQ(glInt(GL_CURRENT_PROGRAM), static_cast<GLint>(b->getProgram()));

    // A throwaway program, so deleting the current program does not destroy any program held by
    // the cache.
    GLuint scratch = glCreateProgram();
    GL::useProgram(scratch);
    GL::deleteProgram(scratch);
    EXPECT_EQ(GL::getCurrentProgram(), ~0u);
    GL::useProgram(a->getProgram());
    EXPECT_EQ(glInt(GL_CURRENT_PROGRAM), static_cast<GLint>(a->getProgram()));
}

// invalidateStateCache forgets the active unit and every binding, so the next bind on unit 2
// issues both the unit switch and the bind. It also resets the matrix stacks.
TEST_F(GLStateCacheTest, InvalidateMakesTheNextBindsReachGLAndResetsTheMatrices)
{
    GLuint texture;
    glGenTextures(1, &texture);
    GL::bindTexture2DN(2, texture);
    // Raises the model-view depth to 2, so the reset back to depth 1 is visible.
    host->matrices().push(MatrixStackType::MODELVIEW);

    // A new context (or a reset) leaves GL on unit 0 with nothing bound.
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, 0);
    GL::invalidateStateCache();
    GL::bindTexture2DN(2, texture);
    EXPECT_EQ(glInt(GL_ACTIVE_TEXTURE), GL_TEXTURE2);
    EXPECT_EQ(glInt(GL_TEXTURE_BINDING_2D), static_cast<GLint>(texture));
    EXPECT_EQ(host->matrices().depth(MatrixStackType::MODELVIEW), 1u);
    glDeleteTextures(1, &texture);
}

// With vertex array objects turned off, bindVAO makes no GL call and GL's binding stays 0. Once
// they are turned back on, the same bind reaches GL.
TEST_F(GLStateCacheTest, WithoutVertexArrayObjectsBindVAONeverReachesGL)
{
    ASSERT_TRUE(glext::useVertexArrayObjects()) << "llvmpipe offers OES_vertex_array_object";
    GLuint vao = 0;
    glext::genVertexArraysOES(1, &vao);

    glext::disableVertexArrayObjects(true);
    GL::bindVAO(vao);
    EXPECT_EQ(glInt(GL_VERTEX_ARRAY_BINDING_OES), 0);

    glext::disableVertexArrayObjects(false);
    GL::bindVAO(vao);
    EXPECT_EQ(glInt(GL_VERTEX_ARRAY_BINDING_OES), static_cast<GLint>(vao));
    // Unbinds before deleting, so the cache's record does not keep the deleted name.
    GL::bindVAO(0);
    glext::deleteVertexArraysOES(1, &vao);
}

} // namespace
} // namespace e2d::test
