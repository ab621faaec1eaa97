// A script cannot load the Lua library's own functions again, by any path
// or searcher that leads to them: each way is refused as a Lua error naming
// why, and coroutine.resume stays the game's; other native libraries load.

#include "game/LuaBase/CModules.h"
#include "tests/game/ScriptHostFixture.h"

#include <dlfcn.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace e2d::test {
namespace {

using CModulesTest = ScriptHostTest;

// The file the loader opened LuaJIT's library from.
std::string luaLibraryFile()
{
    // dladdr maps the address of lua_resume to the loaded object that holds it. When that lookup
    // fails or gives no file name, the answer is empty, and the test asserts against that before
    // using it.
    Dl_info info;
    return dladdr(reinterpret_cast<void*>(&lua_resume), &info) != 0 && info.dli_fname ? info.dli_fname : "";
}

// `text` with every LIB replaced by `library` and every DIR by `folder`.
std::string filled(std::string text, const std::string& library, const std::string& folder)
{
    for (const auto& [mark, value] : {std::pair<std::string, std::string>{"LIB", library}, {"DIR", folder}}) {
        // The next search starts after the inserted value, so a value that itself contains LIB or
        // DIR is never rescanned. For example, with folder /m, 'DIR/copy/base.so' becomes
        // '/m/copy/base.so' in one pass.
        for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + value.size())) {
            text.replace(at, mark.size(), value);
        }
    }
    return text;
}

TEST_F(CModulesTest, TheLuaLibraryIsRefusedByEveryWayAndOtherLibrariesLoad)
{
    const std::string library = luaLibraryFile();
    ASSERT_FALSE(library.empty());
    const std::string folder = dir.file("modules");
    // Each file made here reaches the same library under another name: a plain link, string.so
    // (found by the all-in-one searcher for require('string.buffer') under DIR/?.so), mark-jit.so
    // (for which require drops the part up to the hyphen and asks for luaopen_jit), and a byte
    // copy in its own folder.
    std::filesystem::create_directories(folder + "/copy");
    std::filesystem::create_symlink(library, folder + "/link.so");
    std::filesystem::create_symlink(library, folder + "/string.so");
    std::filesystem::create_symlink(library, folder + "/mark-jit.so");
    std::filesystem::copy_file(library, folder + "/copy/base.so");
    // The game's own coroutine.resume is saved first, so every way can be checked afterwards for
    // leaving it in place.
    launch("gameResume = coroutine.resume\n");

    const std::string refused = CModules::kRefusalText;
    // A null outcome means the way must be refused; otherwise eval must answer exactly that text.
    const struct {
        const char* name;
        const char* code;
        const char* outcome; // the error's end, or what the load answered
    } ways[] = {
        {"loadlib luaopen_base", "return package.loadlib('LIB', 'luaopen_base')", nullptr},
        {"loadlib luaopen_package", "return package.loadlib('LIB', 'luaopen_package')", nullptr},
        {"loadlib lua_resume", "return package.loadlib('LIB', 'lua_resume')", nullptr},
        {"another spelling", "return package.loadlib(('LIB'):gsub('/([^/]+)$', '/.//%1'), 'luaopen_base')", nullptr},
        {"a symbolic link", "return package.loadlib('DIR/link.so', 'luaopen_base')", nullptr},
        {"a copy", "return package.loadlib('DIR/copy/base.so', 'luaopen_base')", nullptr},
        {"the program's own symbols", "return package.loadlib('', 'luaopen_base')", nullptr},
        {"require through cpath", "package.cpath = 'LIB' return require('base')", nullptr},
        {"require with a hyphen mark", "package.cpath = 'DIR/?.so' return require('mark-jit')", nullptr},
        {"require of a copy", "package.cpath = 'DIR/copy/?.so' return require('base')", nullptr},
        {"the all-in-one searcher",
         "package.preload['string.buffer'] = nil package.cpath = 'DIR/?.so' return require('string.buffer')",
         nullptr},
        {"another library", "return type(package.loadlib('libm.so.6', 'cos'))", "function"},
        {"another library, globally", "return package.loadlib('libm.so.6', '*')", "true"},
        {"a missing library", "return select(3, package.loadlib('DIR/missing.so', 'luaopen_x'))", "open"},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        const std::string code = filled(way.code, library, folder);
        if (way.outcome) {
            EXPECT_EQ(eval("(function() " + code + " end)()"), way.outcome);
        } else {
            // The load's result is called when it is a function, and only a raised error carries
            // the refusal text. A way that answered nil instead of raising gives an empty error
            // and fails the check.
            const std::string error = run("local f = " + ("(function() " + code + " end)()") + " if f then f() end");
            EXPECT_NE(error.find(refused), std::string::npos) << error;
        }
        EXPECT_EQ(eval("coroutine.resume == gameResume"), "true");
        // cpath is emptied after each way so one way's search path cannot carry into the next.
        run("package.cpath = ''");
    }
}

} // namespace
} // namespace e2d::test
