#pragma once
// VQAdInstlAdapterGDTMob: interstitials of the "GDT" network (type 2). An
// ordinary class: the manager makes one per load, and each load makes a new
// client interstitial (the record's key as app key, its interstitial id as
// placement id), whose location switch follows the delegate's answer. The
// class registers only when the client's interstitial class is linked; a
// load answers false when it is not. Only the client object of the last load
// is listened to.
// Main thread.

#include "host/ads/GDTClient.h"
#include "sdk/ads/VQAdAdapterSupport.h"
#include "sdk/ads/VQAdCallbackGate.h"
#include "sdk/ads/VQAdInstlAdapter.h"

class VQAdInstlAdapterGDTMob : public VQAdInstlAdapter, public host::ads::gdt::InterstitialDelegate {
public:
    static const VQAdapterClass& classObject();
    static int adNetworkAdapterType() { return 2; }
    // Registers the class, when the client library is linked.
    static void load();

    const VQAdapterClass& adapterClass() const override { return classObject(); }
    bool loadAdInstl(const Controller& controller) override;
    bool showAdInstl(const Controller& controller) override;
    bool isReady() override;
    // Forgets the client's interstitial (and stops listening to it).
    void stopBeingDelegate() override;

    const std::shared_ptr<host::ads::gdt::Interstitial>& GDTMobInstl() const { return _GDTMobInstl; }

    // The client's callbacks (only the current object's count).
    void interstitialSuccessToLoadAd(host::ads::gdt::Interstitial& ad) override;
    void interstitialFailToLoadAd(host::ads::gdt::Interstitial& ad, const host::ads::ClientError& error) override;
    void interstitialDidPresentScreen(host::ads::gdt::Interstitial& ad) override;
    void interstitialDidDismissScreen(host::ads::gdt::Interstitial& ad) override;
    void interstitialApplicationWillEnterBackground(host::ads::gdt::Interstitial& ad) override;
    void interstitialClicked(host::ads::gdt::Interstitial& ad) override;

private:
    bool isCurrent(const host::ads::gdt::Interstitial& ad) const { return &ad == _GDTMobInstl.get(); }

    std::shared_ptr<host::ads::gdt::Interstitial> _GDTMobInstl;
    VQAdCallbackGate _gate;
};
