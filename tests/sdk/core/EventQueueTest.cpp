/*
 * Checks the shared event file and the two queues that drain it: the house-ad queue, which posts
 * to the ad-event server, and the SDK queue, which posts to the open server. The file tests write
 * entries through the fixture, call the managers' static batch, removal and expiry passes, and
 * compare the ids left in the file. The queue tests start a manager, move the main loop's clock
 * with advance(), and check each captured post and the file afterwards. Replies are scripted per
 * test, so each reply is set before the start or tick whose post it answers.
 */
#include "EventFixture.h"

#include <algorithm>
#include <fstream>
#include <thread>

namespace core_test {
namespace {

using Ids = std::vector<std::string>;

// These empty subclasses only group the tests by subject; all state comes from EventFixture's
// SetUp and TearDown.
class EventFileTest : public EventFixture {};
class HouseAdQueueTest : public EventFixture {};
class SdkQueueTest : public EventFixture {};

// Builds the ids that idsInFile and idsPosted give house entries over an inclusive range, e.g.
// houseIds(21, 25) gives h21 to h25, five ids; a first greater than last gives an empty list.
Ids houseIds(int first, int last)
{
    Ids ids;
    for (int i = first; i <= last; ++i) {
        ids.push_back("h" + std::to_string(i));
    }
    return ids;
}

TEST_F(EventFileTest, AppendsBothShapesAndEachQueueSeesOnlyItsOwn)
{
    // A missing or damaged file reads as empty; the first append makes it.
    EXPECT_TRUE(sdk::EventFile::read().empty());
    // Text that is not a property list must read as empty rather than fail, and the append below
    // must replace it.
    std::ofstream(sdk::EventFile::path()) << "not a property list";
    EXPECT_TRUE(sdk::EventFile::read().empty());

    // A null record writes nothing, for either manager, as the two-entry count below shows.
    VQAdEventManager::savaEventData(nullptr); // nothing
    auto house = std::make_shared<VQAdEventParam>();
    house->b = "ad7";
    house->c = 3;
    house->d = kNow;
    VQAdEventManager::savaEventData(house);
    // The stored counter is given the same value the SDK record carries as its sid_index.
    host::UserDefaults::standard().setString("sidindex", "41");
    auto sdkEvent = std::make_shared<VQEventParam>();
    sdkEvent->sid = "run";
    sdkEvent->sid_index = "41";
    sdkEvent->occur_time = std::to_string(kNow);
    VQEventManager::savaEventData(sdkEvent);
    VQEventManager::savaEventData(nullptr);

    ValueVector entries = sdk::EventFile::read();
    // House record first, SDK record second: appends keep file order.
    ASSERT_EQ(entries.size(), 2u);
    const Value& houseData = host::member(entries[0], "data");
    // The house record becomes a one-key entry with six data fields; an unset field such as a is
    // written as an empty string, and c stays an integer.
    EXPECT_EQ(houseData.asValueMap().size(), 6u);
    EXPECT_EQ(host::member(houseData, "a").asString(), ""); // no value: ""
    EXPECT_EQ(host::member(houseData, "b").asString(), "ad7");
    EXPECT_EQ(host::member(houseData, "c").getType(), Value::Type::INTEGER);
    EXPECT_EQ(entries[0].asValueMap().size(), 1u);
    EXPECT_EQ(host::member(entries[1], "sid_index").asString(), "41");
    EXPECT_EQ(host::member(entries[1], "sid").asString(), "run");
    EXPECT_EQ(host::member(entries[1], "occur_time").asString(), std::to_string(kNow));
    // The SDK entry repeats sid_index, sid and occur_time at its top level and nests all 17
    // dictionary fields under data.
    EXPECT_EQ(host::member(entries[1], "data").asValueMap().size(), 17u);
    struct stat st {};
    ASSERT_EQ(stat(sdk::EventFile::path().c_str(), &st), 0);
    // Only the owner may read or write the file.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // Batches: the first 20 entries of the queue's own shape, in file order.
    ValueVector mixed;
    // 25 house entries with an SDK entry after every fifth: 30 entries, with the SDK ones at
    // positions 6, 12, 18, 24 and 30.
    for (int i = 1; i <= 25; ++i) {
        mixed.push_back(houseEntry(i));
        if (i % 5 == 0) {
            mixed.push_back(sdkEntry(i));
        }
    }
    writeEntries(mixed);
    // The house batch stops at 20 and skips the SDK entries in between, so it holds h1 to h20; the
    // manager keeps the same batch as its current one, and the SDK queue gets all five of its
    // entries.
    ValueVector batch = VQAdEventManager::getPostData();
    ASSERT_EQ(batch.size(), 20u);
    EXPECT_EQ(host::intValue(host::member(batch[0], "c")), 1);
    EXPECT_EQ(host::intValue(host::member(batch[19], "c")), 20);
    EXPECT_EQ(VQAdEventManager::sharedManager().currentBatch().size(), 20u);
    EXPECT_EQ(VQEventManager::getPostData().size(), 5u);

    // Removal takes exactly the batch's entries, wherever they stand, and
    // leaves the other queue's entries alone.
    VQAdEventManager::remove(batch);
    // Only h1 to h20 went: the four SDK entries they were mixed with and everything after h20 keep
    // their order.
    EXPECT_EQ(idsInFile(), (Ids{"s5", "s10", "s15", "s20", "h21", "h22", "h23", "h24", "h25", "s25"}));
    // Entries that are gone already remove nothing more; an empty batch nothing at all.
    VQAdEventManager::remove(batch);
    VQEventManager::remove(ValueVector());
    EXPECT_EQ(sdk::EventFile::read().size(), 10u);
}

TEST_F(EventFileTest, TwoEqualEventsAreTwoEntries)
{
    // Removing one copy of the data leaves the other copy, so removal takes one entry per batch
    // item rather than every equal entry.
    writeEntries({houseEntry(1), houseEntry(1), houseEntry(2)});
    ValueVector batch{host::member(houseEntry(1), "data")};
    VQAdEventManager::remove(batch);
    EXPECT_EQ(idsInFile(), (Ids{"h1", "h2"}));
}

TEST_F(EventFileTest, AnEntryExpiresOnceItIsSevenHoursOld)
{
    // Ages are seconds, passed as decimal strings; 25200 is 7 × 3600 and already expired while
    // 25199 is not, and a negative age never expires.
    struct Case {
        long long age;
        bool expired;
    } cases[] = {
        {28800, true},   // 8 hours
        {25200, true},   // exactly 7 hours
        {25199, false},
        {97200, true},   // a day and 3 hours: whole days count too
        {108000, true},  // 30 hours
        {3600, false},
        {0, false},
        {-50, false},    // in the future
    };
    for (const Case& c : cases) {
        // Both managers must agree on every case; text that is not a number never expires.
        EXPECT_EQ(VQAdEventManager::getOvertime(std::to_string(c.age)), c.expired) << c.age;
        EXPECT_EQ(VQEventManager::getOvertime(std::to_string(c.age)), c.expired) << c.age;
    }
    EXPECT_FALSE(VQAdEventManager::getOvertime("not a number"));
}

TEST_F(EventFileTest, ExpiryPassesRemoveExactlyTheirOwnExpiredEntries)
{
    // The house entries h4 (8 h), h5 (exactly 7 h) and h9 (27 h) are expired, and so is s6 at
    // 30000 s, but s6 belongs to the SDK queue.
    writeEntries({houseEntry(1, 60), houseEntry(2, 100), houseEntry(3, 60), houseEntry(4, 28800),
                  houseEntry(5, 25200), sdkEntry(6, 30000), sdkEntry(7, 60), houseEntry(8, -100),
                  houseEntry(9, 97200)});
    VQAdEventManager::checkOverData();
    // The fourth, fifth and ninth entries went, not the first ones; SDK entries
    // (whose "data" has no "d") stay for their own queue.
    EXPECT_EQ(idsInFile(), (Ids{"h1", "h2", "h3", "s6", "s7", "h8"}));
    // The SDK pass then removes s6 alone and leaves the house entries as they were.
    VQEventManager::checkOverData();
    EXPECT_EQ(idsInFile(), (Ids{"h1", "h2", "h3", "s7", "h8"}));
}

TEST_F(EventFileTest, TheEventCounterIsOneLockedCounter)
{
    // Nothing is stored at first; advance gives 1 and reset sets the counter back to 1, so the
    // threads' values start at 2.
    EXPECT_EQ(sdk::EventCounter::stored(), "");
    EXPECT_EQ(sdk::EventCounter::advance(), 1);
    EXPECT_EQ(sdk::EventCounter::reset(), 1);
    constexpr int kThreads = 4;
    constexpr int kEach = 50;
    std::vector<std::vector<int>> seen(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // Each thread records into its own vector, so the test itself needs no lock.
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                seen[t].push_back(sdk::EventCounter::advance());
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    std::vector<int> all;
    for (auto& values : seen) {
        all.insert(all.end(), values.begin(), values.end());
    }
    std::sort(all.begin(), all.end());
    // Sorted, the 200 values must be exactly 2 through 201; a duplicate or a gap would mean two
    // advances overlapped.
    for (int i = 0; i < kThreads * kEach; ++i) {
        ASSERT_EQ(all[i], i + 2); // every value once, none lost
    }
    EXPECT_EQ(sdk::EventCounter::stored(), std::to_string(kThreads * kEach + 1));
    // Reloading the defaults from disk shows that the last value was written out, not only held in
    // memory.
    host::UserDefaults::standard().reload(); // and on disk
    EXPECT_EQ(host::UserDefaults::standard().stringForKey("sidindex"), std::to_string(kThreads * kEach + 1));
}

TEST_F(EventFileTest, RecordsWriteTheirDictionariesAndCopies)
{
    VQEventParam start;
    start.sid = "ID&&1";
    start.sid_index = "1";
    start.type = "1";
    start.vqappid = "app";
    start.channelid = "200";
    start.net_type = "WIFI";
    start.occur_time = "1";
    start.version_name = "1.5";
    start.phone_model = "iPhone Simulator";
    start.imei = "ID";
    start.android_id = "";
    // The copy keeps sid and net_type but comes back with empty version_name, phone_model and
    // imei.
    std::shared_ptr<VQEventParam> copy = start.copy();
    EXPECT_EQ(copy->sid, "ID&&1");
    EXPECT_EQ(copy->net_type, "WIFI");
    EXPECT_EQ(copy->version_name, "");
    EXPECT_EQ(copy->phone_model, "");
    EXPECT_EQ(copy->imei, "");
    e2d::ValueMap dict = start.dictionary();
    // The dictionary has all 17 keys, including fields never set, such as pay_code as an empty
    // string.
    EXPECT_EQ(dict.size(), 17u);
    EXPECT_EQ(dict["pay_code"].asString(), "");
    // The description is brace-wrapped key:value text that leaves out imei and android_id and puts
    // sid before pay_number.
    std::string description = start.description();
    EXPECT_EQ(description.front(), '{');
    EXPECT_NE(description.find("phone_model:iPhone Simulator"), std::string::npos);
    EXPECT_EQ(description.find("imei"), std::string::npos);
    EXPECT_EQ(description.find("android_id"), std::string::npos);
    EXPECT_LT(description.find("sid:"), description.find("pay_number:"));
}

TEST_F(HouseAdQueueTest, PostsTwentyThirtySecondsAfterStartThenEveryThreeMinutes)
{
    ValueVector entries;
    for (int i = 1; i <= 25; ++i) {
        entries.push_back(houseEntry(i));
    }
    entries.push_back(houseEntry(99, 30000)); // expired at start, never sent
    writeEntries(entries);
    // start runs the expiry pass at once, dropping h99, and the first post comes 30 s later.
    VQAdEventManager::start();
    EXPECT_EQ(sdk::EventFile::read().size(), 25u); // the expiry pass ran at once
    advance(29);
    EXPECT_TRUE(housePosts().empty());
    advance(1);
    ASSERT_TRUE(waitForPosts(1, true));
    MakerRequest first = housePosts()[0];
    EXPECT_EQ(first.method, "POST");
    EXPECT_EQ(first.header("Content-Type"), "text/html");
    EXPECT_NE(first.body.find("\n  "), std::string::npos); // pretty-printed
    EXPECT_EQ(idsPosted(first), houseIds(1, 20));
    EXPECT_EQ(idsInFile(), houseIds(21, 25)); // confirmed with 2000: removed

    // 180 s later the timer starts and fires at once.
    advance(179);
    EXPECT_EQ(housePosts().size(), 1u);
    // No timer exists 179 s after the first post; at the 180th second it is created, fires at once
    // and posts the remaining five.
    EXPECT_FALSE(VQAdEventManager::sharedManager().hasTimer());
    advance(1);
    ASSERT_TRUE(waitForPosts(2, true));
    EXPECT_TRUE(VQAdEventManager::sharedManager().hasTimer());
    EXPECT_EQ(idsPosted(housePosts()[1]), houseIds(21, 25));
    EXPECT_TRUE(sdk::EventFile::read().empty());

    // Later ticks send what came meanwhile and nothing when nothing did.
    advance(180);
    EXPECT_EQ(housePosts().size(), 2u);
    // A record saved between ticks goes out with the next tick alone.
    auto record = std::make_shared<VQAdEventParam>();
    record->c = 42;
    record->d = kNow;
    VQAdEventManager::savaEventData(record);
    advance(180);
    ASSERT_TRUE(waitForPosts(3, true));
    EXPECT_EQ(idsPosted(housePosts()[2]), (Ids{"h42"}));
}

TEST_F(HouseAdQueueTest, AFirstPostWithAnotherCodeRemovesNothingAndRests)
{
    writeEntries({houseEntry(1), houseEntry(2)});
    struct Case {
        const char* name;
        MakerReply reply;
    } cases[] = {
        {"code 2001", MakerReply::code(2001)},
        {"not json", MakerReply::notJson()},
        {"no result", MakerReply::json(Value(ValueMap{{"a", Value(2000)}}))},
        {"result not an object", MakerReply::json(Value(ValueMap{{"result", Value(2000)}}))},
    };
    size_t posts = 0;
    // Each case scripts one reply that is not a confirmation; the entries stay and no timer
    // follows, and each loop's start brings a new 30-second first post.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        servers.scriptOnce(MakerServer::AdEvent, "/vq/a/e1", c.reply);
        VQAdEventManager::start();
        advance(30);
        ASSERT_TRUE(waitForPosts(++posts, true));
        EXPECT_EQ(idsInFile(), (Ids{"h1", "h2"}));
        advance(400);
        EXPECT_EQ(housePosts().size(), posts); // no timer: the queue rests until the next start
        EXPECT_FALSE(VQAdEventManager::sharedManager().hasTimer());
    }
}

TEST_F(HouseAdQueueTest, AFailedTransportTriesAgainThreeMinutesLater)
{
    writeEntries({houseEntry(1)});
    // The connection is dropped with no reply; unlike a rejected reply, this leads to another try
    // 180 s later.
    servers.scriptOnce(MakerServer::AdEvent, "/vq/a/e1", MakerReply::dropped());
    VQAdEventManager::start();
    advance(30);
    ASSERT_TRUE(waitForPosts(1, true));
    EXPECT_EQ(idsInFile(), (Ids{"h1"})); // nothing lost
    advance(180);
    ASSERT_TRUE(waitForPosts(2, true));
    EXPECT_EQ(idsPosted(housePosts()[1]), (Ids{"h1"}));
    EXPECT_TRUE(sdk::EventFile::read().empty());
}

TEST_F(HouseAdQueueTest, AnEmptyFileStartsTheTimerAtOnceAndStartIsIdempotent)
{
    VQAdEventManager::start();
    VQAdEventManager::start(); // a second set-up adds nothing
    // With nothing to send at 30 s, no post goes out, and the timer exists a tenth of a second
    // later.
    advance(30);
    EXPECT_FALSE(VQAdEventManager::sharedManager().hasTimer());
    advance(0.1);
    EXPECT_TRUE(VQAdEventManager::sharedManager().hasTimer());
    // A third start while the timer runs adds no second timer.
    VQAdEventManager::start();
    advance(180 * 3);
    EXPECT_TRUE(housePosts().empty()); // ticks find nothing to send

    // One timer: an event is sent once per tick, not once per start.
    writeEntries({houseEntry(1)});
    // Every reply is now 2001, so h1 is never removed and each tick sends it again.
    servers.script(MakerServer::AdEvent, "/vq/a/e1", MakerReply::code(2001));
    advance(180);
    ASSERT_TRUE(waitForPosts(1, true));
    advance(180);
    ASSERT_TRUE(waitForPosts(2, true));
    // A second later there are still two posts: one timer, however many starts.
    advance(1);
    EXPECT_EQ(housePosts().size(), 2u);
    EXPECT_EQ(idsInFile(), (Ids{"h1"})); // never confirmed: kept
}

TEST_F(HouseAdQueueTest, ATickWhilePostIsOutSendsNothingTwice)
{
    writeEntries({houseEntry(1)});
    // Firing the timer directly skips the 30-second wait; the default reply confirms h1 and
    // removes it.
    VQAdEventManager::postEventTimer(); // fires at once
    settle();
    EXPECT_EQ(housePosts().size(), 1u);
    EXPECT_TRUE(sdk::EventFile::read().empty());

    writeEntries({houseEntry(2)});
    // Holding the reply for half a second keeps the post out when postEventData is called again.
    servers.scriptOnce(MakerServer::AdEvent, "/vq/a/e1", MakerReply::code(2000).after(500));
    host::MainLoop::main().advance(180); // a tick: the post waits 0.5 s for its reply
    ASSERT_TRUE(drive([&] { return housePosts().size() == 2; }));
    VQAdEventManager::postEventData();    // another post meanwhile: skipped
    settle();
    EXPECT_EQ(housePosts().size(), 2u);
    // The one confirmed post removed h2, and the skipped call sent no second copy.
    EXPECT_TRUE(sdk::EventFile::read().empty());
}

TEST_F(SdkQueueTest, StartPostsAtOnceAndTheReplySetsTheTimer)
{
    // Even an empty batch is posted, as an empty JSON array.
    servers.scriptOnce(MakerServer::Open, "/event", MakerReply::code(1));
    VQEventManager::start();
    ASSERT_TRUE(waitForPosts(1, false));
    EXPECT_EQ(sdkPosts()[0].json.getType(), Value::Type::VECTOR);
    EXPECT_TRUE(sdkPosts()[0].json.asValueVector().empty());
    EXPECT_EQ(sdkPosts()[0].header("Content-Type"), "text/html");

    writeEntries({sdkEntry(1), houseEntry(2), sdkEntry(3)});
    // A confirming reply: resultCode 0, with a time of 5 that is stored under timerval and counted
    // in minutes, giving the 300 s interval below.
    servers.scriptOnce(MakerServer::Open, "/event",
                       MakerReply::json(Value(ValueMap{{"result", Value(ValueMap{{"resultCode", Value(0)},
                                                                                 {"time", Value(5)}})}})));
    VQEventManager::start();
    ASSERT_TRUE(waitForPosts(2, false));
    EXPECT_EQ(idsPosted(sdkPosts()[1]), (Ids{"s1", "s3"}));
    EXPECT_EQ(idsInFile(), (Ids{"h2"})); // the house entry waits for its own queue
    EXPECT_EQ(host::UserDefaults::standard().integerForKey("timerval"), 5);

    // The timer comes 300 s after the reply; the house entry again waits for its own queue.
    writeEntries({sdkEntry(4), houseEntry(2)});
    advance(299);
    EXPECT_FALSE(VQEventManager::sharedManager().hasTimer());
    advance(1);
    ASSERT_TRUE(waitForPosts(3, false)); // the timer fires at once
    EXPECT_EQ(idsPosted(sdkPosts()[2]), (Ids{"s4"}));
    writeEntries({sdkEntry(5)});
    advance(299);
    EXPECT_EQ(sdkPosts().size(), 3u);
    advance(1);
    ASSERT_TRUE(waitForPosts(4, false)); // and every 5 minutes
    EXPECT_TRUE(sdk::EventFile::read().empty());
}

TEST_F(SdkQueueTest, OnlyAReplyWithResultCodeZeroConfirms)
{
    struct Case {
        const char* name;
        MakerReply reply;
    } cases[] = {
        {"code 1", MakerReply::json(Value(ValueMap{{"result", Value(ValueMap{{"resultCode", Value(1)}})}}))},
        {"not json", MakerReply::notJson()},
        {"no code", MakerReply::json(Value(ValueMap{{"result", Value(ValueMap{{"time", Value(2)}})}}))},
        {"no result", MakerReply::json(Value(ValueMap{{"resultCode", Value(0)}}))},
        {"array", MakerReply::json(Value(ValueVector{Value(0)}))},
        {"result a string", MakerReply::json(Value(ValueMap{{"result", Value("0")}}))},
    };
    // The one entry outlives every case, because none of these replies removes it, stores timerval
    // or leads to a timer.
    writeEntries({sdkEntry(1)});
    size_t posts = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        servers.scriptOnce(MakerServer::Open, "/event", c.reply);
        VQEventManager::start();
        ASSERT_TRUE(waitForPosts(++posts, false));
        EXPECT_EQ(idsInFile(), (Ids{"s1"}));
        advance(400);
        EXPECT_EQ(sdkPosts().size(), posts); // resting until the next start
        EXPECT_FALSE(host::UserDefaults::standard().hasKey("timerval"));
    }
}

TEST_F(SdkQueueTest, ANegativeOrMissingTimeMeansThreeMinutes)
{
    struct Case {
        const char* name;
        Value result;
    } cases[] = {
        {"negative", Value(ValueMap{{"resultCode", Value(0)}, {"time", Value(-4)}})},
        {"missing", Value(ValueMap{{"resultCode", Value("0")}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a fresh manager and no leftover scripts, and counts posts from
        // before, because the server's log is kept across cases.
        VQEventManager::resetForTesting();
        servers.clearScripts();
        size_t before = sdkPosts().size();
        writeEntries({sdkEntry(1)});
        // The string "0" in the missing case confirms just as the integer 0 does.
        servers.scriptOnce(MakerServer::Open, "/event", MakerReply::json(Value(ValueMap{{"result", c.result}})));
        VQEventManager::start();
        ASSERT_TRUE(waitForPosts(before + 1, false));
        EXPECT_TRUE(sdk::EventFile::read().empty());
        // Both cases store a timerval of 0, and the interval falls back to 180 s.
        EXPECT_EQ(host::UserDefaults::standard().integerForKey("timerval"), 0);
        advance(0);
        ASSERT_TRUE(VQEventManager::sharedManager().hasTimer()); // scheduled at once
        writeEntries({sdkEntry(2)});
        advance(179);
        EXPECT_EQ(sdkPosts().size(), before + 1);
        advance(1);
        ASSERT_TRUE(waitForPosts(before + 2, false)); // 3 minutes apart
    }
}

TEST_F(SdkQueueTest, AFailedTransportKeepsEverythingForTheStoredInterval)
{
    // The stored 2 minutes apply after the first tick; the tick after the failed post still comes
    // 180 s later.
    host::UserDefaults::standard().setInteger("timerval", 2);
    writeEntries({sdkEntry(1), sdkEntry(2)});
    servers.scriptOnce(MakerServer::Open, "/event", MakerReply::dropped());
    VQEventManager::start();
    ASSERT_TRUE(waitForPosts(1, false));
    EXPECT_EQ(idsInFile(), (Ids{"s1", "s2"}));
    advance(179);
    EXPECT_FALSE(VQEventManager::sharedManager().hasTimer());
    // The timer's first tick fails too; its entries wait for the next one.
    servers.scriptOnce(MakerServer::Open, "/event", MakerReply::dropped());
    advance(1);
    ASSERT_TRUE(waitForPosts(2, false));
    EXPECT_EQ(idsInFile(), (Ids{"s1", "s2"}));
    advance(120); // every 2 minutes, as stored
    ASSERT_TRUE(waitForPosts(3, false));
    EXPECT_EQ(idsPosted(sdkPosts()[2]), (Ids{"s1", "s2"}));
    EXPECT_TRUE(sdk::EventFile::read().empty());
    // Each entry reached the server in exactly one confirmed post.
    advance(120);
    EXPECT_EQ(sdkPosts().size(), 3u);
}

TEST_F(SdkQueueTest, BothQueuesShareTheFileAndRemoveOnlyWhatTheyPosted)
{
    // Odd ids are house entries and even ids are SDK entries, interleaved in one file.
    ValueVector entries;
    for (int i = 1; i <= 6; ++i) {
        entries.push_back(i % 2 ? houseEntry(i) : sdkEntry(i));
    }
    writeEntries(entries);
    // Started together, the SDK queue posts at once while the house queue waits 30 s.
    VQEventManager::start();
    VQAdEventManager::start();
    ASSERT_TRUE(waitForPosts(1, false));
    EXPECT_EQ(idsPosted(sdkPosts()[0]), (Ids{"s2", "s4", "s6"}));
    // A house event arrives while its queue waits for its first post.
    auto record = std::make_shared<VQAdEventParam>();
    record->c = 7;
    record->d = kNow;
    VQAdEventManager::savaEventData(record);
    advance(30);
    ASSERT_TRUE(waitForPosts(1, true));
    // The record saved in between joins the house batch after the three entries already in the
    // file.
    EXPECT_EQ(idsPosted(housePosts()[0]), (Ids{"h1", "h3", "h5", "h7"}));
    EXPECT_TRUE(sdk::EventFile::read().empty());
}

} // namespace
} // namespace core_test
