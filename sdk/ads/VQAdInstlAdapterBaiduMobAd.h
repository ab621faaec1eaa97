#pragma once
// VQAdInstlAdapterBaiduMobAd: interstitials of the "BaiduMobAd" network
// (type 3), one instance per process. The first load makes the client's
// interstitial object (ad-unit tag from the record, kind 5) and loads it; a
// later load reports a ready interstitial at once, or loads again. A load
// without a result within 15 s fails; a loaded callback that comes later
// still counts. The client asks the adapter for the publisher id: the
// record's key. isReady always answers true.
// Main thread.

#include "host/ads/BaiduClient.h"
#include "sdk/ads/VQAdAdapterSupport.h"
#include "sdk/ads/VQAdCallbackGate.h"
#include "sdk/ads/VQAdInstlAdapter.h"

class VQAdInstlAdapterBaiduMobAd : public VQAdInstlAdapter,
                                   public VQAdSingleInstance<VQAdInstlAdapterBaiduMobAd>,
                                   public host::ads::baidu::InterstitialDelegate {
public:
    static constexpr double kLoadTimeout = 15.0;
    static constexpr int kInterstitialKind = 5;

    static const VQAdapterClass& classObject();
    static int adNetworkAdapterType() { return 3; }
    static void load();
    static std::shared_ptr<VQAdInstlAdapterBaiduMobAd> sharedBaiduMobAd() { return instance(); }

    const VQAdapterClass& adapterClass() const override { return classObject(); }
    bool loadAdInstl(const Controller& controller) override;
    bool showAdInstl(const Controller& controller) override;
    bool isReady() override { return true; }

    bool isInit() const { return _isInit; }
    bool isOvertime() const { return _isOvertime; }
    const std::shared_ptr<host::ads::baidu::Interstitial>& interstitial() const { return _interstitial; }

    // The client's questions and callbacks.
    std::string publisherId() override;
    void interstitialSuccessToLoadAd(host::ads::baidu::Interstitial& ad) override;
    void interstitialFailToLoadAd(host::ads::baidu::Interstitial& ad) override;
    void interstitialSuccessPresentScreen(host::ads::baidu::Interstitial& ad) override;
    void interstitialDidAdClicked(host::ads::baidu::Interstitial& ad) override;
    void interstitialDidDismissScreen(host::ads::baidu::Interstitial& ad) override;

private:
    std::shared_ptr<VQAdInstlAdapterBaiduMobAd> self();

    bool _isInit = false;
    bool _isOvertime = false;
    std::shared_ptr<host::ads::baidu::Interstitial> _interstitial;
    VQAdCallbackGate _gate;
    VQAdTimeoutCheck _timeout;
};
