// The game's coroutine.resume and coroutine.wrap, which count every resume,
// answer as LuaJIT's own: a table of scripts prints line by line the same
// through the game executable as through the standalone `luajit` (as many
// values each way, 9,000 and more, up to where LuaJIT's stack ends, and a
// coroutine left behind by a stack overflow in the values passed to it; its
// messages for coroutines that cannot be resumed, arguments of the wrong
// kind and errors of every kind).

#include "tests/app/GameRun.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

namespace e2d {
namespace {

using test::readText;

// say(...) prints one line "| <values>" with addresses and chunk names
// (the game's "Main", luajit's "Main.lua") made alike.
const char kPrelude[] = R"(local function say(...)
  local t = {}
  for i = 1, select('#', ...) do
    t[i] = tostring((select(i, ...))):gsub('0x%x+', 'ADDRESS'):gsub('%[string "Main"%]:', 'Main:'):gsub('Main%.lua:', 'Main:')
  end
  print('| ' .. table.concat(t, ' '))
end
local function many(n, ...) if n == 0 then return ... end return many(n - 1, n, ...) end
local function count(...) return select('#', ...), (select(select('#', ...), ...)) end
local co, w
)";

// Cases run in this order as one chunk after kPrelude, so they share its say, many and count and
// the locals co and w, which each case reassigns before use. Each case's name is printed first as
// a "case: " line, which later marks where a difference lies.
const struct {
    const char* name;
    const char* script;
} kCases[] = {
    {"9,000 values passed in, yielded and returned", R"(
co = coroutine.create(function(...) say('in', count(...)) say('back', count(coroutine.yield(many(9000)))) return many(9000) end)
say(count(coroutine.resume(co, many(9000))))
say(count(coroutine.resume(co, many(9000))))
say(coroutine.status(co), coroutine.resume(co))
)"},
    {"9,000 values through a wrapped function", R"(
w = coroutine.wrap(function(...) say('in', count(...)) say('back', count(coroutine.yield(many(9000)))) return many(9000) end)
say(count(w(many(9000))))
say(count(w(many(9000))))
say(pcall(w))
)"},
    {"7,999, 8,000 and 8,001 values each way", R"(
for _, n in ipairs({7999, 8000, 8001}) do
  co = coroutine.create(function(...) return coroutine.yield(...) end)
  say(n, count(coroutine.resume(co, many(n))))
  say(n, count(coroutine.resume(co, many(n))))
end
)"},
    {"20,000 values, and more than a coroutine's stack holds", R"(
co = coroutine.create(function(...) say('in', count(...)) return ... end)
say(count(coroutine.resume(co, many(20000))))
co = coroutine.create(function(...) return count(many(20000, ...)) end)
say(coroutine.resume(co, many(20000)))
say(coroutine.status(co))
)"},
    {"values past the stack of a coroutine far down, and neighbours near the bound", R"(
local function down(n) if n == 0 then return coroutine.yield() end return (down(n - 1)) end
-- Grows the running stack to LuaJIT's largest, so it holds 30,000 values.
local function deep(n) if n == 0 then return 0 end return 1 + deep(n - 1) end
for _, c in ipairs({{10000, 30000}, {10000, 27000}, {10000, 26000}, {11000, 30000}, {9000, 30000}}) do
  local frames, values = c[1], c[2]
  co = coroutine.create(function() return down(frames) end)
  coroutine.resume(co)
  deep(20000)
  say(frames, values, count(pcall(coroutine.resume, co, many(values))))
  say(coroutine.status(co), coroutine.resume(co))
  say(coroutine.status(co), coroutine.resume(co))
  w = coroutine.wrap(function() return down(frames) end)
  w()
  deep(20000)
  say('wrapped', frames, values, count(pcall(w, many(values))))
  say(pcall(w))
  say(pcall(w))
end
)"},
    {"coroutines that cannot be resumed", R"(
co = coroutine.create(function() return 1 end)
say(coroutine.resume(co))
say(coroutine.resume(co))
w = coroutine.wrap(function() end) w()
say(pcall(w))
co = coroutine.create(function() say(coroutine.resume(co)) say(coroutine.status(co)) return coroutine.running() == co end)
say(coroutine.resume(co))
local outer
outer = coroutine.create(function() return coroutine.resume(coroutine.create(function() return coroutine.resume(outer) end)) end)
say(coroutine.resume(outer))
co = coroutine.create(function() error('failed') end)
say(coroutine.resume(co))
say(coroutine.status(co), coroutine.resume(co))
)"},
    {"arguments of the wrong kind", R"(
say(pcall(coroutine.resume))
say(pcall(coroutine.resume, 1))
say(pcall(coroutine.resume, {}))
say(pcall(coroutine.resume, coroutine.running()))
say(pcall(coroutine.wrap))
say(pcall(coroutine.wrap, 1))
say(type(coroutine.wrap(print)))
)"},
    {"errors of every kind", R"(
say(pcall(coroutine.wrap(function() error('text') end)))
say(pcall(coroutine.wrap(function() error('text', 0) end)))
say(pcall(coroutine.wrap(function() error(42) end)))
say(pcall(coroutine.wrap(function() error() end)))
say(pcall(coroutine.wrap(function() error({}) end)))
say(coroutine.resume(coroutine.create(function() error() end)))
say(coroutine.resume(coroutine.create(function() local x = nil; x() end)))
say(coroutine.resume(coroutine.create(function() return setmetatable({}, {__index = function() coroutine.yield() end}).x end)))
say(pcall(coroutine.yield, 1))
say(coroutine.resume(coroutine.create(function() return pcall(coroutine.yield, 'across pcall') end)))
)"},
    {"library functions as coroutines", R"(
say(coroutine.resume(coroutine.create(string.rep), 'ab', 3))
say(coroutine.wrap(select)('#', 1, 2, 3))
say(coroutine.resume(coroutine.create(coroutine.yield), 1, 2))
)"},
};

// The "| " lines of `output`, without their mark.
std::vector<std::string> saidLines(const std::string& output)
{
    // Other output, such as the game's own log lines and anything sent to stderr (both runs
    // redirect it with 2>&1), is dropped, so only lines that say() printed are compared.
    std::vector<std::string> lines;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);) {
        // rfind from position 0 tests only for the prefix: "| 9001 9000" gives "9001 9000", while
        // a line with "| " later in it is skipped.
        if (line.rfind("| ", 0) == 0) {
            lines.push_back(line.substr(2));
        }
    }
    return lines;
}

