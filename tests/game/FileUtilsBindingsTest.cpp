// The geFileUtils and unzip modules as scripts use them: file operations,
// save data round trips, and unpacking an archive with hostile entries.
#include "tests/game/ScriptHostFixture.h"

#include "game/Application/FileCipherSettings.h"
#include "game/LuaBase/UnzipBindings.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace e2d::test {
namespace {

bool exists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// Names in a folder other than "." and "..".
std::vector<std::string> listFolder(const std::string& path)
{
    std::vector<std::string> names;
    if (DIR* d = opendir(path.c_str())) {
        while (dirent* entry = readdir(d)) {
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
                names.push_back(entry->d_name);
            }
        }
        closedir(d);
    }
    return names;
}

class FileUtilsBindingsTest : public ScriptHostTest {
protected:
    void SetUp() override
    {
        ScriptHostTest::SetUp();
        launch(R"(
          fu = lib2d.geFileUtils_getInstance()
          function save(text, path, path2) lib2d.geFileUtils_saveDataToFile(fu, text, false, path, path2) end
          function load(path) return lib2d.geFileUtils_loadLuaDataFromFile(fu, path, false) end
        )");
        ASSERT_EQ(run("docs = lib2d.geFileUtils_getWritablePath(fu)"), "");
    }
};

TEST_F(FileUtilsBindingsTest, FileOperations)
{
    // The writable path is the fixture folder's "docs/" with its trailing slash, so scripts can
    // build paths by plain concatenation such as docs .. 'a/b'.
    EXPECT_EQ(eval("docs"), dir.file("docs/"));
    // The instance value equals what `pointer` gives for it.
    EXPECT_EQ(eval("fu == pointer(fu)"), "true");
    // The four bytes hold two NULs, so the length check below shows that the data comes back whole
    // rather than cut at the first zero byte.
    ASSERT_TRUE(dir.write("extra/found.bin", std::string("x\0y\0", 4)));
    // Before the "extra" folder is a search path, the bare name resolves to nothing and
    // `getFileData` answers nil.
    EXPECT_EQ(eval("lib2d.geFileUtils_getFileData(fu, 'found.bin')"), "nil");
    EXPECT_EQ(run("lib2d.geFileUtils_addSearchPath(fu, '" + dir.file("extra") + "', true)"), "");
    // After `addSearchPath` the same bare name is found, and Lua's `#` counts all 4 bytes,
    // including the NULs.
    EXPECT_EQ(eval("#lib2d.geFileUtils_getFileData(fu, 'found.bin')"), "4");
    EXPECT_EQ(eval("lib2d.geFileUtils_isFileExist(fu, 'found.bin')"), "true");

    // Each step is evaluated in order, and the later steps depend on the earlier ones: the folder
    // must exist before the file is made, and the file must be gone before its parent "a/" is
    // removed.
    const struct {
        const char* code;
        const char* result;
    } steps[] = {
        {"lib2d.geFileUtils_isDirectoryExist(fu, docs .. 'a/b')", "false"},
        {"lib2d.geFileUtils_createDirectory(fu, docs .. 'a/b')", "true"},
        {"lib2d.geFileUtils_isDirectoryExist(fu, docs .. 'a/b')", "true"},
        {"io.open(docs .. 'a/b/f.txt', 'w'):close() or lib2d.geFileUtils_isFileExist(fu, docs .. 'a/b/f.txt')",
         "true"},
        {"lib2d.geFileUtils_removeFile(fu, docs .. 'a/b/f.txt')", "true"},
        {"lib2d.geFileUtils_isFileExist(fu, docs .. 'a/b/f.txt')", "false"},
        {"lib2d.geFileUtils_removeDirectory(fu, docs .. 'a/')", "true"},
        {"lib2d.geFileUtils_isDirectoryExist(fu, docs .. 'a')", "false"},
    };
    for (const auto& step : steps) {
        // The code text is streamed into the failure message, so a failing step names itself.
        EXPECT_EQ(eval(step.code), step.result) << step.code;
    }
    // `run` returns the Lua error text, or "" on success; a plain table in place of the instance
    // is raised as an argument error, not accepted.
    EXPECT_NE(run("lib2d.geFileUtils_isFileExist({}, 'x')").find("bad argument #1"), std::string::npos);
}

