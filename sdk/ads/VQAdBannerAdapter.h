#pragma once
// VQAdBannerAdapter: the base of the banner adapters. The banner view creates
// one for every request, for the network its choice picked, with its own
// delegate, itself, the shared configuration, the network record and its view
// controller; getAd makes the adapter build the network's banner view
// (adNetworkView) and load it, and the adapter reports what happens through
// reportEvent, which reaches the banner view's side of the contract
// (VQAdBannerEvents). stopBeingDelegate detaches it from its network.
//
// The adapter holds the network's view and the controller strongly (both
// dropped with the adapter, or cleared from outside), the banner view, its
// delegate and the record weakly. Main thread, except reportEvent (any).

#include "sdk/ads/VQAdAdapter.h"

#include <memory>
#include <optional>

namespace host {
namespace ui {
class View;
class ViewController;
} // namespace ui
} // namespace host

class VQAdBannerAdapter;
class VQAdNetworkConfig;
class VQAdViewConfig;
class VQBannerDelegate;

// Event codes of banner adapters.
enum VQAdBannerEvent {
    kBannerLoaded = 0, // with the network's banner view
    kBannerFailed = 1,
    kBannerShown = 2,
    kBannerClicked = 3,
    kBannerClosed = 4,
    kBannerLeavingApp = 5,
    kBannerPagePresented = 6, // a full-screen page opened from the banner
    kBannerPageDismissed = 7,
};

// What a banner adapter reports to: adapter:didGetEvent:AdView:error:.
class VQAdBannerEvents {
public:
    virtual ~VQAdBannerEvents() = default;
    virtual void adapterDidGetEvent(const std::shared_ptr<VQAdBannerAdapter>& adapter, int code,
                                    const std::shared_ptr<host::ui::View>& adView,
                                    const std::optional<VQAdError>& error) = 0;
};

class VQAdBannerAdapter : public VQAdAdapter, public std::enable_shared_from_this<VQAdBannerAdapter> {
public:
    using Controller = std::shared_ptr<host::ui::ViewController>;

    // Stores the banner view's delegate, the banner view, the configuration,
    // the record and the controller, in that order; answers the adapter.
    virtual VQAdBannerAdapter& initWithAdViewDelegate(const std::weak_ptr<VQBannerDelegate>& delegate,
                                                      const std::weak_ptr<VQAdBannerEvents>& view,
                                                      VQAdViewConfig* config,
                                                      const std::weak_ptr<VQAdNetworkConfig>& networkConfig,
                                                      const Controller& controller);
    void setAdViewDelegate(const std::weak_ptr<VQBannerDelegate>& delegate) { _adViewDelegate = delegate; }

    // Builds the network's banner view and loads it; nothing by default.
    virtual void getAd() {}
    // Detaches the adapter from its network; nothing by default.
    virtual void stopBeingDelegate() {}

    static bool shouldSendExMetric() { return true; }
    // Whether the device is a tablet.
    static bool helperIsIpad();

    VQAdViewConfig* Config() const { return _config; }
    std::shared_ptr<VQAdBannerEvents> adView() const { return _adView.lock(); }
    std::shared_ptr<VQBannerDelegate> adViewDelegate() const { return _adViewDelegate.lock(); }
    std::shared_ptr<VQAdNetworkConfig> networkConfig() const { return _networkConfig.lock(); }

    std::shared_ptr<host::ui::View> adNetworkView;
    Controller viewController;

protected:
    // adapter:didGetEvent:AdView:error: to the banner view. Any thread.
    void reportEvent(int code, const std::shared_ptr<host::ui::View>& networkView = nullptr,
                     const std::optional<VQAdError>& error = std::nullopt);

private:
    VQAdViewConfig* _config = nullptr;
    std::weak_ptr<VQAdBannerEvents> _adView;
    std::weak_ptr<VQBannerDelegate> _adViewDelegate;
    std::weak_ptr<VQAdNetworkConfig> _networkConfig;
};
