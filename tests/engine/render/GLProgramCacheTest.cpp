// The program cache and its 22 built-in programs, compiled and linked on the
// real context.

#include "tests/engine/render/RenderTestSupport.h"

namespace e2d::test {
namespace {

using GLProgramCacheTest = RenderTest;

// Reads GL_LINK_STATUS for a program name, starting from GL_FALSE so a query that writes nothing
// reads as not linked.
GLint linkStatus(GLuint program)
{
    GLint status = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &status);
    return status;
}

// Asks the cache for every built-in key in turn and streams the key into each failure message, so
// a broken program is named directly. A null program, a failed link, a missing a_position
// attribute or any logged line fails the test.
TEST_F(GLProgramCacheTest, AllBuiltinProgramsCompileAndLink)
{
    const char* const keys[] = {
        "ShaderPositionTextureColor",
        "ShaderPositionTextureColor_noMVP",
        "ShaderPositionTextureColorAlphaTest",
        "ShaderPositionTextureColorAlphaTest_NoMV",
        "ShaderPositionColor",
        "ShaderPositionColorTexAsPointsize",
        "ShaderPositionColor_noMVP",
        "ShaderPositionTexture",
        "ShaderPositionTexture_uColor",
        "ShaderPositionTextureA8Color",
        "ShaderPosition_uColor",
        "ShaderPositionLengthTextureColor",
        "ShaderLabelDFNormal",
        "ShaderLabelDFGlow",
        "ShaderLabelNormal",
        "ShaderLabelOutline",
        "Shader3DPosition",
        "Shader3DPositionTexture",
        "Shader3DSkinPositionTexture",
        "Shader3DPositionNormal",
        "Shader3DPositionNormalTexture",
        "Shader3DSkinPositionNormalTexture",
    };
    // Ties the key list to the count of built-in programs, so adding or dropping a key without
    // updating the count stops compilation.
    static_assert(sizeof(keys) / sizeof(keys[0]) == 22, "22 built-in programs");

    // Spans the whole loop, so a warning logged while compiling or linking any of the programs is
    // caught by the final emptiness check.
    LogCapture log;
    GLProgramCache* cache = GLProgramCache::getInstance();
    for (const char* key : keys) {
        GLProgram* program = cache->getGLProgram(key);
        ASSERT_NE(program, nullptr) << key;
        EXPECT_EQ(linkStatus(program->getProgram()), GL_TRUE) << key;
        EXPECT_NE(program->getVertexAttrib("a_position"), nullptr) << key;
    }
    // gtest evaluates the streamed message only when the check fails, so front() is read only when
    // at least one line exists.
    EXPECT_TRUE(log.lines().empty()) << log.lines().front();
}

// For each key, the table lists every user uniform (names outside the built-in set) and the two
// projection flags. The uniform count must match exactly, so an extra user uniform fails as surely
// as a missing one.
TEST_F(GLProgramCacheTest, BuiltinsUseTheUniformsTheirDrawingExpects)
{
    struct Case {
        const char* key;
        std::vector<std::string> userUniforms;
        bool usesP;
        bool usesMVP;
    };
    const Case cases[] = {
        {"ShaderPositionTextureColor", {}, false, true},
        {"ShaderPositionTextureColor_noMVP", {}, true, false},
        {"ShaderPositionTextureColorAlphaTest_NoMV", {}, true, false},
        {"ShaderPositionTexture_uColor", {"u_color"}, false, true},
        {"ShaderPosition_uColor", {"u_color", "u_pointSize"}, false, true},
        {"ShaderLabelNormal", {"u_textColor"}, false, true},
        {"ShaderLabelOutline", {"u_effectColor", "u_textColor"}, false, true},
        {"Shader3DPosition", {"u_color"}, false, true},
        {"Shader3DSkinPositionTexture", {"u_color", "u_matrixPalette"}, false, true},
    };
    for (const Case& c : cases) {
        GLProgram* program = GLProgramCache::getInstance()->getGLProgram(c.key);
        ASSERT_NE(program, nullptr) << c.key;
        EXPECT_EQ(program->getUniforms().size(), c.userUniforms.size()) << c.key;
        for (const std::string& name : c.userUniforms) {
            EXPECT_NE(program->getUniform(name), nullptr) << c.key << " " << name;
        }
        // The _noMVP variants set usesP instead of usesMVP; all the others in the table set
        // usesMVP and not usesP.
        EXPECT_EQ(bool(program->getFlags().usesP), c.usesP) << c.key;
        EXPECT_EQ(bool(program->getFlags().usesMVP), c.usesMVP) << c.key;
    }
    GLProgram* skin = GLProgramCache::getInstance()->getGLProgram("Shader3DSkinPositionTexture");
    // Checks the array length GL reports for the skinning palette uniform, not just its presence.
    EXPECT_EQ(skin->getUniform("u_matrixPalette")->size, 180);
}

TEST_F(GLProgramCacheTest, LitProgramsDeclareOneLightOfEachKind)
{
    // Compared as exact text, newlines and spaces included, so the lit programs are built with one
    // slot for each of the three light kinds.
    const std::string defines = GLProgramCache::getInstance()->getShaderMacrosForLight();
    EXPECT_EQ(defines, "\n#define MAX_DIRECTIONAL_LIGHT_NUM 1 \n\n#define MAX_POINT_LIGHT_NUM 1 \n\n"
                       "#define MAX_SPOT_LIGHT_NUM 1 \n");
    GLProgram* lit = GLProgramCache::getInstance()->getGLProgram("Shader3DPositionNormalTexture");
    // Each light array is expected to have a length of 1, matching the macros, and the ambient
    // colour is a single uniform as well.
    for (const char* name : {"u_DirLightSourceColor", "u_PointLightSourcePosition", "u_SpotLightSourceRangeInverse",
                             "u_AmbientLightSourceColor"}) {
        ASSERT_NE(lit->getUniform(name), nullptr) << name;
        EXPECT_EQ(lit->getUniform(name)->size, 1) << name;
    }
    EXPECT_TRUE(lit->getFlags().usesNormal);
    EXPECT_TRUE(lit->getFlags().usesMV);
    EXPECT_TRUE(lit->getFlags().usesP);
}

// An unknown key gives null rather than a program. After destroyInstance, the cache has dropped
// its reference, and a new instance compiles a new program object for the same key.
TEST_F(GLProgramCacheTest, UnknownKeyIsNullAndDestroyCompilesAgain)
{
    GLProgramCache* cache = GLProgramCache::getInstance();
    EXPECT_EQ(cache->getGLProgram("NoSuchProgram"), nullptr);
    GLProgram* before = cache->getGLProgram("ShaderPositionColor");
    // The extra reference keeps the old program alive across destroyInstance; without it, `before`
    // would dangle when its reference count is checked.
    before->retain();
    // Kept as a plain GL name because the GLProgram object is gone after release().
    const GLuint oldName = before->getProgram();

    GLProgramCache::destroyInstance();
    // A count of 1 means only this test's retain is left.
    EXPECT_EQ(before->getReferenceCount(), 1u) << "the cache let go of its reference";
    GLProgram* after = GLProgramCache::getInstance()->getGLProgram("ShaderPositionColor");
    ASSERT_NE(after, nullptr);
    EXPECT_NE(after, before);
    EXPECT_EQ(linkStatus(after->getProgram()), GL_TRUE);
    before->release();
    // Shows that destroying the GLProgram also deleted its GL program object.
    EXPECT_FALSE(glIsProgram(oldName));
}

TEST_F(GLProgramCacheTest, LoadingAnUnknownTypeFailsWithoutTouchingTheProgram)
{
    GLProgram spare;
    // kBuiltinCount is one past the last valid type and -1 is below the first. Both are rejected,
    // and the spare program keeps name 0, meaning nothing was created for it.
    EXPECT_FALSE(GLProgramCache::getInstance()->loadDefaultGLProgram(&spare, GLProgramCache::kBuiltinCount));
    EXPECT_FALSE(GLProgramCache::getInstance()->loadDefaultGLProgram(&spare, -1));
    EXPECT_EQ(spare.getProgram(), 0u);
}

} // namespace
} // namespace e2d::test
