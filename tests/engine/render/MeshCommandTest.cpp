// Mesh commands on a real context: batching, render state kept and restored,
// and the light uniforms fed to the lit programs.

#include "tests/engine/render/RenderTestSupport.h"

#include "engine/render/MeshCommand.h"

#include <vector>

namespace e2d::test {
namespace {

// A square of two triangles over [x0, x1] × [y0, y1] at depth 0, with normals
// facing the viewer: position (3 floats) then normal (3 floats).
struct SquareMesh {
    // Interleaved vertices of six floats (24 bytes each), with the position at offset 0 and the
    // normal at byte offset 12. Both buffers are bound directly in GL only for the upload and
    // unbound again afterwards.
    SquareMesh(float x0, float y0, float x1, float y1)
    {
        const float vertices[] = {x0, y0, 0, 0, 0, 1, x1, y0, 0, 0, 0, 1, x0, y1, 0, 0, 0, 1, x1, y1, 0, 0, 0, 1};
        const uint16_t indices[] = {0, 1, 2, 2, 1, 3};
        glGenBuffers(1, &vbo);
        glBindBuffer(GL_ARRAY_BUFFER, vbo);
        glBufferData(GL_ARRAY_BUFFER, sizeof(vertices), vertices, GL_STATIC_DRAW);
        glGenBuffers(1, &ibo);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof(indices), indices, GL_STATIC_DRAW);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    }
    ~SquareMesh()
    {
        glDeleteBuffers(1, &vbo);
        glDeleteBuffers(1, &ibo);
    }
    // GL buffer names created by the constructor and deleted by the destructor.
    GLuint vbo = 0;
    GLuint ibo = 0;
};

class MeshCommandTest : public RenderTest {
protected:
    // A state of its own (not the shared one) with the mesh's attributes.
    GLProgramState* meshState(const char* key, bool withNormals)
    {
        // A state of its own rather than the shared per-program state, so these attribute settings
        // do not carry over to other users of the same program. autorelease hands ownership to the
        // autorelease pool.
        auto* state = new GLProgramState();
        state->init(GLProgramCache::getInstance()->getGLProgram(key));
        state->autorelease();
        // With a buffer bound, the pointer argument is a byte offset into the VBO: 0 for position,
        // 12 for the normal, both with a 24-byte stride.
        state->setVertexAttribPointer("a_position", 3, GL_FLOAT, GL_FALSE, 24, nullptr);
        if (withNormals) {
            state->setVertexAttribPointer("a_normal", 3, GL_FLOAT, GL_FALSE, 24,
                                          reinterpret_cast<const GLvoid*>(12));
        }
        return state;
    }

    void initMesh(MeshCommand& command, const SquareMesh& mesh, GLProgramState* state, const Vec4& colour)
    {
        command.init(0, 0, state, BlendFunc::DISABLE, mesh.vbo, mesh.ibo, GL_TRIANGLES, GL_UNSIGNED_SHORT, 6,
                     Mat4::IDENTITY, 0);
        command.setDisplayColor(colour);
        // The material ID is built from the program state, the buffers and the blend function.
        // Commands that share all of these get equal IDs, and a different mesh gives a different
        // ID.
        command.genMaterialID(0, state, mesh.vbo, mesh.ibo, BlendFunc::DISABLE);
    }

