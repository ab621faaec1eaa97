/*
 * Checks how a network is chosen for each ad kind, in two modes. In the rate mode a draw from 1 to
 * 10 lands in bands of the kind's weights, stacked from 10 downward. In the priority mode networks
 * are served in rank order until each rank's success quota is met. The fixture loads a
 * configuration with useConfiguration and fixes or seeds the draw, and a VQAdNetworkChoice is then
 * driven with nextNetworkAdapter or nextNetworkAdapterWinthPriority. The priority position and the
 * saved record belong to the kind, not to the object. The first priority choice restores the saved
 * record unless it is a day old, and resetForTesting clears both between cases.
 */
#include "AdsFixture.h"

#include <map>

namespace ads_test {
namespace {

class VQAdNetworkChoiceTest : public AdsFixture {
protected:
    // The name of the record a rate choice of `kind` picks for each draw from
    // 1 to 10, starting each time from `before` ("-" for none).
    std::vector<std::string> bands(VQAdKind kind, const std::shared_ptr<VQAdNetworkConfig>& before)
    {
        std::vector<std::string> names;
        for (int d = 1; d <= 10; ++d) {
            // A fresh choice for each draw, so each name depends only on that draw and on
            // `before`, never on an index or record left by the previous draw.
            VQAdNetworkChoice choice(kind);
            choice.isAllAdapterInit = true; // no pre-load here
            // netConfig is read back through lock(), so the choice does not keep `before` alive;
            // the caller's shared_ptr does. When a draw lands in the band of a network with no
            // adapter of the kind, this earlier record is what stays chosen.
            choice.netConfig = before;
            // The draw is fixed to d, and the choice keeps it in index, which the next check
            // compares.
            drawAlways(d);
            choice.nextNetworkAdapter(config(), nullptr);
            EXPECT_EQ(choice.index, d);
            std::shared_ptr<VQAdNetworkConfig> picked = choice.netConfig.lock();
            // An empty or expired netConfig is written as "-", so draws that choose nothing can be
            // told apart from those that keep `before`.
            names.push_back(picked ? picked->name : "-");
        }
        return names;
    }
    using Names = std::vector<std::string>;
};

TEST_F(VQAdNetworkChoiceTest, RateBandsStackFromTenDownInTheOrderRecordsAreMet)
{
    // Weights may be numbers or numeric strings; both are read. In "video in chain order" AdMob's
    // 3 covers draws 10 to 8, BaiduMobAd's 2 covers 7 and 6, and Unity's 5 covers 5 to 1. In
    // "banner 5/3/2", AdMob's 5 covers 10 to 6, GDT's 3 covers 5 to 3, and the last 2 fall to
    // BaiduMobAd. With all weights 0, no band exists and the earlier Unity stays for every draw.
    struct Case {
        const char* name;
        VQAdKind kind;
        ValueVector networks;
        ValueVector rates;
        const char* before; // the record chosen before, or nullptr
        Names expected;     // for draws 1 to 10
    } cases[] = {
        {"video in chain order", VQAdKind::Video,
         {network("AdMob", Value(1)), network("BaiduMobAd", Value(3)), network("Unity", Value("4")),
          network("Vungle", Value(6))},
         {rate("AdMob", Value(3)), rate("BaiduMobAd", Value("2")), rate("Unity", Value(5))},
         "Vungle",
         // Draws 6 and 7 fall to BaiduMobAd, which has no video adapter: the
         // earlier choice stays.
         {"Unity", "Unity", "Unity", "Unity", "Unity", "Vungle", "Vungle", "AdMob", "AdMob", "AdMob"}},
        {"video met in reverse", VQAdKind::Video,
         {network("Unity", Value(4)), network("BaiduMobAd", Value(3)), network("AdMob", Value(1))},
         {rate("AdMob", Value("3")), rate("BaiduMobAd", Value(2)), rate("Unity", Value(5))},
         nullptr,
         {"-", "-", "-", "-", "-", "-", "-", "AdMob", "AdMob", "AdMob"}},
        {"interstitials at 2 each", VQAdKind::Instl,
         {network("AdMob", Value(1)), network("GDT", Value(2)), network("BaiduMobAd", Value(3)),
          network("AppLovin", Value(5)), network("VQ", Value(8))},
         {rate("AdMob", Value(2)), rate("GDT", Value(2)), rate("BaiduMobAd", Value(2)), rate("AppLovin", Value(2)),
          rate("VQ", Value(9))},
         nullptr,
         {"VQ", "VQ", "AppLovin", "AppLovin", "AppLovin", "AppLovin", "GDT", "GDT", "AdMob", "AdMob"}},
        {"banner with AdMob alone", VQAdKind::Banner, {network("AdMob", Value(1))}, {rate("AdMob", Value(4))},
         nullptr, {"-", "-", "-", "-", "-", "-", "AdMob", "AdMob", "AdMob", "AdMob"}},
        {"banner 5/3/2", VQAdKind::Banner,
         {network("AdMob", Value(1)), network("GDT", Value(2)), network("BaiduMobAd", Value(3))},
         {rate("AdMob", Value(5)), rate("GDT", Value(3)), rate("BaiduMobAd", Value(2))},
         nullptr,
         // BaiduMobAd's band (1, 2) has no banner adapter here.
         {"-", "-", "GDT", "GDT", "GDT", "AdMob", "AdMob", "AdMob", "AdMob", "AdMob"}},
        {"all weights zero", VQAdKind::Video, {network("AdMob", Value(1)), network("Unity", Value(4))},
         {rate("AdMob", Value("0")), rate("Unity", Value(0))}, "Unity", Names(10, "Unity")},
    };
    // Each case loads its own configuration, so the records, and the `before` looked up from them,
    // are new for every case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the case's own kind gets weights; the other two kinds get empty lists, so a band
        // can never come from another kind's weights.
        ValueVector video = c.kind == VQAdKind::Video ? c.rates : ValueVector();
        ValueVector instl = c.kind == VQAdKind::Instl ? c.rates : ValueVector();
        ValueVector banner = c.kind == VQAdKind::Banner ? c.rates : ValueVector();
        useConfiguration(configuration(c.networks, perKind(banner, instl, video)));
        // record(c.before) is called after useConfiguration, so `before` is a record of the
        // configuration just loaded and not of the previous case.
        EXPECT_EQ(bands(c.kind, c.before ? record(c.before) : nullptr), c.expected);
    }
    // The weights were copied into the records; the house ads' weight too,
    // though it takes no part in the draw.
    EXPECT_EQ(host::intValue(record("AdMob")->rate), 0);
    useConfiguration(configuration({network("VQ", Value(8))}, perKind({}, {rate("VQ", Value(9))}, {})));
    // Only the draw pass copies the weights into the records; which network it picks is not
    // checked here.
    bands(VQAdKind::Instl, nullptr);
    EXPECT_EQ(host::intValue(record("VQ")->rate), 9);
}

TEST_F(VQAdNetworkChoiceTest, ASeededGeneratorDrawsEachBandInProportion)
{
    // Weights 3 and 7 cover all ten draws, so every draw picks a network and lock() below is never
    // empty. Out of 2000 draws the expected counts are 3/10 × 2000 = 600 and 7/10 × 2000 = 1400.
    useConfiguration(configuration({network("AdMob", Value(1)), network("GDT", Value(2))},
                                   perKind({}, {rate("AdMob", Value(3)), rate("GDT", Value(7))}, {})));
    // seedDraws is called on the class, not on a choice, so reseeding before each run makes both
    // runs start from the same point of the sequence.
    auto run = [&](uint32_t seed) {
        VQAdNetworkChoice::seedDraws(seed);
        VQAdNetworkChoice choice(VQAdKind::Instl);
        choice.isAllAdapterInit = true;
        std::vector<int> draws;
        std::map<std::string, int> picks;
        for (int i = 0; i < 2000; ++i) {
            // One choice object is reused, so its index holds the latest draw each time round.
            choice.nextNetworkAdapter(config(), nullptr);
            draws.push_back(choice.index);
            ++picks[choice.netConfig.lock()->name];
        }
        return std::make_pair(draws, picks);
    };
    auto [draws, picks] = run(20240611);
    for (int d : draws) {
        ASSERT_GE(d, 1);
        ASSERT_LE(d, 10);
    }
    // The tolerance of 90 either way is wide enough to pass for a seeded run without making the
    // proportions untested.
    EXPECT_NEAR(picks["AdMob"], 600, 90);
    EXPECT_NEAR(picks["GDT"], 1400, 90);
    EXPECT_EQ(run(20240611).first, draws); // the same seed, the same draws
}

TEST_F(VQAdNetworkChoiceTest, PriorityModeServesEachQuotaThenMovesOn)
{
    // Each rank entry gives a name, a rank and a quota of successes: AdMob is rank 1 with a quota
    // of 2, and Unity is rank 2 with a quota of 1, given here as strings.
    useConfiguration(configuration(
        {network("AdMob", Value(1)), network("Unity", Value(4))}, perKind({}, {}, {}),
        perKind({}, {}, {rank("AdMob", Value(1), Value(2)), rank("Unity", Value("2"), Value("1"))})));
    // Priority mode is switched on so that countSuccess also saves the kind's record, as it does
    // in the save checks further down.
    setPriorityMode(true);
    VQAdNetworkChoice choice(VQAdKind::Video);
    auto next = [&] {
        choice.nextNetworkAdapterWinthPriority(config());
        return choice.netConfig.lock()->name;
    };
    EXPECT_EQ(next(), "AdMob");
    // The chosen rank's quota is copied into currAdapterAdCount, the number of successes that must
    // be reached before the choice moves on.
    EXPECT_EQ(choice.currAdapterAdCount, 2);
    EXPECT_EQ(next(), "AdMob"); // no success yet
    choice.countSuccess();
    choice.countSuccess();
    EXPECT_EQ(next(), "Unity"); // quota of 2 reached
    EXPECT_EQ(choice.currentPriority(), 2);
    // Moving to the next rank starts its success count again from 0.
    EXPECT_EQ(choice.currAdapterAdSuccessCount, 0);
    choice.countSuccess();
    EXPECT_EQ(next(), "AdMob"); // past the last rank: back to 1
    EXPECT_EQ(choice.currentPriority(), 1);

    // A network that fails to load hands over at once.
    choice.isCurrAdapterLoadFail = true;
    // The failure flag makes the choice move on even though Unity's quota is not yet met. The flag
    // is cleared and the success count reset, so the next network starts fresh.
    EXPECT_EQ(next(), "Unity");
    EXPECT_FALSE(choice.isCurrAdapterLoadFail);
    EXPECT_EQ(choice.currAdapterAdSuccessCount, 0);
    // adLoadFinishedCount counts every priority choice made by this object. next() has been called
    // five times so far.
    EXPECT_EQ(choice.adLoadFinishedCount, 5);

    // The position is the kind's, not the object's.
    VQAdNetworkChoice other(VQAdKind::Video);
    // A second video choice starts at rank 2, where the first one left the video position; the
    // interstitial kind still has its own position, 1.
    EXPECT_EQ(other.currentPriority(), 2);
    EXPECT_EQ(VQAdNetworkChoice(VQAdKind::Instl).currentPriority(), 1);
}

TEST_F(VQAdNetworkChoiceTest, AQuotaOfZeroOrNoRanksSendsThePositionBackToOne)
{
    // Unity's quota is 0 here, and AdMob's is 1.
    useConfiguration(configuration(
        {network("AdMob", Value(1)), network("Unity", Value(4))}, perKind({}, {}, {}),
        perKind({}, {}, {rank("AdMob", Value(1), Value(1)), rank("Unity", Value(2), Value(0))})));
    VQAdNetworkChoice choice(VQAdKind::Video);
    choice.nextNetworkAdapterWinthPriority(config());
    choice.countSuccess();
    choice.nextNetworkAdapterWinthPriority(config()); // AdMob's quota served: on to Unity
    EXPECT_EQ(choice.netConfig.lock()->name, "Unity");
    EXPECT_EQ(choice.currentPriority(), 2);
    // Each round forces position 2. Unity's success count of 0 already meets its quota of 0, so
    // the choice moves to rank 3, finds none, and wraps to rank 1 and AdMob.
    for (int i = 0; i < 3; ++i) {
        choice.setCurrentPriority(2); // at the network without quota...
        choice.nextNetworkAdapterWinthPriority(config());
        EXPECT_EQ(choice.currentPriority(), 1); // ...every choice goes back to 1
        EXPECT_EQ(choice.netConfig.lock()->name, "AdMob");
        EXPECT_EQ(choice.currAdapterAdSuccessCount, 0);
    }
    // Without ranks nothing is chosen; the position stays at 1.
    useConfiguration(configuration({network("AdMob", Value(1))}, perKind({}, {}, {}), perKind({}, {}, {})));
    VQAdNetworkChoice unranked(VQAdKind::Video);
    unranked.nextNetworkAdapterWinthPriority(config());
    // With no rank to serve, netConfig stays empty and the position is not moved from 1.
    EXPECT_EQ(unranked.netConfig.lock(), nullptr);
    EXPECT_EQ(unranked.currentPriority(), 1);
}

TEST_F(VQAdNetworkChoiceTest, TheFirstChoiceRestoresTheSavedPositionUnlessADayOld)
{
    useConfiguration(configuration(
        {network("AdMob", Value(1)), network("Unity", Value(4))}, perKind({}, {}, {}),
        perKind({}, {}, {rank("AdMob", Value(1), Value(2)), rank("Unity", Value(2), Value(1))})));
    // Saved values are strings, in the same form the save side writes them (see the expected JSON
    // in SavesKeepEveryKindsRecord).
    ValueMap atAdMob{{"CurrAdPriority", Value("1")}, {"CurrAdName", Value("AdMob")},
                     {"CurrAdCount", Value("2")}, {"currAdSuccessCount", Value("1")}};
    // A saved record is used only if it is younger than a day and the name stored with its rank
    // still matches the rank list. In the two-hour case the one saved success carries over. The
    // 25-hour, swapped-rank and nameless cases fall back to rank 1 with no successes.
    struct Case {
        const char* name;
        ValueMap saved;
        int64_t age;
        const char* first;   // the first choice's network
        int successes;       // and success count after it
    } cases[] = {
        {"two hours old", atAdMob, 2 * 3600, "AdMob", 1},
        {"25 hours old", atAdMob, 25 * 3600, "AdMob", 0},
        {"at the second rank", ValueMap{{"CurrAdPriority", Value(2)}, {"CurrAdName", Value("Unity")},
                                        {"currAdSuccessCount", Value("0")}},
         60, "Unity", 0},
        {"the ranks were swapped since", ValueMap{{"CurrAdPriority", Value("1")}, {"CurrAdName", Value("Unity")},
                                                  {"currAdSuccessCount", Value("1")}},
         60, "AdMob", 0},
        {"no name", ValueMap{{"CurrAdPriority", Value("1")}, {"currAdSuccessCount", Value("1")}}, 60, "AdMob", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The saved position and the record read are kept per kind across objects, so they are
        // cleared before each case; otherwise the previous case's choice would carry over.
        VQAdNetworkChoice::resetForTesting();
        // The record is written under the video key and its inner "VideoConfig" key, stamped c.age
        // seconds before kNow.
        writeState("currentAdVideoConfig", "VideoConfig", c.saved, kNow - c.age);
        VQAdNetworkChoice choice(VQAdKind::Video);
        choice.nextNetworkAdapterWinthPriority(config());
        EXPECT_EQ(choice.netConfig.lock()->name, c.first);
        EXPECT_EQ(choice.currAdapterAdSuccessCount, c.successes);
        // lastStateRead holds the file's content whenever it could be read, even when the record
        // was too old or did not match and so was not used.
        EXPECT_TRUE(host::isDictionary(choice.lastStateRead));
    }

    // A damaged state file counts as none: the first choice starts at 1.
    VQAdNetworkChoice::resetForTesting();
    // The plist is cut off in the middle, so it cannot be parsed.
    ASSERT_TRUE(temp.write("caches/currentAdConfig.dat", "<plist><dict><key>currentAdConfig"));
    VQAdNetworkChoice fresh(VQAdKind::Video);
    fresh.nextNetworkAdapterWinthPriority(config());
    EXPECT_EQ(fresh.netConfig.lock()->name, "AdMob");
    // An unreadable file leaves lastStateRead with no value at all, not an empty dictionary.
    EXPECT_EQ(fresh.lastStateRead.getType(), Value::Type::NONE);
    EXPECT_EQ(fresh.currentPriority(), 1);

    // Restored with one success at AdMob: one more serves its quota.
    VQAdNetworkChoice::resetForTesting();
    writeState("currentAdVideoConfig", "VideoConfig", atAdMob, kNow - 7200);
    VQAdNetworkChoice choice(VQAdKind::Video);
    choice.nextNetworkAdapterWinthPriority(config());
    // One restored success plus this one makes 2, AdMob's quota, so the next choice moves on to
    // rank 2.
    choice.currAdapterAdSuccessCount += 1;
    choice.nextNetworkAdapterWinthPriority(config());
    EXPECT_EQ(choice.netConfig.lock()->name, "Unity");

    // Only the kind's own record counts: a fresh video record does not keep
    // an old interstitial record alive, and a record without a time is old.
    useConfiguration(configuration(
        {network("AdMob", Value(1)), network("GDT", Value(2))}, perKind({}, {}, {}),
        perKind({}, {rank("AdMob", Value(1), Value(5)), rank("GDT", Value(2), Value(5))}, {})));
    // The interstitial record is either two days old or has no "occurtime" at all (-1). Both must
    // be treated as stale even though the video record beside it is ten seconds old.
    for (int64_t instlAge : {int64_t(2 * 86400), int64_t(-1)}) {
        VQAdNetworkChoice::resetForTesting();
        ValueMap states{
            {"currentAdVideoConfig", Value(ValueMap{{"VideoConfig", Value(atAdMob)}, {"occurtime", Value(std::to_string(kNow - 10))}})},
            {"currentAdInstlConfig",
             Value(instlAge < 0 ? ValueMap{{"InstlConfig", Value(ValueMap{{"CurrAdPriority", Value("2")},
                                                                          {"CurrAdName", Value("GDT")}})}}
                                : ValueMap{{"InstlConfig", Value(ValueMap{{"CurrAdPriority", Value("2")},
                                                                          {"CurrAdName", Value("GDT")},
                                                                          {"currAdSuccessCount", Value("3")}})},
                                           {"occurtime", Value(std::to_string(kNow - instlAge))}})}};
        // All kinds share one state file, each under its own key inside "currentAdConfig". That is
        // why a fresh video record sits beside the interstitial one here.
        ASSERT_TRUE(sdk::saveOneKeyPlist(Value(states), VQAdChoiceStateFile::path(), "currentAdConfig"));
        VQAdNetworkChoice instl(VQAdKind::Instl);
        instl.nextNetworkAdapterWinthPriority(config());
        // Both stale interstitial records are passed over, so the choice starts at rank 1 (AdMob)
        // and not at the saved rank 2 (GDT).
        EXPECT_EQ(instl.netConfig.lock()->name, "AdMob") << instlAge;
        EXPECT_EQ(instl.currAdapterAdSuccessCount, 0) << instlAge;
    }
}

TEST_F(VQAdNetworkChoiceTest, SavesKeepEveryKindsRecord)
{
    useConfiguration(configuration({network("AdMob", Value(1)), network("GDT", Value(2))}, perKind({}, {}, {})));
    record("GDT")->priority = Value(3); // as a banner choice would have copied them
    record("GDT")->count = Value(4);
    setPriorityMode(true);
    VQAdNetworkChoice video(VQAdKind::Video);
    VQAdNetworkChoice instl(VQAdKind::Instl);
    VQAdNetworkChoice banner(VQAdKind::Banner);
    banner.netConfig = record("GDT");
    // Saves of the three kinds in quick succession: none drops another's.
    for (int i = 0; i < 30; ++i) {
        // The video choice saves directly, while the interstitial and banner choices save through
        // countSuccess, which saves only in priority mode.
        video.savaCurrAdapterAdConfig();
        instl.countSuccess();
        banner.countSuccess();
    }
    // savedState reads one kind's record back out of the shared state file.
    Value videoState = savedState("currentAdVideoConfig");
    Value instlState = savedState("currentAdInstlConfig");
    Value bannerState = savedState("currentAdBannerConfig");
    // No network chosen, no success yet: the defaults.
    EXPECT_EQ(host::json::write(host::member(videoState, "VideoConfig")),
              R"({"CurrAdCount":"0","CurrAdName":"AdMob","CurrAdPriority":"1","currAdSuccessCount":"1"})");
    // occurtime is stored as a string of seconds, taken at the time of the save.
    EXPECT_EQ(host::member(videoState, "occurtime").asString(), std::to_string(kNow));
    // Thirty calls to countSuccess give 30, so none of the interleaved saves from the other kinds
    // overwrote the interstitial record.
    EXPECT_EQ(host::member(instlState, "InstlConfig", "currAdSuccessCount").asString(), "30");
    EXPECT_EQ(host::member(bannerState, "BannerConfig", "CurrAdName").asString(), "GDT");
    EXPECT_EQ(host::intValue(host::member(bannerState, "BannerConfig", "CurrAdPriority")), 3);
    EXPECT_EQ(host::intValue(host::member(bannerState, "BannerConfig", "CurrAdCount")), 4);

    // In the rate mode a success is counted but not saved.
    setPriorityMode(false);
    banner.countSuccess();
    // The success is still counted in memory: 30 + 1 = 31, while the file keeps 30.
    EXPECT_EQ(banner.currAdapterAdSuccessCount, 31);
    EXPECT_EQ(host::member(savedState("currentAdBannerConfig"), "BannerConfig", "currAdSuccessCount").asString(),
              "30");
}

TEST_F(VQAdNetworkChoiceTest, GetOvertimeCountsWholeDays)
{
    // The span in seconds is cut down to whole days of 86400 s and then compared with `days`. For
    // example, 86399 s is 0 days, which is under 1, and 3×86400 s is 3 days, which is at least 2.
    // A span of zero or less is never over, even against 0 days, while 1 s against 0 days is over.
    struct Case {
        long long seconds;
        int days;
        bool expected;
    } cases[] = {{0, 1, false}, {-5, 0, false}, {1, 0, true}, {86399, 1, false},
                 {86400, 1, true}, {3 * 86400 - 1, 3, false}, {3 * 86400, 2, true}};
    for (const Case& c : cases) {
        EXPECT_EQ(VQAdNetworkChoice::getOvertime(c.seconds, c.days), c.expected) << c.seconds << " " << c.days;
    }
    // The video manager gives the same answer for one whole day against a limit of 1.
    EXPECT_EQ(VQAdVideoManager::getOvertime(86400, 1), true);
}

} // namespace
} // namespace ads_test
