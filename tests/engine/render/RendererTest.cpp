// The renderer on a real context: queue order, batching into draw calls, the
// limits of the batch buffers, depth state, visibility, and pixels read back
// through each buffer path (VAO with mapping, VAO without, no VAO).

#include "tests/engine/render/RenderTestSupport.h"

#include "engine/render/CustomCommand.h"
#include "engine/render/GroupCommand.h"
#include "engine/render/QuadCommand.h"
#include "engine/render/TrianglesCommand.h"

#include <memory>
#include <string>
#include <vector>

namespace e2d::test {
namespace {

constexpr uint32_t k3D = RenderCommand::FLAGS_RENDER_AS_3D;

// A custom command that records its name when it runs.
struct Probe {
    // The lambda captures `this`, so a Probe must stay where it was built. Declaring the copy
    // constructor deleted also rules out moves.
    Probe(std::vector<std::string>* log, std::string name) : name(std::move(name))
    {
        command.func = [log, this] { log->push_back(this->name); };
    }
    Probe(const Probe&) = delete;
    CustomCommand command;
    std::string name;
};

// Every test in this suite starts with a renderer attached to the host, and with the built-in
// noMVP state ready as the default.
class RendererTest : public RenderTest {
protected:
    void SetUp() override
    {
        RenderTest::SetUp();
        makeRenderer();
        noMVP = builtinState("ShaderPositionTextureColor_noMVP");
    }

    // A quad command of `count` quads from `quads`, material of `texture`.
    std::unique_ptr<QuadCommand> quadCommand(const VertexQuad* quads, ptrdiff_t count, GLuint texture = 1,
                                             GLProgramState* state = nullptr, float globalOrder = 0)
    {
        // Allocated on the heap so its address stays valid while the renderer holds the pointer
        // until render.
        auto command = std::make_unique<QuadCommand>();
        command->init(globalOrder, texture, state ? state : noMVP, BlendFunc::DISABLE, quads, count,
                      Mat4::IDENTITY, 0);
        return command;
    }

