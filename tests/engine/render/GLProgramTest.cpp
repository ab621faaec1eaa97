// GL programs: building, failure reporting, the built-in uniforms and the
// uniform value cache, on a real context.

#include "tests/engine/render/RenderTestSupport.h"

#include <cmath>

namespace e2d::test {
namespace {

// Reads only E2D_PMatrix, so a program built from it sets usesP and no other built-in flag. The
// source declares no E2D_ uniform, yet programs built from it are expected to build, so GLProgram
// must supply those declarations.
constexpr const char* kPassVertex = R"(
attribute vec4 a_position;
void main() { gl_Position = E2D_PMatrix * a_position; }
)";

// Declares one user uniform, u_tint, whose value the cache tests read back from GL.
constexpr const char* kColorFragment = R"(
uniform vec4 u_tint;
void main() { gl_FragColor = u_tint; }
)";

using GLProgramTest = RenderTest;

// Programs that fail leave nothing behind: no program or shader object.
bool anyProgramOrShaderObject()
{
    // Checks names 1 to 63 only; any program or shader object left in that range makes the result
    // true.
    for (GLuint name = 1; name < 64; ++name) {
        if (glIsProgram(name) || glIsShader(name)) {
            return true;
        }
    }
    return false;
}

// Each failure must return null and log a line containing the engine's message. That line must run
// more than 20 characters past the message, leaving room for the driver's info log. No program or
// shader object may remain.
TEST_F(GLProgramTest, FailuresAnswerNullLogTheInfoLogAndLeaveNoObjects)
{
    struct Case {
        const char* name;
        const char* vertex;
        const char* fragment;
        const char* logged;
    };
    const Case cases[] = {
        {"fragment does not compile", kPassVertex, "void main() { gl_FragColor = nonsense; }",
         "failed to compile the fragment shader"},
        {"vertex does not compile", "void main() { gl_Position = vec4(; }", kColorFragment,
         "failed to compile the vertex shader"},
        // Both compile, but the fragment stage reads a varying no vertex stage writes.
        {"does not link", kPassVertex, "varying vec4 v_missing; void main() { gl_FragColor = v_missing; }",
         "failed to link"},
    };
    for (const Case& c : cases) {
        LogCapture log;
        EXPECT_EQ(GLProgram::createWithByteArrays(c.vertex, c.fragment), nullptr) << c.name;
        EXPECT_TRUE(log.contains(c.logged)) << c.name;
        // The driver's own text follows the engine's.
        ASSERT_FALSE(log.lines().empty());
        EXPECT_GT(log.lines().front().size(), std::string(c.logged).size() + 20) << c.name;
        EXPECT_FALSE(anyProgramOrShaderObject()) << c.name;
    }
}

TEST_F(GLProgramTest, TablesHoldUserUniformsUnderBareNamesAndTheActiveAttributes)
{
    GLProgram* program = GLProgram::createWithByteArrays(R"(
attribute vec4 a_position;
attribute vec4 a_color;
attribute vec3 a_custom;
uniform float u_weights[3];
varying vec4 v_color;
void main() {
    v_color = a_color * (u_weights[0] + u_weights[2]) + vec4(a_custom, 0.0);
    gl_Position = E2D_MVPMatrix * a_position;
}
)",
                                                         R"(
varying lowp vec4 v_color;
uniform float E2D_alpha_value;
void main() { gl_FragColor = v_color * E2D_alpha_value; }
)");
    ASSERT_NE(program, nullptr);

    ASSERT_NE(program->getUniform("u_weights"), nullptr);
    // An array uniform is stored under its bare name, without "[0]", with its element count as
    // size and the same location GL reports.
    EXPECT_EQ(program->getUniform("u_weights")->size, 3);
    EXPECT_EQ(program->getUniform("u_weights")->location, program->getUniformLocation("u_weights"));
    // E2D_ uniforms are built-ins and stay out of the user table, so u_weights is the only entry.
    EXPECT_EQ(program->getUniform("E2D_alpha_value"), nullptr) << "E2D_ names are built-ins";
    EXPECT_EQ(program->getUniforms().size(), 1u);

    ASSERT_NE(program->getVertexAttrib("a_position"), nullptr);
    // a_position and a_color are bound to the predefined indices rather than left for GL to
    // choose.
    EXPECT_EQ(program->getVertexAttrib("a_position")->index, GLuint(GLProgram::VERTEX_ATTRIB_POSITION));
    EXPECT_EQ(program->getVertexAttrib("a_color")->index, GLuint(GLProgram::VERTEX_ATTRIB_COLOR));
    ASSERT_NE(program->getVertexAttrib("a_custom"), nullptr);
    // GL picks a free location for a name outside the predefined ones.
    const GLuint custom = program->getVertexAttrib("a_custom")->index;
    EXPECT_NE(custom, GLuint(GLProgram::VERTEX_ATTRIB_POSITION));
    EXPECT_NE(custom, GLuint(GLProgram::VERTEX_ATTRIB_COLOR));
    EXPECT_EQ(program->getVertexAttrib("a_normal"), nullptr);

    // Flags follow which built-ins the source uses: E2D_MVPMatrix here, and neither E2D_PMatrix
    // nor any time uniform.
    EXPECT_TRUE(program->getFlags().usesMVP);
    EXPECT_FALSE(program->getFlags().usesP);
    EXPECT_FALSE(program->getFlags().usesTime);
}

