/*
 * SetUp builds the ad side on top of PayFixture: it clears the ad singletons, registers the real
 * adapters and then the fakes, resets the facade and the tracking client, and makes a fresh
 * recorder. Tests then call startSdk, which hands that recorder to setAppKey, and check the
 * facade's messages through sdkCalled, waitForSdk or the recorder's call list. adConfiguration
 * builds the documents that tests serve or save. TearDown first waits for the choice-state file's
 * save, and only then resets the facade and the pay side.
 */
#pragma once
// The SDK facade's test bed: the payment side's (PayFixture: HTTPS loopback
// servers, store, clients, window) plus the ad SDK as in a new process with
// every adapter class registered as the facade registers them and fake
// banner, video and interstitial networks in the places of types 1 and 4,
// the tracking client emptied, and a delegate that records every message of
// the facade.

#include "PayFixture.h"
#include "tests/sdk/ads/AdSingletons.h"
#include "tests/sdk/ads/FakeAdapters.h"

#include "host/device/DeviceInfo.h"
#include "host/tracking/TrackingClient.h"
#include "sdk/ads/VQAdChoiceStateFile.h"
#include "sdk/ads/VQAdInstlManager.h"
#include "sdk/ads/VQAdNetworkChoice.h"
#include "sdk/ads/VQAdNetworkRegistry.h"
#include "sdk/ads/VQAdVideoManager.h"
#include "sdk/ads/VQAdViewConfig.h"
#include "sdk/ads/VQAdapterRegistration.h"
#include "sdk/core/VQSdk.h"
#include "sdk/core/VQVideoBuoy.h"

namespace core_test {

// Every message of the facade, one line each ("AdInitDidFinished",
// "AdItDidFailed:-4", "videoRewardCompleted:5", "paySuccess:3", ...).
class SdkRecorder : public VQSDKDelegate {
public:
    void AdInitDidFinished() override { note("AdInitDidFinished"); }
    void AdItDidFailed(const VQError& error) override { note("AdItDidFailed:" + std::to_string(error.code)); }
    void bannerDidReceiveAdView() override { note("bannerDidReceiveAdView"); }
    // A missing error is written as "none", so every call still leaves exactly one line.
    void bannerFailRequestAdView(const std::optional<VQAdError>& error) override
    {
        note("bannerFailRequestAdView:" + (error ? std::to_string(error->code) : std::string("none")));
    }
    void bannerDidPresentAd() override { note("bannerDidPresentAd"); }
    void bannerDidDismissAd() override { note("bannerDidDismissAd"); }
    void bannerApplicationWillEnterBackground() override { note("bannerApplicationWillEnterBackground"); }
    void interstitialDidLoadAd() override { note("interstitialDidLoadAd"); }
    void interstitialFailToLoadAd(const std::optional<VQAdError>& error) override
    {
        note("interstitialFailToLoadAd:" + (error ? std::to_string(error->code) : std::string("none")));
    }
    void interstitialDidPresentScreen() override { note("interstitialDidPresentScreen"); }
    void interstitialDidDismissScreen() override { note("interstitialDidDismissScreen"); }
    void interstitialApplicationWillEnterBackground() override { note("interstitialApplicationWillEnterBackground"); }
    void videoDidLoadAd() override { note("videoDidLoadAd"); }
    void videoFailToLoadAd(const std::optional<VQAdError>& error) override
    {
        note("videoFailToLoadAd:" + (error ? std::to_string(error->code) : std::string("none")));
    }
    void videoDidPresentScreen() override { note("videoDidPresentScreen"); }
    void videoDidDismissScreen() override { note("videoDidDismissScreen"); }
    void videoApplicationWillEnterBackground() override { note("videoApplicationWillEnterBackground"); }
    void videoRewardCompleted(const ValueMap& reward) override
    {
        auto found = reward.find("rewardNum");
        // A reward without "rewardNum" is written as "?"; the default configuration's reward of
        // "5" gives "videoRewardCompleted:5".
        note("videoRewardCompleted:" + (found == reward.end() ? std::string("?") : found->second.asString()));
    }
    void PayInitDidFinished(const std::optional<ValueVector>&) override { note("PayInitDidFinished"); }
    void PayInitDidFailed(const VQError& error) override { note("PayInitDidFailed:" + std::to_string(error.code)); }
    void paySuccessWithProduct(const VQPayParamsPtr& p) override { note("paySuccess:" + id(p)); }
    void payFailedWithProduct(const VQPayParamsPtr& p) override { note("payFailed:" + id(p)); }
    void LoginSuccessCallBack(const Value&) override { note("LoginSuccessCallBack"); }
    void LoginFailed() override { note("LoginFailed"); }
    void Logout() override { note("Logout"); }
    void CenterDidCloseCallBack() override { note("CenterDidCloseCallBack"); }
    void CenterDidShowCallBack() override { note("CenterDidShowCallBack"); }

