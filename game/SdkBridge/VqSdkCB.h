#pragma once
// VqSdkCB: the game's delegate of the SDK facade. It logs every message
// (system log) and turns the outcomes the scripts care about into queued
// calls of their onJniCall: 1 (product id) when a purchase succeeded, 2
// (result state, order id) when one failed, 5 when an interstitial or a
// rewarded video came on screen, and the reward id that the script gave
// VqSdkImp::showVideo when a video was watched to its reward. A closed
// interstitial or video is loaded again. Lives for the process.
// Messages come on the main loop; the queue takes posts from any thread.

#include "host/ui/ImageView.h"
#include "sdk/core/VQSDKDelegate.h"

#include <memory>
#include <string>

class VqSdkCB : public VQSDKDelegate {
public:
    // The Lua event ids.
    static constexpr int kPaySucceeded = 1;
    static constexpr int kPayFailed = 2;
    static constexpr int kAdShown = 5;
    // The ad networks' test-device id.
    static const char* const kTestDevice;

    void AdInitDidFinished() override;
    void AdItDidFailed(const VQError& error) override;
    void bannerDidReceiveAdView() override;
    void bannerFailRequestAdView(const std::optional<VQAdError>& error) override;
    void bannerDidPresentAd() override;
    void bannerDidDismissAd() override;
    void bannerApplicationWillEnterBackground() override;
    void interstitialDidLoadAd() override;
    void interstitialFailToLoadAd(const std::optional<VQAdError>& error) override;
    void interstitialDidPresentScreen() override;
    void interstitialDidDismissScreen() override;
    void interstitialApplicationWillEnterBackground() override;
    void videoDidLoadAd() override;
    void videoFailToLoadAd(const std::optional<VQAdError>& error) override;
    void videoDidPresentScreen() override;
    void videoDidDismissScreen() override;
    void videoApplicationWillEnterBackground() override;
    void videoRewardCompleted(const e2d::ValueMap& reward) override;
    void PayInitDidFinished(const std::optional<e2d::ValueVector>& result) override;
    void PayInitDidFailed(const VQError& error) override;
    void paySuccessWithProduct(const VQPayParamsPtr& product) override;
    void payFailedWithProduct(const VQPayParamsPtr& product) override;

    // Messages nothing sends: a dimming view with a spinner over the root
    // controller's view (once), its removal, the test-device id, no location.
    void addLoadingView();
    void removeLoadingView();
    std::string testDevices() const { return kTestDevice; }
    bool isGPS() const { return false; }
    host::ui::View* loadingView() const { return _loadingView.get(); }

private:
    std::shared_ptr<host::ui::View> _loadingView;
};
