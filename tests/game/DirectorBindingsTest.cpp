// The geDirector, geGLView, geTextureCache and geGLProgram modules through
// the real host on the headless surface: scenes run and replaced by the
// director's own frame loop, the animation clock, design resolutions and
// what they make of the window, projections, the texture cache's loads,
// releases and report, and custom program states on the GPU.
#include "tests/game/ScreenHostFixture.h"

#include "engine/render/BuiltinShaders.h"
#include "engine/render/GLProgram.h"
#include "engine/render/GLProgramState.h"
#include "engine/render/TextureCache.h"

#include <gtest/gtest.h>

#include <cmath>

namespace e2d::test {
namespace {

// Script loaded before each test. scene() makes a scene whose enter and exit handlers, kept in the
// registry under the scene, append to calls. joined() answers calls as one line and empties it.
// list() joins its arguments as strings.
const char* const kDirectorScript = R"(
P = lib2d
registry = debug.getregistry()
d = P.geDirector_getInstance()
calls = {}
function scene(name)
  local s = P.geScene_create()
  P.initLuaID(s)
  registry[s] = {
    onEnter = function() calls[#calls + 1] = 'enter:' .. name end,
    onExit = function() calls[#calls + 1] = 'exit:' .. name end,
  }
  return s
end
function joined() local text = table.concat(calls, ' '); calls = {}; return text end
function list(...)
  local out = {}
  for i = 1, select('#', ...) do out[i] = tostring((select(i, ...))) end
  return table.concat(out, ',')
end
)";

// A screen host with kDirectorScript loaded before each test, on the default 64 by 64 surface.
class DirectorBindingsTest : public ScreenHostTest {
protected:
    void SetUp() override
    {
        ScreenHostTest::SetUp();
        launch(kDirectorScript);
    }
};

TEST_F(DirectorBindingsTest, ScenesRunAndAreReplacedByTheFrameLoop)
{
    ASSERT_EQ(run("one = scene('one'); P.geDirector_runWithScene(d, one)"), "");
    EXPECT_EQ(eval("P.geDirector_getRunningScene(d)"), "nil"); // from the next frame
    tick();
    EXPECT_EQ(eval("P.geDirector_getRunningScene(d) == one"), "true");
    EXPECT_EQ(eval("joined()"), "enter:one");

    ASSERT_EQ(run("two = scene('two'); P.geDirector_replaceScene(d, two)"), "");
    tick();
    EXPECT_EQ(eval("P.geDirector_getRunningScene(d) == two"), "true");
    // The old scene exits before the new one enters.
    EXPECT_EQ(eval("joined()"), "exit:one enter:two");

    // The frame loop driven from the script itself.
    const uint32_t before = director->getTotalFrames();
    // Each direct call to mainLoop advances the director's frame count by one.
    ASSERT_EQ(run("P.geDirector_mainLoop(d); P.geDirector_mainLoop(d)"), "");
    EXPECT_EQ(director->getTotalFrames(), before + 2);

    // Popping the last scene ends the director at the next pass, view and all.
    ASSERT_EQ(run("P.geDirector_popScene(d)"), "");
    tick();
    EXPECT_EQ(eval("joined()"), "exit:two");
    EXPECT_EQ(eval("P.geDirector_getOpenGLView(P.geDirector_getInstance())"), "nil");
    // Ending the director made no report and handled no error.
    EXPECT_EQ(eval("#reported .. ',' .. #handled"), "0,0");
}

TEST_F(DirectorBindingsTest, TheFirstUpdateStepsZeroWithAndWithoutAScene)
{
    // The frame clock reads 100 s at the first frame: none of it is a step.
    ASSERT_EQ(run("steps = {}; g_application = { update = function(self, dt) steps[#steps + 1] = dt end }"), "");
    tick(2);
    // Each update's dt is appended to steps: the first is 0, and the next is a 60th of a second,
    // 0.0167.
    EXPECT_EQ(eval("string.format('%g,%.4f', steps[1], steps[2])"), "0,0.0167");
    ASSERT_EQ(run("P.geDirector_runWithScene(d, scene('s'))"), "");
    // The first update after a scene starts running also steps 0.
    tick();
    EXPECT_EQ(eval("steps[3]"), "0");
}

TEST_F(DirectorBindingsTest, AnimationClockStatisticsAndProjection)
{
    ASSERT_EQ(run("P.geDirector_setAnimationInterval(d, 1 / 30); P.geDirector_setDisplayStats(d, true)"), "");
    EXPECT_NEAR(director->getAnimationInterval(), 1.0 / 30, 1e-7);
    // The interval is kept as a float, which is why the check above allows a tolerance of 1e-7.
    EXPECT_EQ(director->getAnimationInterval(), static_cast<double>(1.0f / 30)); // through a float
    EXPECT_TRUE(director->isDisplayStats());
    // With no argument, the statistics display is turned off.
    ASSERT_EQ(run("P.geDirector_setDisplayStats(d)"), "");
    EXPECT_FALSE(director->isDisplayStats());

    ASSERT_EQ(run("P.geDirector_runWithScene(d, scene('s'))"), "");
    tick();
    ASSERT_EQ(run("P.geDirector_stopAnimation(d)"), "");
    const uint32_t stopped = director->getTotalFrames();
    // While stopped, ticks draw no frames; after startAnimation, each tick draws one again.
    tick(3);
    EXPECT_EQ(director->getTotalFrames(), stopped);
    ASSERT_EQ(run("P.geDirector_startAnimation(d)"), "");
    tick(2);
    EXPECT_EQ(director->getTotalFrames(), stopped + 2);

    for (int projection : {0, 1, 2}) {
        ASSERT_EQ(run("P.geDirector_setProjection(d, " + std::to_string(projection) + ")"), "");
        EXPECT_EQ(director->getProjection(), projection);
    }
    // Whatever the projection, the window stays the 64 by 64 surface.
    EXPECT_EQ(eval("list(P.geDirector_getWinSize(d))"), "64,64");
}

TEST_F(DirectorBindingsTest, DesignResolutionSetsTheWindowAndScales)
{
    ASSERT_EQ(run("view = P.geDirector_getOpenGLView(d)"), "");
    EXPECT_EQ(eval("view ~= nil"), "true");
    EXPECT_EQ(eval("list(P.geGLView_getFrameSize(view))"), "64,64");

    struct Case {
        const char* args; // width, height, policy
        const char* winSize;
        const char* scales;
        const char* visible;
    };
    // On the 64 by 64 frame, exact fit scales each side alone: 64/32 = 2 and 64/16 = 4. No border
    // takes the larger, 2, so 64/2 = 32 of the 64 design rows show, starting at (64-32)/2 = 16.
    // Show all takes the smaller, 1. Fixed height scales by 64/32 = 2 and gives width 64/2 = 32.
    // The last case leaves the previous values in place.
    const Case cases[] = {
        {"32, 16, 0", "32,16", "2,4", "0,0,32,16"},     // exact fit: stretched
        {"32, 64, 1", "32,64", "2,2", "0,16,32,32"},    // no border: the frame through one scale
        {"32, 64, 2", "32,64", "1,1", "0,0,32,64"},     // show all: borders
        {"100, 32, 3", "32,32", "2,2", "0,0,32,32"},    // fixed height: width follows the frame
        {"0, 50, 2", "32,32", "2,2", "0,0,32,32"},      // a side of 0: ignored
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        ASSERT_EQ(run(std::string("P.geGLView_setDesignResolutionSize(view, ") + c.args + ")"), "");
        EXPECT_EQ(eval("list(P.geDirector_getWinSize(d))"), c.winSize);
        EXPECT_EQ(eval("list(P.geGLView_getScaleX(view), P.geGLView_getScaleY(view))"), c.scales);
        EXPECT_EQ(eval("list(P.geGLView_getVisibleRect(view))"), c.visible);
    }

    // Handing the director a null view is reported, and it lets its view go.
    ASSERT_EQ(run("P.geDirector_setOpenGLView(d, pointer(nil))"), "");
    // A report records the failed expression, its source file and its line.
    EXPECT_EQ(eval("reported[1].expression .. '@' .. reported[1].file .. ':' .. reported[1].line"),
              "glview@Classes/Director:71");
    EXPECT_EQ(eval("P.geDirector_getOpenGLView(d)"), "nil");
    // Handing the view back restores it.
    ASSERT_EQ(run("P.geDirector_setOpenGLView(d, view)"), "");
    EXPECT_EQ(eval("P.geDirector_getOpenGLView(d) == view"), "true");
}

TEST_F(DirectorBindingsTest, TextureCacheLoadsReleasesAndReports)
{
    writeImage("bundle/a.png", 4, 2);
    writeImage("bundle/Resources/ui/big.png", 1024, 1024);
    // From an empty cache: the director's statistics overlay keeps its own
    // texture alive through its labels.
    ASSERT_EQ(run("tc = P.geTextureCache_getInstance(); P.geTextureCache_releaseAllTextures(tc)"), "");
    // The instance is the same cache the director holds.
    EXPECT_EQ(eval("tc == P.geDirector_getTextureCache(d) and tc ~= nil"), "true");
    ASSERT_EQ(run("a = P.geTextureCache_addImage(tc, 'a.png'); big = P.geTextureCache_addImage(tc, "
                  "'Resources/ui/big.png')"),
              "");
    EXPECT_EQ(eval("a ~= nil and a == P.geTextureCache_addImage(tc, 'a.png')"), "true");
    // A file that is not there gives nil. In the report below, 1024 x 1024 x 4 bytes = 4096 KB =
    // 4.00 MB, while a.png's 4 x 2 x 4 = 32 bytes fall below 1 KB and print blank. The big.png key
    // drops its Resources/ prefix.
    EXPECT_EQ(eval("P.geTextureCache_addImage(tc, 'missing.png')"), "nil");

    // Largest first; keys under "Resources" from inside it.
    EXPECT_EQ(eval("P.geTextureCache_getCachedTextureInfo(tc)"),
              "ui/big.png                               rc=1   1024x1024 bpp=32,   4096KB\n"
              "a.png                                    rc=1      4x2    bpp=32,       KB\n"
              "TextureCache: 2 textures, for 4096 KB (4.00 MB)\n");

    // Textures held elsewhere stay through removeUnusedTextures and releaseImage.
    ASSERT_EQ(run("P.geNode_retain(a); P.geTextureCache_removeUnusedTextures(tc); "
                  "P.geTextureCache_releaseImage(tc, 'a.png')"),
              "");
    TextureCache* cache = director->getTextureCache();
    // Only a.png, held by the retain, is left; big.png, used by nothing, was removed as unused.
    ASSERT_EQ(cache->getTextureCount(), 1u);
    EXPECT_EQ(cache->getTextures().count("a.png"), 1u);
    ASSERT_EQ(run("P.geNode_release(a); P.geTextureCache_releaseImage(tc, 'a.png'); "
                  "P.geTextureCache_releaseImage(tc, 'never.png')"),
              "");
    // Once released, the texture goes with its releaseImage; an unknown name changes nothing.
    EXPECT_EQ(cache->getTextureCount(), 0u);
    EXPECT_EQ(eval("P.geTextureCache_getCachedTextureInfo(tc)"), "TextureCache: 0 textures, for 0 KB (0.00 MB)\n");

    // Releasing everything leaves textures in use alive through their holders.
    ASSERT_EQ(run("a = P.geTextureCache_addImage(tc, 'a.png'); P.geNode_retain(a); "
                  "P.geTextureCache_releaseAllTextures(tc)"),
              "");
    EXPECT_EQ(cache->getTextureCount(), 0u);
    // releaseAllTextures dropped the entry though a was retained, so adding the file again makes
    // another texture.
    EXPECT_EQ(eval("P.geTextureCache_addImage(tc, 'a.png') ~= a"), "true"); // a new entry
    ASSERT_EQ(run("P.geNode_release(a)"), "");
    EXPECT_EQ(eval("#reported .. ',' .. #handled"), "0,0");
}

TEST_F(DirectorBindingsTest, CustomProgramStatesPairTheScriptsFragmentShader)
{
    const char* fragment = R"(
varying vec4 v_fragmentColor;
varying vec2 v_texCoord;
uniform vec3 u_tint;
void main() { gl_FragColor = vec4(u_tint, 1.0) * v_fragmentColor * texture2D(E2D_Texture0, v_texCoord); }
)";
    // The fragment source reaches the script as the global named fragment.
    lua_pushstring(state(), fragment);
    lua_setglobal(state(), "fragment");
    // The class ID and the class name both answer the same type name, hence the doubled text.
    EXPECT_EQ(eval("P.geGLProgram_getClassID() .. P.geGLProgram_getClassName()"), "N3e2d9GLProgramEN3e2d9GLProgramE");
    ASSERT_EQ(run("mvp = P.geGLProgram_addGLprogramState(0, fragment); "
                  "projectionOnly = P.geGLProgram_addGLprogramState(1, fragment)"),
              "");
    auto* mvp = global<GLProgramState>("mvp");
    auto* projectionOnly = global<GLProgramState>("projectionOnly");
    ASSERT_NE(mvp, nullptr);
    ASSERT_NE(projectionOnly, nullptr);
    // Index 0 pairs the fragment with a vertex shader that uses E2D_MVPMatrix, and index 1 with
    // one that has only E2D_PMatrix; each gets its own program.
    EXPECT_NE(mvp->getGLProgram(), projectionOnly->getGLProgram());
    EXPECT_NE(mvp->getGLProgram()->getUniformLocationForName("E2D_MVPMatrix"), -1);
    EXPECT_EQ(projectionOnly->getGLProgram()->getUniformLocationForName("E2D_MVPMatrix"), -1);
    EXPECT_NE(projectionOnly->getGLProgram()->getUniformLocationForName("E2D_PMatrix"), -1);

    // The two vertex sources, by address.
    lua_getglobal(state(), "P");
    lua_getfield(state(), -1, "geGLProgram_getTextureColorVert");
    lua_call(state(), 0, 1);
    // Each getter answers a userdata holding the address of a built-in vertex source.
    EXPECT_EQ(lua_touserdata(state(), -1), static_cast<const void*>(shaders::PositionTextureColor_vert));
    lua_getfield(state(), -2, "geGLProgram_getNoMVPTextureColorVert");
    lua_call(state(), 0, 1);
    EXPECT_EQ(lua_touserdata(state(), -1), static_cast<const void*>(shaders::PositionTextureColor_noMVP_vert));
    // Pops both answers and the P table.
    lua_pop(state(), 3);

    // The uniform reaches the program when the state is applied.
    ASSERT_EQ(run("P.geGLProgram_setUniformVec3(mvp, 'u_tint', 0.25, 0.5, 1); "
                  "P.geGLProgram_setUniformVec3(mvp, 'u_missing', 1, 1, 1)"),
              "");
    // Applying the state sends the stored value, which glGetUniformfv then reads back. The
    // u_missing call above raised no error.
    mvp->apply(Mat4::IDENTITY);
    GLfloat tint[3] = {};
    glGetUniformfv(mvp->getGLProgram()->getProgram(), mvp->getGLProgram()->getUniformLocation("u_tint"), tint);
    EXPECT_FLOAT_EQ(tint[0], 0.25f);
    EXPECT_FLOAT_EQ(tint[1], 0.5f);
    EXPECT_FLOAT_EQ(tint[2], 1.0f);

    // No vertex shader, a shader that does not compile, an unknown index: nil.
    EXPECT_EQ(eval("P.geGLProgram_addGLprogramState(fragment)"), "nil");
    EXPECT_EQ(eval("P.geGLProgram_addGLprogramState(0, 'void main() { nonsense }')"), "nil");
    EXPECT_EQ(eval("P.geGLProgram_addGLprogramState(2, fragment)"), "nil");
    // As the first report of this test, the index check shows that no earlier call here made a
    // report.
    EXPECT_EQ(eval("reported[1].expression .. '@' .. reported[1].file"),
              "vertexIndex == 0 || vertexIndex == 1@Classes/Director");
}

TEST_F(DirectorBindingsTest, WrongArgumentsRaiseOrAreReportedAndTheHostGoesOn)
{
    writeImage("bundle/a.png", 2, 2);
    expectWrongCalls({
        {"P.geDirector_runWithScene(d, 'scene')", "error:bad argument #2"},
        {"P.geDirector_replaceScene(d, pointer(nil))", "report:scene"},
        {"P.geDirector_runWithScene(d, P.geNode_create())", "report:scene"},
        {"P.geDirector_setAnimationInterval(d, 'fast')", "error:bad argument #2"},
        {"P.geDirector_setProjection(d)", "error:bad argument #2"},
        {"P.geDirector_setProjection(d, 7)", "report:projection"},
        {"P.geDirector_getWinSize(pointer(nil))", "report:self"},
        {"P.geDirector_mainLoop(P.geScene_create())", "report:self"},
        {"P.geDirector_popScene(42)", "error:bad argument #1"},
        {"P.geGLView_setDesignResolutionSize(P.geDirector_getOpenGLView(d), 10)", "error:bad argument #3"},
        {"P.geGLView_getScaleX(d)", "report:self"},
        {"P.geGLView_createWithRect('w', 0, 0, 10)", "error:bad argument #5"},
        {"P.geTextureCache_addImage(P.geTextureCache_getInstance())", "error:bad argument #2"},
        {"P.geTextureCache_addImage(d, 'a.png')", "report:self"},
        {"P.geTextureCache_releaseImage(pointer(nil), 'a.png')", "report:self"},
        {"P.geGLProgram_setUniformVec3(pointer(nil), 'u', 1, 2, 3)", "report:state"},
        {"P.geGLProgram_setUniformVec3(pointer(nil), 'u', 1, 2)", "error:bad argument #5"},
        {"P.geGLProgram_addGLprogramState()", "error:bad argument #1"},
    });
    EXPECT_EQ(eval("#handled"), "0");
    // After all those calls, the host still runs a new scene.
    ASSERT_EQ(run("P.geDirector_runWithScene(d, scene('after'))"), "");
    tick();
    EXPECT_EQ(eval("joined()"), "enter:after");

    // From inside a frame (the script's update) the main loop does nothing.
    const uint32_t frames = director->getTotalFrames();
    ASSERT_EQ(run("g_application = { update = function() P.geDirector_mainLoop(d); updated = true end }"), "");
    tick();
    EXPECT_EQ(eval("updated"), "true");
    // The mainLoop call inside update adds no frame; only the tick's own frame is counted.
    EXPECT_EQ(director->getTotalFrames(), frames + 1);
    EXPECT_TRUE(log.contains("called from inside a frame"));

    // A null view is reported where the engine's source says, then handed on.
    ASSERT_EQ(run("P.geDirector_setOpenGLView(d, pointer(nil))"), "");
    EXPECT_EQ(eval("reported[#reported].expression .. '|' .. reported[#reported].file .. '|' .. "
                   "reported[#reported].line"),
              "glview|Classes/Director|71");
    // After the null view, the director holds no view.
    EXPECT_EQ(director->getOpenGLView(), nullptr);
}

} // namespace
} // namespace e2d::test
