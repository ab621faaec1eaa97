#pragma once
// VQAdInstlAdapterAdMob: interstitials of the "AdMob" network (type 1). An
// ordinary class: the manager makes one per load, and each load makes a new
// client interstitial for the record's interstitial id (the ad-unit id) and
// loads a request carrying the delegate's test device, when it names one.
// The class registers only when the client's interstitial class is linked; a
// load answers false without a controller or when the client's interstitial
// or request class is not linked. A show presents from the controller of the
// last load, ready or not. Only the client object of the last load is
// listened to.
// Main thread.

#include "host/ads/AdMobClient.h"
#include "sdk/ads/VQAdAdapterSupport.h"
#include "sdk/ads/VQAdCallbackGate.h"
#include "sdk/ads/VQAdInstlAdapter.h"

class VQAdInstlAdapterAdMob : public VQAdInstlAdapter, public host::ads::admob::InterstitialDelegate {
public:
    static const VQAdapterClass& classObject();
    static int adNetworkAdapterType() { return 1; }
    // Registers the class, when the client library is linked.
    static void load();

    const VQAdapterClass& adapterClass() const override { return classObject(); }
    bool loadAdInstl(const Controller& controller) override;
    bool showAdInstl(const Controller& controller) override;
    bool isReady() override;
    // Forgets the client's interstitial (and stops listening to it) and the controller.
    void stopBeingDelegate() override;

    const std::shared_ptr<host::ads::admob::Interstitial>& AdmobInstl() const { return _AdmobInstl; }
    std::shared_ptr<host::ui::ViewController> parent() const { return _parent.lock(); }

    // The client's callbacks (only the current object's count).
    void interstitialDidReceiveAd(host::ads::admob::Interstitial& ad) override;
    void interstitialDidFailToReceiveAd(host::ads::admob::Interstitial& ad,
                                        const host::ads::ClientError& error) override;
    void interstitialWillPresentScreen(host::ads::admob::Interstitial& ad) override;
    void interstitialDidDismissScreen(host::ads::admob::Interstitial& ad) override;
    void interstitialWillLeaveApplication(host::ads::admob::Interstitial& ad) override;

private:
    bool isCurrent(const host::ads::admob::Interstitial& ad) const { return &ad == _AdmobInstl.get(); }

    std::shared_ptr<host::ads::admob::Interstitial> _AdmobInstl;
    std::weak_ptr<host::ui::ViewController> _parent;
    VQAdCallbackGate _gate;
};
