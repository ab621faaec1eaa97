/*
 * Tests the SDK's plist file helpers and its server-address checks inside a temporary caches
 * directory. A one-key save leaves a file holding only that key, readable and writable by the
 * owner alone. A null value is refused without touching the old file, and a save into a missing
 * folder still reports true. checkSecure warns about a plain http address only once, and
 * setOpenServer drops a trailing slash.
 */
#include "host/runtime/Paths.h"
#include "sdk/core/SdkFiles.h"
#include "sdk/core/SdkServers.h"
#include "host/runtime/Json.h"
#include "host/runtime/Log.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using e2d::Value;
using e2d::ValueMap;

namespace {

// Reads the whole file byte for byte, so a missing file gives an empty string.
std::string contents(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(SdkFilesTest, OneKeySaveReplacesTheWholeFileAndIgnoresNothing)
{
    e2d::test::TempDir temp;
    // Points the caches directory at the temporary folder, so cachesFilePath resolves inside it.
    host::paths::setCachesDirectory(temp.path());
    std::string path = sdk::cachesFilePath("/user.dat");
    EXPECT_EQ(path, temp.file("user.dat"));

    ASSERT_TRUE(sdk::saveOneKeyPlist(Value(ValueMap{{"a", Value(1)}, {"b", Value(2)}}), path, "old"));
    std::string before = contents(path);
    // A null Value answers false and leaves the earlier file byte for byte as it was.
    EXPECT_FALSE(sdk::saveOneKeyPlist(Value(), path, "user"));
    EXPECT_EQ(contents(path), before); // untouched

    ValueMap user{{"user", Value(ValueMap{{"a", Value("vq1")}})}, {"session", Value(ValueMap{{"a", Value("t")}})}};
    ASSERT_TRUE(sdk::saveOneKeyPlist(Value(user), path, "user"));
    ValueMap back;
    ASSERT_TRUE(sdk::readPlistDictionary(path, back));
    // Only one key is read back: the "old" key from the first save is gone, so the file is
    // replaced rather than merged.
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(host::member(back["user"], "user", "a").asString(), "vq1");
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // Only the owner's read and write bits may be set.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // A write that cannot happen is logged and still answers true, as callers expect.
    EXPECT_TRUE(sdk::saveOneKeyPlist(Value(1), temp.file("missing-folder/x.dat"), "k"));
    // The failed write left no file behind, so reading it fails.
    EXPECT_FALSE(sdk::readPlistDictionary(temp.file("missing-folder/x.dat"), back));
}

TEST(SdkServersTest, PlainAddressesAreWarnedAboutOnce)
{
    std::vector<std::string> lines;
    int sink = host::addLogSink([&](host::LogChannel, const std::string& text) { lines.push_back(text); });
    EXPECT_TRUE(sdk::servers::checkSecure("https://open.maker.test", "open server"));
    EXPECT_FALSE(sdk::servers::checkSecure("http://open.maker.test", "open server"));
    EXPECT_FALSE(sdk::servers::checkSecure("http://open.maker.test", "open server"));
    host::removeLogSink(sink);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("http://open.maker.test"), std::string::npos);

    // The trailing slash is dropped, and the ad event server is still empty here.
    sdk::servers::setOpenServer("https://open.maker.test/");
    EXPECT_EQ(sdk::servers::openServer(), "https://open.maker.test");
    EXPECT_EQ(sdk::servers::adEventServer(), "");
}

} // namespace
