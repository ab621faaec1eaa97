/*
 * Checks the host's storage and messaging pieces from the outside: property-list files, user
 * defaults, the caches and resource paths, bundle information, and the notification centre. Each
 * test builds its own temporary folder or centre, so nothing carries over between tests except the
 * process environment and the path settings. The paths and defaults tests first point the path
 * settings at their folder and then reset whatever was read before. File checks go through the two
 * small helpers below, which report permission bits and folder contents.
 */
#include "host/runtime/Bundle.h"
#include "host/runtime/Json.h"
#include "host/runtime/NotificationCenter.h"
#include "host/runtime/Paths.h"
#include "host/runtime/PlistFile.h"
#include "host/runtime/UserDefaults.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <string>
#include <vector>

using e2d::Value;
using e2d::ValueMap;
using e2d::ValueVector;

namespace {

// Returns only the permission bits, so 0600 compares directly. If stat fails, st stays zeroed and
// the result is 0, which makes any mode expectation fail rather than pass by accident.
mode_t modeOf(const std::string& path)
{
    struct stat st {};
    stat(path.c_str(), &st);
    return st.st_mode & 0777;
}

// Lists every entry in the folder except "." and "..". A folder that cannot be opened gives an
// empty list.
std::vector<std::string> filesIn(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* entry = readdir(dir)) {
            std::string name = entry->d_name;
            if (name != "." && name != "..") {
                names.push_back(name);
            }
        }
        closedir(dir);
    }
    return names;
}

// The single-entry listing after the write shows that any temporary file used during the write is
// gone. The 0600 check shows the file is readable by its owner only.
TEST(PlistFileTest, NestedValuesRoundTripOwnerOnlyWithNoTemporaryLeft)
{
    e2d::test::TempDir temp;
    ValueMap session{{"a", Value("token")}, {"n", Value(3)}};
    ValueVector accounts{Value(ValueMap{{"a", Value("vq1")}, {"b", Value("9e107d9d372bb6826bd81d3542a419d6")}}),
                         Value(ValueMap{{"a", Value("vq2")}})};
    // "gone" holds a null Value, which has no property-list form, so the read-back below expects
    // the key to be dropped rather than stored.
    ValueMap dict{{"accounts", Value(accounts)}, {"session", Value(session)}, {"flag", Value(true)},
                  {"ratio", Value(0.25)}, {"gone", Value()}};
    std::string path = temp.file("account.dat");
    ASSERT_TRUE(host::plist::writeDictionary(path, dict));
    EXPECT_EQ(modeOf(path), 0600u);
    EXPECT_EQ(filesIn(temp.path()), std::vector<std::string>{"account.dat"});

    ValueMap back;
    ASSERT_TRUE(host::plist::readDictionary(path, back));
    EXPECT_EQ(back.count("gone"), 0u); // no property-list form
    ASSERT_EQ(back["accounts"].asValueVector().size(), 2u);
    EXPECT_EQ(host::member(back["accounts"].asValueVector()[0], "b").asString(), "9e107d9d372bb6826bd81d3542a419d6");
    EXPECT_EQ(host::member(back["session"], "n").asInt(), 3);
    EXPECT_TRUE(back["flag"].asBool());
    EXPECT_DOUBLE_EQ(back["ratio"].asDouble(), 0.25);

    // A second write replaces the whole file.
    ASSERT_TRUE(host::plist::writeDictionary(path, ValueMap{{"only", Value(1)}}));
    ASSERT_TRUE(host::plist::readDictionary(path, back));
    EXPECT_EQ(back.size(), 1u);
}

// A failed read must return false and must also empty the output map. dict starts with one key so
// that the clearing can be seen.
TEST(PlistFileTest, MissingOrDamagedFilesReadAsNothing)
{
    e2d::test::TempDir temp;
    ValueMap dict{{"x", Value(1)}};
    EXPECT_FALSE(host::plist::readDictionary(temp.file("none.plist"), dict));
    EXPECT_TRUE(dict.empty());
    // These are an empty file, a truncated dictionary, text that is not XML, and a well-formed
    // list whose root is an array rather than a dictionary.
    const char* damaged[] = {"", "<plist><dict><key>a</key>", "not xml at all", "<plist><array/></plist>"};
    for (const char* bytes : damaged) {
        ASSERT_TRUE(temp.write("bad.plist", bytes));
        EXPECT_FALSE(host::plist::readDictionary(temp.file("bad.plist"), dict)) << bytes;
    }
}