TEST_F(GLProgramTest, UniformCacheSendsAValueOnlyWhenItChanged)
{
    GLProgram* program = GLProgram::createWithByteArrays(kPassVertex, kColorFragment);
    ASSERT_NE(program, nullptr);
    // Made current first, because glUniform calls act on the current program.
    program->use();
    const GLint location = program->getUniformLocation("u_tint");
    auto sent = [&] {
        GLfloat value[4];
        glGetUniformfv(program->getProgram(), location, value);
        return Vec4(value[0], value[1], value[2], value[3]);
    };

    program->setUniformLocationWith4f(location, 1, 0, 0, 1);
    EXPECT_EQ(sent(), Vec4(1, 0, 0, 1));

    // The direct call changes GL's value but not the cache's copy. So the next set with the cached
    // red is skipped, and GL keeps green.
    glUniform4f(location, 0, 1, 0, 1); // behind the cache's back
    program->setUniformLocationWith4f(location, 1, 0, 0, 1);
    EXPECT_EQ(sent(), Vec4(0, 1, 0, 1)) << "an unchanged value must not be sent again";

    program->setUniformLocationWith4f(location, 0, 0, 1, 1);
    EXPECT_EQ(sent(), Vec4(0, 0, 1, 1));

    // updateUniformLocation reports whether the value differs from the cached one; a negative
    // location always reports false.
    EXPECT_FALSE(program->updateUniformLocation(-1, "abcd", 4)) << "a negative location sends nothing";
}

// Only the return values are checked, so 7 serves purely as a cache key. Trace: four floats are
// stored (true). The first two floats match them, a prefix (false). {5, 6} differ (true) and again
// match (false). The four floats then differ in their first two (true).
TEST_F(GLProgramTest, UniformCacheComparesAgainstTheLongestValueSent)
{
    GLProgram* program = GLProgram::createWithByteArrays(kPassVertex, kColorFragment);
    ASSERT_NE(program, nullptr);
    const float four[4] = {1, 2, 3, 4};
    const float two[2] = {1, 2};
    const float other[2] = {5, 6};
    EXPECT_TRUE(program->updateUniformLocation(7, four, sizeof(four)));
    EXPECT_FALSE(program->updateUniformLocation(7, two, sizeof(two))) << "a prefix of the stored value";
    EXPECT_TRUE(program->updateUniformLocation(7, other, sizeof(other)));
    EXPECT_FALSE(program->updateUniformLocation(7, other, sizeof(other)));
    EXPECT_TRUE(program->updateUniformLocation(7, four, sizeof(four)));
}

TEST_F(GLProgramTest, BuiltinsFedAreOnlyThoseTheProgramUses)
{
    Mat4 projection;
    Mat4::createOrthographicOffCenter(0, 10, 0, 20, -1, 1, &projection);
    // Puts a known projection on the host's projection stack; setUniformsForBuiltins must take the
    // P matrix from there.
    host->matrices().load(MatrixStackType::PROJECTION, projection);

    GLProgram* program = GLProgram::createWithByteArrays(kPassVertex, kColorFragment);
    ASSERT_NE(program, nullptr);
    EXPECT_TRUE(program->getFlags().usesP);
    EXPECT_FALSE(program->getFlags().usesMV || program->getFlags().usesMVP || program->getFlags().usesTime ||
                 program->getFlags().usesRandom || program->getFlags().usesNormal);
    // A built-in the source does not use has location -1.
    EXPECT_EQ(program->getBuiltinUniformLocation(GLProgram::UNIFORM_TIME), -1);

    program->use();
    program->setUniformsForBuiltins(Mat4::IDENTITY);
    GLfloat sent[16];
    glGetUniformfv(program->getProgram(), program->getBuiltinUniformLocation(GLProgram::UNIFORM_P_MATRIX), sent);
    // The P matrix sent equals the host projection, not the identity passed in as the model-view.
    EXPECT_EQ(Mat4(sent), projection);
}

