// A script's own recursion ends as a Lua error in the script, never as a
// crash of the game, through the game executable: chains that go through
// the bindings by a way the script sets up (a string's __call reached by its
// save data, a field read that runs its __index, the standard functions it
// replaced) on a 2 MB stack, and chains through LuaJIT's own library (a
// string.gsub replacement function that calls string.gsub again, sorts,
// coroutines resumed inside coroutines, also by whatever a script finds
// behind the game's coroutine functions or loads from LuaJIT's library
// again, coroutines that each recurse deep)
// whatever the stack limits and the layout of the address space the game is
// started with. A script that runs out of memory under a tight address-space
// limit, while objects bound to its tables die, ends the same way: Lua
// errors and log lines, never an abort.

#include "tests/app/GameRun.h"
#include "tests/support/TempDir.h"

#include <dlfcn.h>

#include <gtest/gtest.h>
#include <lua.hpp>

#include <cstring>
#include <string>

namespace e2d {
namespace {

using test::readText;

// Each script recurses through its way inside pcall and prints how it ended:
// "ended <ok> <error or result> after <levels>".
const char kPrelude[] = R"(
local P = lib2d
local fu = P.geFileUtils_getInstance()
levels = 0
local function report(ok, outcome) print('ended', ok, outcome, 'after', levels) io.stdout:flush() end
)";

// Where a script names the file of LuaJIT's library, and that file (as the
// loader opened it).
const char kLibraryMark[] = "LUAJIT_LIBRARY";
std::string luaLibraryFile()
{
    Dl_info info;
    return dladdr(reinterpret_cast<void*>(&lua_resume), &info) != 0 && info.dli_fname ? info.dli_fname : "";
}

// Plays the script for one frame after the shell lines `limits`, the game
// started through the command `wrapper` (none when empty); answers the exit
// status as the shell saw it (128 + the signal that ended the game), with
// what the game wrote in *output.
int play(const std::string& script, const std::string& limits, std::string* output, const std::string& wrapper = "")
{
    test::TempDir dir;
    if (!dir.write("root/Main.lua", kPrelude + script)) {
        return -2;
    }
    const std::string log = dir.file("log.txt");
    // No core file of a game that ends by the fault.
    const int status = test::runCommand("ulimit -c 0; " + limits + "; " + wrapper + " " + test::gameBinary() + " --root '" + dir.file("root") +
                                        "' --data '" + dir.file("data") + "' --caches '" + dir.file("caches") +
                                        "' --headless --frames 1 > '" + log + "' 2>&1; exit $?");
    *output = readText(log);
    return status;
}

TEST(ScriptRecursionGameTest, ChainsThroughTheBindingsEndAsLuaErrorsOnASmallStack)
{
    const struct {
        const char* name;
        const char* script;
        const char* ended;
    } cases[] = {
        {"save data calling a string, whose __call loads it again", R"(
local path = P.geFileUtils_getWritablePath(fu) .. 'save.dat'
P.geFileUtils_saveDataToFile(fu, '("x")()', false, path)
getmetatable('').__call = function()
  levels = levels + 1
  return P.geFileUtils_loadLuaDataFromFile(fu, path)
end
report(pcall(P.geFileUtils_loadLuaDataFromFile, fu, path))
)",
         "ended\tfalse\tnested script calls <= 80\tafter\t79"},
        {"a download task whose __index starts the download again", R"(
local task = setmetatable({}, {__index = function(t, key)
  levels = levels + 1
  P.geHttp_download(t)
end})
report(pcall(P.geHttp_download, task))
)",
         "nested script calls <= 80\tafter\t79"},
        // The host's size probe of cdata never calls the script's versions.
        {"pcall and require replaced by functions that read cdata again", R"(
local ffi = require('ffi')
local config = ffi.new('float[6]', 1, 2, 3, 4, 5, 6)
local libraryPcall = pcall
local function again() levels = levels + 1 return P.geBezierBy_create(1, config) end
pcall = function(...) return again() end
require = function(...) return again() end
local ok, action = libraryPcall(P.geBezierBy_create, 1, config)
report(ok, action ~= nil and 'made' or 'refused')
)",
         "ended\ttrue\tmade\tafter\t0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string output;
        EXPECT_EQ(play(c.script, "ulimit -s 2048", &output), 0) << output;
        EXPECT_NE(output.find(c.ended), std::string::npos) << output;
    }
}

