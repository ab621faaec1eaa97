// A new Lua state as the host sets it up: the script loader's naming and
// search order, the host globals (print, pointer, RunTime, ...) and lib2d.
#include "tests/game/ScriptHostFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace e2d::test {
namespace {

using LuaStateTest = ScriptHostTest;

TEST_F(LuaStateTest, LoaderNamesFilesAndWalksTheSearchPathsInOrder)
{
    // Each copy of a module says where it lies: the first search path that has
    // it must win (Update/, Update/Scripts/, the bundle, Scripts/).
    const struct {
        const char* module;
        std::vector<const char*> folders;
        const char* expected;
    } placements[] = {
        {"m1", {"docs/Update/", "docs/Update/Scripts/", "bundle/", "bundle/Scripts/"}, "docs/Update/"},
        {"m2", {"docs/Update/Scripts/", "bundle/", "bundle/Scripts/"}, "docs/Update/Scripts/"},
        {"m3", {"bundle/", "bundle/Scripts/"}, "bundle/"},
        {"m4", {"bundle/Scripts/"}, "bundle/Scripts/"},
    };
    for (const auto& placement : placements) {
        for (const char* folder : placement.folders) {
            ASSERT_TRUE(dir.write(std::string(folder) + placement.module + ".lua",
                                  std::string("return '") + folder + "'"));
        }
    }
    ASSERT_TRUE(dir.write("bundle/ui/main.lua", "return 'ui/main from ' .. debug.getinfo(1, 'S').source"));
    ASSERT_TRUE(dir.write("bundle/a.lua", "return 'a'"));
    ASSERT_TRUE(dir.write("bundle/p.lua", "return 'file'"));
    launch("");

    for (const auto& placement : placements) {
        EXPECT_EQ(eval(std::string("require '") + placement.module + "'"), placement.expected) << placement.module;
    }
    const struct {
        const char* name;
        const char* expected;
    } names[] = {
        {"ui.main", "ui/main from ui/main"},
        {"ui.main.lua", "ui/main from ui/main"},
        {"a.lua.b", "a"}, // cut at the last ".lua" before dots become folders
    };
    for (const auto& name : names) {
        EXPECT_EQ(eval(std::string("require '") + name.name + "'"), name.expected) << name.name;
    }
    // The preload table is asked before the host's loader.
    EXPECT_EQ(eval("(function() package.preload.p = function() return 'preload' end; return require 'p' end)()"),
              "preload");
    // The host's loader sits at position 2.
    EXPECT_EQ(eval("#package.loaders"), "5");
}

TEST_F(LuaStateTest, LoaderFailuresAreLoggedAndReportedByRequire)
{
    ASSERT_TRUE(dir.write("bundle/empty.lua", ""));
    ASSERT_TRUE(dir.write("bundle/bad.lua", "x = = 1"));
    launch("");

    std::string error = run("require 'no.such'");
    EXPECT_NE(error.find("module 'no.such' not found"), std::string::npos) << error;
    EXPECT_TRUE(log.contains("could not found file:no/such"));

    error = run("require 'empty'");
    EXPECT_NE(error.find("module 'empty' not found"), std::string::npos) << error;
    EXPECT_TRUE(log.contains("can not get file data of " + dir.file("bundle/empty.lua")));

    // A compile error reaches require's message with the chunk name.
    error = run("require 'bad'");
    EXPECT_NE(error.find("bad\"]:1:"), std::string::npos) << error;
}

TEST_F(LuaStateTest, PrintJoinsTostringTextsWithTabs)
{
    launch("");
    const struct {
        const char* code;
        const char* output;
    } cases[] = {
        {"print(1, nil, 'x')", "1\tnil\tx\n"},
        {"print()", "\n"},
        {"print(setmetatable({}, {__tostring = function() return 'T' end}), true)", "T\ttrue\n"},
        {"print(string.rep('y', 5000))", nullptr}, // no length limit
    };
    for (const auto& c : cases) {
        testing::internal::CaptureStdout();
        EXPECT_EQ(run(c.code), "") << c.code;
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(out, c.output ? c.output : std::string(5000, 'y') + "\n") << c.code;
    }
    std::string error = run("print(setmetatable({}, {__tostring = function() return {} end}))");
    EXPECT_NE(error.find("'tostring' must return a string to 'print'"), std::string::npos) << error;
}

TEST_F(LuaStateTest, RunTimeMeasuresMillisecondsSinceItsStart)
{
    launch("timer = RunTime:create()");
    EXPECT_EQ(eval("getmetatable(timer) == RunTime and timer.getTimeMS == RunTime.getTimeMS"), "true");
    EXPECT_EQ(eval("timer:getTimeMS() >= 0 and timer:getTimeMS() < 1000"), "true");
    EXPECT_EQ(eval("timer:isTimeOut(0)"), "false");
    EXPECT_EQ(eval("timer:isTimeOut(-5)"), "false");
    EXPECT_EQ(eval("timer:isTimeOut(1e9)"), "false");

    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(eval("timer:getTimeMS() >= 29"), "true") << eval("timer:getTimeMS()");
    EXPECT_EQ(eval("timer:isTimeOut(10)"), "true");
    EXPECT_EQ(run("timer:reset()"), "");
    EXPECT_EQ(eval("timer:getTimeMS() < 29"), "true");

    EXPECT_NE(run("RunTime.reset({})").find("RunTime expected"), std::string::npos);
    EXPECT_NE(run("RunTime.getTimeMS(io.stdout)").find("RunTime expected"), std::string::npos);
    EXPECT_NE(run("RunTime.create(1)").find("bad argument #1"), std::string::npos);
}

TEST_F(LuaStateTest, HostGlobalsAndLib2dRows)
{
    launch("t = {}");
    EXPECT_EQ(eval("TARGET_PLATFORM"), "1");
    EXPECT_EQ(eval("select('#', os.system_cls())"), "0");
    EXPECT_EQ(eval("type(pointer(t)) == 'userdata' and pointer(t) == pointer(t) and pointer(t) ~= pointer({})"),
              "true");
    EXPECT_EQ(eval("pointer(nil) == pointer(1)"), "true"); // both null
    EXPECT_EQ(eval("type(require('ffi').new)"), "function");
    EXPECT_EQ(eval("type(bit.band) == 'function' and type(jit.version) == 'string'"), "true");

    // The modules built so far, in their slots: the application table (12
    // rows), geDirector (16 rows), geFileUtils, geGLView (6 names),
    // geTextureCache (6 rows), geNode (62 rows), geScene, geSprite (16 rows),
    // geMotionStreak (6 rows), geSpriteFrameCache (4 rows), geParticle (3
    // rows), actions (63 rows), the skeleton module (67 rows), the touch and
    // mouse listeners (3 and 2 rows), geTiledMap and geTMXLayer (9 rows),
    // physics (84 rows), geClippingNode and geDrawNode (5 rows each), geImage
    // (5 rows), geGLProgram (6 rows), geProgressTimer (10 rows), the ui
    // module (115 rows under 114 names), the labels (18 rows), audio (26
    // rows), HTTP (11 rows), the platform calls (17 rows), unzip, the SDK (32
    // rows), the web view (8 rows).
    EXPECT_EQ(eval("(function() local n = 0 for _ in pairs(lib2d) do n = n + 1 end return n end)()"), "644");
    for (const char* row : {"geApplication_getInstance", "geDirector_setProjection", "geGLView_getFrameSize",
                            "isControlDown", "geFileUtils_getFileData", "geScene_create", "geNode_create",
                            "geSprite_setTexture", "geSpriteFrameCache_getSpriteFrame", "geNode_getBoundingBox",
                            "geMotionStreak_update", "geParticle_create",
                            "geCallFunc_create", "geEaseCubicActionInOut_create",
                            "geSkeletonNode_getCallbackInfo", "spBone_getWolrdXY", "spAtlas_free",
                            "geTouchListener_setSwallowTouches", "geMouseListener_setCallback",
                            "geTiledMap_parseXML", "geTMXLayer_getClassID",
                            "geFileUtils_loadLuaDataFromFile", "phPhysics_create", "phContact_getNormal",
                            "phPhysicsSetCallback", "geHttp_download", "unzip_create", "unzip_setUnzipPath",
                            "geNode_getGLProgramState",
                            "geClippingNode_setAlphaThreshold", "geDrawNode_drawSolidRect",
                            "geProgressTimer_isReverseDirection", "geLabel_createWithTTF", "geFontCache_clear",
                            "geSimpleAudioEngine_getInstance", "geAudioEngine_uncache", "geui_setCallback",
                            "gePageView_getPageCount", "geScrollView_setTouchEnabled", "geText_getClassName",
                            "geEditBox_setFont", "geTextField_create", "geVideoPlayer_resume",
                            "getCSNodeFileResource", "geNode_createFromCSFile", "geNode_getCustomClassName",
                            "geActionTimeline_setEndListener", "jni_call_s_ss", "sdk_showVideo", "sdk_reportError", "geWebView_create"}) {
        EXPECT_EQ(eval(std::string("type(lib2d.") + row + ")"), "function") << row;
    }
}

} // namespace
} // namespace e2d::test
