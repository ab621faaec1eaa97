#pragma once
// VQAdVideoAdapterAppLovin: rewarded videos of the "AppLovin" network
// (type 5), one instance per process. The first load takes the client's SDK
// object for the record's key and makes a rewarded interstitial with it;
// every load asks it to preload. Playback that ends earns the reward,
// however much was watched. A show with nothing ready for display starts a
// new preload instead. There is no load time-out.
// Main thread.

#include "host/ads/AppLovinClient.h"
#include "sdk/ads/VQAdAdapterSupport.h"
#include "sdk/ads/VQAdCallbackGate.h"
#include "sdk/ads/VQAdVideoAdapter.h"

class VQAdVideoAdapterAppLovin : public VQAdVideoAdapter,
                                 public VQAdSingleInstance<VQAdVideoAdapterAppLovin>,
                                 public host::ads::applovin::AdLoadDelegate,
                                 public host::ads::applovin::AdDisplayDelegate,
                                 public host::ads::applovin::VideoPlaybackDelegate,
                                 public host::ads::applovin::RewardDelegate {
public:
    static const VQAdapterClass& classObject();
    static int adNetworkAdapterType() { return 5; }
    static void load();
    static std::shared_ptr<VQAdVideoAdapterAppLovin> sharedAppLovin() { return instance(); }

    const VQAdapterClass& adapterClass() const override { return classObject(); }
    bool loadAdVideo(const Controller& controller) override;
    bool showAdVideo(const Controller& controller) override;
    bool isReady() override;

    bool isInit() const { return _isInit; }
    const std::shared_ptr<host::ads::applovin::IncentivizedInterstitial>& incentivizedInterstitial() const
    {
        return _incentivizedInterstitial;
    }
    // What the last validated reward named (read, not passed on).
    const std::string& rewardCurrency() const { return _currency; }
    double rewardAmount() const { return _amount; }

    // The client's callbacks.
    void adServiceDidLoadAd() override;
    void adServiceDidFailToLoadAd(int code) override;
    void adWasDisplayed() override;
    void adWasHidden() override;
    void adWasClicked() override;
    void videoPlaybackBegan() override {}
    void videoPlaybackEnded(double percentPlayed, bool fullyWatched) override;
    void rewardValidationSucceeded(const e2d::ValueMap& response) override;

private:
    std::shared_ptr<VQAdVideoAdapterAppLovin> self();
    void takeAsDisplayAndPlaybackDelegate();

    bool _isInit = false;
    std::shared_ptr<host::ads::applovin::IncentivizedInterstitial> _incentivizedInterstitial;
    std::string _currency;
    double _amount = 0;
    VQAdCallbackGate _gate;
};