TEST(ScriptRecursionGameTest, RecursionThroughLuaJITsLibraryEndsAsALuaErrorWhateverTheStackLimits)
{
    // The game runs its scripts on a stack it makes itself: the default
    // stack, no limit at all and a 2 MB hard limit end alike, and so do
    // layouts without ASLR (setarch -R, as gdb runs a program), where the
    // libraries lie 128 MB below the kernel's stack.
    const struct {
        const char* name;
        const char* script;
        const char* ended;
    } cases[] = {
        {"string.gsub whose replacement calls string.gsub", R"(
local function f() levels = levels + 1 return (string.gsub('x', 'x', f)) end
report(pcall(f))
)",
         "ended\tfalse\tstack overflow\tafter"},
        {"table.sort whose comparator sorts", R"(
local function f() levels = levels + 1 table.sort({3, 2, 1}, function(a, b) f() return a < b end) end
report(pcall(f))
)",
         "ended\tfalse\tstack overflow\tafter"},
        {"coroutines resumed inside coroutines", R"(
local function f()
  levels = levels + 1
  local ok, e = coroutine.resume(coroutine.create(f))
  if not ok then error(e, 0) end
end
report(pcall(f))
)",
         "ended\tfalse\tnested coroutine resumes <= 1000\tafter\t1001"},
        {"coroutines wrapped inside coroutines", R"(
local function f() levels = levels + 1 coroutine.wrap(f)() end
report(pcall(f))
)",
         "nested coroutine resumes <= 1000\tafter\t1001"},
        // Each coroutine recurses within LuaJIT's own bound, about 45 MB of
        // native stack; the chain of them ends where the stack has no room
        // for one more.
        {"coroutines each recursing string.gsub 5,000 levels deep", R"(
local nest
local function deep(n)
  if n == 0 then return nest() end
  return (string.gsub('x', 'x', function() return deep(n - 1) end))
end
nest = function()
  levels = levels + 1
  local ok, e = coroutine.resume(coroutine.create(function() return deep(5000) end))
  if not ok then error(e, 0) end
  return 'x'
end
report(pcall(nest))
)",
         "ended\tfalse\tstack overflow (the game's stack has no room for a deeper chain of scripts)\tafter"},
        // Any function behind the game's coroutine functions (their
        // upvalues, the registry, the frames of a coroutine that resumes
        // another), or that LuaJIT's library opens again when a script loads
        // it (package.loadlib, require through package.cpath), that resumes
        // a coroutine is counted as coroutine.resume.
        {"the library's own resume, looked for and nested", R"(
local gameResume = coroutine.resume
for _, load in ipairs({
  function() return package.loadlib('LUAJIT_LIBRARY', 'luaopen_base') end,
  function() package.cpath = 'LUAJIT_LIBRARY' return require('base') end,
}) do
  local ok, open = pcall(load)
  if ok and type(open) == 'function' then pcall(open) end
end
local found = {coroutine.resume}
local wrapped = coroutine.wrap(function() end)
for _, f in ipairs({coroutine.resume, coroutine.wrap, wrapped}) do
  for i = 1, 4 do found[#found + 1] = select(2, debug.getupvalue(f, i)) or false end
end
for _, v in pairs(debug.getregistry()) do found[#found + 1] = v end
local outer
outer = coroutine.create(function()
  coroutine.resume(coroutine.create(function()
    for level = 0, 4 do
      local frame = debug.getinfo(outer, level, 'f')
      found[#found + 1] = frame and frame.func or false
    end
  end))
end)
coroutine.resume(outer)
local resume = coroutine.resume
for _, f in ipairs(found) do
  if type(f) == 'function' and f ~= gameResume
     and select(3, pcall(f, coroutine.create(function() return 'resumed' end))) == 'resumed' then
    resume = f
  end
end
local function f()
  levels = levels + 1
  local ok, e = resume(coroutine.create(f))
  if not ok then error(e, 0) end
end
report(pcall(f))
)",
         "ended\tfalse\tnested coroutine resumes <= 1000\tafter\t1001"},
    };
    const struct {
        const char* limits;
        const char* wrapper;
    } layouts[] = {
        {"ulimit -S -s 8192", ""},
        {"ulimit -s unlimited 2>/dev/null || true", ""},
        {"ulimit -s 2048", ""},
        {"ulimit -S -s 8192", "setarch $(uname -m) -R"},
        {"ulimit -s 2048", "setarch $(uname -m) -R"},
    };
    const std::string library = luaLibraryFile();
    ASSERT_FALSE(library.empty());
    for (const auto& layout : layouts) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", " + layout.limits + ", " + layout.wrapper);
            std::string script = c.script;
            for (size_t at = script.find(kLibraryMark); at != std::string::npos; at = script.find(kLibraryMark)) {
                script.replace(at, std::strlen(kLibraryMark), library);
            }
            std::string output;
            EXPECT_EQ(play(script, layout.limits, &output, layout.wrapper), 0) << output;
            EXPECT_NE(output.find(c.ended), std::string::npos) << output;
            EXPECT_EQ(output.find("overflowed"), std::string::npos) << output;
        }
    }
}

// Each frame binds nodes to tables, which die at the frame's end, and then
// fills the memory left to the brim: clearing the dead nodes' tables needs
// memory the state no longer has.
TEST(ScriptRecursionGameTest, MemoryRunningOutEndsAsLuaErrorsNotAsAnAbort)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer's shadow memory needs more address space than the limit leaves";
#endif
    const char kFill[] = R"(
kept = {}
g_application = {}
function g_application:update(dt)
  for i = 1, 2000 do
    local node = P.geNode_create()
    P.initLuaID(node)
    debug.getregistry()[node] = { onEnter = false, onExit = false }
  end
  local size = 1048576
  while size >= 64 do
    if not pcall(function() kept[#kept + 1] = string.rep('x', size) .. #kept end) then size = size / 2 end
  end
end
)";
    std::string output;
    const int status = play(kFill, "ulimit -v 3000000", &output);
    // The game ends as after its last frame, or with its one line and the
    // status 1; never by SIGABRT (134).
    EXPECT_TRUE(status == 0 || status == 1) << status << "\n" << output;
    EXPECT_NE(output.find("not enough memory"), std::string::npos) << output;
}

} // namespace
} // namespace e2d
