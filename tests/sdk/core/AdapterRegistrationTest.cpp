// The ad adapters register through the SDK's own start-up, the path the game
// takes: from registries as empty as a new process has them, the facade
// fills them before it builds its first network record, so the ad objects it
// makes get the real adapter classes; and a start that finds a registry
// still empty stops the process.

#include "SdkFixture.h"

#include "host/ads/FakeClient.h"
#include "sdk/ads/VQAdapterRegistration.h"

namespace core_test {
namespace {

class AdapterRegistrationTest : public SdkFixture {};

TEST_F(AdapterRegistrationTest, TheFacadeRegistersEveryAdapterClassBeforeItsFirstRecord)
{
    // Nothing registered, as a process starts (the fixture's fakes gone).
    ads_test::resetAdSingletons();
    VQSdk::resetForTesting();
    EXPECT_EQ(emptyAdapterRegistries(), (std::vector<std::string>{"banner", "interstitial", "video"}));
    auto network = [](const char* name, int type) {
        return Value(ValueMap{{"name", Value(name)}, {"type", Value(type)}, {"key", Value("k")},
                              {"InstlID", Value("i")}, {"bannerID", Value("b")}, {"videoID", Value("v")}});
    };
    auto first = [](const char* name) {
        return Value(ValueVector{Value(ValueMap{{"name", Value(name)}, {"priority", Value(1)}, {"count", Value(9)}})});
    };
    writeBundleConfig(Value(ValueMap{
        {"iosad", Value(ValueMap{{"config", Value(ValueVector{network("Unity", 4), network("GDT", 2)})},
                                 {"rate", Value(ValueMap())},
                                 {"adCustom", Value(ValueMap{{"video", first("Unity")},
                                                             {"instl", first("GDT")},
                                                             {"banner", first("GDT")}})},
                                 {"control", Value("adCustom")}})}}));

    startSdk();
    EXPECT_TRUE(emptyAdapterRegistries().empty());
    using Status = std::map<int, std::string>;
    EXPECT_EQ(VQAdNetworkRegistry::getClassesStatusDic(VQAdNetworkRegistry::sharedVideoRegistry().videoDic()),
              (Status{{1, "AdMob,1"}, {4, "Unity,1"}, {5, "AppLovin,1"}, {6, "Vungle,1"}, {7, "YouMi,1"}}));
    EXPECT_EQ(VQAdNetworkRegistry::getClassesStatusDic(VQAdNetworkRegistry::sharedInstlRegistry().instlDic()),
              (Status{{1, "AdMob,1"}, {2, "GDTMob,1"}, {3, "BaiduMobAd,1"}, {5, "AppLovin,1"}, {8, "VQ,1"}}));
    EXPECT_EQ(VQAdNetworkRegistry::getClassesStatusDic(VQAdNetworkRegistry::sharedBannerRegistry().bannerDic()),
              (Status{{1, "AdMob,1"}, {2, "GDTMob,1"}}));

    // The ad objects choose the configured networks' real adapters (in the
    // priority mode, which the start read from the configuration meanwhile).
    settle();
    ASSERT_EQ(host::UserDefaults::standard().stringForKey("AdControl"), "adCustom");
    VQSdk& sdk = VQSdk::sharedSdk();
    sdk.requestAdWithAdType(VQSdk::kBanner, sdkRecorder, root);
    sdk.requestAdWithAdType(VQSdk::kInterstitial, sdkRecorder, root);
    sdk.requestAdWithAdType(VQSdk::kVideo, sdkRecorder, root);
    ASSERT_NE(sdk.adview, nullptr);
    ASSERT_NE(sdk.adview->currAdapter(), nullptr);
    EXPECT_EQ(sdk.adview->currAdapter()->adapterClass().name(), "VQAdBannerAdapterGDTMob");
    ASSERT_NE(VQAdInstlManager::sharedManager().currAdapter(), nullptr);
    EXPECT_EQ(VQAdInstlManager::sharedManager().currAdapter()->adapterClass().name(), "VQAdInstlAdapterGDTMob");
    ASSERT_NE(VQAdVideoManager::sharedManager().currAdapter(), nullptr);
    EXPECT_EQ(VQAdVideoManager::sharedManager().currAdapter()->adapterClass().name(), "VQAdVideoAdapterUnity");
    EXPECT_FALSE(logged("== Not find the right platform. please try again."));
    sdk.stopAll();
    settle();
    host::ads::resetAllClients();
}

TEST(AdapterRegistrationDeathTest, AStartThatFindsARegistryEmptyStopsTheProcess)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            // A build whose registration step registered nothing.
            VQAdNetworkRegistry::resetForTesting();
            VQAdNetworkRegistry::setAdapterClassesRegistered(true);
            VQSdk::resetForTesting();
            VQSDKParam param;
            param.appid = "1001";
            VQSdk::sharedSdk().setAppKey(param, 200, nullptr);
        },
        "the SDK cannot start: no ad adapter is registered for banner, interstitial, video; stopping");
}

} // namespace
} // namespace core_test
