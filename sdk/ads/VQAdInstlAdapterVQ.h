#pragma once
// VQAdInstlAdapterVQ: the maker's house ads as an interstitial network
// (type 8). Adapters are made anew for each load, but all drive the one
// house-ad interstitial (VQInterstitial), whose delegate is the adapter that
// loaded last: a load sets it up with the record's interstitial id and loads
// the next item; its five messages become the manager's events one to one.
// Main thread (a reply without items reaches the manager from the
// URL-loading queue).

#include "sdk/ads/VQAdInstlAdapter.h"
#include "sdk/ads/VQInterstitial.h"

class VQAdInstlAdapterVQ : public VQAdInstlAdapter, public VQInterstitialDelegate {
public:
    static const VQAdapterClass& classObject();
    static int adNetworkAdapterType() { return 8; }
    static void load();

    const VQAdapterClass& adapterClass() const override { return classObject(); }
    bool loadAdInstl(const Controller& controller) override;
    bool showAdInstl(const Controller& controller) override;
    bool isReady() override;

    // The house-ad interstitial's messages.
    void InterstitialLoadFinished() override { reportEvent(kInstlLoaded); }
    void InterstitialLoadError(const std::optional<VQAdError>& error) override { reportEvent(kInstlFailed, error); }
    void InterstitialDidShow() override { reportEvent(kInstlShown); }
    void InterstitialDismiss() override { reportEvent(kInstlDismissed); }
    void interstitialClicked() override { reportEvent(kInstlClicked); }
};
