#pragma once
// VQSDKDelegate: what the SDK facade tells the game: the ad start-up, every
// ad object's outcome, the payment side's outcomes and the account's
// messages. Every message has an empty default that stands for "does not
// answer it"; the game overrides what it handles. Messages come on the main
// loop.

#include "engine/core/Value.h"
#include "sdk/ads/VQAdAdapter.h"
#include "sdk/core/VQError.h"
#include "sdk/core/VQPayParams.h"

#include <optional>

class VQSDKDelegate {
public:
    virtual ~VQSDKDelegate() = default;

    // The ad configuration is in place.
    virtual void AdInitDidFinished() {}
    // Ads are off or have no configuration: the server switched them off
    // (code -4) or no configuration came from anywhere (code -5).
    virtual void AdItDidFailed(const VQError& error) {}

    virtual void bannerDidReceiveAdView() {}
    virtual void bannerFailRequestAdView(const std::optional<VQAdError>& error) {}
    virtual void bannerDidPresentAd() {}
    virtual void bannerDidDismissAd() {}
    virtual void bannerApplicationWillEnterBackground() {}

    virtual void interstitialDidLoadAd() {}
    virtual void interstitialFailToLoadAd(const std::optional<VQAdError>& error) {}
    virtual void interstitialDidPresentScreen() {}
    virtual void interstitialDidDismissScreen() {}
    virtual void interstitialApplicationWillEnterBackground() {}

    virtual void videoDidLoadAd() {}
    virtual void videoFailToLoadAd(const std::optional<VQAdError>& error) {}
    virtual void videoDidPresentScreen() {}
    virtual void videoDidDismissScreen() {}
    virtual void videoApplicationWillEnterBackground() {}
    // {"rewardNum": the configured reward}.
    virtual void videoRewardCompleted(const e2d::ValueMap& reward) {}

    virtual void PayInitDidFinished(const std::optional<e2d::ValueVector>& result) {}
    virtual void PayInitDidFailed(const VQError& error) {}
    virtual void paySuccessWithProduct(const VQPayParamsPtr& product) {}
    virtual void payFailedWithProduct(const VQPayParamsPtr& product) {}

    // "user" → "a" of the reply is the account's id.
    virtual void LoginSuccessCallBack(const e2d::Value& reply) {}
    virtual void LoginFailed() {}
    virtual void Logout() {}
    virtual void CenterDidCloseCallBack() {}
    virtual void CenterDidShowCallBack() {}
};
