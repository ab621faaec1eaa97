// FileSandbox: canonical paths (".", "..", repeated slashes, links among the
// existing components), the containment test, and what it allows against the
// writable folder. Only reads and examines paths; the one removal here
// targets a link loop inside the test's own folder.
#include "engine/platform/linux/FileSandbox.h"

#include "engine/platform/FileUtils.h"
#include "engine/platform/linux/FileUtilsLinux.h"
#include "tests/engine/platform/LogCapture.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>

namespace e2d::test {
namespace {

// Resolves with realpath and a null buffer, so the C library allocates the answer, which is freed
// after the copy. A failed resolution, such as a missing component or a link loop, gives an empty
// string.
std::string realPath(const std::string& path)
{
    char* resolved = realpath(path.c_str(), nullptr);
    std::string answer = resolved ? resolved : "";
    std::free(resolved);
    return answer;
}

class FileSandboxTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.write("real/sub/file.txt", "x"));
        ASSERT_TRUE(dir.write("docs/Update/keep.txt", "x"));
        ASSERT_TRUE(dir.write("decoy/keep.txt", "decoy"));
        // Expected answers are built on the resolved temporary folder, because canonicalPath also
        // resolves any link on the way to it.
        base = realPath(dir.path());
        ASSERT_FALSE(base.empty());
        // A relative link target is read from the link's own folder. So docs/out leads to decoy
        // next to docs, docs/in leads to docs/Update, and loopA and loopB lead into each other so
        // that neither can be resolved.
        link("real", "toReal");                  // relative, to a folder beside it
        link(dir.file("real/sub"), "toSub");     // absolute, two levels down
        link("/", "toRoot");
        link("missing/z", "dangling");
        link("loopA", "loopB");
        link("loopB", "loopA");
        link("../decoy", "docs/out");            // leaves the writable folder
        link("Update", "docs/in");               // stays inside it
    }
    void TearDown() override
    {
        // The singleton and the bundle root are process-wide, so they are reset here to keep one
        // test's writable folder out of the next test.
        FileUtils::destroyInstance();
        FileUtilsLinux::setDefaultBundleRoot("");
    }

    void link(const std::string& target, const std::string& name)
    {
        ASSERT_EQ(symlink(target.c_str(), dir.file(name).c_str()), 0) << name;
    }
    FileUtils* filesWritingTo(const std::string& writable)
    {
        // The old instance is destroyed first so that getInstance builds a new one on the new
        // bundle root.
        FileUtils::destroyInstance();
        FileUtilsLinux::setDefaultBundleRoot(dir.file("bundle"));
        FileUtils* files = FileUtils::getInstance();
        files->setWritablePath(writable);
        return files;
    }

    TempDir dir;
    std::string base; // the temporary folder, canonical
};

TEST_F(FileSandboxTest, CanonicalPathsFoldDotsAndResolveLinks)
{
    char* cwd = getcwd(nullptr, 0);
    ASSERT_NE(cwd, nullptr);
    const std::string workingFolder = realPath(cwd);
    std::free(cwd);

    // Traces: "/.." stays "/" because nothing lies above the root. In a/../../ the missing folder
    // a still folds, and the second ".." climbs to the temporary folder's parent. toSub/../y first
    // becomes base/real/sub, so ".." gives base/real and then y. Missing tails are kept as
    // written, even past a regular file, and a relative path is joined to the working folder.
    const struct {
        std::string path;
        std::string canonical;
    } cases[] = {
        {"/", "/"},
        {"//", "/"},
        {"/./", "/"},
        {"/..", "/"},
        {"/../../tmp/..", "/"},
        {dir.file("a//b/./c/"), base + "/a/b/c"},
        {dir.file("real/../x"), base + "/x"},
        {dir.file("a/../../"), realPath(dir.file(".."))},
        {dir.file("toReal/sub/file.txt"), base + "/real/sub/file.txt"},
        {dir.file("toSub/new/name"), base + "/real/sub/new/name"},
        // ".." after a link climbs from where the link leads.
        {dir.file("toSub/../y"), base + "/real/y"},
        {dir.file("toRoot"), "/"},
        {dir.file("toRoot/.."), "/"},
        {dir.file("dangling"), base + "/missing/z"},
        {dir.file("docs/out/keep.txt"), base + "/decoy/keep.txt"},
        {dir.file("docs/in/keep.txt"), base + "/docs/Update/keep.txt"},
        {dir.file("real/sub/file.txt/x"), base + "/real/sub/file.txt/x"},
        {"no-such-e2d-folder/./y", workingFolder + "/no-such-e2d-folder/y"},
        {"", ""},
        {dir.file("loopA"), ""},
        {dir.file("loopA/x"), ""},
        {std::string("/tmp\0/..", 8), ""},
        {"/" + std::string(NAME_MAX + 1, 'n'), ""},
    };
    // Rows that map to the empty string are refusals: an empty input, a link loop at the end or
    // midway, a zero byte (the literal is given its length of eight so the byte survives), and one
    // component a byte longer than NAME_MAX.
    for (const auto& c : cases) {
        EXPECT_EQ(FileSandbox::canonicalPath(c.path), c.canonical) << c.path;
    }
}