// Setters change only this instance's memory. Another instance on the same path reads the file, so
// it sees the values only after synchronize writes them.
TEST(UserDefaultsTest, ValuesReachOtherInstancesOnlyAfterSynchronize)
{
    e2d::test::TempDir temp;
    std::string path = temp.file("defaults.plist");
    host::UserDefaults first(path);
    first.setBool("isLogout", true);
    first.setString("userName", "vq1");
    first.setInteger("count", 12);
    {
        host::UserDefaults early(path);
        EXPECT_FALSE(early.hasKey("userName"));
    }
    ASSERT_TRUE(first.synchronize());
    EXPECT_EQ(modeOf(path), 0600u);

    host::UserDefaults second(path);
    EXPECT_TRUE(second.boolForKey("isLogout"));
    EXPECT_EQ(second.stringForKey("userName"), "vq1");
    EXPECT_EQ(second.integerForKey("count"), 12);
    // An integer stored as 12 is read back as text "12". Likewise the text "1" reads as true and
    // "34" as 34 further down.
    EXPECT_EQ(second.stringForKey("count"), "12");

    // Removal, and reads of what is absent or stored as text.
    second.removeObject("userName");
    second.setString("flagText", "1");
    second.setString("numberText", "34");
    std::string text;
    EXPECT_FALSE(second.stringForKey("userName", &text));
    EXPECT_TRUE(second.boolForKey("flagText"));
    EXPECT_EQ(second.integerForKey("numberText"), 34);
    EXPECT_FALSE(second.boolForKey("absent"));
    EXPECT_EQ(second.integerForKey("absent"), 0);
    // Setting a null Value stores nothing, so the key is absent afterwards.
    second.setObject("gone", Value());
    EXPECT_FALSE(second.hasKey("gone"));
}

TEST(UserDefaultsTest, StandardDefaultsLiveInTheCachesFolder)
{
    e2d::test::TempDir temp;
    host::paths::setCachesDirectory(temp.file("caches"));
    // standard() would otherwise keep the path it chose earlier. Resetting makes it pick up the
    // caches folder set just above.
    host::UserDefaults::resetStandard();
    host::UserDefaults::standard().setString("k", "v");
    ASSERT_TRUE(host::UserDefaults::standard().synchronize());
    EXPECT_EQ(host::UserDefaults::standard().path(), temp.file("caches/UserDefaults.plist"));
    // The caches folder is created owner-only (0700), and the defaults file inside it is 0600.
    EXPECT_EQ(modeOf(temp.file("caches")), 0700u);
    EXPECT_EQ(modeOf(temp.file("caches/UserDefaults.plist")), 0600u);
}

TEST(PathsTest, CachesFolderFollowsXdgCacheHomeAndJoinsNamesWithOneSlash)
{
    e2d::test::TempDir temp;
    setenv("XDG_CACHE_HOME", temp.file("xdg").c_str(), 1);
    // An empty setting makes the caches folder fall back to XDG_CACHE_HOME, which was set just
    // above.
    host::paths::setCachesDirectory("");
    std::string folder = host::paths::cachesDirectory();
    EXPECT_EQ(folder.compare(0, temp.file("xdg/").size(), temp.file("xdg/")), 0);
    EXPECT_EQ(modeOf(folder), 0700u);
    // The returned folder ends in a slash, and a leading slash on the name is dropped, so both
    // spellings give the same path.
    EXPECT_EQ(host::paths::cachesFile("/user.dat"), folder + "user.dat");
    EXPECT_EQ(host::paths::cachesFile("user.dat"), folder + "user.dat");
    // "/a/b/" and "/c" join with exactly one slash between them.
    EXPECT_EQ(host::paths::join("/a/b/", "/c"), "/a/b/c");
}