    Vec3 uniform3(GLProgram* program, const char* name)
    {
        // Pre-filled with -1, so a query that writes nothing, such as one for location -1, is not
        // mistaken for zeros.
        GLfloat v[3] = {-1, -1, -1};
        glGetUniformfv(program->getProgram(), program->getUniformLocationForName(name), v);
        return Vec3(v[0], v[1], v[2]);
    }
};

// Runs once with vertex array objects and once without. a and b share a material and c does not. b
// records no VAO because it drew within a's batch, and a has one only when VAOs are on.
TEST_F(MeshCommandTest, EqualMaterialsDrawInOneBatchAndShowTheirColour)
{
    for (bool vao : {true, false}) {
        glext::disableVertexArrayObjects(!vao);
        makeRenderer();
        SquareMesh left(4, 4, 20, 20), right(30, 30, 50, 50);
        GLProgramState* state = meshState("Shader3DPosition", false);
        MeshCommand a, b, c;
        initMesh(a, left, state, Vec4(1, 0, 0, 1));
        initMesh(b, left, state, Vec4(1, 0, 0, 1));
        initMesh(c, right, state, Vec4(0, 1, 0, 1));
        ASSERT_EQ(a.getMaterialID(), b.getMaterialID());
        ASSERT_NE(a.getMaterialID(), c.getMaterialID());
        for (MeshCommand* command : {&a, &b, &c}) {
            renderer->addCommand(command);
        }
        renderer->render();
        EXPECT_EQ(renderer->getDrawnBatches(), 3) << "vao " << vao;
        EXPECT_EQ(a.getVAO() != 0, vao);
        EXPECT_EQ(b.getVAO(), 0u) << "b drew inside a's batch";
        const Pixels pixels = readBack();
        // (10, 10) lies inside the left square, spanning 4 to 20, and (40, 40) lies inside the
        // right one, spanning 30 to 50.
        EXPECT_TRUE(pixelNear(pixels, 10, 10, {255, 0, 0, 255})) << "vao " << vao;
        EXPECT_TRUE(pixelNear(pixels, 40, 40, {0, 255, 0, 255})) << "vao " << vao;
        // Clears the frame so the second pass's pixel checks cannot see what the first pass drew.
        glClear(GL_COLOR_BUFFER_BIT);
    }
}

// The command asks for depth test and depth writes, and the probe records GL's state mid-draw.
// Afterwards GL must be back to its prior state: one case starts with depth test already on and
// writes off, the other with the test off and writes on.
TEST_F(MeshCommandTest, RenderStateIsAppliedOnlyUpwardsAndRestoredAfterwards)
{
    makeRenderer();
    SquareMesh square(4, 4, 20, 20);
    // A program with one more uniform, whose callback looks at the GL state
    // in the middle of the draw.
    GLProgram* probe = GLProgram::createWithByteArrays(
        "attribute vec4 a_position; uniform float u_probe;\n"
        "void main() { gl_Position = E2D_MVPMatrix * a_position * u_probe; }",
        "uniform vec4 u_color; void main() { gl_FragColor = u_color; }");
    ASSERT_NE(probe, nullptr);
    auto* state = new GLProgramState();
    state->init(probe);
    state->autorelease();
    state->setVertexAttribPointer("a_position", 3, GL_FLOAT, GL_FALSE, 24, nullptr);
    MeshCommand mesh;
    initMesh(mesh, square, state, Vec4(1, 1, 1, 1));
    mesh.setDepthTestEnabled(true);
    mesh.setDepthWriteEnabled(true);
    // With batching skipped, execute() draws the command on its own.
    mesh.setSkipBatching(true); // drawn through execute

    struct Case {
        const char* name;
        bool depthTestBefore;
        GLboolean depthWriteBefore;
    };
    const Case cases[] = {
        {"depth test already on", true, GL_FALSE},
        {"depth test off", false, GL_TRUE},
    };
    for (const Case& c : cases) {
        if (c.depthTestBefore) {
            glEnable(GL_DEPTH_TEST);
        } else {
            glDisable(GL_DEPTH_TEST);
        }
        glDepthMask(c.depthWriteBefore);
        bool duringTest = false;
        GLboolean duringWrite = GL_FALSE;
        // Replaced for each case so it writes into that case's locals. It runs while uniforms are
        // applied during execute(), so it sees the state in force for the draw.
        state->setUniformCallback("u_probe", [&](GLProgram*, Uniform*) {
            duringTest = glIsEnabled(GL_DEPTH_TEST);
            glGetBooleanv(GL_DEPTH_WRITEMASK, &duringWrite);
        });
        mesh.execute();
        EXPECT_TRUE(duringTest) << c.name;
        EXPECT_EQ(duringWrite, GL_TRUE) << c.name;
        EXPECT_EQ(bool(glIsEnabled(GL_DEPTH_TEST)), c.depthTestBefore) << c.name;
        GLboolean write = GL_TRUE;
        glGetBooleanv(GL_DEPTH_WRITEMASK, &write);
        EXPECT_EQ(write, c.depthWriteBefore) << c.name;
    }
}

TEST_F(MeshCommandTest, LightUniformsTakeTheFirstLightsOfEachKindWithinTheMask)
{
    makeRenderer();
    SquareMesh square(0, 0, 64, 64);
    GLProgramState* state = meshState("Shader3DPositionNormal", true);
    GLProgram* program = state->getGLProgram();
    MeshCommand mesh;
    initMesh(mesh, square, state, Vec4(1, 1, 1, 1));
    // Bit 0x1 only. The masked ambient light, with flag 0x2, is excluded, while the other lights
    // keep their default flag and are expected to pass.
    mesh.setLightMask(0x1);

    SceneLight first;
    first.type = LightType::DIRECTIONAL;
    first.color = Color3B(255, 0, 0);
    Mat4::createRotationX(3.14159265f, &first.nodeToWorld); // facing +z: direction (0, 0, 1)
    SceneLight second = first;
    second.color = Color3B(0, 255, 0);
    SceneLight masked;
    masked.type = LightType::AMBIENT;
    masked.lightFlag = 0x2;
    masked.color = Color3B(0, 0, 255);
    SceneLight ambient;
    ambient.type = LightType::AMBIENT;
    ambient.color = Color3B(51, 51, 51);
    host->lights() = {first, second, masked, ambient};

    renderer->addCommand(&mesh);
    renderer->render();

    // Only the first directional light fits the one slot.
    EXPECT_EQ(uniform3(program, "u_DirLightSourceColor"), Vec3(1, 0, 0));
    const Vec3 direction = uniform3(program, "u_DirLightSourceDirection");
    EXPECT_NEAR(direction.z, 1.0f, 1e-5);
    // The masked ambient light adds nothing.
    const Vec3 ambientSent = uniform3(program, "u_AmbientLightSourceColor");
    // 51 / 255 = 0.2, the unmasked ambient colour alone; the blue masked light would have raised
    // z.
    EXPECT_NEAR(ambientSent.x, 0.2f, 1e-5);
    EXPECT_NEAR(ambientSent.z, 0.2f, 1e-5);
    // No point or spot light: their arrays still go out, zero-filled.
    EXPECT_EQ(uniform3(program, "u_PointLightSourceColor"), Vec3(0, 0, 0));
    EXPECT_EQ(uniform3(program, "u_SpotLightSourceColor"), Vec3(0, 0, 0));
}

// Shader3DPosition has no normals, so u_color is the display colour multiplied by the ambient
// colour, and the directional light is ignored. Worked: (1, 1, 1, 0.5) × (255, 128, 0) / 255 gives
// (1, 128/255, 0), and the alpha of 0.5 is unchanged.
TEST_F(MeshCommandTest, WithoutNormalsOnlyAmbientLightTintsTheColour)
{
    makeRenderer();
    SquareMesh square(0, 0, 64, 64);
    GLProgramState* state = meshState("Shader3DPosition", false);
    MeshCommand mesh;
    initMesh(mesh, square, state, Vec4(1, 1, 1, 0.5f));

    SceneLight ambient;
    ambient.type = LightType::AMBIENT;
    ambient.color = Color3B(255, 128, 0);
    SceneLight directional;
    directional.type = LightType::DIRECTIONAL;
    host->lights() = {ambient, directional};
    renderer->addCommand(&mesh);
    renderer->render();

    GLfloat colour[4];
    GLProgram* program = state->getGLProgram();
    glGetUniformfv(program->getProgram(), program->getUniformLocationForName("u_color"), colour);
    EXPECT_FLOAT_EQ(colour[0], 1.0f);
    EXPECT_NEAR(colour[1], 128.0f / 255.0f, 1e-6);
    EXPECT_FLOAT_EQ(colour[2], 0.0f);
    EXPECT_FLOAT_EQ(colour[3], 0.5f);
}

} // namespace
} // namespace e2d::test
