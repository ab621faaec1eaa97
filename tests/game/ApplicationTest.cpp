// geApplication driving real scripts: start-up errors, the frame update and
// its protected calls, exit, life-cycle calls, reload, and the application
// table of lib2d.
#include "tests/game/ScriptHostFixture.h"

#include "engine/core/AutoreleasePool.h"
#include "engine/core/EventDispatcher.h"
#include "engine/core/EventListenerCustom.h"
#include "engine/core/Ref.h"
#include "engine/platform/linux/GLViewImpl.h"
#include "game/Application/ApplicationBindings.h"
#include "game/Node/Scene.h"

#include <gtest/gtest.h>

#include <fstream>
#include <typeinfo>

namespace e2d::test {
namespace {

using ApplicationTest = ScriptHostTest;

const char* const kCountingApplication = R"(
updates = 0
lastDt = nil
g_application = {}
function g_application:update(dt) updates = updates + 1; lastDt = dt end
)";

TEST_F(ApplicationTest, FirstScriptErrorsArePrintedBetweenBannersAndTheHostCarriesOn)
{
    const struct {
        const char* name;
        const char* tail;
        const char* message;
    } cases[] = {
        {"runtime error", "error('boom at start')", "boom at start"},
        {"syntax error", "x = = 1", "unexpected symbol"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        launch(std::string(kCountingApplication) + c.tail);
        const std::vector<std::string>& lines = log.lines();
        size_t start = 0;
        while (start < lines.size() && lines[start].rfind("----------lua error start----------", 0) != 0) {
            ++start;
        }
        ASSERT_LT(start + 3, lines.size());
        EXPECT_NE(lines[start + 1].find(c.message), std::string::npos) << lines[start + 1];
        EXPECT_EQ(lines[start + 2], "cpp file:Classes/LuaBase, line:33\n");
        EXPECT_EQ(lines[start + 3], "----------lua error end  ----------\n");

        // The state stays and the frame update keeps calling it (the syntax
        // error left no g_application: the update is skipped quietly).
        frames(3);
        EXPECT_EQ(eval("updates"), std::string(c.tail[0] == 'e' ? "3" : "nil"));
        app->shutdown();
    }
}

TEST_F(ApplicationTest, UpdatePassesDtThroughClassStyleTables)
{
    launch(R"(
      App = {}
      App.__index = App
      function App:update(dt) self.count = (self.count or 0) + 1; lastDt = dt; isSelf = (self == g_application) end
      g_application = setmetatable({}, App)
    )");
    frames(2, 0.25f);
    EXPECT_EQ(eval("g_application.count"), "2");
    EXPECT_EQ(eval("lastDt"), "0.25");
    EXPECT_EQ(eval("isSelf"), "true");
}

TEST_F(ApplicationTest, FailingUpdatesLeaveTheStackHeightUnchanged)
{
    const struct {
        const char* name;
        const char* script;
        const char* handledAfterTenFrames;
    } cases[] = {
        {"update raises", "g_application = { update = function() error('every frame') end }", "10"},
        {"no update method", "g_application = {}", "10"},
        {"g_application is a number", "g_application = 42", "0"},
        {"g_application is missing", "", "0"},
        {"a raising __index", "g_application = setmetatable({}, {__index = function() error('no field') end})",
         "10"},
        {"a strict global table",
         "setmetatable(_G, {__index = function(_, k) error('undefined global ' .. k) end})", "10"},
        // Without a handler the update still runs; its failure is logged.
        {"no _TRACKBACK_", "_TRACKBACK_ = nil; g_application = { update = function() updates = (updates or 0) + 1; "
                           "error('unhandled') end }",
         "0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        launch(c.script);
        lua_State* L = state();
        const int height = lua_gettop(L);
        for (int i = 0; i < 10; ++i) {
            frames(1);
            ASSERT_EQ(lua_gettop(L), height);
        }
        EXPECT_EQ(eval("#handled"), c.handledAfterTenFrames);
        if (std::string(c.name) == "no _TRACKBACK_") {
            EXPECT_EQ(eval("updates"), "10");
            EXPECT_TRUE(log.contains("unhandled"));
        }
        app->shutdown();
    }
}

TEST_F(ApplicationTest, ExitStopsUpdatesAndEventsButNotLifeCycleCalls)
{
    launch(std::string(kCountingApplication) + R"(
      jni = 0
      function onJniCall() jni = jni + 1 end
      function g_application:update(dt)
        updates = updates + 1
        if updates == 3 then lib2d.geApplication_exit(lib2d.geApplication_getInstance()) end
      end
      function g_application:onEnterBackground() background = true end
      function g_application:onEnterForeground() foreground = true end
    )");
    frames(10);
    EXPECT_EQ(eval("updates"), "3");
    EXPECT_TRUE(app->isExiting());

    postLuaCall(5);
    frames(2);
    EXPECT_EQ(eval("jni"), "0");

    app->applicationDidEnterBackground();
    app->applicationWillEnterForeground();
    EXPECT_EQ(eval("background and foreground"), "true");

    // A reload asked for after the exit never swaps the state.
    EXPECT_EQ(run("lib2d.geApplication_reload(lib2d.geApplication_getInstance(), 'late')"), "");
    frames(5);
    EXPECT_FALSE(log.contains("onReload"));
}

// What the scripts leave in the autorelease pool dies in shutdown, while the
// singletons it uses live (the keyboard dispatcher a text field leaves): the
// exit destroys statics before the pool the application's base drains.
TEST_F(ApplicationTest, ShutdownLetsThePooledObjectsDieFirst)
{
    launch(R"(
      registry = debug.getregistry()
      function bind(object) lib2d.initLuaID(object); local t = {}; registry[object] = t; return t end
      field = lib2d.geTextField_create('typed', 'Sans', 12); fieldTable = bind(field)
      node = lib2d.geNode_create(); nodeTable = bind(node)
    )");
    ASSERT_EQ(eval("fieldTable ~= nil and nodeTable ~= nil"), "true");
    // Observed from here once the state is gone.
    Ref* field = global<Ref>("field");
    ASSERT_NE(field, nullptr);
    ASSERT_GT(PoolManager::getInstance()->getCurrentPool()->size(), 0u);
    ASSERT_TRUE(PoolManager::getInstance()->getCurrentPool()->contains(field));
    app->shutdown();
    EXPECT_EQ(PoolManager::getInstance()->getCurrentPool()->size(), 0u);
}

TEST_F(ApplicationTest, LifeCycleCallsReachTheScriptAndSurviveMissingMethods)
{
    launch("g_application = { onEnterBackground = function(self) calls = (calls or '') .. 'B' end }");
    const int height = lua_gettop(state());
    app->applicationDidEnterBackground();
    app->applicationWillEnterForeground(); // no such method: reaches the handler
    app->applicationDidEnterBackground();
    EXPECT_EQ(eval("calls"), "BB");
    EXPECT_EQ(eval("#handled"), "1");
    EXPECT_EQ(lua_gettop(state()), height);

    // A g_application that is no table: the calls are skipped.
    ASSERT_EQ(run("g_application = 'not a table'"), "");
    app->applicationDidEnterBackground();
    app->applicationWillEnterForeground();
    EXPECT_EQ(eval("#handled"), "1");
    EXPECT_EQ(lua_gettop(state()), height);
}

TEST_F(ApplicationTest, ReloadSwapsTheStateThreeFramesAfterTheRequest)
{
    const std::string marker = dir.file("reloads.txt");
    launch(std::string(kCountingApplication) + R"(
      local app = lib2d.geApplication_getInstance()
      loadedWith = lib2d.geApplication_getReloadType(app)
      jni = {}
      function onJniCall(id) jni[#jni + 1] = id end
      function g_application:update(dt)
        updates = updates + 1
        if updates == 1 and loadedWith == '' then
          lib2d.geApplication_reload(app, 'first')
          -- A second request in the same frame only replaces the type.
          lib2d.geApplication_reload(app, 'second')
        end
      end
      function g_application:onReload()
        local f = io.open(')" + marker + R"(', 'a'); f:write(updates); f:close()
        if postFromScript then postFromScript(11) end
      end
    )");
    addPostFunction();
    // A bound node of the old scene: it exits (on the old state) at the switch.
    Scene* oldScene = Scene::create();
    director->runWithScene(oldScene);
    director->setNextScene();
    setGlobalObject("oldScene", oldScene);
    ASSERT_EQ(run("lib2d.initLuaID(oldScene); debug.getregistry()[oldScene] = { onExit = function() exited = updates end }"),
              "");

    frames(1); // frame N: the request; the empty scene replaces the running one
    EXPECT_EQ(app->getReloadType(), "second");
    EXPECT_EQ(eval("exited"), "1");
    frames(2); // N + 1 and N + 2: the old state is still updated
    EXPECT_EQ(readFile(marker), "");
    EXPECT_EQ(eval("updates"), "3");

    // N + 3: one more update on the old state, its onReload, Main.lua in a new
    // state, and the queue (posted from onReload) delivered there.
    frames(1);
    EXPECT_EQ(readFile(marker), "4");
    EXPECT_TRUE(log.contains("onReload"));
    EXPECT_EQ(eval("loadedWith"), "second");
    EXPECT_EQ(eval("updates"), "0");
    EXPECT_EQ(eval("jni[1]"), "11");
    frames(5);
    EXPECT_EQ(readFile(marker), "4"); // one swap
    EXPECT_EQ(eval("updates"), "5");
    EXPECT_EQ(eval("#handled"), "0");
}

TEST_F(ApplicationTest, ReloadThroughTheRealFrameLoopSwapsTheStateThreeFramesAfterTheRequest)
{
    // Application::run on the headless surface: the display link ticks the
    // director's main loop in real time, as in the game.
    GLViewImpl* view = GLViewImpl::createHeadless("reload", Rect(0, 0, 32, 32));
    ASSERT_NE(view, nullptr);
    director->setOpenGLView(view);
    const std::string journal = dir.file("journal.txt");
    ASSERT_TRUE(dir.write("bundle/Main.lua", std::string(kPrelude) + R"(
      local P = lib2d
      local app = P.geApplication_getInstance()
      local generation = P.geApplication_getReloadType(app) == '' and 1 or 2
      local function note(text)
        local f = io.open(')" + journal + R"(', 'a'); f:write(text, '\n'); f:close()
      end
      note('main ' .. generation)
      local updates = 0
      g_application = {}
      function g_application:update(dt)
        updates = updates + 1
        note('update ' .. generation .. '.' .. updates)
        if generation == 1 and updates == 2 then P.geApplication_reload(app, 'again') end
      end
      function g_application:onReload() note('onReload ' .. generation) end
      P.geDirector_replaceScene(P.geDirector_getInstance(), P.geScene_create())
    )"));
    int frames = 0;
    director->getEventDispatcher()->addCustomEventListener(Director::EVENT_AFTER_DRAW, [&](EventCustom*) {
        std::ofstream(journal, std::ios::app) << "frame " << ++frames << "\n";
        if (frames == 7) {
            Director::getInstance()->end();
        }
    });

    EXPECT_EQ(app->run(), 0);

    // Requested in frame 2; the old state is updated in frames 3, 4 and 5,
    // then in frame 5 gets onReload, and Main.lua runs in a new state, which
    // the next frames update.
    EXPECT_EQ(readFile(journal), "main 1\n"
                                 "update 1.1\nframe 1\n"
                                 "update 1.2\nframe 2\n"
                                 "update 1.3\nframe 3\n"
                                 "update 1.4\nframe 4\n"
                                 "update 1.5\nonReload 1\nmain 2\nframe 5\n"
                                 "update 2.1\nframe 6\n"
                                 "update 2.2\nframe 7\n");
    EXPECT_EQ(app->getReloadType(), "again");
}

struct TypedProbe : Ref {};

TEST_F(ApplicationTest, ApplicationTableFunctions)
{
    launch("");
    auto* probe = new TypedProbe();
    setGlobalObject("probe", probe);

    EXPECT_EQ(eval("lib2d.geApplication_getInstance() == pointer(lib2d.geApplication_getInstance())"), "true");
    EXPECT_EQ(eval("lib2d.getObjectTypeID(probe)"), typeid(TypedProbe).name());
    EXPECT_EQ(eval("lib2d.getObjectTypeName(probe)"), typeid(TypedProbe).name());
    EXPECT_EQ(eval("select('#', lib2d.getMouseXY()) .. ':' .. table.concat({lib2d.getMouseXY()}, ',')"), "2:0,0");
    EXPECT_EQ(eval("lib2d.isControlDown()"), "false");

    // A null object: getObjectTypeID reports it, getObjectTypeName does not.
    EXPECT_EQ(eval("lib2d.getObjectTypeName(pointer(nil))"), "nil");
    EXPECT_EQ(eval("#reported"), "0");
    EXPECT_EQ(eval("lib2d.getObjectTypeID(pointer(nil))"), "nil");
    EXPECT_EQ(eval("reported[1].tag .. '|' .. reported[1].expression .. '|' .. reported[1].file .. '|' .. "
                   "reported[1].line"),
              "\ncpp error|self|Classes/Application|518");

    EXPECT_EQ(probe->_scriptId, 0u);
    EXPECT_EQ(run("lib2d.initLuaID(probe)"), "");
    EXPECT_EQ(probe->_scriptId, luaIdForAddress(reinterpret_cast<uintptr_t>(probe)));

    // Objects are light userdata; anything else is an argument error. An
    // object of another kind is reported and changes nothing.
    EXPECT_NE(run("lib2d.initLuaID({})").find("bad argument #1"), std::string::npos);
    EXPECT_EQ(run("lib2d.geApplication_exit(probe)"), "");
    EXPECT_EQ(eval("reported[#reported].expression .. '|' .. reported[#reported].file"), "self|Classes/Application");
    EXPECT_NE(run("lib2d.geApplication_reload(lib2d.geApplication_getInstance())").find("bad argument #2"),
              std::string::npos);
    EXPECT_FALSE(app->isExiting());
    probe->release();
}

TEST(LuaIdTest, BoundIdsAreNeverZero)
{
    const struct {
        uintptr_t address;
        uint32_t id;
    } cases[] = {
        {0x12345678u, 0x12345678u},
        {static_cast<uintptr_t>(0xABCDEF0012345678ull), 0x12345678u},
        {static_cast<uintptr_t>(0x100000000ull), 1u}, // low 32 bits all zero
        {0, 1u},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(luaIdForAddress(c.address), c.id) << std::hex << c.address;
    }
}

} // namespace
} // namespace e2d::test
