// "file:" URLs made from paths and read back into paths.

#include "host/runtime/FileURL.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace host {
namespace {

// Each case must hold both ways: the path escapes to exactly this URL, and that URL reads back to
// exactly this path.
TEST(FileURLTest, PathsAreEscapedAndReadBack)
{
    struct Case {
        const char* path;
        const char* url;
    } cases[] = {
        {"/res/page.html", "file:///res/page.html"},
        {"/sub dir/a%b#c?.html", "file:///sub%20dir/a%25b%23c%3F.html"},
        {"/caf\xC3\xA9/x", "file:///caf%C3%A9/x"},
    };
    for (const Case& c : cases) {
        // Space, '%', '#' and '?' are percent-escaped, and bytes above ASCII are escaped one by
        // one in upper-case hex, so "sub dir" becomes "sub%20dir".
        EXPECT_EQ(fileURLWithPath(c.path), c.url);
        EXPECT_EQ(pathOfFileURL(c.url), std::optional<std::string>(c.path)) << c.url;
    }
}

TEST(FileURLTest, OnlyAbsoluteFileURLsNameAPath)
{
    struct Case {
        const char* url;
        // nullopt means the URL names no path: another host, a relative or non-file URL, or an
        // escape that decodes to a NUL byte. A malformed escape such as "%zz" is kept as written,
        // and "localhost", an upper-case scheme, a query and a fragment are all accepted.
        std::optional<std::string> path;
    } cases[] = {
        {"FILE://localhost/etc/x", std::string("/etc/x")},
        {"file:///a/b?query#part", std::string("/a/b")},
        {"file:///a/%2e%2e/b", std::string("/a/../b")}, // decoded as it stands; the caller resolves it
        {"file://otherhost/a", std::nullopt},
        {"file:relative/a", std::nullopt},
        {"http://127.0.0.1/a", std::nullopt},
        {"file:///a%00b", std::nullopt},
        {"file:///a%zz", std::string("/a%zz")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pathOfFileURL(c.url), c.path) << c.url;
    }
}

} // namespace
} // namespace host
