#pragma once
// VQAdInstlAdapter: the base of the interstitial adapters. A concrete adapter
// wraps one interstitial network's client (or the maker's house ads): the
// interstitial manager creates it for the network its choice picked,
// initialises it with the manager's delegate, the manager, the network record
// and the shared configuration, asks it to load and to show, and hears back
// through the numbered events below, reported with reportEvent from any
// thread. stopBeingDelegate reaches every interstitial adapter when the
// manager stops, so the base's version does nothing, harmlessly.
// Loads and shows run on the main loop.

#include "sdk/ads/VQAdManagedAdapter.h"

#include <memory>
#include <optional>

namespace host {
namespace ui {
class ViewController;
}
} // namespace host

class VQAdInstlManager;
class VQAdInstlManagerDelegate;

// Event codes of interstitial adapters.
enum VQAdInstlEvent {
    kInstlLoaded = 0,
    kInstlFailed = 1, // failed, timed out, or cannot be shown
    kInstlDismissed = 2,
    kInstlLeavingApp = 3,
    kInstlShown = 4,
    kInstlClicked = 5,
};

class VQAdInstlAdapter : public VQAdManagedAdapter<VQAdInstlManager, VQAdInstlManagerDelegate>,
                         public std::enable_shared_from_this<VQAdInstlAdapter> {
public:
    using Controller = std::shared_ptr<host::ui::ViewController>;

    // Stores the delegate, the manager, the record and the configuration, in
    // that order; answers the adapter.
    virtual VQAdInstlAdapter& initWithIndtlDelegate(const std::weak_ptr<VQAdInstlManagerDelegate>& delegate,
                                                    VQAdInstlManager* manager,
                                                    const std::weak_ptr<VQAdNetworkConfig>& netConfig,
                                                    VQAdViewConfig* config)
    {
        store(delegate, manager, netConfig, config);
        return *this;
    }

    // True when a load was started.
    virtual bool loadAdInstl(const Controller& controller) = 0;
    // True when the interstitial is being presented.
    virtual bool showAdInstl(const Controller& controller) = 0;
    virtual bool isReady() = 0;
    // Detaches the adapter from its network client; nothing by default.
    virtual void stopBeingDelegate() {}

    VQAdInstlManager* adInstlManager() const { return manager(); }

protected:
    // adapter:didGetEvent:error: to the interstitial manager. Any thread.
    void reportEvent(int code, const std::optional<VQAdError>& error = std::nullopt);
};
