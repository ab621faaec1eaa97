// The game's coroutine.resume and coroutine.wrap behave as the library's own
// below their bound: each script of the table prints the same in a state
// with the library's functions and in one with the game's (arguments,
// yields and results, errors of every kind, coroutines that cannot be
// resumed, one left behind by a stack overflow, wrapped functions, a yield
// across pcall, the status and the traceback of a coroutine that failed).
// And no library resume is left behind them.

#include "game/LuaBase/ResumeNesting.h"

#include <lua.hpp>

#include <gtest/gtest.h>

#include <string>

namespace e2d::test {
namespace {

// The lines `script` prints (through `say`) in a new state, with the
// game's coroutine functions or the library's; its error as the last line.
std::string run(const std::string& script, bool counted)
{
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    if (counted) {
        ResumeNesting::countResumes(L);
    }
    lua_newtable(L);
    lua_setglobal(L, "lines");
    const std::string prelude = "function say(...) local t = {} for i = 1, select('#', ...) do "
                                "t[i] = tostring((select(i, ...))):gsub('0x%x+', 'ADDRESS') end "
                                "lines[#lines + 1] = table.concat(t, ' ') end\n";
    std::string out;
    if (luaL_dostring(L, (prelude + script).c_str()) != 0) {
        out = std::string("error: ") + lua_tostring(L, -1);
    }
    lua_getglobal(L, "lines");
    std::string printed;
    for (int i = 1; i <= static_cast<int>(lua_objlen(L, -1)); ++i) {
        lua_rawgeti(L, -1, i);
        printed += std::string(lua_tostring(L, -1)) + "\n";
        lua_pop(L, 1);
    }
    lua_close(L);
    return printed + out;
}

TEST(ResumeNestingTest, TheGamesResumeAndWrapBehaveAsTheLibrarys)
{
    const struct {
        const char* name;
        const char* script;
    } cases[] = {
        {"arguments, yields and results", R"(
local co = coroutine.create(function(a, b, ...)
  say('started', a, b, select('#', ...))
  local c, d = coroutine.yield(1, nil, 3)
  say('resumed', c, d)
  local many = {}
  for i = 1, 200 do many[i] = i end
  coroutine.yield(unpack(many))
  return 'done', nil
end)
say(coroutine.resume(co, 'x', 'y', nil, nil))
say(coroutine.status(co))
say(coroutine.resume(co, 'p'))
say(select('#', coroutine.resume(co)))
say(coroutine.resume(co))
say(coroutine.status(co))
say(coroutine.resume(co))
)"},
        {"errors of every kind", R"(
for _, value in ipairs({'text', 42, false}) do
  local co = coroutine.create(function() error(value) end)
  say(coroutine.resume(co))
  say(coroutine.status(co), coroutine.resume(co))
end
local co = coroutine.create(function() local t = nil return t.field end)
say(coroutine.resume(co))
say((debug.traceback(co):gsub('\n.*', '')))
local table = {}
say(select(2, coroutine.resume(coroutine.create(function() error(table) end))) == table)
)"},
        {"coroutines that cannot be resumed", R"(
local self
self = coroutine.create(function()
  say('self', coroutine.resume(self))
  local inner = coroutine.create(function() say('normal', coroutine.resume(self)) end)
  coroutine.resume(inner)
end)
coroutine.resume(self)
say('dead', coroutine.resume(self))
say(pcall(coroutine.resume, 1))
)"},
        {"wrapped functions", R"(
local gen = coroutine.wrap(function(a) local b = coroutine.yield(a + 1) return b * 2 end)
say(gen(1), gen(5))
say(pcall(gen))
local fails = coroutine.wrap(function() error('x', 0) end)
say(pcall(fails))
local failsTable = coroutine.wrap(function() error({}) end)
say(type(select(2, pcall(failsTable))))
say(pcall(coroutine.wrap, 1))
)"},
        {"a coroutine left behind by a stack overflow in the values passed to it", R"(
local function down(n) if n == 0 then return coroutine.yield() end return (down(n - 1)) end
-- Grows the running stack to LuaJIT's largest, so it holds 30,000 values.
local function deep(n) if n == 0 then return 0 end return 1 + deep(n - 1) end
local function many(n, ...) if n == 0 then return ... end return many(n - 1, n, ...) end
for _, values in ipairs({30000, 26000}) do
  local co = coroutine.create(function() return down(10000) end)
  coroutine.resume(co)
  deep(20000)
  say(values, (pcall(coroutine.resume, co, many(values))))
  say(coroutine.status(co), coroutine.resume(co))
  say(coroutine.status(co), coroutine.resume(co))
end
)"},
        {"a yield across pcall, and coroutines in coroutines", R"(
local co = coroutine.create(function()
  say(pcall(function() say('yielded', coroutine.yield('in pcall')) error('after') end))
  local inner = coroutine.wrap(function() coroutine.yield('inner') end)
  return inner()
end)
say(coroutine.resume(co))
say(coroutine.resume(co, 'back'))
say(coroutine.status(co))
)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(run(c.script, true), run(c.script, false)) << c.name;
    }
}

TEST(ResumeNestingTest, NoLibraryResumeIsLeftBehindTheGamesFunctions)
{
    // Upvalues of the game's functions and of a wrapped one, and the frames
    // of a coroutine resuming another: none resumes a coroutine but
    // coroutine.resume itself.
    const std::string found = run(R"(
local found = 0
local function check(f)
  if type(f) == 'function' and f ~= coroutine.resume
     and select(3, pcall(f, coroutine.create(function() return 'resumed' end))) == 'resumed' then
    found = found + 1
  end
end
for _, f in ipairs({coroutine.resume, coroutine.wrap, coroutine.wrap(function() end)}) do
  for i = 1, 4 do check(select(2, debug.getupvalue(f, i))) end
end
for _, v in pairs(debug.getregistry()) do check(v) end
local outer
outer = coroutine.create(function()
  coroutine.resume(coroutine.create(function()
    for level = 0, 4 do
      local frame = debug.getinfo(outer, level, 'f')
      check(frame and frame.func)
    end
  end))
end)
coroutine.resume(outer)
say('found', found)
)",
                                  true);
    EXPECT_EQ(found, "found 0\n");
}

} // namespace
} // namespace e2d::test