// Both runs read the same file, so any difference between the two lists of said lines comes from
// the two runtimes and not from the script.
TEST(CoroutineResumeGameTest, ResumeAndWrapAnswerAsTheStandaloneLuaJIT)
{
    test::TempDir dir;
    std::string script = kPrelude;
    for (const auto& c : kCases) {
        // The long bracket [[...]] carries the name as it is, commas included, and the newline
        // ends that call before the case's own lines.
        script += std::string("say([[case: ") + c.name + "]])\n" + c.script;
    }
    // The file goes under root/ so that the game, given that folder as --root, and luajit, started
    // inside it, load the same Main.lua; say() folds their differing chunk names into "Main:".
    ASSERT_TRUE(dir.write("root/Main.lua", script));
    const std::string gameLog = dir.file("game.txt");
    const std::string luajitLog = dir.file("luajit.txt");
    // The game runs headless for a single frame with its data and caches in the temporary folder;
    // a nonzero status fails the test and shows the whole log.
    ASSERT_EQ(test::runCommand(test::gameBinary() + " --root '" + dir.file("root") + "' --data '" + dir.file("data") +
                               "' --caches '" + dir.file("caches") + "' --headless --frames 1 > '" + gameLog +
                               "' 2>&1"),
              0)
        << readText(gameLog);
    // luajit must also end with status 0, so a case whose error escapes pcall or resume is
    // reported here with luajit's log.
    ASSERT_EQ(test::runCommand("cd '" + dir.file("root") + "' && luajit Main.lua > '" + luajitLog + "' 2>&1"), 0)
        << readText(luajitLog);

    const std::vector<std::string> game = saidLines(readText(gameLog));
    const std::vector<std::string> luajit = saidLines(readText(luajitLog));
    std::string lastCase;
    // The loop runs to the longer list and puts "(no line)" where one side has run out, so a
    // missing or extra line is reported instead of being cut off.
    for (size_t i = 0; i < std::max(game.size(), luajit.size()); ++i) {
        const std::string expected = i < luajit.size() ? luajit[i] : "(no line)";
        const std::string actual = i < game.size() ? game[i] : "(no line)";
        // Case markers are taken from luajit's side, and each mismatch names the last marker seen
        // and its 1-based position among the said lines.
        if (expected.rfind("case: ", 0) == 0) {
            lastCase = expected;
        }
        EXPECT_EQ(actual, expected) << lastCase << ", line " << i + 1;
    }
    // The values arrived whole.
    EXPECT_NE(std::find(game.begin(), game.end(), "in 9000 9000"), game.end());
    // resume returns true before the 9,000 yielded values, so count sees 9001 values ending in
    // 9000.
    EXPECT_NE(std::find(game.begin(), game.end(), "9001 9000"), game.end());
}

} // namespace
} // namespace e2d
