// The binding runtime: protected calls into Lua, callbacks kept in the
// registry, C++ exceptions stopped at the C boundary, error reports, and the
// ref listener that clears and calls the script tables of bound objects.
#include "tests/game/ScriptHostFixture.h"

#include "game/LuaBase/LuaBinding.h"
#include "game/LuaBase/geRefListener.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

namespace e2d::test {
namespace {

using LuaBindingTest = ScriptHostTest;

// Exercises the binding runtime against the fixture's live Lua state. Scripts are set up with
// launch, run and eval. The tests then call LuaCallbackScope, luaBinding, pushFieldProtected,
// reportCppErrorFromHost and the geRefListener calls directly. Results are read back through
// script globals such as got, calls, handled and reported. Most tests record the stack height
// first and check it again afterwards, so every path must pop what it pushed, including the
// failing ones. The key's address, not its text, identifies the callback slot in the registry.
const char kCallbackKey[] = "test_callback_key";

// Wrapped as luaBinding<throwsRuntimeError> below; its what() text reappears after the "C++
// exception: " prefix.
int throwsRuntimeError(lua_State*)
{
    throw std::runtime_error("bad input");
}

// std::bad_alloc's what() gives "std::bad_alloc", the text the test expects after the prefix.
int throwsBadAlloc(lua_State*)
{
    throw std::bad_alloc();
}

TEST_F(LuaBindingTest, CallbackScopeCallsTheRegistryFunctionAndRestoresTheStack)
{
    launch("function setCallback(f) debug.getregistry()[key] = f end");
    lua_State* L = state();
    // Pushes the address of kCallbackKey as light userdata, so the script's setCallback stores the
    // function under the same pointer key that LuaCallbackScope looks up.
    lua_pushlightuserdata(L, const_cast<char*>(kCallbackKey));
    lua_setglobal(L, "key");
    const int height = lua_gettop(L);

    EXPECT_EQ(run(R"(setCallback(function(...)
      local texts = {}
      for i = 1, select('#', ...) do texts[i] = tostring((select(i, ...))) end
      got = table.concat(texts, ',') .. ':' .. select('#', ...)
    end))"),
              "");
    {
        LuaCallbackScope scope(L, kCallbackKey);
        ASSERT_TRUE(scope.isReady());
        scope.pushNumber(1.5);
        scope.pushInteger(-2);
        scope.pushBoolean(true);
        scope.pushString("text");
        // A value pushed straight onto the state is counted only through addPushed; the expected
        // argument count of 5 in got shows it was passed.
        lua_pushstring(scope.getState(), "direct");
        scope.addPushed();
        EXPECT_TRUE(scope.call());
    }
    EXPECT_EQ(lua_gettop(L), height);
    EXPECT_EQ(eval("got"), "1.5,-2,true,text,direct:5");

    EXPECT_EQ(run("setCallback(function() error('callback fails') end)"), "");
    // Twenty failing calls each reach the handler once, giving #handled of 20. The unchanged
    // height shows that the error path leaks no slots across repeated scopes.
    for (int i = 0; i < 20; ++i) {
        LuaCallbackScope scope(L, kCallbackKey);
        scope.pushObject(static_cast<Ref*>(nullptr));
        EXPECT_FALSE(scope.call());
    }
    EXPECT_EQ(lua_gettop(L), height);
    EXPECT_EQ(eval("#handled"), "20");