    GLProgramState* noMVP = nullptr;
};

// Expected order: negative first, then opaque 3D, then transparent 3D from far to near, then zero
// 2D, then positive. The transparent probe at depth 4 falls between far (5) and mid (3).
TEST_F(RendererTest, QueueGroupsDrawInOrderWhateverTheInsertionOrder)
{
    std::vector<std::string> drawn;
    Probe pos(&drawn, "positive"), transparent(&drawn, "3D transparent"), opaque(&drawn, "3D opaque"),
        flat(&drawn, "2D zero"), neg(&drawn, "negative");
    Probe near(&drawn, "near"), far(&drawn, "far"), mid(&drawn, "mid");
    pos.command.init(2.0f);
    Mat4 depth;
    depth.m[14] = -4;
    transparent.command.init(0.0f, depth, k3D);
    opaque.command.init(0.0f, depth, k3D);
    opaque.command.setTransparent(false);
    flat.command.init(0.0f);
    neg.command.init(-1.0f);
    for (auto [probe, z] : {std::pair{&near, 1.0f}, {&far, 5.0f}, {&mid, 3.0f}}) {
        depth.m[14] = -z;
        probe->command.init(0.0f, depth, k3D);
    }

    for (Probe* p : {&pos, &near, &transparent, &opaque, &far, &flat, &mid, &neg}) {
        renderer->addCommand(&p->command);
    }
    renderer->render();
    EXPECT_EQ(drawn, (std::vector<std::string>{"negative", "3D opaque", "far", "3D transparent", "mid", "near",
                                               "2D zero", "positive"}));

    // The queues are empty afterwards.
    drawn.clear();
    // A second render finds nothing to run, so render empties the queues it drew.
    renderer->render();
    EXPECT_TRUE(drawn.empty());
}

// The inner commands are filed while the group is pushed. They sort among themselves (-1, 0, 1)
// and run at the group's place between "before" and "after".
TEST_F(RendererTest, GroupDrawsItsQueueInPlaceSortedOnItsOwn)
{
    std::vector<std::string> drawn;
    Probe before(&drawn, "before"), after(&drawn, "after"), inner1(&drawn, "inner 1"), innerNeg(&drawn, "inner -1"),
        innerZero(&drawn, "inner 0");
    GroupCommand group;
    group.init(0.0f);
    renderer->addCommand(&before.command);
    renderer->addCommand(&group);
    renderer->pushGroup(group.getRenderQueueID());
    inner1.command.init(1.0f);
    innerNeg.command.init(-1.0f);
    renderer->addCommand(&inner1.command);
    renderer->addCommand(&innerZero.command);
    renderer->addCommand(&innerNeg.command);
    renderer->popGroup();
    renderer->addCommand(&after.command);
    renderer->render();
    EXPECT_EQ(drawn, (std::vector<std::string>{"before", "inner -1", "inner 0", "inner 1", "after"}));
}

// The group is filed into its own queue, then filed again into the main queue. Running it executes
// "inner" once and skips the self-reference with a logged "skipped". The second pop would take
// away the bottom group, and is refused with a log line.
TEST_F(RendererTest, GroupThatContainsItselfIsSkippedAndTheBottomGroupIsNeverPopped)
{
    LogCapture log;
    std::vector<std::string> drawn;
    Probe inner(&drawn, "inner");
    GroupCommand group;
    renderer->pushGroup(group.getRenderQueueID());
    renderer->addCommand(&group); // its own queue
    renderer->addCommand(&inner.command);
    renderer->popGroup();
    renderer->popGroup(); // one too many
    renderer->addCommand(&group);
    renderer->render();
    EXPECT_EQ(drawn, (std::vector<std::string>{"inner"}));
    EXPECT_TRUE(log.contains("skipped"));
    EXPECT_TRUE(log.contains("unpaired pop refused"));
}

// 100 commands of 3 quads each, all of one material, make 300 quads in a single call. Vertices are
// counted as indices, six per quad: 1800.
TEST_F(RendererTest, SameMaterialQuadsShareOneDrawCallAcrossCommands)
{
    std::vector<VertexQuad> quads(300, makeQuad(0, 0, 1, 1, Color4B::WHITE));
    std::vector<std::unique_ptr<QuadCommand>> commands;
    for (int i = 0; i < 100; ++i) {
        commands.push_back(quadCommand(&quads[static_cast<size_t>(i) * 3], 3));
        renderer->addCommand(commands.back().get());
    }
    renderer->render();
    EXPECT_EQ(renderer->getDrawnBatches(), 1);
    EXPECT_EQ(renderer->getDrawnVertices(), 300 * 6) << "six indices per quad";
}

// Traces: q q c q q gives two runs, so 2 calls, and the custom command adds none. q q t q gives
// the runs qq, t and q, so 3 calls. Three quads of material 0 give 3 calls. Four q give 1 call.
TEST_F(RendererTest, RunsSplitOnCustomCommandsMaterialChangesAndMaterialZero)
{
    VertexQuad quad = makeQuad(0, 0, 1, 1, Color4B::WHITE);
    GLProgramState* custom = builtinState("ShaderLabelNormal");
    struct Case {
        const char* name;
        std::vector<char> sequence; // q: quad of texture 1, t: texture 2, z: material 0, c: custom
        int64_t draws;
    };
    const Case cases[] = {
        {"custom splits a run", {'q', 'q', 'c', 'q', 'q'}, 2},
        {"texture change splits", {'q', 'q', 't', 'q'}, 3},
        {"material zero never merges", {'z', 'z', 'z'}, 3},
        {"same material only", {'q', 'q', 'q', 'q'}, 1},
    };
    for (const Case& c : cases) {
        std::vector<std::unique_ptr<QuadCommand>> quads;
        CustomCommand customCommand;
        for (char kind : c.sequence) {
            if (kind == 'c') {
                renderer->addCommand(&customCommand);
                continue;
            }
            // 't' switches to texture 2. 'z' uses the state with a custom uniform, which gives
            // material id 0.
            quads.push_back(quadCommand(&quad, 1, kind == 't' ? 2 : 1, kind == 'z' ? custom : nullptr));
            renderer->addCommand(quads.back().get());
        }
        // The counter is reset before each case so it holds only this render's calls.
        renderer->setDrawnBatches(0);
        renderer->render();
        EXPECT_EQ(renderer->getDrawnBatches(), c.draws) << c.name;
    }
}

// Each case uses quads of one material. Whatever the number of calls, the vertex count must stay
// six per filed quad.
TEST_F(RendererTest, FullQuadBufferForcesADrawAndOversizedCommandsDrawInSlices)
{
    constexpr int kFull = Renderer::MAX_BATCHED_QUADS;
    std::vector<VertexQuad> quads(kFull + 5000, makeQuad(0, 0, 1, 1, Color4B::WHITE));
    struct Case {
        const char* name;
        std::vector<int> commandSizes;
        int64_t draws;
    };
    const Case cases[] = {
        {"exactly full", {kFull / 2, kFull / 2}, 1},
        {"one quad more", {kFull, 1}, 2},
        {"one command larger than the buffer", {kFull + 5000}, 2},
        {"large command after pending quads", {10, kFull + 5000, 10}, 4},
    };
    for (const Case& c : cases) {
        std::vector<std::unique_ptr<QuadCommand>> commands;
        int64_t total = 0;
        for (int size : c.commandSizes) {
            commands.push_back(quadCommand(quads.data(), size));
            renderer->addCommand(commands.back().get());
            total += size;
        }
        renderer->setDrawnBatches(0);
        renderer->setDrawnVertices(0);
        renderer->render();
        EXPECT_EQ(renderer->getDrawnBatches(), c.draws) << c.name;
        EXPECT_EQ(renderer->getDrawnVertices(), total * 6) << c.name;
    }
}

// b has the same material as a and c, but skip-batching ends a's run and leaves c to start a new
// one.
TEST_F(RendererTest, SkipBatchingQuadIsDrawnOnItsOwn)
{
    VertexQuad quad = makeQuad(0, 0, 1, 1, Color4B::WHITE);
    auto a = quadCommand(&quad, 1), b = quadCommand(&quad, 1), c = quadCommand(&quad, 1);
    b->setSkipBatching(true);
    for (auto* command : {a.get(), b.get(), c.get()}) {
        renderer->addCommand(command);
    }
    renderer->render();
    // a before b is drawn first; b alone; c continues the material run but
    // needs a call of its own.
    EXPECT_EQ(renderer->getDrawnBatches(), 3);
}

// Ten commands of one triangle each share a material: one call, 30 counted indices. All indices of
// the oversized command are 0, so nothing visible is drawn and only the counts matter.
TEST_F(RendererTest, TrianglesBatchLikeQuadsAndOversizedOnesDrawInSlices)
{
    // One triangle per command, same material: one draw call.
    const QuadVertex vertices[3] = {{Vec3(0, 0, 0), Color4B::WHITE, Tex2F()},
                                    {Vec3(1, 0, 0), Color4B::WHITE, Tex2F()},
                                    {Vec3(0, 1, 0), Color4B::WHITE, Tex2F()}};
    const uint16_t indices[3] = {0, 1, 2};
    std::vector<std::unique_ptr<TrianglesCommand>> commands;
    for (int i = 0; i < 10; ++i) {
        commands.push_back(std::make_unique<TrianglesCommand>());
        commands.back()->init(0, 1, noMVP, BlendFunc::DISABLE, {vertices, indices, 3, 3}, Mat4::IDENTITY, 0);
        renderer->addCommand(commands.back().get());
    }
    renderer->render();
    EXPECT_EQ(renderer->getDrawnBatches(), 1);
    EXPECT_EQ(renderer->getDrawnVertices(), 30);

    // More indices than the triangle buffer holds.
    const std::vector<uint16_t> many(Renderer::INDEX_VBO_SIZE + 300, 0);
    TrianglesCommand big;
    big.init(0, 1, noMVP, BlendFunc::DISABLE, {vertices, many.data(), 3, static_cast<ptrdiff_t>(many.size())},
             Mat4::IDENTITY, 0);
    renderer->addCommand(&big);
    renderer->setDrawnBatches(0);
    renderer->setDrawnVertices(0);
    renderer->render();
    // An index count beyond INDEX_VBO_SIZE is drawn in two calls, yet every index is still
    // counted.
    EXPECT_EQ(renderer->getDrawnBatches(), 2);
    EXPECT_EQ(renderer->getDrawnVertices(), static_cast<int64_t>(many.size()));
}

// Without initGLView, render runs nothing and still drops the filed command. So after initGLView a
// second render has nothing to run.
TEST_F(RendererTest, RenderBeforeInitGLViewDrawsNothingAndEmptiesTheQueues)
{
    Renderer fresh;
    std::vector<std::string> drawn;
    Probe probe(&drawn, "probe");
    fresh.addCommand(&probe.command);
    fresh.render();
    EXPECT_TRUE(drawn.empty());
    fresh.initGLView();
    fresh.render();
    EXPECT_TRUE(drawn.empty()) << "the command was dropped by the first render";
}

// Drawing the transparent 3D group turns the depth test on and depth writes off. The positive
// group after it sees that state. Afterwards the state set before render is back: test off, writes
// on.
TEST_F(RendererTest, PositiveGroupInheritsTheDepthStateOfTheGroupsBefore)
{
    struct Seen {
        bool depthTest = false;
        GLboolean depthWrite = GL_TRUE;
    } seen;
    CustomCommand transparent3D, positive;
    Mat4 mv;
    mv.m[14] = -1;
    transparent3D.init(0.0f, mv, k3D);
    positive.init(1.0f);
    positive.func = [&] {
        seen.depthTest = glIsEnabled(GL_DEPTH_TEST);
        glGetBooleanv(GL_DEPTH_WRITEMASK, &seen.depthWrite);
    };
    // Starts from the opposite of what the 3D group sets, so both the inherited state and the
    // restored state can be told apart.
    renderer->setDepthTest(false);
    glDepthMask(GL_TRUE);
    renderer->addCommand(&positive);
    renderer->addCommand(&transparent3D);
    renderer->render();
    EXPECT_TRUE(seen.depthTest);
    EXPECT_EQ(seen.depthWrite, GL_FALSE);
    // The queue's visit restores what was there before.
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
    GLboolean write = GL_FALSE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &write);
    EXPECT_EQ(write, GL_TRUE);
}

// Window 100×100, box 20×20. At x -20 the box spans -20..0 and only touches the edge, so it is
// hidden. At -19 it spans -19..1 and is visible. Scaled by 2 at -30 it spans -30..10 and is
// visible.
TEST_F(RendererTest, VisibilityAgainstTheWindow)
{
    host->setWinSize(Size(100, 100));
    // Builds a scale matrix, then writes the translation straight into m[12] and m[13].
    auto at = [](float x, float y, float scale = 1) {
        Mat4 m;
        Mat4::createScale(scale, scale, 1, &m);
        m.m[12] = x;
        m.m[13] = y;
        return m;
    };
    struct Case {
        const char* name;
        Mat4 transform;
        Size size;
        bool visible;
    };
    const Case cases[] = {
        {"inside", at(10, 10), Size(20, 20), true},
        {"entirely left", at(-30, 10), Size(20, 20), false},
        {"touching the left edge", at(-20, 10), Size(20, 20), false},
        {"overlapping the left edge", at(-19, 10), Size(20, 20), true},
        {"above", at(10, 120), Size(20, 20), false},
        {"scaled into view", at(-30, 10, 2), Size(20, 20), true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(renderer->checkVisibility(c.transform, c.size), c.visible) << c.name;
    }
    // While a non-default camera is being visited, a box far to the left still counts as visible.
    host->setVisitingNonDefaultCamera(true);
    EXPECT_TRUE(renderer->checkVisibility(at(-500, 10), Size(20, 20)));
}

// A command of unset kind is skipped, and the probe after it still runs. The custom probe adds no
// batch, so the count stays 0.
TEST_F(RendererTest, UnsetCommandKindIsSkipped)
{
    struct Unset : RenderCommand {} unset;
    std::vector<std::string> drawn;
    Probe probe(&drawn, "after");
    renderer->addCommand(&unset);
    renderer->addCommand(&probe.command);
    renderer->render();
    EXPECT_EQ(drawn, std::vector<std::string>{"after"});
    EXPECT_EQ(renderer->getDrawnBatches(), 0);
}

// --- pixels, through each buffer path -----------------------------------------------

enum class BufferPath { VAOMapped, VAOSubData, NoVAO };

// Each pixel test runs once per buffer path. The extension switches must be set before
// makeRenderer, because the renderer's VAO use is checked right after it is built. TearDown
// switches both back on.
class RendererPixelTest : public RenderTest, public ::testing::WithParamInterface<BufferPath> {
protected:
    void SetUp() override
    {
        RenderTest::SetUp();
        glext::disableVertexArrayObjects(GetParam() == BufferPath::NoVAO);
        glext::disableMapBuffer(GetParam() == BufferPath::VAOSubData);
        makeRenderer();
        ASSERT_EQ(renderer->usesVAO(), GetParam() != BufferPath::NoVAO);
    }

    // A white texture, red and blue 8-px quads, and moves to (4, 4) and (40, 30).
    struct TwoQuads {
        // Red lands at 4..12 and blue at 40..48 × 30..38, which gives the check points (8, 8) and
        // (44, 34). The destructor frees the texture.
        GLuint texture = makeSolidTexture(2, Color4B::WHITE);
        VertexQuad red = makeQuad(0, 0, 8, 8, Color4B(255, 0, 0, 255));
        VertexQuad blue = makeQuad(0, 0, 8, 8, Color4B(0, 0, 255, 255));
        Mat4 left = translation(4, 4);
        Mat4 right = translation(40, 30);
        GLProgramState* state = builtinState("ShaderPositionTextureColor_noMVP");

        ~TwoQuads() { GL::deleteTexture(texture); }
        // `command` draws `quad` moved by `mv`.
        void init(QuadCommand& command, const VertexQuad* quad, const Mat4& mv) const
        {
            // Every quad shares texture, state and blend, so all commands built here have one
            // material and can share a call.
            command.init(0, texture, state, BlendFunc::ALPHA_PREMULTIPLIED, quad, 1, mv, 0);
        }
    };

    static Mat4 translation(float x, float y)
    {
        Mat4 mv;
        Mat4::createTranslation(x, y, 0, &mv);
        return mv;
    }
};

// Nearest filtering splits the 32-wide quad at 8..40 into a red half and a blue half. (50, 16)
// lies right of the quad and (12, 30) lies above it, so both stay empty.
TEST_P(RendererPixelTest, TexturedQuadShowsItsTexels)
{
    const GLuint texture = makeTwoTexelTexture(Color4B(255, 0, 0, 255), Color4B(0, 0, 255, 255));
    VertexQuad quad = makeQuad(8, 8, 32, 16, Color4B::WHITE);
    QuadCommand command;
    command.init(0, texture, builtinState("ShaderPositionTextureColor_noMVP"), BlendFunc::DISABLE, &quad, 1,
                 Mat4::IDENTITY, 0);
    renderer->addCommand(&command);
    renderer->render();

    const Pixels pixels = readBack();
    EXPECT_TRUE(pixelNear(pixels, 12, 16, {255, 0, 0, 255}));
    EXPECT_TRUE(pixelNear(pixels, 36, 16, {0, 0, 255, 255}));
    EXPECT_TRUE(pixelNear(pixels, 50, 16, {0, 0, 0, 0}));
    EXPECT_TRUE(pixelNear(pixels, 12, 30, {0, 0, 0, 0}));
    GL::deleteTexture(texture);
}

TEST_P(RendererPixelTest, ColouredQuadTakesItsVertexColourAndModelView)
{
    // Moved by (30, 20), the quad covers 30..40 × 20..30, so (35, 25) is green and the origin
    // stays empty.
    VertexQuad quad = makeQuad(0, 0, 10, 10, Color4B(0, 255, 0, 255));
    Mat4 mv;
    Mat4::createTranslation(30, 20, 0, &mv);
    QuadCommand command;
    command.init(0, 0, builtinState("ShaderPositionColor_noMVP"), BlendFunc::DISABLE, &quad, 1, mv, 0);
    renderer->addCommand(&command);
    renderer->render();

    const Pixels pixels = readBack();
    EXPECT_TRUE(pixelNear(pixels, 35, 25, {0, 255, 0, 255}));
    EXPECT_TRUE(pixelNear(pixels, 5, 5, {0, 0, 0, 0})) << "the model-view moved the quad";
}

TEST_P(RendererPixelTest, TwoQuadsOfTwoCommandsDrawInOneCallWithTheirOwnTransforms)
{
    // Each pass files the red quad either plainly or staged. Both must merge with the blue one
    // into one call, with each quad where its own model-view puts it.
    const TwoQuads q;
    // Filed plainly, and the first with its quad staged while filed.
    for (const bool staged : {false, true}) {
        SCOPED_TRACE(staged ? "staged" : "plain");
        glClear(GL_COLOR_BUFFER_BIT);
        QuadCommand a, b;
        q.init(a, &q.red, q.left);
        q.init(b, &q.blue, q.right);
        if (staged) {
            renderer->addStagedCommand(&a);
        } else {
            renderer->addCommand(&a);
        }
        renderer->addCommand(&b);
        renderer->setDrawnBatches(0);
        renderer->render();

        EXPECT_EQ(renderer->getDrawnBatches(), 1);
        const Pixels pixels = readBack();
        EXPECT_TRUE(pixelNear(pixels, 8, 8, {255, 0, 0, 255}));
        EXPECT_TRUE(pixelNear(pixels, 44, 34, {0, 0, 255, 255}));
        EXPECT_TRUE(pixelNear(pixels, 30, 8, {0, 0, 0, 0}));
    }
}

// Three phases share commands a and b. Phase one only stages a and draws it, so that phase two can
// file a again without a new init.
TEST_P(RendererPixelTest, StagedQuadsDrawWhereFiledAndStaleStagingIsNeverRead)
{
    TwoQuads q;
    const Mat4 low = translation(20, 40);
    QuadCommand a, b;
    q.init(a, &q.red, q.left);
    q.init(b, &q.blue, q.right);
    renderer->addStagedCommand(&a);
    renderer->render();

    // Filed again after the pass without a new init: its own quad as it is now.
    glClear(GL_COLOR_BUFFER_BIT);
    // The red quad is changed in place. Drawing green proves that a plain filing reads the quad as
    // it is at render, not the copy staged last pass.
    q.red = makeQuad(0, 0, 8, 8, Color4B(0, 255, 0, 255));
    renderer->addCommand(&a);
    renderer->render();
    Pixels pixels = readBack();
    EXPECT_TRUE(pixelNear(pixels, 8, 8, {0, 255, 0, 255})) << "the staged copy of the last pass was drawn";

    // Staged, then initialised again and filed plainly: the new transform.
    glClear(GL_COLOR_BUFFER_BIT);
    renderer->addStagedCommand(&a);
    // clean drops the staged filing of a. After re-initialising a at (20, 40) it draws green at
    // 24..28 × 44..48, and nothing remains at the old left position.
    renderer->clean();
    q.init(a, &q.red, low);
    renderer->addStagedCommand(&b);
    renderer->addCommand(&a);
    renderer->render();
    pixels = readBack();
    EXPECT_TRUE(pixelNear(pixels, 24, 44, {0, 255, 0, 255}));
    EXPECT_TRUE(pixelNear(pixels, 8, 8, {0, 0, 0, 0}));
    EXPECT_TRUE(pixelNear(pixels, 44, 34, {0, 0, 255, 255}));

    // One batch of staged quads out of filing order and plain ones between.
    glClear(GL_COLOR_BUFFER_BIT);
    const VertexQuad white = makeQuad(0, 0, 8, 8, Color4B::WHITE);
    QuadCommand c;
    q.init(c, &white, q.left);
    q.init(a, &q.red, low);
    q.init(b, &q.blue, q.right);
    renderer->addStagedCommand(&c);
    renderer->addStagedCommand(&a);
    // c is staged twice around a, yet all filings of one material draw in one call, each quad at
    // its own transform.
    renderer->addStagedCommand(&c); // c's quad is now staged after a's
    renderer->addCommand(&b);
    renderer->setDrawnBatches(0);
    renderer->render();
    EXPECT_EQ(renderer->getDrawnBatches(), 1);
    pixels = readBack();
    EXPECT_TRUE(pixelNear(pixels, 8, 8, {255, 255, 255, 255}));
    EXPECT_TRUE(pixelNear(pixels, 24, 44, {0, 255, 0, 255}));
    EXPECT_TRUE(pixelNear(pixels, 44, 34, {0, 0, 255, 255}));
}

TEST_P(RendererPixelTest, StagedQuadsOfOneMaterialFileAsOneRunPerListAndDrawWhereFiled)
{
    TwoQuads q;
    QuadCommand model;
    q.init(model, &q.red, q.left);
    const Mat4 low = translation(20, 40);
    const VertexQuad green = makeQuad(0, 0, 8, 8, Color4B(0, 255, 0, 255));
    // Reads the zero-order list of queue 0, the main queue, fresh at each call.
    const auto zeroList = [this] { return renderer->getRenderQueue(0)->getSubQueue(RenderQueue::GLOBALZ_ZERO); };

    // Three quads filed in turn: one entry standing for all three.
    ASSERT_TRUE(renderer->addStagedQuads(model, 0, q.left, &q.red, 1, 0));
    ASSERT_TRUE(renderer->addStagedQuads(model, 0, q.right, &q.blue, 1, 0));
    ASSERT_TRUE(renderer->addStagedQuads(model, 0, low, &green, 1, 0));
    ASSERT_EQ(zeroList().size(), 1u);
    EXPECT_EQ(static_cast<const QuadCommand*>(zeroList()[0])->getQuadCount(), 3);
    // Another global order goes to its own list; a plain command between ends the run.
    ASSERT_TRUE(renderer->addStagedQuads(model, 2, q.left, &q.red, 1, 0));
    QuadCommand plain;
    q.init(plain, &q.blue, translation(4, 40));
    renderer->addCommand(&plain);
    // The plain command ends the run, so this quad starts a new entry. The zero list then holds
    // run, plain, run: 3 entries.
    ASSERT_TRUE(renderer->addStagedQuads(model, 0, q.left, &q.red, 1, 0));
    EXPECT_EQ(zeroList().size(), 3u);
    EXPECT_EQ(renderer->getRenderQueue(0)->getSubQueue(RenderQueue::GLOBALZ_POS).size(), 1u);

    renderer->setDrawnBatches(0);
    renderer->render();
    // All order-0 filings share one material, the plain command included, so they go out in one
    // call. Order 2 needs its own. The plain blue quad at (4, 40) shows at (8, 44).
    EXPECT_EQ(renderer->getDrawnBatches(), 2) << "one call for order 0, one for order 2";
    const Pixels pixels = readBack();
    EXPECT_TRUE(pixelNear(pixels, 8, 8, {255, 0, 0, 255}));
    EXPECT_TRUE(pixelNear(pixels, 44, 34, {0, 0, 255, 255}));
    EXPECT_TRUE(pixelNear(pixels, 24, 44, {0, 255, 0, 255}));
    EXPECT_TRUE(pixelNear(pixels, 8, 44, {0, 0, 255, 255}));
    EXPECT_TRUE(zeroList().empty());

    // Quads that need a command of their own are refused, and nothing is filed.
    QuadCommand skipping;
    q.init(skipping, &q.red, q.left);
    skipping.setSkipBatching(true);
    QuadCommand neverBatched;
    neverBatched.init(0, q.texture, nullptr, BlendFunc::ALPHA_PREMULTIPLIED, &q.red, 1, q.left, 0);
    // Refused in turn: the 3D flag, a model set to skip batching, a model initialised with a null
    // state, null quads, and a count of 0. None of them leaves an entry behind.
    EXPECT_FALSE(renderer->addStagedQuads(model, 0, q.left, &q.red, 1, RenderCommand::FLAGS_RENDER_AS_3D));
    EXPECT_FALSE(renderer->addStagedQuads(skipping, 0, q.left, &q.red, 1, 0));
    EXPECT_FALSE(renderer->addStagedQuads(neverBatched, 0, q.left, &q.red, 1, 0));
    EXPECT_FALSE(renderer->addStagedQuads(model, 0, q.left, nullptr, 1, 0));
    EXPECT_FALSE(renderer->addStagedQuads(model, 0, q.left, &q.red, 0, 0));
    EXPECT_EQ(renderer->getRenderQueue(0)->size(), 0u);
    // Drops whatever staging remains before TearDown.
    renderer->clean();
}

TEST_P(RendererPixelTest, ClearEmptiesColourAndLeavesDepthWritesOff)
{
    // Paints the colour buffer white first, so the black read after clear can only come from
    // clear.
    glClearColor(1, 1, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glClearColor(0, 0, 0, 0);
    renderer->clear();
    EXPECT_TRUE(pixelNear(readBack(), 10, 10, {0, 0, 0, 0}));
    GLboolean write = GL_TRUE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &write);
    EXPECT_EQ(write, GL_FALSE);
}

TEST_P(RendererPixelTest, ClearEmptiesDepthAfterAFrameThatMayHaveUsedIt)
{
    const TwoQuads q;
    // Fills the depth buffer with the nearest value, hiding all that is drawn
    // with the depth test after it until depth is cleared.
    const auto fillDepthWithNearest = [] {
        // Depth 0 is the nearest value, so after this every depth-tested fragment fails until
        // depth is cleared. Writes end off, as clear leaves them.
        glClearDepthf(0.0f);
        glDepthMask(GL_TRUE);
        glClear(GL_DEPTH_BUFFER_BIT);
        glDepthMask(GL_FALSE);
        glClearDepthf(1.0f);
    };
    struct Case {
        const char* name;
        bool customCommand; // the depth is written by a custom command, else after a frame drawn with the depth test
    };
    const Case cases[] = {{"custom command", true}, {"2D groups with the depth test", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A flat frame, then the frame that uses depth.
        renderer->clear();
        renderer->render();
        renderer->clear();
        CustomCommand writer;
        QuadCommand first;
        if (c.customCommand) {
            writer.func = fillDepthWithNearest;
            renderer->addCommand(&writer);
        } else {
            // This case turns the depth test on for a normal 2D frame, then fills depth right
            // after render.
            renderer->setDepthTest(true);
            q.init(first, &q.red, q.left);
            renderer->addCommand(&first);
        }
        renderer->render();
        if (!c.customCommand) {
            fillDepthWithNearest();
        }

        // The next frame draws with the depth test into a cleared depth buffer.
        renderer->clear();
        renderer->setDepthTest(true);
        QuadCommand second;
        q.init(second, &q.blue, q.right);
        renderer->addCommand(&second);
        renderer->render();
        renderer->setDepthTest(false);
        // The blue quad passes the depth test only if the clear before its frame emptied the depth
        // buffer.
        EXPECT_TRUE(pixelNear(readBack(), 44, 34, {0, 0, 255, 255}));
    }
}

// Names each instance after its path. The default branch covers NoVAO, the only remaining value.
INSTANTIATE_TEST_SUITE_P(BufferPaths, RendererPixelTest,
                         ::testing::Values(BufferPath::VAOMapped, BufferPath::VAOSubData, BufferPath::NoVAO),
                         [](const ::testing::TestParamInfo<BufferPath>& info) {
                             switch (info.param) {
                             case BufferPath::VAOMapped:
                                 return std::string("VAOMapped");
                             case BufferPath::VAOSubData:
                                 return std::string("VAOSubData");
                             default:
                                 return std::string("NoVAO");
                             }
                         });

} // namespace
} // namespace e2d::test
