// The record-only analytics and tracking stand-ins: every call kept in
// memory and as a JSON line in the caches folder, online parameters from a
// local JSON file with the ready notice from another thread, and device ids.

#include "host/analytics/AnalyticsClient.h"
#include "host/device/DeviceInfo.h"
#include "host/runtime/DispatchQueue.h"
#include "host/runtime/NotificationCenter.h"
#include "host/runtime/Paths.h"
#include "host/tracking/TrackingClient.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <thread>

namespace host {
namespace {

using analytics::AnalyticsClient;
using tracking::TrackingClient;

// Reads the whole file as bytes; a file that is missing gives an empty string.
std::string readText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Points the caches folder and the resource folder into a temporary directory, so the log files
// and OnlineParams.json belong to each test.
class ClientLogsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        paths::setCachesDirectory(temp.file("caches/"));
        paths::setResourcePath(temp.file("bundle/"));
        device::forgetAdvertisingIdentifier();
        AnalyticsClient::shared().reset();
        TrackingClient::shared().reset();
    }
    void TearDown() override
    {
        // Waits up to 10 s for background work such as parameter refreshes to finish before the
        // clients are reset.
        globalQueue().waitUntilIdle(10);
        AnalyticsClient::shared().reset();
        TrackingClient::shared().reset();
        device::forgetAdvertisingIdentifier();
    }
    e2d::test::TempDir temp;
};

TEST_F(ClientLogsTest, CallsAreKeptAsJsonLines)
{
    AnalyticsClient& client = AnalyticsClient::shared();
    // The file is set before start so that start is the first line written.
    client.log().setFile(paths::cachesFile("analytics.jsonl"));
    client.start("app-1", "appStore");
    // Logged under the name itemBuyInLevel; the price 5000000000 does not fit in 32 bits and must
    // appear as an exact integer, and the non-ASCII currency stays as plain UTF-8.
    client.itemBuy("sword", "arms", 1, 5000000000LL, "金币", "smith", "1-2");
    client.event("open", "menu");
    EXPECT_EQ(client.log().lines(),
              (std::vector<std::string>{R"({"call":"start","values":["app-1","appStore"]})",
                                        R"({"call":"itemBuyInLevel","values":["sword","arms",1,5000000000,"金币","smith","1-2"]})",
                                        R"({"call":"eventWithLabel","values":["open","menu"]})"}));
    const std::string file = readText(temp.file("caches/analytics.jsonl"));
    // Each call is written to the file as one line ending in a newline, in the same order as the
    // lines kept in memory.
    EXPECT_EQ(file, client.log().lines()[0] + "\n" + client.log().lines()[1] + "\n" + client.log().lines()[2] + "\n");
    struct stat info;
    ASSERT_EQ(stat(temp.file("caches/analytics.jsonl").c_str(), &info), 0);
    // Only the owner may read or write the log file.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    TrackingClient& tracker = TrackingClient::shared();
    tracker.log().setFile(paths::cachesFile("tracking.jsonl"));
    tracker.start("key-1", "_default_");
    // An empty optional is written as JSON null.
    tracker.login(std::nullopt);
    // The float 6.0f is written as 6.
    tracker.paymentStart("3", "vqPay", "CNY", 6.0f);
    EXPECT_TRUE(tracker.isStarted());
    EXPECT_EQ(tracker.appKey(), "key-1");
    EXPECT_EQ(readText(temp.file("caches/tracking.jsonl")),
              R"({"call":"start","values":["key-1","_default_"]})"
              "\n"
              R"({"call":"login","values":[null]})"
              "\n"
              R"({"call":"paymentStart","values":["3","vqPay","CNY",6]})"
              "\n");
    EXPECT_EQ(tracker.deviceId(), device::advertisingIdentifier());
}

TEST_F(ClientLogsTest, OnlineParametersComeFromTheLocalFile)
{
    AnalyticsClient& client = AnalyticsClient::shared();
    ASSERT_TRUE(temp.write("bundle/OnlineParams.json", R"({"cap": 40, "name": "hello", "list": [1]})"));
    // The file is read only at start, so before start the fallback 1 comes back.
    EXPECT_EQ(client.intParameter("cap", 1), 1); // nothing read before the start
    client.start("app-1", "appStore");
    EXPECT_EQ(client.intParameter("cap", 1), 40);
    EXPECT_EQ(client.stringParameter("name", std::string("x")), std::optional<std::string>("hello"));
    // An array is not text, so the given fallback, here nullopt, is returned.
    EXPECT_EQ(client.stringParameter("list", std::nullopt), std::nullopt); // not a text
    EXPECT_EQ(client.intParameter("missing", 9), 9);

    // A refresh reads the file again and says so from another thread.
    std::atomic<int> notices{0};
    std::atomic<bool> onMainThread{false};
    // The observer compares this id with its own thread's to learn where the notice was posted
    // from.
    std::thread::id main = std::this_thread::get_id();
    NotificationCenter::defaultCenter().addObserver(this, analytics::kParametersReadyNotification,
                                                    [&](const Notification&) {
                                                        onMainThread = std::this_thread::get_id() == main;
                                                        ++notices;
                                                    });
    // The new value is the text "41", which intParameter still reads as the number 41.
    ASSERT_TRUE(temp.write("bundle/OnlineParams.json", R"({"cap": "41"})"));
    client.refreshOnlineParameters();
    // Returns whether the queue became idle within 10 s, which is also when the refresh and its
    // notice have finished.
    ASSERT_TRUE(globalQueue().waitUntilIdle(10));
    EXPECT_EQ(notices, 1);
    EXPECT_FALSE(onMainThread);
    EXPECT_EQ(client.intParameter("cap", 1), 41);
    // A damaged file leaves the parameters as they were.
    ASSERT_TRUE(temp.write("bundle/OnlineParams.json", "{cap"));
    client.refreshOnlineParameters();
    ASSERT_TRUE(globalQueue().waitUntilIdle(10));
    EXPECT_EQ(notices, 2);
    EXPECT_EQ(client.intParameter("cap", 1), 41);
    // The observer captures locals by reference, so it is removed before they go out of scope.
    NotificationCenter::defaultCenter().removeObserver(this);

    // The device id: the advertising identifier's digits, or what was set.
    std::optional<std::string> id = client.deviceId();
    ASSERT_TRUE(id);
    EXPECT_EQ(id->size(), 32u);
    // Setting nullopt clears the id, and it does not fall back to the advertising identifier.
    client.setDeviceId(std::nullopt);
    EXPECT_EQ(client.deviceId(), std::nullopt);
}

} // namespace
} // namespace host
