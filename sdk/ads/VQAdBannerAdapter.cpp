/*
 * The banner base stores what the banner view hands over in initWithAdViewDelegate, and passes
 * subclass events back to that banner view through reportEvent, together with the adapter itself.
 */
#include "sdk/ads/VQAdBannerAdapter.h"

#include "host/device/DeviceInfo.h"

VQAdBannerAdapter& VQAdBannerAdapter::initWithAdViewDelegate(const std::weak_ptr<VQBannerDelegate>& delegate,
                                                             const std::weak_ptr<VQAdBannerEvents>& view,
                                                             VQAdViewConfig* config,
                                                             const std::weak_ptr<VQAdNetworkConfig>& networkConfig,
                                                             const Controller& controller)
{
    _adViewDelegate = delegate;
    _adView = view;
    _config = config;
    _networkConfig = networkConfig;
    viewController = controller;
    return *this;
}

bool VQAdBannerAdapter::helperIsIpad()
{
    return host::device::idiom() == host::InterfaceIdiom::Pad;
}

void VQAdBannerAdapter::reportEvent(int code, const std::shared_ptr<host::ui::View>& networkView,
                                    const std::optional<VQAdError>& error)
{
    // The banner view is held weakly, so an event raised after it is gone is dropped.
    // shared_from_this needs the adapter to be owned by a shared_ptr.
    if (std::shared_ptr<VQAdBannerEvents> view = adView()) {
        view->adapterDidGetEvent(shared_from_this(), code, networkView, error);
    }
}
