#pragma once
// VQAdVideoManager: serves rewarded videos. For each load it chooses a
// network (rate or priority mode), creates that network's video adapter, asks
// it to load, shows the loaded video on request and turns the adapter's
// events into calls of its delegate (the SDK facade). Every load starts the
// failure count again, so failures pile up to a report only when no load
// comes between them. An earned reward is the counted success of the
// priority mode.
//
// One manager per process (sharedManager); managerWithDelegate initialises
// it again with a new delegate and controller and starts a new load.
// Main loop, except adapterDidGetEvent (any thread).

#include "sdk/ads/VQAdManager.h"
#include "sdk/ads/VQAdVideoAdapter.h"

#include <memory>
#include <optional>
#include <string>

class VQAdVideoManager;

// What the video manager tells its delegate. Every message has a default
// that stands for "does not answer it": implementers override the ones they
// handle. Messages come on the main loop.
class VQAdVideoManagerDelegate {
public:
    virtual ~VQAdVideoManagerDelegate() = default;

    // A test device id for the networks that take one; "" for none.
    virtual std::string videotestDevices() { return std::string(); }
    virtual void videoDidLoadAd(VQAdVideoManager& manager) {}
    // Loads keep failing. Answers whether the delegate handles the report
    // (the default: it does not); only a handled report starts the failure
    // count again.
    virtual bool videoFailToLoadAd(VQAdVideoManager& manager, const std::optional<VQAdError>& error)
    {
        return false;
    }
    virtual void videoDidPresentScreen(VQAdVideoManager& manager) {}
    virtual void videoDidDismissScreen(VQAdVideoManager& manager) {}
    virtual void videoApplicationWillEnterBackground(VQAdVideoManager& manager) {}
    virtual void videoClicked(VQAdVideoManager& manager) {}
    virtual void videoRewardCompleted(VQAdVideoManager& manager) {}
};

class VQAdVideoManager : public VQAdManager {
public:
    static VQAdVideoManager& sharedManager();
    // sharedManager(), initialised with the delegate and the controller.
    static VQAdVideoManager& managerWithDelegate(const std::shared_ptr<VQAdVideoManagerDelegate>& delegate,
                                                 const Controller& controller);
    // The manager back to the state of a new process (tests).
    static void resetForTesting();

    // Stores the delegate (weakly) and the controller, and starts a load.
    VQAdVideoManager& initWithDelegate(const std::shared_ptr<VQAdVideoManagerDelegate>& delegate,
                                       const Controller& controller);
    // Stores the delegate and hands it to the current adapter.
    void setDelegate(const std::weak_ptr<VQAdVideoManagerDelegate>& delegate);
    std::shared_ptr<VQAdVideoManagerDelegate> delegate() const { return _delegate.lock(); }

    // The current adapter's readiness; false without one.
    bool isReady();
    // Starts the failure count again, chooses, creates the adapter and asks
    // it to load. Always true.
    bool loadAdVideo();
    // Reloads first when no video is ready; then asks the current adapter to
    // show and answers its answer (false without an adapter).
    bool showAdVideo();
    // Chooses by rate whatever the mode, loads, and shows once loaded.
    void videoLoadAdShow();
    void AdVideoIsShow();

    // adapter:didGetEvent:error:. Any thread; handled on the main loop.
    void adapterDidGetEvent(const std::shared_ptr<VQAdVideoAdapter>& adapter, int code,
                            const std::optional<VQAdError>& error);

    std::shared_ptr<VQAdVideoAdapter> currAdapter() const;
    std::shared_ptr<VQAdVideoAdapter> lastAdapter() const;
    // Set when a load finishes, cleared when one starts or fails.
    bool isready() const { return _isready; }

private:
    VQAdVideoManager();

    std::shared_ptr<VQAdAdapter> createAdapter(const std::shared_ptr<VQAdNetworkConfig>& record) override;
    bool loadWith(const std::shared_ptr<VQAdAdapter>& adapter) override;
    void handleEvent(int code, const std::optional<VQAdError>& error, const std::string& name) override;
    bool reload() override { return loadAdVideo(); }
    bool reportFailure(const std::optional<VQAdError>& error) override;
    // The current adapter's load with `parent`.
    void loadCurrent();

    std::weak_ptr<VQAdVideoManagerDelegate> _delegate;
};