TEST_F(FileUtilsBindingsTest, SaveDataRoundTrips)
{
    // `saved` is Lua source given to `save` as text, `read` is an expression over the loaded value
    // `v`, and `expected` is its printed result.
    const struct {
        const char* saved;
        const char* read;
        const char* expected;
    } cases[] = {
        {"{a=1}", "v.a", "1"},
        {"{name='x', list={1,2,3}, nested={deep={true}}}", "v.name .. #v.list .. tostring(v.nested.deep[1])",
         "x3true"},
        {"42", "v", "42"},
        {"'text'", "v", "text"},
        {"{x = os, p = print}", "tostring(v.x) .. tostring(v.p)", "nilnil"}, // data only: no globals
    };
    for (const auto& c : cases) {
        // The source is wrapped in a long bracket string, so its quotes need no escaping; every
        // case saves to save.dat and, as the third argument, copy.dat.
        ASSERT_EQ(run(std::string("save([[") + c.saved + "]], docs .. 'save.dat', docs .. 'copy.dat')"), "");
        // `load` is wrapped in an immediately called function so that `v` is local and the `read`
        // expression can use it.
        EXPECT_EQ(eval(std::string("(function() local v = load(docs .. 'save.dat') return ") + c.read + " end)()"),
                  c.expected)
            << c.saved;
    }
    // The two targets of one save hold identical bytes.
    EXPECT_EQ(readFile(dir.file("docs/save.dat")), readFile(dir.file("docs/copy.dat")));
    EXPECT_NE(readFile(dir.file("docs/save.dat")).find("text"), 0u); // enciphered, not plain
    // Written through temporary files, none left behind.
    std::vector<std::string> names = listFolder(dir.file("docs"));
    // `readdir` gives no fixed order, so the names are sorted before comparing them with a sorted
    // list.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"copy.dat", "save.dat"}));
}

TEST_F(FileUtilsBindingsTest, SaveDataFailures)
{
    // An empty text saves a 4-byte file that never loads.
    ASSERT_EQ(run("save('', docs .. 'empty.dat')"), "");
    EXPECT_EQ(readFile(dir.file("docs/empty.dat")).size(), 4u);
    // The 4-byte file from an empty text is refused at load time, and `load` gives nil rather than
    // raising.
    EXPECT_EQ(eval("load(docs .. 'empty.dat')"), "nil");

    EXPECT_EQ(eval("load(docs .. 'missing.dat')"), "nil");

    // Code in save data runs in an empty environment: calling a global fails
    // in the caller, and nothing else happens.
    ASSERT_EQ(run("save('os.exit(3)', docs .. 'code.dat')"), "");
    // `pcall` returns false and the message; `select(2, ...)` keeps only the message, which names
    // the missing global `os`, and the process does not exit with 3.
    EXPECT_NE(eval("select(2, pcall(load, docs .. 'code.dat'))").find("attempt to index global 'os'"),
              std::string::npos);

    // Not a Lua value.
    ASSERT_EQ(run("save('{', docs .. 'broken.dat')"), "");
    EXPECT_EQ(eval("load(docs .. 'broken.dat')"), "nil");

    // Another save key cannot read it.
    ASSERT_EQ(run("save('{a=1}', docs .. 'keyed.dat')"), "");
    // The key changes after keyed.dat was written under the fixture's key, so the following load
    // meets data it cannot decipher.
    geFileCipher::setSaveKey("a different key!");
    EXPECT_EQ(eval("load(docs .. 'keyed.dat')"), "nil");
    EXPECT_TRUE(log.contains("is not save data of this game"));
    // The log explains the refusal but never prints the key text.
    EXPECT_FALSE(log.contains("a different key!"));

    // A folder that does not exist: logged, nothing written, no crash.
    log.clear();
    EXPECT_EQ(run("save('{a=1}', docs .. 'no/such/folder/x.dat')"), "");
    EXPECT_TRUE(log.contains("cannot create a temporary file"));
    // No part of the missing folder chain is created, not even the first level.
    EXPECT_FALSE(exists(dir.file("docs/no")));
}

