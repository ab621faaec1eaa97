// What the SDK keeps of a server's reply is bounded: content nested too deep
// or too large is refused with a line that says why and leaves the old file
// in place; the facade takes such an ad configuration reply as a malformed
// one; and a reply of tens of thousands of networks is read and refused away
// from the main loop, so no drive of it takes long.

#include "SdkFixture.h"

#include <chrono>
#include <fstream>
#include <iterator>

namespace core_test {
namespace {

class SavedReplyBoundsTest : public SdkFixture {};

std::string contents(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// `depth` levels of dictionaries around a string.
Value nested(int depth)
{
    Value inner("bottom");
    for (int level = 0; level < depth; ++level) {
        inner = Value(ValueMap{{"n", inner}});
    }
    return inner;
}

TEST_F(SavedReplyBoundsTest, ContentPastTheBoundsIsNotSavedAndTheOldFileStays)
{
    struct Case {
        const char* name;
        Value content;
        const char* refusal; // empty: saved
    };
    const std::string big(sdk::kMaxSavedBytes / 4, 'b');
    const std::vector<Case> cases = {
        {"small", Value(ValueMap{{"a", Value(1)}}), ""},
        {"as deep as allowed", nested(sdk::kMaxSavedDepth - 1), ""},
        {"one level deeper", nested(sdk::kMaxSavedDepth), "nested deeper than 32 levels"},
        {"500 deep", nested(500), "nested deeper than 32 levels"},
        {"2,000 deep", nested(2000), "nested deeper than 32 levels"},
        {"strings past the size", Value(ValueVector(5, Value(big))), "larger than 1048576 bytes"},
        {"markup past the size", Value(ValueVector(100000, Value(ValueMap{{"k", Value(1)}}))),
         "larger than 1048576 bytes"},
    };
    const std::string path = sdk::cachesFilePath("/bounded.dat");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(sdk::saveOneKeyPlist(Value("before"), path, "k"));
        const std::string before = contents(path);
        std::string reason;
        const bool fits = sdk::fitsSavedFile(c.content, "k", &reason);
        EXPECT_EQ(fits, std::string(c.refusal).empty());
        EXPECT_EQ(reason, c.refusal);
        EXPECT_TRUE(sdk::saveOneKeyPlist(c.content, path, "k"));
        if (fits) {
            ValueMap saved;
            ASSERT_TRUE(sdk::readPlistDictionary(path, saved));
            EXPECT_EQ(host::json::write(saved["k"]), host::json::write(c.content));
        } else {
            EXPECT_EQ(contents(path), before);
            EXPECT_TRUE(logged(path + " not saved: its content is " + c.refusal));
        }
    }
}

TEST_F(SavedReplyBoundsTest, AnOversizedConfigurationReplyIsRefusedOffTheMainLoop)
{
    // A saved configuration is in force; the server answers with one that
    // holds 20,000 networks, or that is nested 500 deep.
    ValueMap deep = adConfiguration().asValueMap();
    deep["iosad"].asValueMap()["deep"] = nested(500);
    ValueMap wide = adConfiguration().asValueMap();
    ValueVector networks;
    for (int i = 0; i < 20000; ++i) {
        networks.push_back(Value(ValueMap{{"name", Value("FakeA")}, {"type", Value(1)},
                                          {"key", Value("k" + std::to_string(i))}}));
    }
    wide["iosad"].asValueMap()["config"] = Value(networks);
    struct Case {
        const char* name;
        Value reply;
        const char* refusal;
    };
    for (const Case& c : {Case{"deep", Value(deep), "nested deeper than 32 levels"},
                          Case{"wide", Value(wide), "larger than 1048576 bytes"}}) {
        SCOPED_TRACE(c.name);
        VQSdk::resetForTesting();
        sdkRecorder->calls.clear();
        ASSERT_TRUE(sdk::saveOneKeyPlist(adConfiguration(false, "7"), sdk::cachesFilePath("/VQadconfig.plist"),
                                         "adConfig"));
        const std::string saved = contents(sdk::cachesFilePath("/VQadconfig.plist"));
        servers.scriptConfigOnce("iosad", MakerReply::json(c.reply));
        startSdk(true, false);
        // Drive the main loop as frames do, timing each drive.
        double longest = 0;
        auto start = std::chrono::steady_clock::now();
        while (!sdkCalled("AdInitDidFinished") && std::chrono::steady_clock::now() - start < std::chrono::seconds(30)) {
            auto before = std::chrono::steady_clock::now();
            host::MainLoop::main().advance(1.0 / 60);
            longest = std::max(longest, std::chrono::duration<double>(std::chrono::steady_clock::now() - before).count());
        }
        ASSERT_TRUE(sdkCalled("AdInitDidFinished"));
        EXPECT_LT(longest, 1.0) << "seconds in one drive of the main loop";
        EXPECT_TRUE(logged(std::string("== iosad reply refused: it is ") + c.refusal));
        EXPECT_EQ(contents(sdk::cachesFilePath("/VQadconfig.plist")), saved) << "the saved configuration stays in force";
    }
}

} // namespace
} // namespace core_test
