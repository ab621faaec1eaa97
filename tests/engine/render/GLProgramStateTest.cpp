// Program states: sharing per program, user-uniform settings and how they are
// sent, on a real context.

#include "tests/engine/render/RenderTestSupport.h"

namespace e2d::test {
namespace {

using GLProgramStateTest = RenderTest;

// Reads one integer GL state value, starting at 0 so a query that writes nothing reads as zero.
GLint glInt(GLenum name)
{
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
}

// States are shared per program. The cache holds the only reference, and lookup by program or by
// name returns the same object. An unknown name gives null, and a different program gets its own
// state.
TEST_F(GLProgramStateTest, EveryRequestForAProgramGetsTheSameState)
{
    GLProgramState* a = GLProgramState::getOrCreateWithGLProgramName("ShaderPositionTextureColor_noMVP");
    GLProgramState* b = GLProgramState::getOrCreateWithGLProgramName("ShaderPositionTextureColor_noMVP");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a->getReferenceCount(), 1u) << "the cache holds the only reference";
    EXPECT_EQ(GLProgramState::getOrCreateWithGLProgram(a->getGLProgram()), a);
    EXPECT_EQ(GLProgramState::getOrCreateWithGLProgramName("NoSuchProgram"), nullptr);
    EXPECT_NE(GLProgramState::getOrCreateWithGLProgramName("ShaderPositionColor"), a);
}

TEST_F(GLProgramStateTest, UniformTableHasOneEntryPerUserUniform)
{
    // builtinState comes from the test support. A state's table holds only user uniforms, so the
    // _noMVP program has none and the label program has just u_textColor.
    EXPECT_EQ(builtinState("ShaderPositionTextureColor_noMVP")->getUniformCount(), 0u);
    GLProgramState* label = builtinState("ShaderLabelNormal");
    EXPECT_EQ(label->getUniformCount(), 1u);
    EXPECT_NE(label->getUniformValue("u_textColor"), nullptr);
    EXPECT_EQ(label->getUniformValue("u_missing"), nullptr);
}

TEST_F(GLProgramStateTest, ValuesAreSentByTheUniformTypeAndUnknownNamesAreIgnored)
{
    GLProgramState* state = builtinState("ShaderLabelNormal");
    GLProgram* program = state->getGLProgram();
    const GLint location = program->getUniformLocation("u_textColor");
    // Reads the value back from GL, so the test checks what was actually sent rather than what the
    // state has stored.
    auto sent = [&] {
        GLfloat v[4];
        glGetUniformfv(program->getProgram(), location, v);
        return Vec4(v[0], v[1], v[2], v[3]);
    };

    state->setUniformVec4("u_textColor", Vec4(0.1f, 0.2f, 0.3f, 0.4f));
    // u_nothing is not a uniform of this program; the setting is dropped, and apply still sends
    // u_textColor normally.
    state->setUniformVec3("u_nothing", Vec3(9, 9, 9));
    state->apply(Mat4::IDENTITY);
    EXPECT_EQ(sent(), Vec4(0.1f, 0.2f, 0.3f, 0.4f));

    // A vec4 set with three floats keeps its fourth stored component.
    state->setUniformVec3("u_textColor", Vec3(1, 1, 1));
    state->apply(Mat4::IDENTITY);
    EXPECT_EQ(sent(), Vec4(1, 1, 1, 0.4f));
    // apply() also made the program current through the state cache.
    EXPECT_EQ(GL::getCurrentProgram(), program->getProgram());
}

// A callback is called on every applyUniforms with the matching Uniform entry. Setting a plain
// value for the same name replaces the callback, so the count stays at 2.
TEST_F(GLProgramStateTest, CallbackRunsAtEveryApplyUntilAValueReplacesIt)
{
    GLProgramState* state = builtinState("ShaderLabelNormal");
    int calls = 0;
    Uniform* seen = nullptr;
    state->setUniformCallback("u_textColor", [&](GLProgram*, Uniform* uniform) {
        ++calls;
        seen = uniform;
    });
    state->applyUniforms();
    state->applyUniforms();
    EXPECT_EQ(calls, 2);
    ASSERT_NE(seen, nullptr);
    EXPECT_EQ(seen->name, "u_textColor");

    state->setUniformVec4("u_textColor", Vec4(1, 0, 0, 1));
    state->applyUniforms();
    EXPECT_EQ(calls, 2);
}

TEST_F(GLProgramStateTest, SamplerSettingSendsTheUnitAndBindsTheTextureThere)
{
    // A program built here has the sampler u_mask as its only user uniform, so the texture setting
    // is the only thing apply() sends.
    GLProgram* program = GLProgram::createWithByteArrays(R"(
attribute vec4 a_position;
varying mediump vec2 v_uv;
void main() { v_uv = a_position.xy; gl_Position = a_position; }
)",
                                                         R"(
uniform sampler2D u_mask;
varying mediump vec2 v_uv;
void main() { gl_FragColor = texture2D(u_mask, v_uv); }
)");
    ASSERT_NE(program, nullptr);
    GLProgramState* state = GLProgramState::getOrCreateWithGLProgram(program);
    GLuint texture;
    glGenTextures(1, &texture);
    // Unit 1 rather than 0, so the test can tell that the unit number was sent and the texture was
    // bound on that unit.
    state->setUniformTexture("u_mask", texture, 1);
    state->apply(Mat4::IDENTITY);

    GLint unit = -1;
    glGetUniformiv(program->getProgram(), program->getUniformLocation("u_mask"), &unit);
    EXPECT_EQ(unit, 1);
    EXPECT_EQ(GL::getBoundTexture(1), texture);
    // Switching the unit directly in GL lets the test read unit 1's binding, but it leaves the
    // state cache out of step.
    glActiveTexture(GL_TEXTURE1);
    EXPECT_EQ(glInt(GL_TEXTURE_BINDING_2D), static_cast<GLint>(texture));
    // Resynchronises the cache after the direct glActiveTexture, before the texture is deleted.
    GL::invalidateStateCache();
    glDeleteTextures(1, &texture);
}

TEST_F(GLProgramStateTest, EnabledAttributeSettingsSetTheMaskAndThePointers)
{
    GLProgramState* state = builtinState("ShaderPositionColor");
    // A fresh state enables no attributes, and applying an empty mask leaves GL's enabled-array
    // mask at 0.
    EXPECT_EQ(state->getVertexAttribsFlags(), 0u);
    state->applyAttributes();
    EXPECT_EQ(GL::getEnabledVertexAttribs(), 0u) << "nothing enabled: nothing touched";

    static const float positions[] = {0, 0, 0};
    state->setVertexAttribPointer("a_position", 3, GL_FLOAT, GL_FALSE, 0, positions);
    // a_missing is not an attribute of this program and is ignored, so the mask has only bit 0,
    // the a_position location.
    state->setVertexAttribPointer("a_missing", 3, GL_FLOAT, GL_FALSE, 0, positions);
    EXPECT_EQ(state->getVertexAttribsFlags(), 1u);
    state->applyAttributes();
    EXPECT_EQ(GL::getEnabledVertexAttribs(), 1u);
    void* pointer = nullptr;
    glGetVertexAttribPointerv(0, GL_VERTEX_ATTRIB_ARRAY_POINTER, &pointer);
    EXPECT_EQ(pointer, positions);
    // Disables every array so later tests start from an empty mask.
    GL::enableVertexAttribs(0);
}

} // namespace
} // namespace e2d::test
