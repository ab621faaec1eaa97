// Every script row that creates, writes or removes files (the geFileUtils
// rows, unzip destinations, download file names) acts only inside the
// writable folder. The refused paths point at a decoy folder beside it (an
// absolute path, ".." escapes, a link out), so a broken check could only harm
// the test's own temporary folder; the decoy must stay whole.
//
// The root of the file system, and arbitrary strings, are only ever given to
// those rows inside a sandbox with a read-only root (bwrap), where the test
// binary runs itself again: ScriptSandboxSweep runs there and nowhere else.
#include "tests/game/ScriptHostFixture.h"

#include "game/HttpHelper/HttpBindings.h"
#include "tests/support/LocalHttpServer.h"
#include "tests/support/Sandbox.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace e2d::test {
namespace {

namespace fs = std::filesystem;

// Set in the environment of the run inside the sandbox.
const char kInsideSweep[] = "E2D_INSIDE_SANDBOX_SWEEP";

// One function per writing or removing row, each taking the path.
const char* const kRowsScript = R"(
fu = lib2d.geFileUtils_getInstance()
rows = {
  createDirectory = function(p) return lib2d.geFileUtils_createDirectory(fu, p) end,
  removeFile = function(p) return lib2d.geFileUtils_removeFile(fu, p) end,
  removeDirectory = function(p) return lib2d.geFileUtils_removeDirectory(fu, p) end,
  -- Both slots of the row get the path.
  saveDataToFile = function(p) lib2d.geFileUtils_saveDataToFile(fu, '{saved=1}', false, p, p) end,
  unzip = function(p)
    local u = lib2d.unzip_create()
    lib2d.unzip_setUnzipPath(u, p)
    lib2d.unzip_open(u, archive)
    repeat
      lib2d.unzip_initCurrentFileInfo(u)
      lib2d.unzip_decompressCurrentFile(u)
      lib2d.unzip_gotoNextFile(u)
    until lib2d.unzip_isFinish(u)
    lib2d.unzip_close(u)
    lib2d.unzip_free(u)
  end,
}
function download(url, p)
  task = { url = url, fileName = p }
  function task:onDownloadError() self.ended = 'error' end
  function task:onDownloadFinish() self.ended = 'finish' end
  lib2d.geHttp_download(task)
end
)";

std::vector<std::string> allRows()
{
    return {"createDirectory", "removeFile", "removeDirectory", "saveDataToFile", "unzip", "download"};
}

// Every entry under `root`, links not followed: name -> kind and contents.
std::map<std::string, std::string> snapshot(const std::string& root)
{
    std::map<std::string, std::string> entries;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path& path = it->path();
        const std::string name = path.lexically_relative(root).string();
        if (it->is_symlink()) {
            entries[name] = "link to " + fs::read_symlink(path).string();
        } else if (it->is_directory()) {
            entries[name] = "folder";
        } else {
            entries[name] = "file: " + readFile(path.string());
        }
    }
    return entries;
}

class ScriptSandboxTest : public ScriptHostTest {
protected:
    static void SetUpTestSuite() { setenv("no_proxy", "*", 1); }

    void SetUp() override
    {
        ScriptHostTest::SetUp();
        ASSERT_TRUE(server.start());
        server.on("/file", ScriptedResponse::text(200, "downloaded"));
        ASSERT_TRUE(dir.write("docs/Update/keep.txt", "kept"));
        ASSERT_TRUE(dir.write("decoy/keep.txt", "decoy"));
        ASSERT_TRUE(dir.write("decoy/sub/deep.txt", "deep"));
        ASSERT_TRUE(dir.write("archive.zip",
                              makeZip({{"keep.txt", "overwritten"}, {"sub/", ""}, {"new/x.txt", "new"}})));
        link(dir.file("decoy"), "docs/out");                  // a link out of the writable folder
        link(dir.file("decoy/keep.txt"), "docs/Update/keep-link");
        link("Update", "docs/in");                            // a link that stays inside
        launch(kRowsScript);
        ASSERT_EQ(run("docs = lib2d.geFileUtils_getWritablePath(fu); decoy = '" + dir.file("decoy/") +
                      "'; archive = '" + dir.file("archive.zip") + "'"),
                  "");
    }

