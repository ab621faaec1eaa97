#pragma once
// VQAdInstlManager: serves full-screen interstitials, the maker's house ads
// among them. Like the video manager it chooses a network for each load,
// creates that network's interstitial adapter, asks it to load and to show,
// and turns the adapter's events into calls of its delegate (the SDK
// facade). It differs in that readiness is its own flag (set by a loaded ad,
// cleared when a load starts or fails), showing never reloads, loads do not
// start the failure count again (only a handled report does), a shown ad is
// the counted success of the priority mode, and it can be stopped.
//
// One manager per process (sharedManager); managerWithDelegate initialises
// it again with a new delegate and controller and starts a new load.
// Main loop, except adapterDidGetEvent (any thread).

#include "sdk/ads/VQAdInstlAdapter.h"
#include "sdk/ads/VQAdManager.h"

#include <memory>
#include <optional>
#include <string>

class VQAdInstlManager;

// What the interstitial manager tells its delegate. Every message has a
// default that stands for "does not answer it": implementers override the
// ones they handle. Messages come on the main loop.
class VQAdInstlManagerDelegate {
public:
    virtual ~VQAdInstlManagerDelegate() = default;

    // A test device id for the networks that take one; "" for none.
    virtual std::string instltestDevices() { return std::string(); }
    // Whether the networks may use the location.
    virtual bool instlisGPS() { return false; }
    virtual void interstitialDidLoadAd(VQAdInstlManager& manager) {}
    // Loads keep failing. Answers whether the delegate handles the report
    // (the default: it does not); only a handled report starts the failure
    // count again.
    virtual bool interstitialFailToLoadAd(VQAdInstlManager& manager, const std::optional<VQAdError>& error)
    {
        return false;
    }
    virtual void interstitialDidPresentScreen(VQAdInstlManager& manager) {}
    virtual void interstitialDidDismissScreen(VQAdInstlManager& manager) {}
    virtual void interstitialClicked(VQAdInstlManager& manager) {}
    virtual void interstitialApplicationWillEnterBackground(VQAdInstlManager& manager) {}
};

class VQAdInstlManager : public VQAdManager {
public:
    static VQAdInstlManager& sharedManager();
    // sharedManager(), initialised with the delegate and the controller.
    static VQAdInstlManager& managerWithDelegate(const std::shared_ptr<VQAdInstlManagerDelegate>& delegate,
                                                 const Controller& controller);
    // The manager back to the state of a new process (tests).
    static void resetForTesting();

    // Stores the controller and the delegate (weakly) and starts a load; the
    // first rate choice of that load also pre-loads the chosen network.
    VQAdInstlManager& initWithDelegate(const std::shared_ptr<VQAdInstlManagerDelegate>& delegate,
                                       const Controller& controller);
    // Stores the delegate and hands it to the current adapter.
    void setDelegate(const std::weak_ptr<VQAdInstlManagerDelegate>& delegate);
    std::shared_ptr<VQAdInstlManagerDelegate> delegate() const { return _delegate.lock(); }

    // Whether an ad is loaded (from its load until the next load starts or a
    // load fails; showing does not clear it).
    bool isReady() const { return _isready; }
    // Chooses, creates the adapter and asks it to load; answers the adapter's
    // answer (false without an adapter).
    bool loadAdInstl();
    // Asks the current adapter to show, ready or not; false without one.
    bool showAdInstl();
    // Chooses by rate whatever the mode, loads, and shows once loaded.
    void instlLoadAdShow();
    void AdInstlIsShow();
    // Detaches the current adapter and forgets the adapters, the controller,
    // the chosen record, the registry and the configuration.
    void stopDelegate();

    // adapter:didGetEvent:error:. Any thread; handled on the main loop.
    void adapterDidGetEvent(const std::shared_ptr<VQAdInstlAdapter>& adapter, int code,
                            const std::optional<VQAdError>& error);

    std::shared_ptr<VQAdInstlAdapter> currAdapter() const;
    std::shared_ptr<VQAdInstlAdapter> lastAdapter() const;

private:
    VQAdInstlManager();

    std::shared_ptr<VQAdAdapter> createAdapter(const std::shared_ptr<VQAdNetworkConfig>& record) override;
    bool loadWith(const std::shared_ptr<VQAdAdapter>& adapter) override;
    void handleEvent(int code, const std::optional<VQAdError>& error, const std::string& name) override;
    bool reload() override { return loadAdInstl(); }
    bool reportFailure(const std::optional<VQAdError>& error) override;
    // The current adapter's load with `parent`; false without an adapter.
    bool loadCurrent();

    std::weak_ptr<VQAdInstlManagerDelegate> _delegate;
};
