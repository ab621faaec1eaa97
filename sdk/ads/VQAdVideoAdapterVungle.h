#pragma once
// VQAdVideoAdapterVungle: rewarded videos of the "Vungle" network (type 6),
// one instance per process. The network's client is one shared SDK object;
// a load starts it once and afterwards asks whether an ad is playable. A load
// is answered by the first "playable" or "cached ad" news while a loaded
// event is owed (callBack), or fails after 20 s without one; the close of a
// video completely viewed earns the reward (event 2, then 6). A change to
// "not playable" is a load error, unless a show has been asked for since the
// load. isReady always answers true.
// Main thread.

#include "host/ads/VungleClient.h"
#include "sdk/ads/VQAdAdapterSupport.h"
#include "sdk/ads/VQAdCallbackGate.h"
#include "sdk/ads/VQAdVideoAdapter.h"

#include <optional>

class VQAdVideoAdapterVungle : public VQAdVideoAdapter,
                               public VQAdSingleInstance<VQAdVideoAdapterVungle>,
                               public host::ads::vungle::Delegate {
public:
    static constexpr double kLoadTimeout = 20.0;

    static const VQAdapterClass& classObject();
    static int adNetworkAdapterType() { return 6; }
    // Registers the class with the video registry.
    static void load();
    static std::shared_ptr<VQAdVideoAdapterVungle> sharedVungle() { return instance(); }

    const VQAdapterClass& adapterClass() const override { return classObject(); }
    bool loadAdVideo(const Controller& controller) override;
    bool showAdVideo(const Controller& controller) override;
    bool isReady() override { return true; }

    bool isFileReady() const { return _isFileReady; }
    bool isLoadSuccess() const { return _isLoadSuccess; }
    bool isShow() const { return _isShow; }
    bool isInit() const { return _isInit; }
    bool callBack() const { return _callBack; }
    bool isOvertime() const { return _isOvertime; }

    // The client's callbacks.
    void vungleAdPlayableChanged(bool playable) override;
    void vungleCachedAdAvailable() override;
    void vungleWillShowAd() override;
    void vungleWillCloseAd(const e2d::ValueMap& viewInfo) override;
    void vungleWillCloseProductSheet() override {}

private:
    std::shared_ptr<VQAdVideoAdapterVungle> self();
    void timeoutCheck();
    // The loaded event owed to the current load.
    void reportLoaded();

    bool _isFileReady = false;
    bool _isLoadSuccess = false;
    bool _isShow = false;
    bool _isInit = false;
    bool _callBack = false;
    bool _isOvertime = false;
    // The last playability the client told since the load (a repeat is no news).
    std::optional<bool> _playability;
    VQAdCallbackGate _gate;
    VQAdTimeoutCheck _timeout;
};
