// Every reply of the maker's servers is bounded before it is read, and the
// replies that come back while the game runs are read away from the main
// loop. A reply of 2 MB, or one nested 500 deep, to every request of the
// SDK's start is refused with one line each, on the URL-loading queue, and
// taken as a malformed reply: each reply here would have switched something
// on had it been read (ads, the tracking client, platform pay, the event
// post's confirmation), and none does.

#include "SdkFixture.h"

#include "host/runtime/Log.h"
#include "sdk/core/SdkRequests.h"

#include <mutex>

namespace core_test {
namespace {

// How a reply oversteps the bound.
enum class Hostile { Large, Deep };

struct Case {
    const char* name;
    Hostile kind;
    const char* why; // the refusal's reason
};

using e2d::test::object;

// `meaning` (a JSON object) with one more member that oversteps the bound:
// 2 MB of text, or arrays nested 500 deep (about 1 KB).
MakerReply hostile(const Value& meaning, Hostile kind)
{
    return kind == Hostile::Large ? MakerReply::padded(meaning, 2 * 1024 * 1024) : MakerReply::nested(meaning, 500);
}

void PrintTo(const Case& c, std::ostream* out)
{
    *out << c.name;
}

class ReplyBoundsTest : public SdkFixture, public ::testing::WithParamInterface<Case> {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(SdkFixture::SetUp());
        _sink = host::addLogSink([this](host::LogChannel, const std::string& text) {
            if (text.find("reply refused") != std::string::npos) {
                std::lock_guard<std::mutex> lock(_mutex);
                _refusals.push_back({text, host::MainLoop::main().isMainThread()});
            }
        });
    }
    void TearDown() override
    {
        host::removeLogSink(_sink);
        SdkFixture::TearDown();
    }

    struct Refusal {
        std::string line;
        bool onMainThread;
    };
    std::vector<Refusal> refusals()
    {
        std::lock_guard<std::mutex> lock(_mutex);
        return _refusals;
    }
    size_t refusalsOf(const std::string& line)
    {
        size_t count = 0;
        for (const Refusal& refusal : refusals()) {
            count += refusal.line.find(line) != std::string::npos;
        }
        return count;
    }

private:
    int _sink = 0;
    std::mutex _mutex;
    std::vector<Refusal> _refusals;
};

TEST_P(ReplyBoundsTest, EveryStartReplyPastTheBoundIsRefusedOffTheMainLoop)
{
    const Case& c = GetParam();
    const Value showAd = object("ad", object("result", object("showAD", Value(1))));
    const Value trackKey = object("iOSInit", object("reyunAppkey", Value("hostile-key")));
    const Value platformPay = object("vqPlatformPaySwitch", object("VQPay", Value(1)));
    const Value confirmed =
        object("result", Value(ValueMap{{"resultCode", Value(0)}, {"time", Value(1)}}));
    servers.scriptConfig("ad", hostile(showAd, c.kind));
    servers.scriptConfig("iOSInit", hostile(trackKey, c.kind));
    servers.scriptConfig("vqPlatformPaySwitch", hostile(platformPay, c.kind));
    servers.scriptConfig("iOSGamePersonal", hostile(object("iOSGamePersonal", object("a", Value(1))), c.kind));
    servers.script(MakerServer::Open, "/event", hostile(confirmed, c.kind));
    servers.script(MakerServer::Open, "/vq/online/app/init", hostile(confirmed, c.kind));

    startSdk();
    const std::string why = std::string(" reply refused: it is ") + c.why;
    ASSERT_TRUE(waitUntil([&] {
        return sdkCalled("AdItDidFailed:-4") && logged("== Load TrackKey Fail") && logged("== init pay error ") &&
               refusalsOf("/event" + why) == 1;
    })) << "refused: " << refusals().size();

    // One line for each reply; the tracking key is asked for 11 times.
    EXPECT_EQ(refusalsOf("== ad" + why), 1u);
    EXPECT_EQ(refusalsOf("== iOSInit" + why), 11u);
    EXPECT_EQ(refusalsOf("== vqPlatformPaySwitch" + why), 1u);
    EXPECT_EQ(refusalsOf("== /vq/online/app/init" + why), 1u);
    // Each was read on the URL-loading queue, never on the main thread.
    for (const Refusal& refusal : refusals()) {
        EXPECT_FALSE(refusal.onMainThread) << refusal.line;
    }
    // Each took its sender's path for a reply that is not JSON.
    EXPECT_FALSE(VQSdk::adSwitch()) << "ads are off";
    EXPECT_TRUE(servers.configRequests("iosad").empty());
    EXPECT_TRUE(tracked("start").empty()) << "the tracking client stays unstarted";
    EXPECT_FALSE(VQPay::sharedPay().VQPayApi) << "platform pay stays off";
    EXPECT_FALSE(hasSavedConfig());
    EXPECT_FALSE(sdk::EventFile::firstData(20, sdk::EventFile::isSdkEntry).empty()) << "the start event stays";

    // The custom parameters wait for their reply on the caller's thread; it
    // is bounded the same way and counts as no answer.
    Value custom = VQSdk::sharedSdk().getCustomParam();
    EXPECT_EQ(refusalsOf("== iOSGamePersonal" + why), 1u);
    EXPECT_TRUE(host::isDictionary(custom) && custom.asValueMap().empty());
}

INSTANTIATE_TEST_SUITE_P(Replies, ReplyBoundsTest,
                         ::testing::Values(Case{"TwoMegabytes", Hostile::Large, "larger than 1048576 bytes"},
                                           Case{"Nested500Deep", Hostile::Deep, "nested deeper than 32 levels"}),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

} // namespace
} // namespace core_test
