/*
 * Checks the configuration singleton against a real GL context. The fixture destroys the instance
 * before and after each test, so getInstance starts fresh with only the build keys and every
 * capability off. gatherGPUInfo then fills the gl.* keys and the capability answers from the
 * current context. The test compares these with direct glGetString and glGetIntegerv queries. It
 * also checks that gathering again overwrites the GL keys and that stored extension facts survive
 * destroying the surface.
 */
#include "engine/core/Configuration.h"

#include "tests/support/GLTest.h"

#include <GLES2/gl2.h>

#include <string>

namespace e2d {
namespace {

class ConfigurationTest : public test::GLTest {
protected:
    void SetUp() override
    {
        GLTest::SetUp();
        // Without this, GL keys gathered by an earlier test would remain in the shared instance.
        Configuration::destroyInstance();
    }
    void TearDown() override
    {
        Configuration::destroyInstance();
        GLTest::TearDown();
    }
};

std::string glText(GLenum name)
{
    // glGetString returns unsigned bytes, hence the cast before building a std::string.
    return reinterpret_cast<const char*>(glGetString(name));
}

TEST_F(ConfigurationTest, KeysBeforeAndAfterTheGPUFacts)
{
    Configuration* config = Configuration::getInstance();
    ASSERT_NE(config, nullptr);
    EXPECT_STREQ(engineVersionText(), "e2d 3.4");

    // Before any GL view: only the build keys, every capability off.
    EXPECT_EQ(config->getValue("e2d.version").asString(), "e2d 3.4");
    EXPECT_EQ(config->getValue("e2d.compiled_with_profiler").getType(), Value::Type::BOOLEAN);
    EXPECT_FALSE(config->getValue("e2d.compiled_with_profiler").asBool());
    EXPECT_TRUE(config->getValue("e2d.compiled_with_gl_state_cache").asBool());
    EXPECT_EQ(config->getValue("e2d.build_type").asString(), "RELEASE");
    // A missing key yields the default passed in, so this 60 comes from the argument.
    EXPECT_EQ(config->getValue("e2d.fps", Value(60)).asInt(), 60);
    EXPECT_EQ(config->getValue("gl.vendor").getType(), Value::Type::NONE);
    EXPECT_EQ(config->getMaxTextureSize(), 0);
    EXPECT_FALSE(config->supportsNPOT());
    EXPECT_FALSE(config->supportsShareableVAO());
    EXPECT_FALSE(config->supportsBGRA8888());
    EXPECT_FALSE(config->checkForGLExtension("GL_"));
    // With no GPU facts gathered, each light limit reads 1.
    EXPECT_EQ(config->getMaxSupportDirLightInShader(), 1);
    EXPECT_EQ(config->getMaxSupportPointLightInShader(), 1);
    EXPECT_EQ(config->getMaxSupportSpotLightInShader(), 1);

    config->gatherGPUInfo();
    // Gathering must leave the GL error flag clear.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    const std::string extensions = glText(GL_EXTENSIONS);
    // A plain substring test, so "vertex_array_object" matches any extension name that contains
    // it.
    auto has = [&](const char* name) { return extensions.find(name) != std::string::npos; };
    EXPECT_EQ(config->getValue("gl.vendor").asString(), glText(GL_VENDOR));
    EXPECT_EQ(config->getValue("gl.renderer").asString(), glText(GL_RENDERER));
    EXPECT_EQ(config->getValue("gl.version").asString(), glText(GL_VERSION));
    GLint maxSize = 0, maxUnits = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    glGetIntegerv(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, &maxUnits);
    EXPECT_GT(maxSize, 0);
    EXPECT_EQ(config->getMaxTextureSize(), maxSize);
    EXPECT_EQ(config->getValue("gl.max_texture_size").asInt(), maxSize);
    EXPECT_EQ(config->getValue("gl.max_texture_units").asInt(), maxUnits);
    // Only the type is checked here; the value is not compared with a GL query.
    EXPECT_EQ(config->getValue("gl.max_samples_allowed").getType(), Value::Type::INTEGER);

    struct Flag {
        const char* key;
        bool expected;
    };
    // Each capability key must mirror the extension string, except NPOT, which the test expects to
    // be true on any context it runs on.
    const Flag flags[] = {
        {"gl.supports_ETC1", has("GL_OES_compressed_ETC1_RGB8_texture")},
        {"gl.supports_S3TC", has("GL_EXT_texture_compression_s3tc")},
        {"gl.supports_ATITC", has("GL_AMD_compressed_ATC_texture")},
        {"gl.supports_PVRTC", has("GL_IMG_texture_compression_pvrtc")},
        {"gl.supports_NPOT", true},
        {"gl.supports_BGRA8888", has("GL_IMG_texture_format_BGRA888")},
        {"gl.supports_discard_framebuffer", has("GL_EXT_discard_framebuffer")},
        {"gl.supports_vertex_array_object", has("vertex_array_object")},
    };
    for (const Flag& f : flags) {
        SCOPED_TRACE(f.key);
        EXPECT_EQ(config->getValue(f.key).getType(), Value::Type::BOOLEAN);
        EXPECT_EQ(config->getValue(f.key).asBool(), f.expected);
    }
    EXPECT_TRUE(config->supportsNPOT());
    EXPECT_EQ(config->supportsShareableVAO(), has("vertex_array_object"));
    // Compressed formats the texture code cannot upload answer false even
    // where Mesa offers them; the keys above keep the raw facts.
    EXPECT_FALSE(config->supportsS3TC());
    EXPECT_FALSE(config->supportsETC());
    EXPECT_FALSE(config->supportsATITC());
    EXPECT_EQ(config->getValue("e2d.version").asString(), "e2d 3.4");

    const std::string info = config->getInfo();
    // rfind with a start position of 0 can only match at the front, so this checks that the text
    // begins with "\n{\n".
    EXPECT_EQ(info.rfind("\n{\n", 0), 0u);
    EXPECT_NE(info.find("\te2d.version: e2d 3.4\n"), std::string::npos);
    EXPECT_NE(info.find("\tgl.supports_NPOT: true\n"), std::string::npos);

    // Gathering again (a new GL view) overwrites the GL keys.
    config->setValue("gl.vendor", Value("stale"));
    // The stale vendor set just before must be replaced by the context's real one.
    config->gatherGPUInfo();
    EXPECT_EQ(config->getValue("gl.vendor").asString(), glText(GL_VENDOR));

    // The facts outlive the context they came from.
    const bool hadVao = config->supportsShareableVAO();
    // surface comes from the GLTest fixture. Destroying it removes the context, so the check below
    // must be answered from the stored extension text rather than from a GL query.
    surface.destroy();
    EXPECT_EQ(config->checkForGLExtension("vertex_array_object"), hadVao);
}

} // namespace
} // namespace e2d