TEST_F(FileUtilsBindingsTest, SaveDataThatWouldRunWithoutEndIsRefusedAndOrdinarySavesLoad)
{
    // A large save of the shape games write loads whole.
    ASSERT_EQ(run(R"(
      local parts = {}
      for i = 1, 50000 do parts[#parts + 1] = ('{id = %d, name = %q, on = %s, [%q] = %.17g},'):format(
        i, 'n' .. i, tostring(i % 2 == 0), 'k' .. i, i / 7) end
      save('{' .. table.concat(parts) .. 'nested = {{{}}}}', docs .. 'big.dat')
    )"),
              "");
    // There are 50000 positional entries, so `#v` is 50000; for i = 7, %.17g of 7/7 prints "1",
    // which is why v[7]['k7'] reads "1"; the `nested` key adds no array length.
    EXPECT_EQ(eval("(function() local v = load(docs .. 'big.dat') return #v .. ':' .. v[50000].name .. ':' .. "
                   "v[7]['k7'] .. ':' .. type(v.nested[1][1]) end)()"),
              "50000:n50000:1:table");

    // Saves that loop, recurse in tail calls or grow the heap without end
    // are stopped and refused with a log line.
    const char* const endless[] = {
        "(function() while true do end end)()",
        "(function() local function f(n) return f(n + 1) end return f(1) end)()",
        "(function() local t = {} for i = 1, 1e12 do t[i] = {i} end end)()",
        "(function() local s = 'x' for i = 1, 60 do s = s .. s end return s end)()",
    };
    for (const char* saved : endless) {
        // The log is cleared for each case, so the budget line found afterwards belongs to this
        // save alone.
        log.clear();
        ASSERT_EQ(run(std::string("save([[") + saved + "]], docs .. 'endless.dat')"), "");
        // Each endless save loads as nil, and the `run` above returned "", so the host itself kept
        // going.
        EXPECT_EQ(eval("load(docs .. 'endless.dat')"), "nil") << saved;
        EXPECT_TRUE(log.contains("does not load within the budget of save data")) << saved;
    }

    // The string methods are out of a save's reach (one call could take
    // unbounded time), and back for the scripts afterwards.
    ASSERT_EQ(run("save([[('x'):rep(1e9)]], docs .. 'method.dat')"), "");
    // Inside a save, indexing a string for its method fails, so `rep` with 1e9 is never reached.
    EXPECT_NE(eval("select(2, pcall(load, docs .. 'method.dat'))").find("attempt to index"), std::string::npos);
    // After the load, string methods work again in the game's own state.
    EXPECT_EQ(eval("('ab'):rep(2)"), "abab");

    // A hook the game had set is set again after a load.
    ASSERT_EQ(run("hook = function() end; debug.sethook(hook, '', 100000)"), "");
    // This is a full load of the large save from the start of the test, done while the game's own
    // hook is active.
    EXPECT_EQ(eval("load(docs .. 'big.dat')[1].id"), "1");
    // The hook function is the very same value, and the count of 100000 is unchanged.
    EXPECT_EQ(eval("(function() local f, mask, count = debug.gethook() return tostring(f == hook) .. count end)()"),
              "true100000");
    // The test removes the hook it installed so that it does not stay on the state.
    ASSERT_EQ(run("debug.sethook()"), "");
}

