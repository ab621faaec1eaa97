// The longest frame of the SDK's start while the maker's servers answer
// every request of it (the ad switch, the tracking key, asked up to 11
// times, the ad configuration, the pay switch and the first event post)
// with replies past the reply bound (2 MB of text, or arrays nested 500
// deep), with replies just under it (900 KB, read and taken), and with
// small ones. The frames are the main loop's drives, as the game makes one
// a frame; what they cost is what the replies leave to the main loop. The
// servers are a stand-in on the loopback address.
//
// The machine is shared: each case runs several starts by turns, and its
// figure is the median of their longest frames. The ratio holds the refused
// 2 MB replies' longest frame to a budget of 100 ms.

#include "bench/support/BenchMain.h"

#include "host/runtime/DispatchQueue.h"
#include "host/runtime/Json.h"
#include "host/runtime/MainLoop.h"
#include "host/runtime/Paths.h"
#include "host/runtime/UserDefaults.h"
#include "sdk/core/SdkServers.h"
#include "sdk/core/VQEventManager.h"
#include "sdk/core/VQPay.h"
#include "sdk/core/VQSdk.h"
#include "tests/support/MakerServers.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace e2d::bench {
namespace {

using Clock = std::chrono::steady_clock;
using test::MakerReply;
using test::MakerServer;
using test::MakerServers;
using test::object;

constexpr int kRounds = 5;
// Wall time each start is driven for: every reply has come and gone by then.
constexpr double kStartSeconds = 1.5;
constexpr double kFrameSeconds = 1.0 / 60;
constexpr double kBudgetMs = 100;

enum class Kind { Small, UnderTheBound, TwoMegabytes, Nested500Deep };

struct Case {
    const char* name;
    Kind kind;
};

double millis(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

// `meaning` (a JSON object) as the kind of reply asked for.
MakerReply reply(const Value& meaning, Kind kind)
{
    switch (kind) {
    case Kind::Small:
        break;
    case Kind::UnderTheBound:
        return MakerReply::padded(meaning, 900 * 1024);
    case Kind::TwoMegabytes:
        return MakerReply::padded(meaning, 2 * 1024 * 1024);
    case Kind::Nested500Deep:
        return MakerReply::nested(meaning, 500);
    }
    MakerReply small;
    small.body = host::json::write(meaning);
    return small;
}

// A configuration of two networks, as the open server sends it.
Value adConfiguration()
{
    auto network = [](const char* name, int type) {
        return Value(ValueMap{{"name", Value(name)}, {"type", Value(type)}, {"key", Value("k")}});
    };
    auto rate = [](const char* name) { return Value(ValueMap{{"name", Value(name)}, {"rate", Value(50)}}); };
    ValueMap iosad{{"config", Value(ValueVector{network("AdMob", 1), network("GDTMob", 4)})},
                   {"rate", Value(ValueMap{{"instl", Value(ValueVector{rate("AdMob"), rate("GDTMob")})}})},
                   {"control", Value("adRate")},
                   {"reward", Value("5")},
                   {"showbuoy", Value(1)}};
    return object("iosad", Value(iosad));
}

// One start of the SDK against `servers` answering with `kind`; answers its
// longest frame in milliseconds.
double longestStartFrame(MakerServers& servers, Kind kind)
{
    VQSdk::resetForTesting();
    VQPay::resetForTesting();
    VQEventManager::resetForTesting();
    host::MainLoop::main().reset();
    host::MainLoop::main().bindToCurrentThread();
    servers.clearScripts();
    servers.scriptConfig("ad", reply(object("ad", object("result", object("showAD", Value(1)))), kind));
    servers.scriptConfig("iOSInit", reply(object("iOSInit", object("reyunAppkey", Value("bench-key"))), kind));
    servers.scriptConfig("iosad", reply(adConfiguration(), kind));
    servers.scriptConfig("vqPlatformPaySwitch", reply(object("vqPlatformPaySwitch", object("VQPay", Value(0))), kind));
    servers.script(MakerServer::Open, "/event",
                   reply(object("result", Value(ValueMap{{"resultCode", Value(0)}, {"time", Value(3)}})), kind));

    VQSDKParam param;
    param.appid = "1001";
    param.openAd = true;
    param.openPay = true;
    const auto begin = Clock::now();
    double longest = 0;
    {
        const auto start = Clock::now();
        VQSdk::sharedSdk().setAppKey(param, 200, nullptr);
        longest = millis(Clock::now() - start);
    }
    while (std::chrono::duration<double>(Clock::now() - begin).count() < kStartSeconds) {
        const auto start = Clock::now();
        host::MainLoop::main().advance(kFrameSeconds);
        longest = std::max(longest, millis(Clock::now() - start));
    }
    host::globalQueue().waitUntilIdle();
    host::urlLoadingQueue().waitUntilIdle();
    host::MainLoop::main().runPending();
    return longest;
}

} // namespace
} // namespace e2d::bench

int main(int argc, char** argv)
{
    using namespace e2d::bench;
    const int status = runBenchmarks(argc, argv);

    std::string folder = (std::filesystem::temp_directory_path() / "e2d-bench-XXXXXX").string();
    if (!mkdtemp(folder.data()) || mkdir((folder + "/bundle").c_str(), 0700) != 0 ||
        mkdir((folder + "/caches").c_str(), 0700) != 0) {
        std::fprintf(stderr, "bench_sdk_reply_frames: no temporary folder\n");
        return 1;
    }
    host::paths::setResourcePath(folder + "/bundle/");
    host::paths::setCachesDirectory(folder + "/caches/");
    host::UserDefaults::resetStandard();
    MakerServers servers;
    if (!servers.start()) {
        std::fprintf(stderr, "bench_sdk_reply_frames: the servers' stand-in did not start\n");
        return 1;
    }
    sdk::servers::setOpenServer(servers.openBase());
    sdk::servers::setAdEventServer(servers.adEventBase());

    const std::vector<Case> cases = {
        {"small_replies", Kind::Small},
        {"900kb_replies_taken", Kind::UnderTheBound},
        {"2mb_replies_refused", Kind::TwoMegabytes},
        {"500_deep_replies_refused", Kind::Nested500Deep},
    };
    std::vector<std::vector<double>> longest(cases.size());
    for (int round = 0; round < kRounds; ++round) {
        for (size_t turn = 0; turn < cases.size(); ++turn) {
            const size_t index = (turn + static_cast<size_t>(round)) % cases.size();
            longest[index].push_back(longestStartFrame(servers, cases[index].kind));
        }
    }
    for (size_t i = 0; i < cases.size(); ++i) {
        report(std::string("sdk_start_longest_frame_") + cases[i].name, median(longest[i]), "ms");
    }
    ratio("sdk_start_longest_frame_2mb_replies_over_100ms_budget", median(longest[2]) / kBudgetMs, "<", 1.0);

    VQSdk::resetForTesting();
    VQPay::resetForTesting();
    VQEventManager::resetForTesting();
    servers.stop();
    std::filesystem::remove_all(folder);
    return status;
}
