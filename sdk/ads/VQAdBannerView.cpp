/*
 * Implements the SDK banner: a 320 x 50 view that is also the banner kind's VQAdManager and the
 * event target of its banner adapters. requestAd has the base choose a network, and createAdapter
 * builds that network's adapter, which loads its own view. Adapter events arrive through
 * adapterDidGetEvent, pass through receive and are handled in handleBannerEvent: a loaded view
 * becomes a subview and the other events become VQBannerDelegate messages. The two show methods
 * place the view on the controller's view and count a success, and stopDelegate releases
 * everything. Failures of all banner views share one counter.
 */
#include "sdk/ads/VQAdBannerView.h"

#include "host/runtime/Log.h"
#include "host/runtime/MainLoop.h"
#include "host/ui/ViewController.h"
#include "host/ui/Window.h"
#include "sdk/ads/VQAdNetworkConfig.h"

namespace {

const char* const kAdapterPrefix = "VQAdBannerAdapter";
// Half the banner's height: a centre this far from an edge puts the banner flush with it.
constexpr double kHalfHeight = VQAdBannerView::kHeight / 2;

// The failures of every banner view, since the last report.
int gBannerFailures = 0;

} // namespace

VQAdBannerView::VQAdBannerView()
    : host::ui::View(host::ui::Rect(0, 0, kWidth, kHeight)), VQAdManager(VQAdKind::Banner, kAdapterPrefix)
{
    // Clipping keeps a network view larger than 320 x 50 from drawing outside the banner.
    setBackgroundColor(host::ui::Color::clearColor());
    setClipsToBounds(true);
}

VQAdBannerView::~VQAdBannerView() = default;

std::shared_ptr<VQAdBannerView> VQAdBannerView::initWithDelegate(const std::shared_ptr<VQBannerDelegate>& delegate,
                                                                 const Controller& controller)
{
    // The view is owned by a shared_ptr before it can request, because createAdapter and place use
    // shared_from_this.
    auto view = std::make_shared<VQAdBannerView>();
    view->_viewController = controller;
    view->_delegate = delegate;
    return view;
}

std::shared_ptr<VQAdBannerView> VQAdBannerView::requestAdViewViewWithDelegate(
    const std::shared_ptr<VQBannerDelegate>& delegate, const Controller& controller)
{
    std::shared_ptr<VQAdBannerView> view = initWithDelegate(delegate, controller);
    view->requestAd();
    return view;
}

void VQAdBannerView::resetForTesting()
{
    gBannerFailures = 0;
}

int& VQAdBannerView::failures()
{
    // A single counter for the whole process: the base counts through this reference, so failures
    // of every banner view add up together.
    return gBannerFailures;
}

void VQAdBannerView::setDelegate(const std::weak_ptr<VQBannerDelegate>& delegate)
{
    _delegate = delegate;
    // The current adapter gets the new delegate too, so its later delegate lookups (such as the
    // location setting) see it.
    if (std::shared_ptr<VQAdBannerAdapter> adapter = currAdapter()) {
        adapter->setAdViewDelegate(delegate);
    }
}

std::shared_ptr<VQAdBannerAdapter> VQAdBannerView::currAdapter() const
{
    return std::static_pointer_cast<VQAdBannerAdapter>(_currAdapter);
}

std::shared_ptr<VQAdBannerAdapter> VQAdBannerView::lastAdapter() const
{
    return std::static_pointer_cast<VQAdBannerAdapter>(_lastAdapter.lock());
}

void VQAdBannerView::requestAd()
{
    // The new adapter starts loading before the previous one is detached, so the old network view
    // is removed only after the new request is under way.
    chooseForLoad();
    currAdapterLoad();
    if (std::shared_ptr<VQAdBannerAdapter> current = currAdapter()) {
        current->getAd();
    }
    if (std::shared_ptr<VQAdBannerAdapter> last = lastAdapter()) {
        last->stopBeingDelegate();
    }
}

bool VQAdBannerView::reload()
{
    requestAd();
    return true;
}

std::shared_ptr<VQAdAdapter> VQAdBannerView::createAdapter(const std::shared_ptr<VQAdNetworkConfig>& record)
{
    // Null when the record is missing or names no banner adapter class; allocateAs may also yield
    // null.
    if (!record || !record->bannerClass) {
        return nullptr;
    }
    std::shared_ptr<VQAdBannerAdapter> adapter = record->bannerClass->allocateAs<VQAdBannerAdapter>();
    if (adapter) {
        auto self = std::static_pointer_cast<VQAdBannerView>(shared_from_this());
        // The adapter holds the banner view only weakly as its event target, so it never keeps the
        // view alive; the controller is passed locked and is null once it is gone.
        adapter->initWithAdViewDelegate(_delegate, std::weak_ptr<VQAdBannerEvents>(self), &config(), record,
                                        _viewController.lock());
    }
    return adapter;
}

bool VQAdBannerView::loadWith(const std::shared_ptr<VQAdAdapter>& adapter)
{
    // Relies on every adapter handed here having been made by createAdapter.
    std::static_pointer_cast<VQAdBannerAdapter>(adapter)->getAd();
    return true;
}

void VQAdBannerView::place(unsigned mask)
{
    // With the controller gone, nothing is placed.
    std::shared_ptr<host::ui::ViewController> controller = _viewController.lock();
    if (!controller) {
        return;
    }
    setAutoresizingMask(mask);
    controller->view()->addSubview(shared_from_this());
    setAutoresizingMask(mask);
}

