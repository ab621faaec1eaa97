// Render commands: initialisation, material ids and group ids. Material ids
// need real programs, so these run on the GL context too.

#include "tests/engine/render/RenderTestSupport.h"

#include "engine/render/CustomCommand.h"
#include "engine/render/GroupCommand.h"
#include "engine/render/QuadCommand.h"
#include "engine/render/TrianglesCommand.h"

#include <cmath>

namespace e2d::test {
namespace {

using RenderCommandTest = RenderTest;

constexpr uint32_t k3D = RenderCommand::FLAGS_RENDER_AS_3D;

TEST(RenderCommand, InitSetsThe3DFlagAndDepthOnlyFromTheVisitFlags)
{
    Mat4 mv;
    mv.m[14] = -7.0f; // seven points in front of the camera
    CustomCommand command;
    EXPECT_TRUE(command.isTransparent());
    command.setSkipBatching(true);

    command.init(2.0f, mv, k3D | 1);
    EXPECT_TRUE(command.is3D());
    EXPECT_FLOAT_EQ(command.getDepth(), 7.0f);
    EXPECT_FLOAT_EQ(command.getGlobalOrder(), 2.0f);

    // The global order alone keeps the 3D flag and depth of the last init.
    command.init(3.0f);
    EXPECT_TRUE(command.is3D());
    EXPECT_FLOAT_EQ(command.getDepth(), 7.0f);

    command.init(0.0f, mv, 1 | 2);
    EXPECT_FALSE(command.is3D());
    EXPECT_FLOAT_EQ(command.getDepth(), 0.0f);
    EXPECT_TRUE(command.isSkipBatching()) << "init leaves skip-batching alone";
    EXPECT_TRUE(command.isTransparent());
}

TEST(RenderCommand, CustomCommandWithoutCallbackDoesNothing)
{
    CustomCommand command;
    command.execute();
    int calls = 0;
    command.func = [&] { ++calls; };
    command.execute();
    EXPECT_EQ(calls, 1);
}

TEST(RenderCommand, FirstQuadInitWithDefaultsLeavesMaterialZero)
{
    QuadCommand command;
    VertexQuad quad = makeQuad(0, 0, 1, 1, Color4B::WHITE);
    command.init(0, 0, nullptr, BlendFunc::DISABLE, &quad, 1, Mat4::IDENTITY, 0);
    EXPECT_EQ(command.getMaterialID(), 0u);
    EXPECT_EQ(command.getType(), RenderCommand::Type::QUAD_COMMAND);
}

TEST_F(RenderCommandTest, MaterialIdsMatchForTheSameInputsAndCustomUniformsGiveZero)
{
    VertexQuad quad = makeQuad(0, 0, 1, 1, Color4B::WHITE);
    GLProgramState* plain = builtinState("ShaderPositionTextureColor_noMVP");
    GLProgramState* custom = builtinState("ShaderLabelNormal"); // has u_textColor

    struct Inputs {
        GLuint texture;
        GLProgramState* state;
        BlendFunc blend;
    };
    auto idOf = [&](const Inputs& in) {
        QuadCommand command;
        command.init(0, in.texture, in.state, in.blend, &quad, 1, Mat4::IDENTITY, 0);
        return command.getMaterialID();
    };
    const uint32_t base = idOf({5, plain, BlendFunc::ALPHA_PREMULTIPLIED});
    EXPECT_NE(base, 0u);
    EXPECT_EQ(idOf({5, plain, BlendFunc::ALPHA_PREMULTIPLIED}), base);
    EXPECT_NE(idOf({6, plain, BlendFunc::ALPHA_PREMULTIPLIED}), base);
    EXPECT_NE(idOf({5, plain, BlendFunc::ADDITIVE}), base);
    EXPECT_NE(idOf({5, builtinState("ShaderPositionTextureColor"), BlendFunc::ALPHA_PREMULTIPLIED}), base);
    EXPECT_EQ(idOf({5, custom, BlendFunc::ALPHA_PREMULTIPLIED}), 0u);

    // Triangles commands follow the same rule.
    TrianglesCommand triangles;
    triangles.init(0, 5, plain, BlendFunc::ALPHA_PREMULTIPLIED, {}, Mat4::IDENTITY, 0);
    EXPECT_EQ(triangles.getMaterialID(), base);
}

TEST_F(RenderCommandTest, UnchangedInputsKeepTheMaterialIdEvenWhenTheStateChanged)
{
    VertexQuad quad = makeQuad(0, 0, 1, 1, Color4B::WHITE);
    GLProgramCache* programs = GLProgramCache::getInstance();
    GLProgramState* state = new GLProgramState();
    state->init(programs->getGLProgram("ShaderLabelNormal"));
    QuadCommand command;
    command.init(0, 3, state, BlendFunc::DISABLE, &quad, 1, Mat4::IDENTITY, 0);
    EXPECT_EQ(command.getMaterialID(), 0u);

    // Same texture, blend and state pointer: no new hash, although the state
    // now has no user uniform and a fresh hash would be non-zero.
    state->init(programs->getGLProgram("ShaderPositionTextureColor_noMVP"));
    command.init(1, 3, state, BlendFunc::DISABLE, &quad, 1, Mat4::IDENTITY, 0);
    EXPECT_EQ(command.getMaterialID(), 0u);
    command.init(1, 4, state, BlendFunc::DISABLE, &quad, 1, Mat4::IDENTITY, 0);
    EXPECT_NE(command.getMaterialID(), 0u);
    state->release();
}

TEST_F(RenderCommandTest, GroupIdsAreReusedOnceReleased)
{
    makeRenderer();
    const int queuesBefore = renderer->getRenderQueueCount();
    auto a = std::make_unique<GroupCommand>();
    auto b = std::make_unique<GroupCommand>();
    EXPECT_GT(a->getRenderQueueID(), 0);
    EXPECT_NE(a->getRenderQueueID(), b->getRenderQueueID());
    EXPECT_EQ(renderer->getRenderQueueCount(), queuesBefore + 2);

    // Re-initialising frees the id and takes the first free one.
    const int idA = a->getRenderQueueID();
    a->init(1.0f);
    EXPECT_EQ(a->getRenderQueueID(), idA);

    const int idB = b->getRenderQueueID();
    b.reset();
    GroupCommand c;
    EXPECT_EQ(c.getRenderQueueID(), idB);
    EXPECT_EQ(renderer->getRenderQueueCount(), queuesBefore + 2) << "queues are reused, never destroyed";
}

TEST_F(RenderCommandTest, GroupCommandOutlivingItsRendererIsHarmless)
{
    makeRenderer();
    auto group = std::make_unique<GroupCommand>();
    host->setRenderer(nullptr);
    renderer.reset();
    // The command holds the id manager, not the renderer.
    const int id = group->getRenderQueueID();
    group->init(0.0f);
    EXPECT_EQ(group->getRenderQueueID(), id);
    group.reset();
}

} // namespace
} // namespace e2d::test
