// What the SDK keeps of a server's reply is bounded: content nested too deep
// or too large is refused with a line that says why and leaves the old file
// in place; the facade takes such an ad configuration reply as a malformed
// one; and a reply of tens of thousands of networks is read and refused
// on the URL-loading queue, never in a drive of the main loop.

#include "SdkFixture.h"

#include "host/runtime/Log.h"

#include <chrono>
#include <fstream>
#include <iterator>
#include <mutex>
#include <vector>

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
        // Where the refusal is made: on the URL-loading queue, never in a
        // drive of the main loop.
        std::mutex mutex;
        std::vector<bool> refusedOnMainThread;
        const auto sink = host::addLogSink([&](host::LogChannel, const std::string& text) {
            if (text.find("iosad reply refused") != std::string::npos) {
                std::lock_guard<std::mutex> lock(mutex);
                refusedOnMainThread.push_back(host::MainLoop::main().isMainThread());
            }
        });
        startSdk(true, false);
        // Drive the main loop as frames do; the wall clock only keeps a
        // failure from hanging the test.
        const auto start = std::chrono::steady_clock::now();
        while (!sdkCalled("AdInitDidFinished") && std::chrono::steady_clock::now() - start < std::chrono::seconds(120)) {
            host::MainLoop::main().advance(1.0 / 60);
        }
        host::removeLogSink(sink);
        ASSERT_TRUE(sdkCalled("AdInitDidFinished"));
        EXPECT_EQ(refusedOnMainThread, std::vector<bool>{false}) << "one refusal, made off the main loop";
        EXPECT_TRUE(logged(std::string("== iosad reply refused: it is ") + c.refusal));
        EXPECT_EQ(contents(sdk::cachesFilePath("/VQadconfig.plist")), saved) << "the saved configuration stays in force";
    }
}

} // namespace
} // namespace core_test
