#pragma once
// VQAdBannerView: the SDK's banner, a 320 x 50 view that is itself shown on
// screen. For each request it chooses a banner network (rate or priority
// mode, with the banner settings), creates that network's banner adapter,
// which builds the network's banner view and loads it; a loaded banner's
// view is taken in as a subview. The view places itself on its controller's
// view at a point or at the top or bottom centre, tells its delegate
// (VQBannerDelegate) what happens, moves on to another network when one
// fails, and tries again 30 s after failures pile up (3 without a report in
// between). The failure count and the priority position are shared by every
// banner view of the process.
//
// The SDK facade makes one for the banner ad type, shows it, stops it and
// drops it. Stopping detaches it from its adapters, its controller and its
// delegate, and cancels a pending retry. Its controller and delegate are
// held weakly; it holds its current adapter.
// Make it with initWithDelegate or requestAdViewViewWithDelegate (shared).
// Main thread.

#include "host/ui/View.h"
#include "sdk/ads/VQAdBannerAdapter.h"
#include "sdk/ads/VQAdManager.h"

#include <memory>
#include <optional>
#include <string>

class VQAdBannerView;

// What the banner view tells its delegate (the SDK facade). Every message has
// a default that stands for "does not answer it". The house-ad banner
// (VQBanner) sends the last three messages, which the banner view never does.
class VQBannerDelegate {
public:
    virtual ~VQBannerDelegate() = default;

    // A test device id for the networks that take one; "" for none.
    virtual std::string bannertestDevices() { return std::string(); }
    // Whether the networks may use the location.
    virtual bool bannerisGPS() { return false; }
    virtual void bannerDidReceiveAdView(VQAdBannerView& view) {}
    // Loads keep failing. Answers whether the delegate handles the report
    // (the default: it does not); only a handled report starts the count again.
    virtual bool bannerFailRequestAdView(VQAdBannerView& view, const std::optional<VQAdError>& error)
    {
        return false;
    }
    virtual void bannerDidPresentAd(VQAdBannerView& view) {}
    virtual void bannerDidDismissAd(VQAdBannerView& view) {}
    virtual void bannerApplicationWillEnterBackground(VQAdBannerView& view) {}
    virtual void bannerClicked(VQAdBannerView& view) {}

    // The house-ad banner's messages.
    virtual void BannerDidShow() {}
    virtual void BannerDidReceiveAd() {}
    virtual void BannerDidFailToReceiveAdWithError(const VQAdError& error) {}
};

class VQAdBannerView : public host::ui::View, public VQAdManager, public VQAdBannerEvents {
public:
    static constexpr double kWidth = 320;
    static constexpr double kHeight = 50;
    // Placement types of showBannerWithPointType.
    static constexpr int kTop = 1;
    static constexpr int kBottom = 2;

    // A new banner view that has already requested once.
    static std::shared_ptr<VQAdBannerView> requestAdViewViewWithDelegate(
        const std::shared_ptr<VQBannerDelegate>& delegate, const Controller& controller);
    // A new banner view (clear, clipping, 320 x 50 at 0, 0) that has not requested.
    static std::shared_ptr<VQAdBannerView> initWithDelegate(const std::shared_ptr<VQBannerDelegate>& delegate,
                                                            const Controller& controller);
    // The class-wide failure count back to 0 (tests; the priority position
    // is the choice's, VQAdNetworkChoice::resetForTesting).
    static void resetForTesting();

    VQAdBannerView();
    ~VQAdBannerView() override;

    // Stores the delegate and hands it to the current adapter.
    void setDelegate(const std::weak_ptr<VQBannerDelegate>& delegate);
    std::shared_ptr<VQBannerDelegate> delegate() const { return _delegate.lock(); }
    std::shared_ptr<host::ui::ViewController> viewController() const { return _viewController.lock(); }

    // Chooses a network and has its adapter fetch a banner into the view.
    void requestAd();
    // Places the view at `point` (its top left) on the controller's view.
    void showBannerWithPoint(host::ui::Point point);
    // Places the view at the top (1) or bottom (2) centre; other types place nothing.
    void showBannerWithPointType(int type);
    // Detaches the view from its adapters, controller, configuration and
    // delegate, and cancels a pending retry.
    void stopDelegate();

    // adapter:didGetEvent:AdView:error:. Handled on the main loop.
    void adapterDidGetEvent(const std::shared_ptr<VQAdBannerAdapter>& adapter, int code,
                            const std::shared_ptr<host::ui::View>& adView,
                            const std::optional<VQAdError>& error) override;

    std::shared_ptr<VQAdBannerAdapter> currAdapter() const;
    std::shared_ptr<VQAdBannerAdapter> lastAdapter() const;
    bool currentAdIsLoadFinished() const { return _currentAdIsLoadFinished; }

protected:
    int& failures() override;

private:
    std::shared_ptr<VQAdAdapter> createAdapter(const std::shared_ptr<VQAdNetworkConfig>& record) override;
    bool loadWith(const std::shared_ptr<VQAdAdapter>& adapter) override;
    void handleEvent(int code, const std::optional<VQAdError>& error, const std::string& name) override;
    void handleBannerEvent(int code, const std::shared_ptr<host::ui::View>& adView,
                           const std::optional<VQAdError>& error, const std::string& name);
    bool reload() override;
    bool reportFailure(const std::optional<VQAdError>& error) override;
    // Adds the view to the controller's view with the autoresizing `mask`.
    void place(unsigned mask);
    // A show call: one more success for the current network (saved in the priority mode).
    void countShow();

    std::weak_ptr<VQBannerDelegate> _delegate;
    std::weak_ptr<host::ui::ViewController> _viewController;
    bool _currentAdIsLoadFinished = false;
};