    // Messages in the order they arrived; tests may clear it between cases within one test.
    std::vector<std::string> calls;

private:
    void note(const std::string& call) { calls.push_back(call); }
    // A null product is written as "none" rather than dereferenced.
    static std::string id(const VQPayParamsPtr& p) { return p ? std::to_string(p->productId) : "none"; }
};

class SdkFixture : public PayFixture {
protected:
    void SetUp() override
    {
        PayFixture::SetUp();
        ads_test::resetAdSingletons();
        registerAllAdapters(); // what the facade would do; the fakes replace types 1 and 4
        // Each fake carries its own adapter class, registered under the name and type it was built
        // with.
        for (auto* network : {&videoA, &videoB}) {
            VQAdNetworkRegistry::sharedVideoRegistry().registerVideoClass(network->adapterClass);
        }
        for (auto* network : {&instlA, &instlB}) {
            VQAdNetworkRegistry::sharedInstlRegistry().registerInstlClass(network->adapterClass);
        }
        VQAdNetworkRegistry::sharedBannerRegistry().registerBannerClass(bannerA);
        // The facade is reset only after every adapter class is in place.
        VQSdk::resetForTesting();
        // Emptied so that tracked() sees only what this test's run of the SDK sent.
        host::tracking::TrackingClient::shared().reset();
        sdkRecorder = std::make_shared<SdkRecorder>();
    }

    void TearDown() override
    {
        // Waits for any pending choice-state save before the facade and the singletons are reset.
        VQAdChoiceStateFile::waitUntilSaved();
        VQSdk::resetForTesting();
        PayFixture::TearDown();
        // The ad singletons are reset again after the pay side is torn down, so the next test
        // starts from a clean state.
        ads_test::resetAdSingletons();
        host::tracking::TrackingClient::shared().reset();
    }

    // An ad configuration of two video and two interstitial networks and a
    // banner network (or of one video network, `small`), as the bundle or the
    // server has it.
    static Value adConfiguration(bool small = false, const char* reward = "5")
    {
        // Every network shares the key "k"; only its name and type differ.
        auto network = [](const char* name, int type) {
            return Value(ValueMap{{"name", Value(name)}, {"type", Value(type)}, {"key", Value("k")}});
        };
        auto rate = [](const char* name) { return Value(ValueMap{{"name", Value(name)}, {"rate", Value(50)}}); };
        // The small form has just FakeA as type 1 with one video rate of 50; the full form adds
        // FakeB as type 4, gives video and interstitial rates of 50 to each network, and a banner
        // rate to FakeA.
        ValueVector networks{network("FakeA", 1)};
        ValueMap rates{{"video", Value(ValueVector{rate("FakeA")})}};
        if (!small) {
            networks.push_back(network("FakeB", 4));
            rates["video"] = Value(ValueVector{rate("FakeA"), rate("FakeB")});
            rates["instl"] = Value(ValueVector{rate("FakeA"), rate("FakeB")});
            rates["banner"] = Value(ValueVector{rate("FakeA")});
        }
        ValueMap iosad{{"config", Value(networks)}, {"rate", Value(rates)}, {"control", Value("adRate")}};
        // A null reward leaves out both "reward" and "showbuoy"; the default gives reward "5" and
        // showbuoy 1.
        if (reward) {
            iosad["reward"] = Value(reward);
            iosad["showbuoy"] = Value(1);
        }
        return Value(ValueMap{{"iosad", Value(iosad)}});
    }
    void writeBundleConfig(const Value& document)
    {
        // The ASSERT only returns from this helper, but it still marks the calling test as failed.
        ASSERT_TRUE(temp.write("bundle/VQSDK.bundle/vqad_config.json", host::json::write(document, true)));
    }
    static bool hasSavedConfig()
    {
        ValueMap saved;
        // True only when the saved configuration file exists and reads as a plist dictionary.
        return sdk::readPlistDictionary(sdk::cachesFilePath("/VQadconfig.plist"), saved);
    }

    // Starts the facade as the game bridge does.
    void startSdk(bool openAd = true, bool openPay = true)
    {
        VQSDKParam param;
        param.appid = "1001";
        param.openAd = openAd;
        param.openPay = openPay;
        VQSdk::sharedSdk().setAppKey(param, 200, sdkRecorder);
    }
    bool sdkCalled(const std::string& call) const
    {
        return std::find(sdkRecorder->calls.begin(), sdkRecorder->calls.end(), call) != sdkRecorder->calls.end();
    }
    bool waitForSdk(const std::string& call, double virtualSeconds = 1.0)
    {
        // The condition is polled through waitUntil for up to `virtualSeconds`, which defaults to
        // one.
        return waitUntil([&] { return sdkCalled(call); }, virtualSeconds);
    }
    std::vector<e2d::ValueVector> tracked(const std::string& call)
    {
        // The values of each tracking call named `call`, in the order they were logged.
        return host::tracking::TrackingClient::shared().log().valuesOf(call);
    }

    // The video and interstitial fakes take types 1 and 4 with the names FakeA and FakeB, matching
    // the networks in adConfiguration.
    ads_test::FakeVideoNetwork videoA{"VQAdVideoAdapterFakeA", 1};
    ads_test::FakeVideoNetwork videoB{"VQAdVideoAdapterFakeB", 4};
    ads_test::FakeInstlNetwork instlA{"VQAdInstlAdapterFakeA", 1};
    ads_test::FakeInstlNetwork instlB{"VQAdInstlAdapterFakeB", 4};
    // Banner adapters made so far, the latest last.
    std::vector<std::shared_ptr<ads_test::FakeBannerAdapter>> banners;
    // Each banner the SDK asks for is appended to `banners`, so back() is always the newest one;
    // the factory captures `this` and holds only while the fixture lives.
    VQAdapterClass bannerA{"VQAdBannerAdapterFakeA", 1, [this] {
                               banners.push_back(std::make_shared<ads_test::FakeBannerAdapter>(bannerA));
                               return banners.back();
                           }};
    // Made fresh in each SetUp and handed to the facade by startSdk.
    std::shared_ptr<SdkRecorder> sdkRecorder;
};

} // namespace core_test
