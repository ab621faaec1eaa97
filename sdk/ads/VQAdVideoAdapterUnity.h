#pragma once
// VQAdVideoAdapterUnity: rewarded videos of the "Unity" network (type 4),
// one instance per process, over the client's class-level operations. The
// first load initialises the client; later loads find it initialised and
// report a ready video at once. Only the first ready callback since the
// initialisation or the last start of a video counts as loaded; a load with
// no ready video fails after 20 s. A video finished in state 2 (completed)
// earns the reward (event 6, then 2).
// Main thread.

#include "host/ads/UnityClient.h"
#include "sdk/ads/VQAdAdapterSupport.h"
#include "sdk/ads/VQAdCallbackGate.h"
#include "sdk/ads/VQAdVideoAdapter.h"

class VQAdVideoAdapterUnity : public VQAdVideoAdapter,
                              public VQAdSingleInstance<VQAdVideoAdapterUnity>,
                              public host::ads::unity::Delegate {
public:
    static constexpr double kLoadTimeout = 20.0;

    static const VQAdapterClass& classObject();
    static int adNetworkAdapterType() { return 4; }
    static void load();
    static std::shared_ptr<VQAdVideoAdapterUnity> sharedUnity() { return instance(); }

    const VQAdapterClass& adapterClass() const override { return classObject(); }
    // False when the client library is not linked.
    bool loadAdVideo(const Controller& controller) override;
    bool showAdVideo(const Controller& controller) override;
    bool isReady() override;
    // Nothing to detach.
    void stopBeingDelegate() override {}

    bool isOvertime() const { return _isOvertime; }
    int isLoadFinished() const { return _isLoadFinished; }

    // The client's callbacks.
    void unityAdsReady() override;
    void unityAdsDidError(const std::string& message) override {}
    void unityAdsDidStart() override;
    void unityAdsDidFinish(int state) override;

private:
    std::shared_ptr<VQAdVideoAdapterUnity> self();

    bool _isOvertime = false;
    int _isLoadFinished = 0;
    VQAdCallbackGate _gate;
    VQAdTimeoutCheck _timeout;
};
