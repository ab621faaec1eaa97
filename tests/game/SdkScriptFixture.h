#pragma once
// Scripts that use the SDK, through the real host: a script host
// (ScriptHostTest) whose frames also drive the SDK's main loop, the SDK
// started as the launcher starts it (VqSdkImp::initSDK and initAds, then
// DataEye::initSDK) against the maker's servers on the loopback address over
// HTTPS, every adapter class registered as the facade registers them with
// fake video and interstitial networks in the places of types 1 and 4
// (AdMob and Unity), the store stand-in selling two products, a key window,
// and every onJniCall the script receives kept in its global `events` as
// "id" or "id:value" or "id:value:text".

#include "tests/game/ScriptHostFixture.h"
#include "tests/sdk/ads/FakeAdapters.h"

#include "game/Application/AppController.h"
#include "game/SdkBridge/DataEye.h"
#include "game/SdkBridge/VqSdkCB.h"
#include "game/SdkBridge/VqSdkImp.h"
#include "host/analytics/AnalyticsClient.h"
#include "host/device/DeviceInfo.h"
#include "host/device/URLOpener.h"
#include "host/http/HttpClient.h"
#include "host/runtime/DispatchQueue.h"
#include "host/runtime/EngineClock.h"
#include "host/runtime/Json.h"
#include "host/runtime/MainLoop.h"
#include "host/runtime/Paths.h"
#include "host/runtime/WallClock.h"
#include "host/store/PaymentQueue.h"
#include "host/store/ProductsRequest.h"
#include "host/store/StoreScript.h"
#include "host/tracking/TrackingClient.h"
#include "host/ui/AlertView.h"
#include "sdk/account/VQAccount.h"
#include "sdk/ads/VQAdChoiceStateFile.h"
#include "sdk/ads/VQAdInstlManager.h"
#include "sdk/ads/VQAdNetworkChoice.h"
#include "sdk/ads/VQAdNetworkRegistry.h"
#include "sdk/ads/VQAdVideoManager.h"
#include "sdk/ads/VQAdViewConfig.h"
#include "sdk/ads/VQAdapterRegistration.h"
#include "sdk/core/SdkServers.h"
#include "sdk/core/VQEventManager.h"
#include "sdk/core/VQPay.h"
#include "sdk/core/VQPayApple.h"
#include "sdk/core/VQSdk.h"
#include "tests/support/LogCapture.h"
#include "tests/support/MakerServers.h"
#include "tests/support/SdkTestBed.h"

#include <chrono>
#include <functional>
#include <string>
#include <thread>

namespace e2d::test {

// The script's side: onJniCall keeps what it hears.
extern const char* const kEventRecorder;

class SdkScriptTest : public ScriptHostTest {
protected:
    static constexpr const char* kGems = "org.e2d.gems";

    void SetUp() override;
    void TearDown() override;

    // Launches `main` (after kEventRecorder) and starts the SDK as the launcher does.
    void launchWithSdk(const std::string& main = std::string());
    // Runs frames of 1/60 s (the SDK's main loop with them) until `done` or
    // `limit` frames; replies from other threads are waited for between frames.
    bool framesUntil(const std::function<bool()>& done, int limit = 600);
    // The events the script heard, joined with spaces.
    std::string events() { return eval("table.concat(events, ' ')"); }
    bool heard(const std::string& event);

    std::shared_ptr<ads_test::FakeVideoAdapter> video();
    std::shared_ptr<ads_test::FakeInstlAdapter> interstitial();
    // Makes the current fake adapter report an event, and lets it arrive.
    void videoEvent(int code);
    void instlEvent(int code);

    MakerServers servers;
    LogCapture logCapture;
    ads_test::FakeVideoNetwork videoA{"VQAdVideoAdapterFakeA", 1};
    ads_test::FakeVideoNetwork videoB{"VQAdVideoAdapterFakeB", 4};
    ads_test::FakeInstlNetwork instlA{"VQAdInstlAdapterFakeA", 1};
    ads_test::FakeInstlNetwork instlB{"VQAdInstlAdapterFakeB", 4};

private:
    static void resetSdk();
};

} // namespace e2d::test
