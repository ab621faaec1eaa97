#pragma once
// VQAdInstlAdapterAppLovin: interstitials of the "AppLovin" network
// (type 5), one instance per process. The first load takes the client's SDK
// object for the record's key and makes the interstitial object with it,
// which fetches ads by itself; a later load reports an ad ready for display
// at once, or waits for the client's news. Either way the load fails after
// 15 s without a result; a loaded callback that comes later still counts.
// The client's news counts while a load waits for it. isReady always answers
// true.
// Main thread.

#include "host/ads/AppLovinClient.h"
#include "sdk/ads/VQAdAdapterSupport.h"
#include "sdk/ads/VQAdCallbackGate.h"
#include "sdk/ads/VQAdInstlAdapter.h"

class VQAdInstlAdapterAppLovin : public VQAdInstlAdapter,
                                 public VQAdSingleInstance<VQAdInstlAdapterAppLovin>,
                                 public host::ads::applovin::AdLoadDelegate,
                                 public host::ads::applovin::AdDisplayDelegate {
public:
    static constexpr double kLoadTimeout = 15.0;

    static const VQAdapterClass& classObject();
    static int adNetworkAdapterType() { return 5; }
    static void load();
    static std::shared_ptr<VQAdInstlAdapterAppLovin> sharedAppLovin() { return instance(); }

    const VQAdapterClass& adapterClass() const override { return classObject(); }
    bool loadAdInstl(const Controller& controller) override;
    bool showAdInstl(const Controller& controller) override;
    bool isReady() override { return true; }

    bool isInit() const { return _isInit; }
    bool isOvertime() const { return _isOvertime; }
    const std::shared_ptr<host::ads::applovin::Interstitial>& interstitial() const { return _interstitial; }

    // The client's callbacks.
    void adServiceDidLoadAd() override;
    void adServiceDidFailToLoadAd(int code) override;
    void adWasDisplayed() override;
    void adWasHidden() override;
    void adWasClicked() override;

private:
    std::shared_ptr<VQAdInstlAdapterAppLovin> self();

    bool _isInit = false;
    bool _isOvertime = false;
    std::shared_ptr<host::ads::applovin::Interstitial> _interstitial;
    VQAdCallbackGate _gate;
    VQAdTimeoutCheck _timeout;
};