TEST_F(GLProgramTest, TimeUniformsFollowTheHostClock)
{
    GLProgram* program = GLProgram::createWithByteArrays(R"(
attribute vec4 a_position;
varying vec4 v_time;
void main() { v_time = E2D_Time + E2D_SinTime + E2D_CosTime; gl_Position = a_position; }
)",
                                                         R"(
varying mediump vec4 v_time;
void main() { gl_FragColor = v_time; }
)");
    ASSERT_NE(program, nullptr);
    ASSERT_TRUE(program->getFlags().usesTime);
    auto uniform = [&](int builtin) {
        GLfloat v[4];
        glGetUniformfv(program->getProgram(), program->getBuiltinUniformLocation(builtin), v);
        return Vec4(v[0], v[1], v[2], v[3]);
    };
    program->use();

    // At frame 0, t is 0: time and sine are all zero, and the cosine's w is cos 0 = 1.
    host->setTotalFrames(0);
    program->setUniformsForBuiltins(Mat4::IDENTITY);
    EXPECT_EQ(uniform(GLProgram::UNIFORM_TIME), Vec4(0, 0, 0, 0));
    EXPECT_EQ(uniform(GLProgram::UNIFORM_SIN_TIME), Vec4(0, 0, 0, 0));
    EXPECT_EQ(uniform(GLProgram::UNIFORM_COS_TIME), Vec4(0, 0, 0, 1));

    host->setTotalFrames(120);
    // t = 120 × (1/60) = 2 s; the w of the sine and cosine uniforms are checked against sin 2 and
    // cos 2.
    host->setAnimationInterval(1.0 / 60.0); // t = 2 s
    program->setUniformsForBuiltins(Mat4::IDENTITY);
    const Vec4 time = uniform(GLProgram::UNIFORM_TIME);
    EXPECT_FLOAT_EQ(time.x, 0.2f);
    EXPECT_FLOAT_EQ(time.w, 8.0f);
    const Vec4 sinTime = uniform(GLProgram::UNIFORM_SIN_TIME);
    EXPECT_FLOAT_EQ(sinTime.x, 0.25f);
    EXPECT_NEAR(sinTime.w, std::sin(2.0f), 1e-6);
    EXPECT_NEAR(uniform(GLProgram::UNIFORM_COS_TIME).w, std::cos(2.0f), 1e-6);
}

// Model-view scales by (2, 4, 1), so the inverse transpose of its upper 3×3 is diag(0.5, 0.25, 1).
// The off-diagonal entries stay 0.
TEST_F(GLProgramTest, NormalMatrixIsTheInverseTransposeOfTheRotationPart)
{
    GLProgram* program = GLProgram::createWithByteArrays(R"(
attribute vec4 a_position;
attribute vec3 a_normal;
varying vec3 v_normal;
void main() { v_normal = E2D_NormalMatrix * a_normal; gl_Position = E2D_MVPMatrix * a_position; }
)",
                                                         R"(
varying mediump vec3 v_normal;
void main() { gl_FragColor = vec4(v_normal, 1.0); }
)");
    ASSERT_NE(program, nullptr);
    ASSERT_TRUE(program->getFlags().usesNormal);
    Mat4 modelView;
    Mat4::createScale(2, 4, 1, &modelView);
    // Entry 12 holds the x translation; the normal matrix is taken from the 3×3 rotation and scale
    // part only, so 50 must not appear in it.
    modelView.m[12] = 50; // the translation plays no part
    program->use();
    program->setUniformsForBuiltins(modelView);
    GLfloat normal[9];
    glGetUniformfv(program->getProgram(), program->getBuiltinUniformLocation(GLProgram::UNIFORM_NORMAL_MATRIX),
                   normal);
    EXPECT_FLOAT_EQ(normal[0], 0.5f);
    EXPECT_FLOAT_EQ(normal[4], 0.25f);
    EXPECT_FLOAT_EQ(normal[8], 1.0f);
    EXPECT_FLOAT_EQ(normal[1], 0.0f);
}

TEST_F(GLProgramTest, DescriptionNamesTheGLObjects)
{
    GLProgram* program = GLProgram::createWithByteArrays(kPassVertex, kColorFragment);
    ASSERT_NE(program, nullptr);
    const std::string text = program->description();
    // rfind at position 0 is a starts-with test. Both shader fields are expected to read 0 once
    // the program is built.
    EXPECT_EQ(text.rfind("<GLProgram = ", 0), 0u) << text;
    EXPECT_NE(text.find(" | Program = " + std::to_string(program->getProgram()) +
                        ", VertexShader = 0, FragmentShader = 0>"),
              std::string::npos)
        << text;
}

} // namespace
} // namespace e2d::test