TEST(BundleTest, InformationComesFromTheBundlesInfoFile)
{
    e2d::test::TempDir temp;
    ValueMap type{{"CFBundleURLSchemes", Value(ValueVector{Value("vqpay"), Value("wx123")})}};
    ValueMap info{{"CFBundleShortVersionString", Value("2.3")},
                  {"CFBundleDisplayName", Value("Star Garden")},
                  {"CFBundleURLTypes", Value(ValueVector{Value(type)})}};
    ASSERT_TRUE(host::plist::writeDictionary(temp.file("Info.plist"), info));
    host::paths::setResourcePath(temp.path());
    // Clears the cached bundle information so that info() rereads Info.plist from the new resource
    // path.
    host::bundle::reset();
    host::BundleInfo read = host::bundle::info();
    EXPECT_EQ(read.shortVersion, "2.3");
    EXPECT_EQ(read.displayName, "Star Garden");
    EXPECT_EQ(read.version, "1"); // not in the file: the default
    EXPECT_EQ(read.urlSchemes, (std::vector<std::string>{"vqpay", "wx123"}));
}

// a is registered twice, b only for posts from &sender, and c is removed by a's first callback
// during the post. On the post from &other, c is skipped and b filtered out, leaving "a:1" then "a
// again".
TEST(NotificationCenterTest, DeliversInOrderBySenderAndSurvivesRemovalDuringAPost)
{
    host::NotificationCenter centre;
    std::vector<std::string> heard;
    int a = 0, b = 0, c = 0, sender = 0, other = 0;
    centre.addObserver(&a, "move", [&](const host::Notification& n) {
        heard.push_back("a:" + n.userInfo.at("bShowMenu").asString());
        centre.removeObserver(&c); // c hears nothing more of this post
    });
    centre.addObserver(&b, "move", [&](const host::Notification&) { heard.push_back("b"); }, &sender);
    centre.addObserver(&c, "move", [&](const host::Notification&) { heard.push_back("c"); });
    centre.addObserver(&a, "move", [&](const host::Notification&) { heard.push_back("a again"); });

    centre.post("move", &other, ValueMap{{"bShowMenu", Value("1")}});
    EXPECT_EQ(heard, (std::vector<std::string>{"a:1", "a again"}));

    heard.clear();
    centre.post("move", &sender, ValueMap{{"bShowMenu", Value("0")}});
    // On the second post from &sender, b now hears it, and c stays gone from the first post.
    EXPECT_EQ(heard, (std::vector<std::string>{"a:0", "b", "a again"}));
    EXPECT_EQ(centre.observerCount(&a, "move"), 2u);
    // Removing by observer and name drops both of a's registrations at once, taking the count from
    // 2 to 0.
    centre.removeObserver(&a, "move");
    EXPECT_EQ(centre.observerCount(&a, "move"), 0u);
}

// removeObserver must not return while the callback is still running, and no later post may call
// it. The callback sleeps so that a post is likely to be in flight at the moment of removal.
TEST(NotificationCenterTest, NoCallbackRunsOnceItsObserverIsRemoved)
{
    host::NotificationCenter centre;
    std::atomic<bool> removed{false};
    std::atomic<bool> lateCall{false};
    std::atomic<int> calls{0};
    int observer = 0;
    centre.addObserver(&observer, "tick", [&](const host::Notification&) {
        ++calls;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        // removed is set only after removeObserver has returned. A callback that still sees it
        // true therefore ran after the removal.
        if (removed) {
            lateCall = true;
        }
    });
    std::atomic<bool> stop{false};
    std::thread poster([&] {
        while (!stop) {
            centre.post("tick");
        }
    });
    // Waits until the poster has delivered 20 calls, so that removal happens while posts are
    // flowing.
    while (calls < 20) {
        std::this_thread::yield();
    }
    centre.removeObserver(&observer);
    removed = true;
    // Gives the poster about 20 ms of further posting. Any call made after the removal would set
    // lateCall.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    stop = true;
    poster.join();
    EXPECT_FALSE(lateCall);
    EXPECT_EQ(centre.observerCount("tick"), 0u);
}

} // namespace