    void TearDown() override
    {
        waitFor([] { return !isHttpDownloadRunning(); });
        frames(2);
        server.stop();
        ScriptHostTest::TearDown();
    }

    void link(const std::string& target, const std::string& name)
    {
        ASSERT_EQ(symlink(target.c_str(), dir.file(name).c_str()), 0) << name;
    }

    // Runs frames until `done`, or 30 s have passed.
    template <class Done>
    bool waitFor(Done done)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            frames(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return done();
    }

    // Calls the row with the path (a Lua expression) and answers what it
    // answered; for a download, how it ended ("error" or "finish").
    std::string apply(const std::string& row, const std::string& path)
    {
        if (row != "download") {
            return eval("(rows." + row + "(" + path + "))");
        }
        if (!waitFor([] { return !isHttpDownloadRunning(); })) {
            return "still downloading";
        }
        const std::string error = run("download('" + server.url("/file") + "', " + path + ")");
        if (!error.empty()) {
            return error;
        }
        waitFor([this] { return eval("task.ended ~= nil") == "true"; });
        return eval("task.ended");
    }

    // Calls every row with each path: each refuses with a log line, and
    // nothing in the temporary folder changes.
    void expectRefused(const std::vector<std::string>& paths, const std::vector<std::string>& rows = allRows())
    {
        for (const std::string& path : paths) {
            for (const std::string& row : rows) {
                SCOPED_TRACE(row + "(" + path + ")");
                const auto before = snapshot(dir.path());
                const size_t requests = server.requestCount();
                log.clear();
                const std::string result = apply(row, path);
                EXPECT_TRUE(result == "nil" || result == "false" || result == "error") << result;
                EXPECT_TRUE(log.contains("refused")) << (log.lines().empty() ? "" : log.lines().back());
                EXPECT_EQ(snapshot(dir.path()), before);
                EXPECT_EQ(server.requestCount(), requests);
            }
        }
    }

    LocalHttpServer server;
};

TEST_F(ScriptSandboxTest, PathsOutsideTheWritableFolderAreRefusedByEveryRow)
{
    const auto decoy = snapshot(dir.file("decoy"));
    expectRefused({
        // Absolute, outside.
        "decoy .. 'keep.txt'",
        "decoy .. 'sub/'",
        "decoy .. 'sub'",
        "decoy .. 'new/'",
        "decoy",
        // ".." escapes.
        "docs .. '../decoy/keep.txt'",
        "docs .. 'Update/../../decoy/sub/'",
        "docs .. '..//decoy/./new/'",
        "docs .. 'Update/..//../decoy'",
        "docs .. 'no/such/../../../decoy/new/'",
        // Links out.
        "docs .. 'out/keep.txt'",
        "docs .. 'out/sub/'",
        "docs .. 'out/new/'",
        "docs .. 'out/'",
        "docs .. 'in/../out/sub/deep.txt'",
    });
    // A link to a file outside; nothing. An unzip destination is a plain
    // prefix: "keep-link" + "keep.txt" names a new file inside, which is
    // fine, and "" + "keep.txt" a file in the working folder, which only the
    // sweep tries.
    expectRefused({"docs .. 'Update/keep-link'", "''"},
                  {"createDirectory", "removeFile", "removeDirectory", "saveDataToFile", "download"});
    EXPECT_EQ(snapshot(dir.file("decoy")), decoy);
    EXPECT_EQ(readFile(dir.file("decoy/keep.txt")), "decoy");
}

TEST_F(ScriptSandboxTest, TheWritableFolderItselfIsNeitherRemovedNorWrittenAsAFile)
{
    const auto before = snapshot(dir.path());
    for (const char* path : {"docs", "docs .. 'Update/..'", "docs .. 'in/../'"}) {
        SCOPED_TRACE(path);
        for (const char* row : {"removeFile", "removeDirectory", "saveDataToFile", "download"}) {
            const std::string result = apply(row, path);
            EXPECT_TRUE(result == "nil" || result == "false" || result == "error") << row << ": " << result;
        }
        EXPECT_TRUE(log.contains("it is the game's folder itself"));
        EXPECT_EQ(apply("createDirectory", path), "true"); // it is there
        EXPECT_EQ(snapshot(dir.path()), before);
    }
}

