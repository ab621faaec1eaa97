// The geDrawNode, geClippingNode and geProgressTimer modules, and the node
// rows for GL program states, through the real host on the headless surface:
// rectangles filled from byte colours, content clipped by a stencil (plain,
// inverted, with an alpha threshold), timers shown radially and as bars at a
// percentage and in either direction, a script's program state drawn with,
// and the reports for wrong arguments.
#include "tests/game/ScreenHostFixture.h"

#include <gtest/gtest.h>

#include <string>

namespace e2d::test {
namespace {

const Rgba kRed{255, 0, 0, 255};
const Rgba kGreen{0, 255, 0, 255};
const Rgba kMagenta{255, 0, 255, 255};

const char* const kDrawScript = R"(
-- A sprite of `file` at (x, y), anchored in its middle.
function sprite(file, x, y)
  local s = P.geSprite_create(file)
  P.geNode_setPosition(s, x, y)
  return s
end
)";

class DrawBindingsTest : public ScreenHostTest {
protected:
    void SetUp() override
    {
        ScreenHostTest::SetUp();
        writeImage("bundle/green.png", 64, 64, [](int, int) { return kGreen; });
        writeImage("bundle/green16.png", 16, 16, [](int, int) { return kGreen; });
        // Three 16-pixel bands of falling alpha: 255, 64 and 0.
        writeImage("bundle/bands.png", 48, 16, [](int x, int) {
            const uint8_t alpha = x < 16 ? 255 : x < 32 ? 64 : 0;
            return Rgba{alpha, alpha, alpha, alpha};
        });
        launch(std::string(kStageScript) + kDrawScript);
    }
};

TEST_F(DrawBindingsTest, DrawNodesFillRectanglesWithByteColoursUntilCleared)
{
    ASSERT_EQ(run("dn = P.geDrawNode_create(); P.geNode_addChild(stage, dn); "
                  "P.geDrawNode_drawSolidRect(dn, 8, 8, 16, 8, 255, 0, 0, 255); "
                  "P.geDrawNode_drawSolidRect(dn, 32, 32, 16, 16, 255.9, 0, 0, 255); "
                  "P.geDrawNode_drawSolidRect(dn, 40, 32, 16, 16, 0, 0, 255, 128)"),
              "");
    EXPECT_EQ(eval("P.getObjectTypeID(dn) .. ' ' .. P.geDrawNode_getClassID() .. ' ' .. P.geDrawNode_getClassName()"),
              "N3e2d8DrawNodeE N3e2d8DrawNodeE N3e2d8DrawNodeE");
    tick();
    // From (x, y) to (x + width, y + height).
    EXPECT_TRUE(pixelIs(9, 9, kRed));
    EXPECT_TRUE(pixelIs(22, 14, kRed));
    EXPECT_TRUE(pixelIs(25, 9, kBackground));
    EXPECT_TRUE(pixelIs(9, 17, kBackground));
    // Half-transparent blue (drawn premultiplied) over red: half of each.
    EXPECT_TRUE(pixelIs(36, 36, kRed)); // the channel was truncated to 255
    EXPECT_TRUE(pixelIs(44, 36, Rgba{128, 0, 128, 255}));
    EXPECT_TRUE(pixelIs(52, 36, Rgba{0, 0, 128, 128})); // over the transparent background

    ASSERT_EQ(run("P.geDrawNode_clear(dn)"), "");
    tick();
    EXPECT_TRUE(pixelIs(9, 9, kBackground));
    EXPECT_TRUE(pixelIs(44, 36, kBackground));
    ASSERT_EQ(run("P.geDrawNode_drawSolidRect(dn, 0, 0, 4, 4, 0, 255, 0, 255)"), "");
    tick();
    EXPECT_TRUE(pixelIs(1, 1, kGreen));
    EXPECT_EQ(eval("#reported .. ',' .. #handled"), "0,0");
}

TEST_F(DrawBindingsTest, ClippingNodesShowTheirChildrenOnlyWhereTheStencilDraws)
{
    // clipped(stencil): a clipping node on the stage whose child covers the
    // whole view in green; the previous one goes.
    ASSERT_EQ(run(R"(
      function clipped(stencil)
        if clip then P.geNode_removeFromParent(clip, true) end
        clip = P.geClippingNode_create(stencil)
        P.geNode_addChild(clip, sprite('green.png', 32, 32))
        P.geNode_addChild(stage, clip)
        return clip
      end
      square = P.geDrawNode_create()
      P.geDrawNode_drawSolidRect(square, 16, 16, 32, 32, 255, 255, 255, 255)
      clipped(square)
    )"),
              "");
    EXPECT_EQ(eval("P.getObjectTypeID(clip) .. ' ' .. P.geClippingNode_getClassID() .. ' ' .. "
                   "P.geClippingNode_getClassName()"),
              "N3e2d12ClippingNodeE N3e2d12ClippingNodeE N3e2d12ClippingNodeE");
    tick();
    EXPECT_TRUE(pixelIs(32, 32, kGreen));
    EXPECT_TRUE(pixelIs(17, 46, kGreen));
    EXPECT_TRUE(pixelIs(8, 32, kBackground)); // the stencil itself is not seen
    EXPECT_TRUE(pixelIs(32, 56, kBackground));

    ASSERT_EQ(run("P.geClippingNode_setInverted(clip, true)"), "");
    tick();
    EXPECT_TRUE(pixelIs(32, 32, kBackground));
    EXPECT_TRUE(pixelIs(8, 32, kGreen));
    ASSERT_EQ(run("P.geClippingNode_setInverted(clip)"), ""); // missing is false
    tick();
    EXPECT_TRUE(pixelIs(32, 32, kGreen));
    EXPECT_TRUE(pixelIs(8, 32, kBackground));

    // A textured stencil in three bands of alpha 255, 64 and 0 (x 8 ... 56,
    // y 24 ... 40): every drawn pixel counts until a threshold is set.
    ASSERT_EQ(run("clipped(sprite('bands.png', 32, 32))"), "");
    const int bands[] = {16, 32, 48};
    const struct {
        const char* call;
        bool shown[3];
    } cases[] = {
        {"", {true, true, true}}, // the default: 1, no alpha test
        {"P.geClippingNode_setAlphaThreshold(clip, 0.5)", {true, false, false}}, // alpha above one half
        {"P.geClippingNode_setAlphaThreshold(clip)", {true, true, false}},        // 0: any alpha above 0
        {"P.geClippingNode_setAlphaThreshold(clip, 'half')", {true, true, false}}, // not a number: 0
    };
    for (const auto& c : cases) {
        ASSERT_EQ(run(c.call), "");
        tick();
        for (int i = 0; i < 3; ++i) {
            EXPECT_TRUE(pixelIs(bands[i], 32, c.shown[i] ? kGreen : kBackground)) << c.call << ", band " << i;
        }
        EXPECT_TRUE(pixelIs(16, 44, kBackground)) << c.call;
    }
    EXPECT_EQ(eval("#reported .. ',' .. #handled"), "0,0");
}

TEST_F(DrawBindingsTest, ProgressTimersShowTheirPercentRadiallyOrAsABar)
{
    // The template covers x 24 ... 40, y 24 ... 40; the quadrants are probed
    // 4 pixels inside.
    ASSERT_EQ(run("t = P.geProgressTimer_create(sprite('green16.png', 0, 0)); P.geNode_setPosition(t, 32, 32); "
                  "P.geNode_addChild(stage, t)"),
              "");
    EXPECT_EQ(eval("P.getObjectTypeID(t) .. ' ' .. P.geProgressTimer_getClassID() .. ' ' .. "
                   "P.geProgressTimer_getClassName()"),
              "N3e2d13ProgressTimerE N3e2d13ProgressTimerE N3e2d13ProgressTimerE");
    EXPECT_EQ(eval("P.geProgressTimer_getType(t) .. ',' .. P.geProgressTimer_getPercent(t) .. ',' .. "
                   "tostring(P.geProgressTimer_isReverseDirection(t))"),
              "0,0,false");
    // Quadrants: top right, bottom right, bottom left, top left.
    auto expectQuadrants = [this](bool topRight, bool bottomRight, bool bottomLeft, bool topLeft) {
        SCOPED_TRACE(eval("P.geProgressTimer_getPercent(t) .. (P.geProgressTimer_isReverseDirection(t) and "
                          "' reversed' or '')"));
        tick();
        EXPECT_TRUE(pixelIs(36, 36, topRight ? kGreen : kBackground));
        EXPECT_TRUE(pixelIs(36, 28, bottomRight ? kGreen : kBackground));
        EXPECT_TRUE(pixelIs(28, 28, bottomLeft ? kGreen : kBackground));
        EXPECT_TRUE(pixelIs(28, 36, topLeft ? kGreen : kBackground));
    };
    expectQuadrants(false, false, false, false);
    // Clockwise from 12 o'clock.
    ASSERT_EQ(run("P.geProgressTimer_setPercent(t, 25)"), "");
    expectQuadrants(true, false, false, false);
    ASSERT_EQ(run("P.geProgressTimer_setPercent(t, 50)"), "");
    expectQuadrants(true, true, false, false);
    ASSERT_EQ(run("P.geProgressTimer_setPercent(t, 150)"), "");
    EXPECT_EQ(eval("P.geProgressTimer_getPercent(t)"), "100");
    expectQuadrants(true, true, true, true);

    // The flag alone keeps the drawing; the next percentage (here one that
    // passes another number of corners) is drawn counter-clockwise.
    ASSERT_EQ(run("P.geProgressTimer_setPercent(t, 25); P.geProgressTimer_setReverseDirection(t, true)"), "");
    EXPECT_EQ(eval("P.geProgressTimer_isReverseDirection(t)"), "true");
    expectQuadrants(true, false, false, false);
    ASSERT_EQ(run("P.geProgressTimer_setPercent(t, 60)"), "");
    expectQuadrants(false, false, true, true);
    // The flag and the drawing: nothing until the percentage changes.
    ASSERT_EQ(run("P.geProgressTimer_setReverseProgress(t, false)"), "");
    EXPECT_EQ(eval("P.geProgressTimer_isReverseDirection(t)"), "false");
    expectQuadrants(false, false, false, false);
    ASSERT_EQ(run("P.geProgressTimer_setPercent(t, 25)"), "");
    expectQuadrants(true, false, false, false);
    ASSERT_EQ(run("P.geProgressTimer_setReverseProgress(t, 1); P.geProgressTimer_setPercent(t, 24)"), "");
    expectQuadrants(false, false, false, true);

    // A bar from the middle, growing on both axes: half of each side.
    ASSERT_EQ(run("P.geProgressTimer_setReverseProgress(t); P.geProgressTimer_setType(t, 1); "
                  "P.geProgressTimer_setPercent(t, 50)"),
              "");
    EXPECT_EQ(eval("P.geProgressTimer_getType(t)"), "1");
    tick();
    EXPECT_TRUE(pixelIs(32, 32, kGreen));
    EXPECT_TRUE(pixelIs(29, 35, kGreen));
    EXPECT_TRUE(pixelIs(26, 32, kBackground));
    EXPECT_TRUE(pixelIs(32, 38, kBackground));
    ASSERT_EQ(run("P.geProgressTimer_setPercent(t, 100)"), "");
    tick();
    EXPECT_TRUE(pixelIs(26, 38, kGreen));

    // Below 0, and not a number at all, hold at 0.
    ASSERT_EQ(run("P.geProgressTimer_setPercent(t, -5)"), "");
    EXPECT_EQ(eval("P.geProgressTimer_getPercent(t)"), "0");
    ASSERT_EQ(run("P.geProgressTimer_setPercent(t, 50); P.geProgressTimer_setPercent(t, 0/0)"), "");
    EXPECT_EQ(eval("P.geProgressTimer_getPercent(t)"), "0");
    tick();
    EXPECT_TRUE(pixelIs(32, 32, kBackground));
    EXPECT_EQ(eval("#reported .. ',' .. #handled"), "0,0");
}

TEST_F(DrawBindingsTest, NodesDrawWithTheProgramStateTheScriptGivesThem)
{
    lua_pushstring(state(), R"(
varying vec4 v_fragmentColor;
varying vec2 v_texCoord;
void main() { gl_FragColor = vec4(1.0, 0.0, 1.0, 1.0) * texture2D(E2D_Texture0, v_texCoord).a; }
)");
    lua_setglobal(state(), "magenta");
    // Sprites hand over their quads transformed: the projection-only vertex shader (1).
    ASSERT_EQ(run("s = sprite('green16.png', 32, 32); P.geNode_addChild(stage, s); "
                  "own = P.geNode_getGLProgramState(s); custom = P.geGLProgram_addGLprogramState(1, magenta)"),
              "");
    EXPECT_EQ(eval("own ~= nil and custom ~= nil and own ~= custom"), "true");
    EXPECT_EQ(eval("P.geNode_getGLProgramState(P.geNode_create())"), "nil");
    tick();
    EXPECT_TRUE(pixelIs(32, 32, kGreen));

    ASSERT_EQ(run("P.geNode_setGLProgramState(s, custom)"), "");
    EXPECT_EQ(eval("P.geNode_getGLProgramState(s) == custom"), "true");
    tick();
    EXPECT_TRUE(pixelIs(32, 32, kMagenta));

    // A null state is reported and the node keeps the one it has.
    ASSERT_EQ(run("P.geNode_setGLProgramState(s, pointer(nil))"), "");
    EXPECT_EQ(eval("P.geNode_getGLProgramState(s) == custom"), "true");
    EXPECT_EQ(eval("reported[1].expression .. '@' .. reported[1].file"), "state@Classes/Node");

    // The node holds the state it draws with.
    ASSERT_EQ(run("P.geNode_setGLProgramState(s, own); custom = nil"), "");
    EXPECT_EQ(eval("P.geNode_getGLProgramState(s) == own"), "true");
    tick();
    EXPECT_TRUE(pixelIs(32, 32, kGreen));
    EXPECT_EQ(eval("#handled"), "0");
}

TEST_F(DrawBindingsTest, WrongArgumentsRaiseOrAreReportedAndTheHostGoesOn)
{
    ASSERT_EQ(run("n = P.geNode_create(); dn = P.geDrawNode_create(); s = sprite('green16.png', 0, 0); "
                  "clip = P.geClippingNode_create(dn); t = P.geProgressTimer_create(s); "
                  "tex = P.geTextureCache_addImage(P.geTextureCache_getInstance(), 'green16.png'); "
                  "state = P.geNode_getGLProgramState(s); P.geNode_addChild(stage, dn)"),
              "");
    expectWrongCalls({
        {"P.geDrawNode_drawSolidRect(dn, 0, 0, 1)", "error:bad argument #5"},
        {"P.geDrawNode_drawSolidRect(dn, 0, 0, 1, 1, 255, 0, 0)", "error:bad argument #9"},
        {"P.geDrawNode_drawSolidRect(dn, 0, 0, 1, 1, 'red', 0, 0, 255)", "error:bad argument #6"},
        {"P.geDrawNode_drawSolidRect(n, 0, 0, 1, 1, 255, 0, 0, 255)", "report:self"},
        {"P.geDrawNode_clear('dn')", "error:bad argument #1"},
        {"P.geDrawNode_clear(pointer(nil))", "report:self"},
        {"P.geClippingNode_create()", "error:bad argument #1"},
        {"P.geClippingNode_create(pointer(nil))", "report:stencil"},
        {"P.geClippingNode_create(tex)", "report:stencil"},
        {"P.geClippingNode_setInverted(dn, true)", "report:self"},
        {"P.geClippingNode_setAlphaThreshold(n, 0.5)", "report:self"},
        {"P.geClippingNode_setAlphaThreshold({}, 0.5)", "error:bad argument #1"},
        {"P.geProgressTimer_create(n)", "report:sprite"},
        {"P.geProgressTimer_create(pointer(nil))", "report:sprite"},
        {"P.geProgressTimer_create('green16.png')", "error:bad argument #1"},
        {"P.geProgressTimer_setPercent(t)", "error:bad argument #2"},
        {"P.geProgressTimer_setPercent(t, 'half')", "error:bad argument #2"},
        {"P.geProgressTimer_setPercent(clip, 50)", "report:self"},
        {"P.geProgressTimer_setType(t)", "error:bad argument #2"},
        {"P.geProgressTimer_setType(t, 2)", "report:type == 0 || type == 1"},
        {"P.geProgressTimer_setType(t, -1)", "report:type == 0 || type == 1"},
        {"P.geProgressTimer_getType(s)", "report:self"},
        {"P.geProgressTimer_isReverseDirection(pointer(nil))", "report:self"},
        {"P.geProgressTimer_setReverseDirection(n, true)", "report:self"},
        {"P.geNode_setGLProgramState(n)", "error:bad argument #2"},
        {"P.geNode_setGLProgramState(n, {})", "error:bad argument #2"},
        {"P.geNode_setGLProgramState(n, tex)", "report:state"},
        {"P.geNode_setGLProgramState(state, state)", "report:self"},
        {"P.geNode_getGLProgramState(state)", "report:self"},
    });
    EXPECT_EQ(eval("#handled"), "0");
    // Refused rows answer nil or nothing and change nothing.
    EXPECT_EQ(eval("P.geClippingNode_create(tex)"), "nil");
    EXPECT_EQ(eval("P.geProgressTimer_create(n)"), "nil");
    EXPECT_EQ(eval("select('#', P.geProgressTimer_getPercent(s))"), "0");
    EXPECT_EQ(eval("P.geProgressTimer_getType(t)"), "0");
    EXPECT_EQ(eval("P.geNode_getGLProgramState(n)"), "nil");
    EXPECT_EQ(eval("P.geNode_getGLProgramState(s) == state"), "true");
    tick();
    EXPECT_TRUE(pixelIs(1, 1, kBackground));
}

} // namespace
} // namespace e2d::test