void VQAdBannerView::countShow()
{
    choice().countSuccess();
}

void VQAdBannerView::showBannerWithPoint(host::ui::Point point)
{
    // Keeps the current size; only the origin moves.
    setFrame(host::ui::Rect(point, frame().size));
    place(host::ui::FlexibleLeftMargin | host::ui::FlexibleRightMargin);
    // Counted even when place found no controller.
    countShow();
}

void VQAdBannerView::showBannerWithPointType(int type)
{
    std::shared_ptr<host::ui::ViewController> controller = _viewController.lock();
    // Example on a screen 568 high: top gives a centre y of 25, so the banner spans 0 to 50;
    // bottom gives 543, so it spans 518 to 568. In both cases x follows the controller view's
    // centre.
    if (controller && (type == kTop || type == kBottom)) {
        double x = controller->view()->center().x;
        double y = type == kTop ? kHalfHeight : host::ui::Screen::main().bounds().height() - kHalfHeight;
        setCenter(host::ui::Point(x, y));
        place(host::ui::FlexibleLeftMargin | host::ui::FlexibleRightMargin | host::ui::FlexibleTopMargin |
              host::ui::FlexibleBottomMargin);
    }
    // Runs for every type, including types that placed nothing.
    countShow();
}

void VQAdBannerView::stopDelegate()
{
    // The retry is cancelled under the VQAdManager base's address, which with several base classes
    // need not equal the View's address.
    host::MainLoop::main().cancelAll(static_cast<VQAdManager*>(this)); // the pending retry
    // The current adapter is detached from its network first; then its references to the ad view
    // and the controller are dropped, so it keeps neither alive.
    if (std::shared_ptr<VQAdBannerAdapter> current = currAdapter()) {
        current->stopBeingDelegate();
        current->adNetworkView.reset();
        current->viewController.reset();
    }
    _currAdapter.reset();
    _viewController.reset();
    // The previous adapter is held only weakly and is cleared only if it is still alive.
    if (std::shared_ptr<VQAdBannerAdapter> last = lastAdapter()) {
        last->adNetworkView.reset();
        last->viewController.reset();
    }
    _lastAdapter.reset();
    choice().netConfig.reset();
    _registry = nullptr;
    _config = nullptr;
    _delegate.reset();
}

void VQAdBannerView::adapterDidGetEvent(const std::shared_ptr<VQAdBannerAdapter>& adapter, int code,
                                        const std::shared_ptr<host::ui::View>& adView,
                                        const std::optional<VQAdError>& error)
{
    // Values are captured by copy because the header says the handler runs on the main loop,
    // possibly later; receive supplies the name used in the logs.
    receive(adapter, [this, code, adView, error](const std::string& name) {
        handleBannerEvent(code, adView, error, name);
    });
}

void VQAdBannerView::handleEvent(int code, const std::optional<VQAdError>& error, const std::string& name)
{
    // Events the base raises itself carry no ad view, so a loaded event from here tells the
    // delegate without adding a subview.
    handleBannerEvent(code, nullptr, error, name);
}

void VQAdBannerView::handleBannerEvent(int code, const std::shared_ptr<host::ui::View>& adView,
                                       const std::optional<VQAdError>& error, const std::string& name)
{
    std::shared_ptr<VQBannerDelegate> listener = delegate();
    // Sends the delegate's message only while the delegate is alive.
    auto tell = [&](void (VQBannerDelegate::*message)(VQAdBannerView&)) {
        if (listener) {
            (listener.get()->*message)(*this);
        }
    };
    const char* who = name.c_str();
    switch (code) {
    case kBannerLoaded:
        host::sdkLog("== %s banner load finished ", who);
        // Only a loaded event with a view adds it and marks the ad finished; the delegate is told
        // either way.
        if (adView) {
            addSubview(adView);
            _currentAdIsLoadFinished = true;
        }
        tell(&VQBannerDelegate::bannerDidReceiveAdView);
        break;
    case kBannerFailed:
        host::sdkLog("== %s banner load fail ", who);
        // Moving on, counting and retrying are left to the base's handleLoadFailure.
        handleLoadFailure(error);
        break;
    case kBannerShown:
        host::sdkLog("== %s banner did show ", who);
        tell(&VQBannerDelegate::bannerDidPresentAd);
        break;
    case kBannerClicked:
        host::sdkLog("== %s banner click ad ", who);
        tell(&VQBannerDelegate::bannerClicked);
        break;
    case kBannerClosed:
        host::sdkLog("== %s banner ad dismiss ", who);
        tell(&VQBannerDelegate::bannerDidDismissAd);
        break;
    case kBannerLeavingApp:
        host::sdkLog("== %s banner will enter background ", who);
        tell(&VQBannerDelegate::bannerApplicationWillEnterBackground);
        break;
    default:
        break; // 6 and 7 (a full-screen page of the banner) and anything else: nothing
    }
}

bool VQAdBannerView::reportFailure(const std::optional<VQAdError>& error)
{
    std::shared_ptr<VQBannerDelegate> listener = delegate();
    // False with no delegate, or when the delegate does not handle the report; only true restarts
    // the count.
    return listener && listener->bannerFailRequestAdView(*this, error);
}