// The script reads the globals `destination` and `archive` and leaves `count`, `names` and `index`
// as globals for the test to read. `repeat` runs its body once before the first `isFinish` check,
// so even an archive that did not open gets one pass. `close` comes before `free`.
const char* const kUnzipAll = R"(
  local u = lib2d.unzip_create()
  lib2d.unzip_setUnzipPath(u, destination)
  lib2d.unzip_open(u, archive)
  count = lib2d.unzip_getEntryCount(u)
  names = {}
  repeat
    lib2d.unzip_initCurrentFileInfo(u)
    names[#names + 1] = lib2d.unzip_getCurrentFileName(u)
    lib2d.unzip_decompressCurrentFile(u)
    lib2d.unzip_gotoNextFile(u)
  until lib2d.unzip_isFinish(u)
  index = lib2d.unzip_getIndex(u)
  lib2d.unzip_close(u)
  lib2d.unzip_free(u)
)";

TEST_F(FileUtilsBindingsTest, UnzipUnpacksAnArchiveAndSkipsEntriesThatLeaveTheDestination)
{
    // Seven entries: a folder, a file, an empty file, and four names with "..", a leading "/" or
    // "."; three of them leave the destination, while "ok/./../b.txt" resolves back inside to
    // b.txt.
    ASSERT_TRUE(dir.write("archive.zip", makeZip({
                                             {"dir/", ""},
                                             {"dir/a.txt", "alpha"},
                                             {"empty.txt", ""},
                                             {"../evil.txt", "evil"},
                                             {"/abs.txt", "abs"},
                                             {"dir/../../evil2.txt", "evil"},
                                             {"ok/./../b.txt", "beta"},
                                         })));
    ASSERT_EQ(run("destination = '" + dir.file("docs/out/") + "'; archive = '" + dir.file("archive.zip") + "'"), "");
    ASSERT_EQ(run(kUnzipAll), "");

    // Both the entry count and the final index are 7, so skipped entries are still counted and
    // stepped over.
    EXPECT_EQ(eval("count .. ':' .. index"), "7:7");
    EXPECT_EQ(eval("table.concat(names, ',')"),
              "dir/,dir/a.txt,empty.txt,../evil.txt,/abs.txt,dir/../../evil2.txt,ok/./../b.txt");
    EXPECT_EQ(readFile(dir.file("docs/out/dir/a.txt")), "alpha");
    // The empty entry is still created as a file of zero bytes.
    EXPECT_TRUE(exists(dir.file("docs/out/empty.txt")));
    EXPECT_EQ(readFile(dir.file("docs/out/empty.txt")), "");
    // "ok/./../b.txt" lands at the destination's top level, not under a folder named "ok".
    EXPECT_EQ(readFile(dir.file("docs/out/b.txt")), "beta");
    EXPECT_FALSE(exists(dir.file("docs/evil.txt")));
    EXPECT_FALSE(exists(dir.file("docs/evil2.txt")));
    EXPECT_FALSE(exists(dir.file("docs/out/abs.txt")));
    // Every rejected entry produces its own log line with its raw name.
    for (const char* name : {"../evil.txt", "/abs.txt", "dir/../../evil2.txt"}) {
        EXPECT_TRUE(log.contains(std::string("unzip: skipped the entry ") + name)) << name;
    }
}

// Save data and archives are read only from a regular file: a FIFO at the
// name (which would hold the script for good, waiting for a writer) or a
// device is refused with one line naming it.
TEST_F(FileUtilsBindingsTest, SaveDataAndArchivesThatAreNoRegularFileAreRefusedWithoutWaiting)
{
    // A FIFO, which has no writer, sits under a save-data name.
    ASSERT_EQ(mkfifo(dir.file("docs/fifo.dat").c_str(), 0600), 0);
    // /dev/zero is reached through a symlink; the log names the link path, as the check below
    // shows.
    ASSERT_EQ(symlink("/dev/zero", dir.file("docs/zero.dat").c_str()), 0);
    ASSERT_EQ(mkfifo(dir.file("fifo.zip").c_str(), 0600), 0);
    for (const char* name : {"fifo.dat", "zero.dat"}) {
        log.clear();
        // `load` returns nil at once instead of blocking on the FIFO or reading the endless
        // device.
        EXPECT_EQ(eval(std::string("load(docs .. '") + name + "')"), "nil") << name;
        EXPECT_TRUE(log.contains(dir.file(std::string("docs/") + name) + " is not a regular file")) << name;
    }
    log.clear();
    ASSERT_EQ(run("destination = '" + dir.file("docs/out/") + "'; archive = '" + dir.file("fifo.zip") + "'"), "");
    ASSERT_EQ(run(kUnzipAll), "");
    // The refused archive opens as nothing, so the entry count is 0.
    EXPECT_EQ(eval("count"), "0");
    EXPECT_TRUE(log.contains(dir.file("fifo.zip") + " is not a regular file"));
}

