/*
 * Routes the Vungle SDK calls through one shared Sdk held by SharedClient, logging them in the
 * network's call log. startWithAppId() and every closeAd() call cacheNext(), which takes the next
 * scripted answer: success makes the ad playable and announces a cached ad, and failure makes it
 * not playable. playAd() stores its options even when it refuses, consumes playability, and holds
 * the video screen until closeAd() takes it down.
 */
#include "host/ads/VungleClient.h"

namespace host {
namespace ads {
namespace vungle {

const char* const kSdkClass = "VungleSDK";
const char* const kPlayUserKey = "user";
const char* const kPlayIncentivizedKey = "incentivized";
const char* const kPlayPlacementKey = "placement";
const char* const kPlayAlertCloseTextKey = "incentivizedAlertCloseButtonText";
const char* const kPlayAlertTitleKey = "incentivizedAlertTitleText";
const char* const kPlayExtraInfoKey = "extraInfo";

namespace {

NetworkState& network()
{
    static NetworkState* n = new NetworkState();
    return *n;
}

SharedClient<Sdk>& sharedSdk()
{
    static SharedClient<Sdk>* sdk = new SharedClient<Sdk>();
    return *sdk;
}

} // namespace

CallLog& calls()
{
    return network().calls;
}

AnswerScript& loads()
{
    return network().loads;
}

void reset()
{
    network().reset();
    sharedSdk().forget();
}

std::shared_ptr<Sdk> Sdk::shared()
{
    return sharedSdk().get();
}

void Sdk::startWithAppId(const std::string& appId)
{
    calls().record(callLine("start", {{"appId", appId}}));
    cacheNext();
}

void Sdk::cacheNext()
{
    answerLater<Sdk>(
        shared_from_this(), loads().next(),
        [](Sdk& sdk) {
            // The playability change is announced before the cached ad.
            sdk.setPlayable(true);
            sdk.cacheAd();
        },
        [](Sdk& sdk, const ClientError&) { sdk.setPlayable(false); });
}

bool Sdk::playAd(ui::ViewController* controller, const e2d::ValueMap& options)
{
    calls().record(callLine("playAd", {{"playable", _playable ? "1" : "0"}}));
    // The options are stored before the playable check, so lastPlayOptions() also holds the
    // options of a refused play.
    _lastOptions = options;
    if (!_playable) {
        return false;
    }
    _playable = false;
    _screen.hold(presentFor<Sdk>(shared_from_this(), controller, kVungleLook, AdScreen::Kind::Video,
                                 [](Sdk& sdk, double watched) { sdk.closeAd(watched >= 1.0); }));
    later<Sdk>(shared_from_this(), 0, [](Sdk& sdk) { sdk.tell([](Delegate& d) { d.vungleWillShowAd(); }); });
    return true;
}

void Sdk::closeAd(bool completed)
{
    _screen.takeDown();
    // completedView is 1 or 0, and playTime is 15 whatever the time actually watched.
    e2d::ValueMap info{{"completedView", e2d::Value(completed ? 1 : 0)}, {"playTime", e2d::Value(15)}};
    tell([&](Delegate& d) { d.vungleWillCloseAd(info); });
    // Every close takes the next scripted answer to cache another ad.
    cacheNext();
}

void Sdk::setPlayable(bool playable)
{
    _playable = playable;
    tell([playable](Delegate& d) { d.vungleAdPlayableChanged(playable); });
}

void Sdk::cacheAd()
{
    tell([](Delegate& d) { d.vungleCachedAdAvailable(); });
}

void Sdk::closeProductSheet()
{
    tell([](Delegate& d) { d.vungleWillCloseProductSheet(); });
}

} // namespace vungle
} // namespace ads
} // namespace host