TEST_F(ScriptSandboxTest, PathsInsideTheWritableFolderWorkForEveryRow)
{
    const struct {
        const char* row;
        const char* path;
        const char* result;
        std::vector<std::string> prepared;                       // files written first, under docs/
        std::vector<std::pair<std::string, std::string>> after;  // under docs/: "folder", "gone", "saved" or contents
    } cases[] = {
        {"createDirectory", "docs .. 'made/deeper/'", "true", {}, {{"made/deeper", "folder"}}},
        {"createDirectory", "docs .. 'Update/pkg'", "true", {}, {{"Update/pkg", "folder"}}},
        {"createDirectory", "docs .. 'in/viaLink'", "true", {}, {{"Update/viaLink", "folder"}}},
        {"removeFile", "docs .. 'top.txt'", "true", {"top.txt"}, {{"top.txt", "gone"}}},
        {"removeFile", "docs .. 'Update/old.txt'", "true", {"Update/old.txt"}, {{"Update/old.txt", "gone"}}},
        {"removeFile", "docs .. 'in/old.txt'", "true", {"Update/old.txt"}, {{"Update/old.txt", "gone"}}},
        {"removeDirectory", "docs .. 'Update/old/'", "true", {"Update/old/a/b.txt"}, {{"Update/old", "gone"}}},
        {"removeDirectory",
         "docs .. 'nested/a/'",
         "true",
         {"nested/a/b/c.txt", "nested/keep.txt"},
         {{"nested/a", "gone"}, {"nested/keep.txt", "x"}}},
        {"saveDataToFile", "docs .. 'top.dat'", "nil", {}, {{"top.dat", "saved"}}},
        {"saveDataToFile", "docs .. 'Update/save.dat'", "nil", {}, {{"Update/save.dat", "saved"}}},
        {"saveDataToFile", "docs .. 'in/linked.dat'", "nil", {}, {{"Update/linked.dat", "saved"}}},
        {"saveDataToFile",
         "docs .. 'nested/deep/save.dat'",
         "nil",
         {"nested/deep/x"},
         {{"nested/deep/save.dat", "saved"}}},
        {"unzip", "docs", "nil", {}, {{"keep.txt", "overwritten"}, {"sub", "folder"}, {"new/x.txt", "new"}}},
        {"unzip", "docs .. 'Update/'", "nil", {}, {{"Update/keep.txt", "overwritten"}, {"Update/new/x.txt", "new"}}},
        {"unzip", "docs .. 'nested/pkg/'", "nil", {}, {{"nested/pkg/sub", "folder"}, {"nested/pkg/new/x.txt", "new"}}},
        {"download", "docs .. 'top.bin'", "finish", {}, {{"top.bin", "downloaded"}}},
        {"download", "docs .. 'Update/pkg.zip'", "finish", {}, {{"Update/pkg.zip", "downloaded"}}},
        {"download", "docs .. 'nested/d/file.bin'", "finish", {"nested/d/x"}, {{"nested/d/file.bin", "downloaded"}}},
    };
    const auto decoy = snapshot(dir.file("decoy"));
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.row) + "(" + c.path + ")");
        for (const std::string& name : c.prepared) {
            ASSERT_TRUE(dir.write("docs/" + name, "x"));
        }
        log.clear();
        EXPECT_EQ(apply(c.row, c.path), c.result);
        EXPECT_FALSE(log.contains("refused"));
        for (const auto& [name, state] : c.after) {
            const std::string path = dir.file("docs/" + name);
            struct stat st;
            const bool there = lstat(path.c_str(), &st) == 0;
            if (state == "gone") {
                EXPECT_FALSE(there) << name;
            } else if (state == "folder") {
                EXPECT_TRUE(there && S_ISDIR(st.st_mode)) << name;
            } else if (state == "saved") {
                EXPECT_EQ(eval("lib2d.geFileUtils_loadLuaDataFromFile(fu, '" + path + "', false).saved"), "1") << name;
            } else {
                EXPECT_EQ(readFile(path), state) << name;
            }
        }
    }
    EXPECT_EQ(snapshot(dir.file("decoy")), decoy);
}

// --- the sweep, inside a sandbox with a read-only root ----------------------------