// isWithin compares whole components, so "/a/bc" is not within "/a/b" although the text is a
// prefix. The folder itself counts, "/" holds everything, and the last row shows the text is taken
// as given, without folding.
TEST_F(FileSandboxTest, WithinMeansTheFolderOrBeneathIt)
{
    const struct {
        const char* path;
        const char* folder;
        bool within;
    } cases[] = {
        {"/a/b", "/a/b", true},   {"/a/b/c", "/a/b", true}, {"/a/bc", "/a/b", false},
        {"/a", "/a/b", false},    {"/x", "/", true},        {"/", "/", true},
        {"/a/b/../c", "/a/b", true}, // canonical paths only: no dots are ever there
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FileSandbox::isWithin(c.path, c.folder), c.within) << c.path << " in " << c.folder;
    }
}

TEST_F(FileSandboxTest, AllowsOnlyWhatLiesInTheWritableFolder)
{
    // Inside admits only paths strictly beneath docs, and FolderToo admits docs as well. Paths are
    // made canonical first, so docs/in/.. folds through the link to docs itself, docs/out/keep.txt
    // lands in decoy, and docsx shares only a text prefix. The zero-byte row keeps its 22-byte
    // tail, which would climb from docs/a to decoy.
    filesWritingTo(dir.file("docs"));
    using Scope = FileSandbox::Scope;
    const struct {
        std::string path;
        Scope scope;
        bool allowed;
        const char* why;
    } cases[] = {
        {dir.file("docs/save.dat"), Scope::Inside, true, ""},
        {dir.file("docs/Update/pkg/a/b.png"), Scope::Inside, true, ""},
        {dir.file("docs/in/keep.txt"), Scope::Inside, true, ""},
        {dir.file("docs/Update/../x"), Scope::Inside, true, ""},
        {dir.file("docs"), Scope::FolderToo, true, ""},
        {dir.file("docs/Update/.."), Scope::FolderToo, true, ""},
        {dir.file("docs/"), Scope::Inside, false, "it is the game's folder itself"},
        {dir.file("docs/in/.."), Scope::Inside, false, "it is the game's folder itself"},
        {dir.file("decoy/keep.txt"), Scope::Inside, false, "outside the game's folder"},
        {dir.file("docs/../decoy/keep.txt"), Scope::FolderToo, false, "outside the game's folder"},
        {dir.file("docs/out/keep.txt"), Scope::Inside, false, "outside the game's folder"},
        {dir.file("docsx/a"), Scope::Inside, false, "outside the game's folder"},
        {"", Scope::FolderToo, false, "an empty path"},
        {dir.file("docs/a") + std::string("\0/../../decoy/keep.txt", 22), Scope::Inside, false, "zero byte"},
        {dir.file("loopA/x"), Scope::Inside, false, "cannot be resolved"},
    };
    // A fresh capture per row ties each refusal line ("caller: refused" plus its reason) to its
    // own path. Allowed rows must log no refusal.
    for (const auto& c : cases) {
        LogCapture log;
        EXPECT_EQ(FileSandbox::allows(c.path, "caller", c.scope), c.allowed) << c.path;
        EXPECT_EQ(log.contains("caller: refused"), !c.allowed) << c.path;
        EXPECT_TRUE(c.allowed || log.contains(c.why)) << c.path;
    }

    // The writable folder may lie behind a link on its way (one of the
    // user's), though it is never a link itself.
    filesWritingTo(dir.file("toReal/sub"));
    // Both spellings are allowed, so the writable folder is compared in its resolved form,
    // base/real/sub. The folder above it and the old docs folder are refused.
    EXPECT_TRUE(FileSandbox::allows(dir.file("real/sub/new.txt"), "caller"));
    EXPECT_TRUE(FileSandbox::allows(dir.file("toReal/sub/new.txt"), "caller"));
    EXPECT_FALSE(FileSandbox::allows(dir.file("real/new.txt"), "caller"));
    EXPECT_FALSE(FileSandbox::allows(dir.file("docs/new.txt"), "caller"));
}

TEST_F(FileSandboxTest, RemoveDirectoryRefusesWhatCannotBeResolved)
{
    // loopA/ has no canonical form, so removeDirectory logs and returns false. lstat, which does
    // not follow links, shows that the loop link itself is still there.
    FileUtils* files = filesWritingTo(dir.file("docs"));
    LogCapture log;
    EXPECT_FALSE(files->removeDirectory(dir.file("loopA/")));
    EXPECT_TRUE(log.contains("will not remove"));
    struct stat st;
    EXPECT_EQ(lstat(dir.file("loopA").c_str(), &st), 0);
}

} // namespace
} // namespace e2d::test
