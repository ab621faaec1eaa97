#pragma once
// VQAdVideoAdapter: the base of the video adapters. A concrete adapter wraps
// one rewarded-video network's client: the video manager creates it for the
// network its choice picked (through the adapter class), initialises it with
// the manager's delegate, the manager, the network record and the shared
// configuration, asks it to load and to show, and hears back through the
// numbered events below, reported with reportEvent from any thread.
//
// Adapters of the classes that exist once per process are initialised again
// at each creation and so always report to the newest manager state. Loads
// and shows run on the main loop.

#include "sdk/ads/VQAdManagedAdapter.h"

#include <memory>
#include <optional>

namespace host {
namespace ui {
class ViewController;
}
} // namespace host

class VQAdVideoManager;
class VQAdVideoManagerDelegate;

// Event codes of video adapters.
enum VQAdVideoEvent {
    kVideoLoaded = 0,
    kVideoFailed = 1, // failed, timed out, or cannot be shown
    kVideoClosed = 2,
    kVideoLeavingApp = 3,
    kVideoShown = 4,
    kVideoClicked = 5,
    kVideoRewarded = 6, // watched to the end
};

class VQAdVideoAdapter : public VQAdManagedAdapter<VQAdVideoManager, VQAdVideoManagerDelegate>,
                         public std::enable_shared_from_this<VQAdVideoAdapter> {
public:
    using Controller = std::shared_ptr<host::ui::ViewController>;

    // Stores the delegate, the manager, the record and the configuration, in
    // that order; answers the adapter.
    virtual VQAdVideoAdapter& initWithIndtlDelegate(const std::weak_ptr<VQAdVideoManagerDelegate>& delegate,
                                                    VQAdVideoManager* manager,
                                                    const std::weak_ptr<VQAdNetworkConfig>& netConfig,
                                                    VQAdViewConfig* config)
    {
        store(delegate, manager, netConfig, config);
        return *this;
    }

    // True when a load was started (or a loaded video was found).
    virtual bool loadAdVideo(const Controller& controller) = 0;
    // True when the video is being presented.
    virtual bool showAdVideo(const Controller& controller) = 0;
    virtual bool isReady() = 0;
    // Detaches the adapter from its network client; nothing by default.
    virtual void stopBeingDelegate() {}

    VQAdVideoManager* videoManager() const { return manager(); }

protected:
    // adapter:didGetEvent:error: to the video manager. Any thread.
    void reportEvent(int code, const std::optional<VQAdError>& error = std::nullopt);
};
