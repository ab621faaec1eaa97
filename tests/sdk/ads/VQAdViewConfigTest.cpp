/*
 * Checks how a configuration becomes network records and the per-kind rate and priority lists, and
 * the adapter class registries that supply each record's banner, interstitial and video class by
 * network type. parseConfig uses the cached plist when it can be read, and the bundle JSON file
 * only when the cache is absent or damaged. Each list is replaced only when its source has the
 * right shape. The "control" value is stored as the AdControl user default, and only "adCustom"
 * selects priority mode. The registry checks cover look-ups by type, enable switches, hidden
 * entries, re-registration, subclass checks, short names and a banner adapter's event forwarding.
 */
#include "AdsFixture.h"

#include <fstream>

namespace ads_test {
namespace {

class VQAdViewConfigTest : public AdsFixture {
protected:
    // A configuration of three networks with every list filled.
    static Value fullConfiguration(const char* control = "adCustom")
    {
        // Besides the known keys, AdMob's entry carries a key that is ignored and a nested
        // credentials dictionary. The third element is not a dictionary and must be skipped.
        ValueVector networks{
            network("AdMob", Value("1"),
                    ValueMap{{"InstlID", Value("ca-instl")}, {"bannerID", Value("ca-banner")},
                             {"videoID", Value("ca-video")}, {"rate", Value("3")}, {"count", Value(2)},
                             {"priority", Value("1")}, {"credentials", Value(ValueMap{{"k", Value(1)}})},
                             {"unknownKey", Value("ignored")}}),
            network("VQ", Value(8), ValueMap{{"InstlID", Value("house-app")}}),
            Value("not a dictionary"),
            network("Unity", Value(4)),
        };
        // Rates are given for every kind, and ranks for interstitials (VQ) and video (Unity).
        // `control` is passed through as the configuration's mode.
        return configuration(networks,
                             perKind({rate("AdMob", Value(4))}, {rate("AdMob", Value("2")), rate("VQ", Value(8))},
                                     {rate("AdMob", Value(3)), rate("Unity", Value(7))}),
                             perKind({}, {rank("VQ", Value(1), Value(5))}, {rank("Unity", Value("1"), Value("3"))}),
                             Value(control));
    }
};

TEST_F(VQAdViewConfigTest, TheCachedConfigurationBecomesRecords)
{
    useConfiguration(fullConfiguration());
    const auto& networks = config().netConfigs();
    // Records keep the order of the list with the non-dictionary element left out, so Unity is at
    // index 2.
    ASSERT_EQ(networks.size(), 3u); // the element that is no dictionary is skipped
    const VQAdNetworkConfig& admob = *networks[0];
    EXPECT_EQ(admob.name, "AdMob");
    EXPECT_EQ(admob.key.asString(), "key-AdMob");
    EXPECT_EQ(admob.InstlID.asString(), "ca-instl");
    EXPECT_EQ(admob.bannerID.asString(), "ca-banner");
    EXPECT_EQ(admob.videoID.asString(), "ca-video");
    // count is kept as a Value, so intValue reads the number 2.
    EXPECT_EQ(host::intValue(admob.count), 2);
    EXPECT_EQ(host::json::write(Value(admob.credentials)), R"({"k":1})");
    // Type 1 has an adapter of every kind; type 8 only an interstitial one.
    EXPECT_EQ(admob.bannerClass, &bannerAdMob);
    EXPECT_EQ(admob.instlClass, &instlAdMob.adapterClass);
    EXPECT_EQ(admob.videoClass, &videoAdMob.adapterClass);
    EXPECT_EQ(networks[1]->name, "VQ");
    EXPECT_EQ(networks[1]->bannerClass, nullptr);
    EXPECT_EQ(networks[1]->instlClass, &instlVQ.adapterClass);
    EXPECT_EQ(networks[1]->videoClass, nullptr);
    EXPECT_EQ(networks[2]->videoClass, &videoUnity.adapterClass);
    EXPECT_EQ(networks[2]->instlClass, nullptr);

    ASSERT_EQ(config().bannerRate().size(), 1u);
    ASSERT_EQ(config().instlRate().size(), 2u);
    EXPECT_EQ(config().instlRate()[1]->name, "VQ");
    // The interstitial weight "2" was a string, and intValue reads it as the number 2.
    EXPECT_EQ(host::intValue(config().instlRate()[0]->rate), 2);
    ASSERT_EQ(config().videoRate().size(), 2u);
    EXPECT_TRUE(config().bannerPriority().empty());
    ASSERT_EQ(config().videoPriority().size(), 1u);
    EXPECT_EQ(host::intValue(config().videoPriority()[0]->count), 3);
    EXPECT_EQ(host::UserDefaults::standard().stringForKey("AdControl"), "adCustom");
    EXPECT_TRUE(VQAdViewConfig::isPriorityMode());

    // A network record describes all its fields and its three class names; an empty class prints
    // as "(null)". Rate records describe only name and rate, and priority records only name,
    // priority and count.
    EXPECT_EQ(admob.description(),
              "name:AdMob type:1 rate:3 priority:1 count:2 bannerID:ca-banner InstlID:ca-instl videoID:ca-video "
              "key:key-AdMob bannerClass:VQAdBannerAdapterFakeAdMob,instlClass:VQAdInstlAdapterFakeAdMob "
              "videoClass:VQAdVideoAdapterFakeAdMob");
    EXPECT_EQ(networks[1]->description().find("bannerClass:(null)") != std::string::npos, true);
    EXPECT_EQ(config().instlRate()[0]->description(), "name:AdMob rate:2");
    EXPECT_EQ(config().videoPriority()[0]->description(), "name:Unity priority:1 count:3");

    // Without "control" the mode is removed: the rate mode.
    useConfiguration(configuration({network("AdMob", Value(1))}, perKind({}, {}, {})));
    EXPECT_FALSE(host::UserDefaults::standard().hasKey("AdControl"));
    EXPECT_FALSE(VQAdViewConfig::isPriorityMode());
    // After a reload from storage the key is still gone, so the removal was saved, not only
    // changed in memory.
    host::UserDefaults::standard().reload(); // synchronised
    EXPECT_FALSE(host::UserDefaults::standard().hasKey("AdControl"));
}

TEST_F(VQAdViewConfigTest, ListsWithoutASourceKeepTheirValues)
{
    // Both files absent: nothing changes, the mode is untouched.
    host::UserDefaults::standard().setString("AdControl", "mine");
    // With neither file present, parseConfig changes no list and leaves AdControl as it was.
    config().parseConfig();
    EXPECT_TRUE(config().netConfigs().empty());
    EXPECT_TRUE(config().videoRate().empty());
    EXPECT_TRUE(config().instlPriority().empty());
    EXPECT_EQ(host::UserDefaults::standard().stringForKey("AdControl"), "mine");

    useConfiguration(fullConfiguration());
    // "rate" present, "adCustom" absent: the rates change, the priorities stay.
    useConfiguration(configuration({network("GDT", Value(2))}, perKind({rate("GDT", Value(1))}, {}, {})));
    ASSERT_EQ(config().netConfigs().size(), 1u);
    EXPECT_EQ(config().bannerRate()[0]->name, "GDT");
    EXPECT_TRUE(config().videoRate().empty());
    ASSERT_EQ(config().videoPriority().size(), 1u);
    EXPECT_EQ(config().videoPriority()[0]->name, "Unity");

    // Lists of the wrong kind keep theirs too.
    ValueMap iosad{{"config", Value("no array")}, {"rate", Value(ValueVector())}, {"control", Value("adCustom")}};
    // "config" is not an array and "rate" is an array instead of a dictionary, so neither list is
    // replaced.
    useConfiguration(Value(ValueMap{{"iosad", Value(iosad)}}));
    EXPECT_EQ(config().netConfigs()[0]->name, "GDT");
    EXPECT_EQ(config().bannerRate()[0]->name, "GDT");

    // A cached file whose "adConfig" is no dictionary changes nothing, even
    // with a usable bundle file.
    writeBundleConfig(host::json::write(fullConfiguration("")));
    // The cache file exists and can be read, but its "adConfig" is text, so nothing is applied,
    // and it still blocks the bundle file.
    ASSERT_TRUE(sdk::saveOneKeyPlist(Value("text"), sdk::cachesFilePath("/VQadconfig.plist"), "adConfig"));
    config().parseConfig();
    EXPECT_EQ(config().netConfigs()[0]->name, "GDT");
    EXPECT_EQ(host::UserDefaults::standard().stringForKey("AdControl"), "adCustom");
}

TEST_F(VQAdViewConfigTest, TheBundleFileStandsInOnlyWithTheConfigurationsShape)
{
    host::UserDefaults::standard().setString("AdControl", "mine");
    struct Case {
        const char* name;
        std::string text;
    } unusable[] = {
        {"not json", "{\"iosad\": "},
        {"no rate dictionary", R"({"iosad":{"config":[{"name":"AdMob","type":1}],"rate":[]}})"},
        {"no config array", R"({"iosad":{"config":{},"rate":{}}})"},
        {"no iosad", R"({"other":1})"},
        {"a bare number", "5"},
    };
    // Each unusable bundle file is skipped as a whole: no records, and AdControl keeps "mine".
    for (const Case& c : unusable) {
        writeBundleConfig(c.text);
        config().parseConfig();
        EXPECT_TRUE(config().netConfigs().empty()) << c.name;
        EXPECT_EQ(host::UserDefaults::standard().stringForKey("AdControl"), "mine") << c.name;
    }

    // A usable one is read exactly as the cached configuration would be, and
    // a damaged cache file counts as none.
    writeBundleConfig(host::json::write(fullConfiguration("other")));
    // The cache file is cut off in the middle, so it cannot be read and the bundle file is used
    // instead.
    std::ofstream(sdk::cachesFilePath("/VQadconfig.plist")) << "<plist><dict><key>";
    config().parseConfig();
    ASSERT_EQ(config().netConfigs().size(), 3u);
    EXPECT_EQ(config().netConfigs()[1]->instlClass, &instlVQ.adapterClass);
    EXPECT_EQ(config().instlRate().size(), 2u);
    EXPECT_EQ(host::UserDefaults::standard().stringForKey("AdControl"), "other");
    // "other" is stored as AdControl but does not select priority mode; only "adCustom" does.
    EXPECT_FALSE(VQAdViewConfig::isPriorityMode());
}

class VQAdNetworkRegistryTest : public AdsFixture {};

TEST_F(VQAdNetworkRegistryTest, LookUpsSwitchesAndListings)
{
    // Each kind has its own shared registry, and each registry only fills the map for its own
    // kind.
    VQAdNetworkRegistry& video = VQAdNetworkRegistry::sharedVideoRegistry();
    VQAdNetworkRegistry& instl = VQAdNetworkRegistry::sharedInstlRegistry();
    // Look-ups are by network type. They give no entry for a type the map lacks, such as 9, or for
    // a type registered only for another kind.
    const VQClassWrapper* unity = VQAdNetworkRegistry::adapterClassFor(4, video.videoDic());
    ASSERT_NE(unity, nullptr);
    EXPECT_EQ(unity->theClass, &videoUnity.adapterClass);
    EXPECT_EQ(unity->description(), "theClass:VQAdVideoAdapterFakeUnity theEnable:1 theHide:0");
    EXPECT_EQ(VQAdNetworkRegistry::adapterClassFor(4, instl.instlDic()), nullptr);
    EXPECT_EQ(VQAdNetworkRegistry::adapterClassFor(9, video.videoDic()), nullptr);
    EXPECT_TRUE(video.instlDic().empty()); // each registry fills only its own kind

    // The listing maps each type to the class's short name and its enable flag.
    std::map<int, std::string> status = VQAdNetworkRegistry::getClassesStatusDic(video.videoDic());
    std::map<int, std::string> expected{{1, "FakeAdMob,1"}, {4, "FakeUnity,1"}, {5, "FakeAppLovin,1"},
                                        {6, "FakeVungle,1"}, {7, "FakeYouMi,1"}};
    EXPECT_EQ(status, expected);

    // Switching AdMob interstitials off leaves its other kinds alone.
    VQAdNetworkRegistry::setClassesStatus(e2d::ValueMapIntKey{{1, Value("0")}, {42, Value("1")}}, instl.instlDic());
    EXPECT_EQ(VQAdNetworkRegistry::adapterClassFor(1, instl.instlDic()), nullptr);
    // Parsing again shows the switch reaching the records: AdMob loses only its interstitial
    // class.
    useConfiguration(configuration({network("AdMob", Value(1))}, perKind({}, {}, {})));
    EXPECT_EQ(config().netConfigs()[0]->instlClass, nullptr);
    EXPECT_EQ(config().netConfigs()[0]->bannerClass, &bannerAdMob);
    EXPECT_EQ(config().netConfigs()[0]->videoClass, &videoAdMob.adapterClass);
    EXPECT_EQ(VQAdNetworkRegistry::getClassesStatusDic(instl.instlDic())[1], "FakeAdMob,0");
    // The flag may be given as a number or as a string; 1 switches the class back on.
    VQAdNetworkRegistry::setClassesStatus(e2d::ValueMapIntKey{{1, Value(1)}}, instl.instlDic());
    EXPECT_NE(VQAdNetworkRegistry::adapterClassFor(1, instl.instlDic()), nullptr);

    // Hidden entries are left out of the listing; a later registration wins.
    video.videoDic()[6]->theHide = true;
    EXPECT_EQ(VQAdNetworkRegistry::getClassesStatusDic(video.videoDic()).count(6), 0u);
    FakeVideoNetwork other{"VQAdVideoAdapterOther", 4};
    // Registering another class under type 4 replaces Unity's entry in the video map.
    video.registerVideoClass(other.adapterClass);
    EXPECT_EQ(VQAdNetworkRegistry::adapterClassFor(4, video.videoDic())->theClass, &other.adapterClass);
}

TEST_F(VQAdNetworkRegistryTest, ClassesKnowTheirSubclassesAndShortNames)
{
    FakeVideoNetwork sub{"VQAdVideoAdapterFakeAdMobSub", 1, false, &videoAdMob.adapterClass};
    EXPECT_TRUE(sub.adapterClass.isSubclassOf(videoAdMob.adapterClass));
    EXPECT_FALSE(videoAdMob.adapterClass.isSubclassOf(sub.adapterClass));
    EXPECT_FALSE(videoUnity.adapterClass.isSubclassOf(videoAdMob.adapterClass));
    // The short name drops the VQAdVideoAdapter prefix from the class name.
    EXPECT_EQ(sub.adapterClass.shortName(), "FakeAdMobSub");
    EXPECT_EQ(bannerGDT.shortName(), "FakeGDTMob");
    // Single-instance classes answer every allocation with the one adapter.
    EXPECT_EQ(videoUnity.adapterClass.allocate(), videoUnity.adapterClass.allocate());
    EXPECT_NE(videoAdMob.adapterClass.allocate(), videoAdMob.adapterClass.allocate());
}

TEST_F(VQAdNetworkRegistryTest, BannerAdaptersKeepWhatTheBannerViewGivesAndReportToIt)
{
    // Records each event's code, its view and its sender, so the forwarding can be checked.
    struct Listener : VQAdBannerEvents {
        void adapterDidGetEvent(const std::shared_ptr<VQAdBannerAdapter>& adapter, int code,
                                const std::shared_ptr<host::ui::View>& adView,
                                const std::optional<VQAdError>&) override
        {
            events.push_back(code);
            views.push_back(adView.get());
            sender = adapter.get();
        }
        std::vector<int> events;
        std::vector<host::ui::View*> views;
        VQAdBannerAdapter* sender = nullptr;
    };
    auto listener = std::make_shared<Listener>();
    useConfiguration(configuration({network("AdMob", Value(1))}, perKind({}, {}, {})));
    auto adapter = bannerAdMob.allocateAs<FakeBannerAdapter>();
    ASSERT_NE(adapter, nullptr);
    adapter->initWithAdViewDelegate({}, listener, &config(), config().netConfigs()[0], controller);
    // The adapter keeps the controller, the record and the configuration it was given.
    EXPECT_EQ(adapter->viewController, controller);
    EXPECT_EQ(adapter->networkConfig(), config().netConfigs()[0]);
    EXPECT_EQ(adapter->Config(), &config());
    // The base class's getAd and stopBeingDelegate have no effect; only subclasses load anything.
    adapter->VQAdBannerAdapter::getAd();             // the base does nothing
    adapter->VQAdBannerAdapter::stopBeingDelegate(); // nor here
    auto networkView = std::make_shared<host::ui::View>();
    adapter->emit(kBannerLoaded, networkView);
    adapter->emit(kBannerPageDismissed);
    // The loaded event and the page-dismissed event arrive as codes 0 and 7, and the loaded event
    // carries the network's view.
    EXPECT_EQ(listener->events, (std::vector<int>{0, 7}));
    EXPECT_EQ(listener->views[0], networkView.get());
    EXPECT_EQ(listener->sender, adapter.get());
    EXPECT_TRUE(VQAdBannerAdapter::shouldSendExMetric());
    EXPECT_FALSE(VQAdBannerAdapter::helperIsIpad());
    // With the listener's only shared_ptr released, the adapter has no listener left to report to.
    listener.reset();
    // This event has no one to receive it and must not fail.
    adapter->emit(kBannerClicked); // the banner view is gone: nobody to tell
}

} // namespace
} // namespace ads_test