    // A non-function in the slot leaves the scope not ready. call then returns false, and the
    // pushed integer is still gone once the scope ends.
    EXPECT_EQ(run("setCallback(42)"), "");
    {
        LuaCallbackScope scope(L, kCallbackKey);
        EXPECT_FALSE(scope.isReady());
        scope.pushInteger(1);
        EXPECT_FALSE(scope.call());
    }
    EXPECT_EQ(lua_gettop(L), height);
}

TEST_F(LuaBindingTest, CppExceptionsBecomeLuaErrors)
{
    launch("");
    lua_State* L = state();
    lua_pushcfunction(L, &luaBinding<throwsRuntimeError>);
    lua_setglobal(L, "throwsRuntimeError");
    lua_pushcfunction(L, &luaBinding<throwsBadAlloc>);
    lua_setglobal(L, "throwsBadAlloc");
    EXPECT_EQ(eval("select(2, pcall(throwsRuntimeError))"), "C++ exception: bad input");
    EXPECT_EQ(eval("select(2, pcall(throwsBadAlloc))"), "C++ exception: std::bad_alloc");
    EXPECT_EQ(eval("1 + 1"), "2"); // the state is fine
}

TEST_F(LuaBindingTest, FieldReadsNeverLetAnErrorEscape)
{
    launch(R"(
      Base = { inherited = 'from base' }
      Base.__index = Base
      Middle = setmetatable({}, Base)
      Middle.__index = Middle
      chained = setmetatable({ own = 'own' }, Middle)
      computed = setmetatable({}, { __index = function(_, k) return 'computed ' .. k end })
      raising = setmetatable({}, { __index = function() error('refused') end })
      looping = setmetatable({}, {}) ; getmetatable(looping).__index = looping
      number = 5
      text = 'abc'
    )");
    // handled is "1" where the read raises: an __index function that errors, an __index chain that
    // loops back on itself, or indexing a number. text.len succeeds through the string metatable.
    const struct {
        const char* object;
        const char* field;
        const char* value;
        const char* handled;
    } cases[] = {
        {"chained", "own", "own", "0"},
        {"chained", "inherited", "from base", "0"},
        {"chained", "absent", "nil", "0"},
        {"computed", "x", "computed x", "0"},
        {"raising", "x", "nil", "1"},
        {"looping", "x", "nil", "1"},
        {"number", "x", "nil", "1"},
        {"text", "len", "function", "0"},
    };
    lua_State* L = state();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.object) + "." + c.field);
        EXPECT_EQ(run("handled = {}"), "");
        const int height = lua_gettop(L);
        const int handler = pushTraceback(L);
        lua_getglobal(L, c.object);
        pushFieldProtected(L, -1, c.field, handler);
        const char* value = lua_isfunction(L, -1) ? "function" : lua_tostring(L, -1);
        EXPECT_STREQ(value ? value : "nil", c.value);
        // The handler, the object and the read value stay on the stack, three slots in all, so
        // settop below restores the height.
        EXPECT_EQ(lua_gettop(L), height + 3);
        lua_settop(L, height);
        EXPECT_EQ(eval("#handled"), c.handled);
    }
}

TEST_F(LuaBindingTest, HostErrorReportsSurviveAMissingOrFailingLogError)
{
    launch("");
    lua_State* L = state();
    const int height = lua_gettop(L);
    reportCppErrorFromHost(L, "self", "Classes/Node", 12);
    EXPECT_EQ(eval("reported[1].expression .. '@' .. reported[1].file .. ':' .. reported[1].line"),
              "self@Classes/Node:12");

    // Covers two cases, logError absent and logError raising. Each report still adds one entry to
    // handled and leaves the stack height unchanged.
    for (const char* logError : {"logError = nil", "function logError() error('logError fails') end"}) {
        EXPECT_EQ(run(std::string("handled = {}; ") + logError), "");
        reportCppErrorFromHost(L, "self", "Classes/Node", 12);
        EXPECT_EQ(eval("#handled"), "1") << logError;
        EXPECT_EQ(lua_gettop(L), height);
    }
}

struct BoundProbe : Ref {};

class RefListenerTest : public ScriptHostTest {
protected:
    // A new object visible to the scripts as the global `name`.
    BoundProbe* makeProbe(const char* name)
    {
        auto* probe = new BoundProbe();
        setGlobalObject(name, probe);
        return probe;
    }
};

