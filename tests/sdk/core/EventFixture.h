#pragma once
// The event queues' test bed: the maker's servers on the loopback address
// (the SDK pointed at their open and ad-event bases), caches folder, bundle
// and user defaults in the test's temporary folder, a fresh main loop, a
// pinned calendar clock, both queues stopped, and every log line kept.

#include "host/runtime/Json.h"
#include "host/runtime/Log.h"
#include "host/runtime/WallClock.h"
#include "sdk/core/EventFile.h"
#include "sdk/core/SdkServers.h"
#include "sdk/core/VQAdEventManager.h"
#include "sdk/core/VQEventManager.h"
#include "tests/support/SdkTestBed.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

namespace core_test {

using e2d::Value;
using e2d::ValueMap;
using e2d::ValueVector;
using e2d::test::MakerReply;
using e2d::test::MakerRequest;
using e2d::test::MakerServer;
using e2d::test::MakerServers;

constexpr int64_t kNow = 1700000000; // the pinned calendar time

class EventFixture : public e2d::test::SdkTestBed {
protected:
    EventFixture() : SdkTestBed(4) {}

    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(SdkTestBed::SetUp());
        host::wallclock::pin(kNow);
        sdk::servers::setOpenServer(servers.openBase());
        sdk::servers::setAdEventServer(servers.adEventBase());
        VQAdEventManager::resetForTesting();
        VQEventManager::resetForTesting();
        logCapture.clear(); // what the test itself logs
    }

    void TearDown() override
    {
        VQAdEventManager::resetForTesting();
        VQEventManager::resetForTesting();
        drain();
        SdkTestBed::TearDown();
        host::wallclock::unpin();
        sdk::servers::setOpenServer("");
        sdk::servers::setAdEventServer("");
    }

    std::vector<MakerRequest> housePosts() const { return servers.requests(MakerServer::AdEvent, "/vq/a/e1"); }
    std::vector<MakerRequest> sdkPosts() const { return servers.requests(MakerServer::Open, "/event"); }
    // Waits for the n-th post to `path` and for its reply to be handled.
    bool waitForPosts(size_t count, bool house)
    {
        bool arrived = drive([&] { return (house ? housePosts() : sdkPosts()).size() >= count; });
        settle();
        return arrived;
    }

    // A house-ad entry whose event happened `age` seconds before kNow.
    static Value houseEntry(int id, int64_t age = 60)
    {
        return Value(ValueMap{{"data", Value(ValueMap{{"a", Value("res" + std::to_string(id))},
                                                      {"b", Value("ad")},
                                                      {"c", Value(id)},
                                                      {"d", Value(static_cast<int>(kNow - age))},
                                                      {"e", Value("ID")},
                                                      {"f", Value(2)}})}});
    }
    // An SDK entry of an event `age` seconds before kNow.
    static Value sdkEntry(int id, int64_t age = 60)
    {
        std::string time = std::to_string(kNow - age);
        return Value(ValueMap{{"sid_index", Value(std::to_string(id))},
                              {"sid", Value("run")},
                              {"occur_time", Value(time)},
                              {"data", Value(ValueMap{{"sid_index", Value(std::to_string(id))},
                                                      {"occur_time", Value(time)},
                                                      {"type", Value("3")}})}});
    }
    static void writeEntries(const ValueVector& entries) { ASSERT_TRUE(sdk::EventFile::write(entries)); }
    // The ids ("c" of house entries, "sid_index" of SDK entries) left in the file, in order.
    static std::vector<std::string> idsInFile()
    {
        std::vector<std::string> ids;
        for (const Value& entry : sdk::EventFile::read()) {
            ids.push_back(sdk::EventFile::isSdkEntry(entry) ? "s" + host::stringValue(host::member(entry, "sid_index"))
                                                            : "h" + host::stringValue(host::member(entry, "data", "c")));
        }
        return ids;
    }
    // The ids a post carried, as idsInFile names them.
    static std::vector<std::string> idsPosted(const MakerRequest& request)
    {
        std::vector<std::string> ids;
        for (const Value& data : request.json.asValueVector()) {
            const Value& index = host::member(data, "sid_index");
            ids.push_back(index.getType() != Value::Type::NONE ? "s" + host::stringValue(index)
                                                                : "h" + host::stringValue(host::member(data, "c")));
        }
        return ids;
    }
};

} // namespace core_test
