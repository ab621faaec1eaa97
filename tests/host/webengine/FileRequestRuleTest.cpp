// Which "file:" URLs a page may load: those whose file really lies inside
// the resource folder, with names of spaces and escapes, missing files and
// links within it; not a file outside it named directly, through a link,
// through an encoded ".." (read as words and as the kernel walks it) or on
// another host.

#include "host/runtime/FileURL.h"
#include "host/webengine/FileRequestRule.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

namespace e2d::test {
namespace {

using host::web::fileRequestAllowed;
using host::web::realFolders;

TEST(FileRequestRuleTest, OnlyFilesThatReallyLieInsideTheResourceFolderLoad)
{
    // root/: p.png, "a b/p.png", sub/p.png; in/ links to sub, out/ to
    // outside/, gone/ to nothing. outside/p.png and sub/p.png beside root.
    TempDir dir;
    for (const char* file : {"root/p.png", "root/a b/p.png", "root/sub/p.png", "outside/p.png", "sub/p.png"}) {
        ASSERT_TRUE(dir.write(file, "png"));
    }
    ASSERT_EQ(symlink(dir.file("root/sub").c_str(), dir.file("root/in").c_str()), 0);
    ASSERT_EQ(symlink(dir.file("outside").c_str(), dir.file("root/out").c_str()), 0);
    ASSERT_EQ(symlink(dir.file("nothing").c_str(), dir.file("root/gone").c_str()), 0);
    const std::vector<std::string> folders = realFolders({dir.file("root")});
    ASSERT_EQ(folders.size(), 1u);
    const std::string root = host::fileURLWithPath(dir.file("root"));
    const std::string outside = host::fileURLWithPath(dir.file("outside"));

    struct Case {
        const char* what;
        std::string url;
        bool allowed;
    };
    const Case cases[] = {
        {"a file inside", root + "/p.png", true},
        {"an escaped space", root + "/a%20b/p.png", true},
        {"a query and a fragment", root + "/p.png?v=1#top", true},
        {"a link to a folder inside", root + "/in/p.png", true},
        {"an encoded .. that stays inside", root + "/sub%2f..%2fp.png", true},
        {"a missing file", root + "/none.png", true},
        {"a missing folder", root + "/none/deeper/p.png", true},
        {"localhost", "file://localhost" + dir.file("root/p.png"), true},
        {"not a file URL", "https://example.com/p.png", true},
        {"a file outside", outside + "/p.png", false},
        {"a link to a folder outside", root + "/out/p.png", false},
        {"a dangling link", root + "/gone/p.png", false},
        {"an encoded ..", root + "/..%2foutside/p.png", false},
        {"an encoded .. in capitals", root + "/..%2Foutside/p.png", false},
        {"encoded dots and slash", root + "/%2e%2e%2foutside/p.png", false},
        // As words root/sub/p.png, as the kernel walks it (out/.. is the
        // test's folder) sub/p.png beside root: both readings must stay inside.
        {"the two readings differ", root + "/out%2f..%2fsub/p.png", false},
        {"a missing folder climbed out of", root + "/none%2f..%2f..%2foutside/p.png", false},
        {"another host", "file://example.com" + dir.file("root/p.png"), false},
        {"a NUL", root + "/p.png%00.txt", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fileRequestAllowed(c.url, folders), c.allowed) << c.what << ": " << c.url;
    }
    // Without a folder no file loads.
    EXPECT_FALSE(fileRequestAllowed(root + "/p.png", {}));
}

} // namespace
} // namespace e2d::test