TEST_F(RefListenerTest, DestroyingABoundObjectClearsItsScriptTable)
{
    launch("registry = debug.getregistry()");
    const struct {
        const char* name;
        const char* setup;
        const char* afterDeath;
    } cases[] = {
        {"bound with a table", "lib2d.initLuaID(obj); t = {}; registry[obj] = t",
         "tostring(t[0]) .. ',' .. tostring(registry[obj])"},
        {"bound with a function", "lib2d.initLuaID(obj); t = {}; registry[obj] = print",
         "tostring(t[0]) .. ',' .. tostring(registry[obj])"},
        {"not bound", "t = {}; registry[obj] = t", "tostring(t[0]) .. ',' .. tostring(registry[obj] == t)"},
    };
    // After release, a table bound with initLuaID has t[0] read 0 and its registry entry removed.
    // A function entry is also removed. An unbound object's entry is left in place.
    const char* expected[] = {"0,nil", "nil,nil", "nil,true"};
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        BoundProbe* probe = makeProbe("obj");
        ASSERT_EQ(run(cases[i].setup), "");
        probe->release();
        EXPECT_EQ(eval(cases[i].afterDeath), expected[i]);
    }
    // Without a state nothing is touched.
    app->shutdown();
    auto* orphan = new BoundProbe();
    // A nonzero _scriptId is set by hand so that release goes through the listener with no state;
    // the test passes if nothing is touched or crashes.
    orphan->_scriptId = 5;
    orphan->release();
}

TEST_F(RefListenerTest, BoundMethodsAreCalledOnTheScriptTable)
{
    launch(R"(
      registry = debug.getregistry()
      calls = {}
      function record(name) return function(self, dt) calls[#calls + 1] = name .. ':' .. tostring(self == t) .. ':' .. tostring(dt) end end
    )");
    BoundProbe* probe = makeProbe("obj");
    lua_State* L = state();
    const int height = lua_gettop(L);

    // Not bound: nothing happens.
    ASSERT_EQ(run("t = { onEnter = record('enter') }; registry[obj] = t"), "");
    // Before initLuaID the listener makes no call, even though the registry holds a table with the
    // method.
    geRefListener::callBoundMethod(probe, "onEnter");
    EXPECT_EQ(eval("#calls"), "0");

    ASSERT_EQ(run("lib2d.initLuaID(obj)"), "");
    geRefListener::callBoundMethod(probe, "onEnter");
    float dt = 0.5f;
    ASSERT_EQ(run("t.update = record('update')"), "");
    // dt is passed as the method's second argument, as "update:true:0.5" shows. callBoundMethod
    // passes none, so onEnter sees nil.
    geRefListener::callScriptMethod(probe, "update", geRefListener::kUpdateCheckLine, &dt);
    EXPECT_EQ(eval("table.concat(calls, ' ')"), "enter:true:nil update:true:0.5");

    // A table without the method: reported, and the failed call reaches the handler.
    geRefListener::callBoundMethod(probe, "onExit");
    // The missing onExit is reported against a function-type check, and the attempted call still
    // fails into the handler.
    EXPECT_EQ(eval("reported[1].expression .. '@' .. reported[1].file .. ':' .. reported[1].line"),
              "lua_type(L, -1) == LUA_TFUNCTION@Classes/LuaBase:88");
    EXPECT_EQ(eval("#handled"), "1");

    // No table at all: reported, no call.
    ASSERT_EQ(run("registry[obj] = nil"), "");
    // With no table, the report uses the line passed in (kUpdateCheckLine) and nothing is called,
    // so handled stays at 1.
    geRefListener::callScriptMethod(probe, "update", geRefListener::kUpdateCheckLine, &dt);
    EXPECT_EQ(eval("reported[2].expression .. '@' .. reported[2].line"), "lua_type(L, -1) != LUA_TNIL@97");
    EXPECT_EQ(eval("#handled"), "1");

    // logError itself missing on this path: still no abort.
    ASSERT_EQ(run("logError = nil"), "");
    // Once the table is gone and logError is nil, this call still counts in handled, rising to 2,
    // without aborting.
    geRefListener::callBoundMethod(probe, "onEnter");
    EXPECT_EQ(eval("#handled"), "2");
    EXPECT_EQ(lua_gettop(L), height);
    probe->release();
}

} // namespace
} // namespace e2d::test