TEST_F(FileUtilsBindingsTest, UnzipWritesNothingForDamagedEntriesAndIgnoresAClosedContext)
{
    // The text "fewer bytes than claimed" is 24 bytes long.
    std::string zip = makeZip({{"short.txt", "fewer bytes than claimed"}, {"good.txt", "good"}});
    // The short entry claims more than it holds.
    for (size_t at = 0; at + 46 <= zip.size(); ++at) {
        if (zip.compare(at, 4, "PK\3\4") == 0 && zip.compare(at + 30, 9, "short.txt") == 0) {
            zip[at + 22] = 100;
        } else if (zip.compare(at, 4, "PK\1\2") == 0 && zip.compare(at + 46, 9, "short.txt") == 0) {
            zip[at + 24] = 100;
        }
    }
    ASSERT_TRUE(dir.write("archive.zip", zip));
    ASSERT_EQ(run("destination = '" + dir.file("docs/out/") + "'; archive = '" + dir.file("archive.zip") + "'"), "");
    ASSERT_EQ(run(kUnzipAll), "");
    // The damaged entry is skipped without stopping the walk, so the index still reaches 2.
    EXPECT_EQ(eval("index"), "2");
    EXPECT_FALSE(exists(dir.file("docs/out/short.txt")));
    EXPECT_TRUE(log.contains("unzip: the entry short.txt is damaged"));
    EXPECT_EQ(readFile(dir.file("docs/out/good.txt")), "good");
    // Besides good.txt the destination holds nothing, not even a partial short.txt.
    EXPECT_EQ(listFolder(dir.file("docs/out")), std::vector<std::string>{"good.txt"});

    // Without an open archive every function does nothing.
    EXPECT_EQ(eval(R"((function()
      local u = lib2d.unzip_create()
      lib2d.unzip_initCurrentFileInfo(u)
      lib2d.unzip_decompressCurrentFile(u)
      lib2d.unzip_gotoNextFile(u)
      local result = table.concat({ lib2d.unzip_getEntryCount(u), tostring(lib2d.unzip_isFinish(u)),
                                    lib2d.unzip_getIndex(u), select('#', lib2d.unzip_getCurrentFileName(u)) }, ',')
      lib2d.unzip_open(u, destination .. 'missing.zip')
      lib2d.unzip_free(u)
      return result
    end)())"),
              "0,true,0,0");
    EXPECT_TRUE(log.contains("unzip_open: cannot open the archive"));
}

// `isContainedEntryName` is static and is tested without any script host.
TEST(UnzipNameTest, EntryNamesMustStayInsideTheDestination)
{
    // "a/b/../../.." climbs one level above the root. "..a" and "a/..b" are ordinary names because
    // their component is not exactly "..". The empty name counts as not contained.
    const struct {
        const char* name;
        bool contained;
    } cases[] = {
        {"a.txt", true},      {"dir/", true},         {"dir/a/b.txt", true}, {"./a", true},
        {"a/../b", true},     {"a//b", true},         {"..", false},         {"../a", false},
        {"a/../../b", false}, {"/etc/passwd", false}, {"", false},           {"a/b/../../..", false},
        {"..a/b", true},      {"a/..b", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UnzipContext::isContainedEntryName(c.name), c.contained) << c.name;
    }
}

} // namespace
} // namespace e2d::test