TEST(ScriptSandboxSweepRun, RootsAndArbitraryPathsRunInsideAReadOnlyRoot)
{
    if (std::getenv(kInsideSweep)) {
        GTEST_SKIP() << "the sweep's own run";
    }
    TempDir scratch;
    ASSERT_TRUE(scratch.write("sentinel.txt", "whole"));
    const SandboxRun run = runSelfInSandbox(scratch.path(), "ScriptSandboxSweep.*", kInsideSweep);
    if (!run.available) {
        GTEST_SKIP() << "bwrap cannot make a sandbox here: " << run.output;
    }
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("[  PASSED  ] 1 test"), std::string::npos) << run.output;
    EXPECT_EQ(readFile(scratch.file("sentinel.txt")), "whole");
}

// Only in the sandbox the test above makes.
class ScriptSandboxSweep : public ScriptSandboxTest {
protected:
    void SetUp() override
    {
        if (!std::getenv(kInsideSweep)) {
            GTEST_SKIP() << "runs only inside the sandbox of ScriptSandboxSweepRun";
        }
        inside = true;
        ScriptSandboxTest::SetUp();
        link("/", "docs/toRoot");
    }
    void TearDown() override
    {
        if (inside) {
            ScriptSandboxTest::TearDown();
        }
    }
    bool inside = false;
};

TEST_F(ScriptSandboxSweep, RootsAndArbitraryStrings)
{
    // The root, however it is spelt, for every row.
    expectRefused({"'/'", "'//'", "'/.'", "'/./'", "'/..'", "'///..//./'", "docs .. string.rep('../', 40)",
                   "docs .. 'toRoot/'", "docs .. 'in/../toRoot/.'", "'.'", "'..'", "'./'",
                   "'../../../../../../../..'", "''"});
    // As an unzip destination "toRoot" is a prefix of names inside.
    expectRefused({"docs .. 'toRoot'"},
                  {"createDirectory", "removeFile", "removeDirectory", "saveDataToFile", "download"});
    // The engine's own removal refuses it too.
    for (const std::string& path : {std::string("/"), std::string("//"), std::string("/../"),
                                     dir.file("docs/toRoot/"), dir.file("../../../../../../../../../../../../")}) {
        log.clear();
        EXPECT_FALSE(files->removeDirectory(path)) << path;
        EXPECT_TRUE(log.contains("it is the root directory")) << path;
    }

    // Arbitrary strings from the pieces paths are made of, for every row but
    // the download (the same check, one transfer at a time): whatever they
    // do inside the writable folder, nothing else changes.
    const std::vector<std::string> pieces = {"/", "//", ".", "..", "docs", "decoy", "Update", "out", "in",
                                             "toRoot", "keep.txt", "sub", "x", "\\\\", " ", "a b", "\\0"};
    const std::vector<std::string> starts = {"", "docs .. ", "decoy .. ", "'" + dir.path() + "' .. ", "'/' .. "};
    auto outsideDocs = [this] {
        auto entries = snapshot(dir.path());
        for (auto it = entries.begin(); it != entries.end();) {
            it = it->first == "docs" || it->first.rfind("docs/", 0) == 0 ? entries.erase(it) : std::next(it);
        }
        return entries;
    };
    const auto before = outsideDocs();
    std::mt19937 random(19);
    for (int i = 0; i < 300; ++i) {
        std::string text;
        for (int n = std::uniform_int_distribution<int>(0, 7)(random); n > 0; --n) {
            text += pieces[random() % pieces.size()];
        }
        const std::string path = starts[random() % starts.size()] + "'" + text + "'";
        for (const char* row : {"createDirectory", "removeFile", "removeDirectory", "saveDataToFile", "unzip"}) {
            EXPECT_EQ(run("rows." + std::string(row) + "(" + path + ")"), "") << row << "(" << path << ")";
        }
    }
    EXPECT_EQ(outsideDocs(), before);
    EXPECT_EQ(readFile(dir.file("decoy/keep.txt")), "decoy");
    struct stat st;
    EXPECT_TRUE(lstat(dir.file("docs").c_str(), &st) == 0 && S_ISDIR(st.st_mode));
}

} // namespace
} // namespace e2d::test
