/*
 * Sets up a script host per test, with files rooted in the test's folder and a main script that
 * starts with an error-recording prelude. run and eval execute Lua and restore the stack. frames
 * drives the scheduler, scene switches and autorelease pool. GameLogLines captures forwarded log
 * lines into one shared list. The remaining helpers check wrongly made calls, copy samples and
 * build zip archives.
 */
#include "tests/game/ScriptHostFixture.h"

#include "engine/core/AutoreleasePool.h"
#include "engine/core/Log.h"
#include "engine/platform/linux/FileUtilsLinux.h"
#include "game/Application/FileCipherSettings.h"
#include "host/runtime/Paths.h"
#include "host/runtime/UserDefaults.h"

#include <minizip/zip.h>

#include <cstdio>
#include <fstream>
#include <iterator>

namespace e2d::test {

// Runs before each test's own main script: errors passed to _TRACKBACK_ land in `handled` and
// logError calls in `reported`, which the tests count to tell a reported failure from a raised
// one.
const char* const kPrelude = R"(
handled = {}
reported = {}
function _TRACKBACK_(message)
  handled[#handled + 1] = tostring(message)
  return message
end
function logError(tag, expression, file, line)
  reported[#reported + 1] = { tag = tag, expression = expression, file = file, line = line }
end
)";

// In rounded, for example, 1.23456 becomes 1.235, and -0.0001 floors to 0, which prints as 0
// rather than -0.
const char* const kListHelpers = R"(
-- The values as text, joined with commas.
function list(...)
  local out = {}
  for i = 1, select('#', ...) do out[i] = tostring((select(i, ...))) end
  return table.concat(out, ',')
end
-- The numbers to three decimals (no -0), joined with commas.
function rounded(...)
  local out = {}
  for i = 1, select('#', ...) do out[i] = string.format('%g', math.floor(select(i, ...) * 1000 + 0.5) / 1000) end
  return table.concat(out, ',')
end
)";

namespace {
std::vector<std::string>& capturedLines()
{
    // One list shared by every GameLogLines; the constructor empties it, and its lines stay after
    // the destructor until the next clear.
    static std::vector<std::string> lines;
    return lines;
}
} // namespace

GameLogLines::GameLogLines()
{
    capturedLines().clear();
    setLogForwarder([](const char* line) {
        std::string text(line);
        // One trailing newline is dropped, so contains and lines see the bare text.
        if (!text.empty() && text.back() == '\n') {
            text.pop_back();
        }
        capturedLines().push_back(text);
    });
}

GameLogLines::~GameLogLines()
{
    setLogForwarder(nullptr);
}

const std::vector<std::string>& GameLogLines::lines() const
{
    return capturedLines();
}

bool GameLogLines::contains(const std::string& text) const
{
    for (const std::string& line : capturedLines()) {
        if (line.find(text) != std::string::npos) {
            return true;
        }
    }
    return false;
}

void GameLogLines::clear()
{
    capturedLines().clear();
}

void ScriptHostTest::SetUp()
{
    // Destroyed before the bundle root changes, so the getInstance below creates a fresh instance
    // after the new root is set.
    FileUtils::destroyInstance();
    FileUtilsLinux::setDefaultBundleRoot(dir.file("bundle"));
    files = FileUtils::getInstance();
    ASSERT_NE(files, nullptr);
    files->setWritablePath(dir.file("docs"));
    // What the SDK keeps (rows of the sdk module, say) stays in the test's folder.
    host::paths::setCachesDirectory(dir.file("caches/"));
    host::UserDefaults::resetStandard();
    app = geApplication::getInstance();
}

void ScriptHostTest::TearDown()
{
    // The pool is cleared both before and after the director is destroyed, so objects autoreleased
    // by the shutdown or by the director's destruction are drained here.
    app->shutdown();
    PoolManager::getInstance()->getCurrentPool()->clear();
    Director::destroyInstance();
    PoolManager::getInstance()->getCurrentPool()->clear();
    FileUtils::dataHook = nullptr;
    FileUtils::destroyInstance();
    FileUtilsLinux::setDefaultBundleRoot("");
    geFileCipher::resetToDefaults();
}

void ScriptHostTest::launch(const std::string& main)
{
    ASSERT_TRUE(dir.write("bundle/Main.lua", std::string(kPrelude) + main));
    app->applicationDidFinishLaunching();
    ASSERT_NE(state(), nullptr);
}

std::string ScriptHostTest::run(const std::string& code)
{
    lua_State* L = state();
    const int top = lua_gettop(L);
    std::string error;
    // Load and run errors alike return their message, and a non-string error value gives "(no
    // message)". The stack is cut back to `top` either way, so leftover values never pile up.
    if (luaL_loadstring(L, code.c_str()) != 0 || lua_pcall(L, 0, 0, 0) != 0) {
        const char* text = lua_tostring(L, -1);
        error = text ? text : "(no message)";
    }
    lua_settop(L, top);
    return error;
}

std::string ScriptHostTest::eval(const std::string& expression)
{
    lua_State* L = state();
    const int top = lua_gettop(L);
    // Wrapping in tostring makes every result a string: "1 + 1" gives "2" and nil gives "nil". A
    // failure comes back prefixed "error: ".
    std::string code = "return tostring(" + expression + ")";
    std::string result;
    if (luaL_loadstring(L, code.c_str()) != 0 || lua_pcall(L, 0, 1, 0) != 0) {
        const char* text = lua_tostring(L, -1);
        result = std::string("error: ") + (text ? text : "");
    } else {
        result = lua_tostring(L, -1);
    }
    lua_settop(L, top);
    return result;
}

void ScriptHostTest::addPostFunction()
{
    lua_pushcfunction(state(), [](lua_State* L) {
        // luaL_checkinteger raises a Lua error for an argument that is not a number.
        postLuaCall(static_cast<int>(luaL_checkinteger(L, 1)));
        return 0;
    });
    lua_setglobal(state(), "postFromScript");
}

void ScriptHostTest::frames(int count, float dt)
{
    for (int i = 0; i < count; ++i) {
        // Each frame updates the scheduler, then switches in any pending scene, then drains the
        // pool, so a scene given during a frame enters at its end.
        director->getScheduler()->update(dt);
        director->setNextScene();
        PoolManager::getInstance()->getCurrentPool()->clear();
    }
}

::testing::AssertionResult ScriptHostTest::copySamples(std::initializer_list<const char*> files)
{
    for (const char* file : files) {
        const std::string bytes = readFile(std::string(E2D_SOURCE_DIR) + "/samples/" + file);
        // A missing or empty sample fails either way, since readFile gives an empty string for
        // both.
        if (bytes.empty() || !dir.write(std::string("bundle/") + file, bytes)) {
            return ::testing::AssertionFailure() << "cannot copy samples/" << file;
        }
    }
    return ::testing::AssertionSuccess();
}

void ScriptHostTest::expectWrongCalls(std::initializer_list<WrongCall> calls)
{
    const int height = lua_gettop(state());
    for (const WrongCall& c : calls) {
        const std::string outcome = c.outcome;
        const std::string count = eval("#reported");
        const std::string error = run(c.call);
        // An "error:" outcome must appear in the raised error, with no new report. Any other
        // outcome means the call succeeds and adds exactly one report, whose expression equals the
        // outcome from its eighth character on.
        if (outcome.rfind("error:", 0) == 0) {
            EXPECT_NE(error.find(outcome.substr(6)), std::string::npos) << c.call << " gave: " << error;
            EXPECT_EQ(eval("#reported"), count) << c.call;
        } else {
            EXPECT_EQ(error, "") << c.call;
            EXPECT_EQ(eval("#reported"), std::to_string(std::stoi(count) + 1)) << c.call;
            EXPECT_EQ(eval("reported[#reported] and reported[#reported].expression"), outcome.substr(7)) << c.call;
        }
    }
    EXPECT_EQ(lua_gettop(state()), height);
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string makeZip(const std::vector<std::pair<std::string, std::string>>& entries)
{
    TempDir scratch;
    const std::string path = scratch.file("archive.zip");
    zipFile zip = zipOpen(path.c_str(), APPEND_STATUS_CREATE);
    // An archive that cannot be created gives an empty string.
    if (!zip) {
        return std::string();
    }
    for (const auto& [name, contents] : entries) {
        // Each entry is deflated at the default level; empty contents are opened and closed with
        // no data. The archive's bytes are read back before `scratch` leaves scope.
        zip_fileinfo info{};
        zipOpenNewFileInZip(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                            Z_DEFAULT_COMPRESSION);
        if (!contents.empty()) {
            zipWriteInFileInZip(zip, contents.data(), static_cast<unsigned>(contents.size()));
        }
        zipCloseFileInZip(zip);
    }
    zipClose(zip, nullptr);
    return readFile(path);
}

} // namespace e2d::test
