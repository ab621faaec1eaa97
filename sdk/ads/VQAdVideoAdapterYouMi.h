#pragma once
// VQAdVideoAdapterYouMi: rewarded videos of the "YouMi" network (type 7),
// one instance per process, over the client's class-level operations. The
// first load sets the client up and starts watching its two notifications
// (a failed download is a load error, "will play" the shown event); every
// load then asks the client, again and again every 2 s, whether a video can
// be played, until one can (loaded). Only the chain of questions of the
// newest load goes on (an older chain stops at its next step), so a video
// that arrives is reported once. A later load asks first from the worker
// pool, 0.5 s after the load. The valid-view flag of
// a finished video earns the reward. isReady always answers true.
// Main thread, except the play check started from the worker pool.

#include "host/ads/YouMiClient.h"
#include "sdk/ads/VQAdAdapterSupport.h"
#include "sdk/ads/VQAdCallbackGate.h"
#include "sdk/ads/VQAdVideoAdapter.h"

#include <atomic>

class VQAdVideoAdapterYouMi : public VQAdVideoAdapter,
                              public VQAdSingleInstance<VQAdVideoAdapterYouMi> {
public:
    static constexpr double kFirstCheckDelay = 1.0;
    static constexpr double kLaterCheckDelay = 0.5;
    static constexpr double kRecheckDelay = 2.0;

    static const VQAdapterClass& classObject();
    static int adNetworkAdapterType() { return 7; }
    static void load();
    static std::shared_ptr<VQAdVideoAdapterYouMi> sharedYouMi() { return instance(); }

    ~VQAdVideoAdapterYouMi() override;

    const VQAdapterClass& adapterClass() const override { return classObject(); }
    bool loadAdVideo(const Controller& controller) override;
    bool showAdVideo(const Controller& controller) override;
    bool isReady() override { return true; }

    bool isInit() const { return _isInit; }

private:
    std::shared_ptr<VQAdVideoAdapterYouMi> self();
    // Asks the client whether a video can be played, for the chain `chain`.
    void playCheck(unsigned chain);
    // Runs playCheck `seconds` from now, on the main loop or (`offMain`) then
    // on the worker pool; holds the adapter weakly.
    void schedulePlayCheck(unsigned chain, double seconds, bool offMain);

    bool _isInit = false;
    // The chain of play checks now current.
    std::atomic<unsigned> _chain{0};
    VQAdCallbackGate _gate;
};
