/*
 * Records each call of the GDT interstitial and banner objects in the network's call log, and
 * turns every load into the network's next scripted answer, delivered through answerLater or
 * answerBannerLoad. Both ad kinds share one NetworkState that is built on first use and never
 * deleted, so reset() clears calls and answers for every instance at once. An interstitial loads
 * first: success sets its ready flag, and presenting clears that flag and holds the screen until
 * dismiss() takes it down. Delegate callbacks go out through each object's tell().
 */
#include "host/ads/GDTClient.h"

namespace host {
namespace ads {
namespace gdt {

const char* const kInterstitialClass = "GDTMobInterstitial";
const char* const kBannerViewClass = "GDTMobBannerView";

namespace {

NetworkState& network()
{
    // Built on first use and never deleted, so the log and script stay valid for calls made at any
    // point up to process exit.
    static NetworkState* n = new NetworkState();
    return *n;
}

} // namespace

CallLog& calls()
{
    return network().calls;
}

AnswerScript& loads()
{
    return network().loads;
}

void reset()
{
    network().reset();
}

// --- Interstitial --------------------------------------------------------------

std::shared_ptr<Interstitial> Interstitial::create(const std::string& appKey, const std::string& placementId)
{
    calls().record(callLine("interstitialCreate", {{"appKey", appKey}, {"placement", placementId}}));
    // create() is the only place that sets _placementId, and every later log line for this ad
    // quotes it.
    auto ad = std::make_shared<Interstitial>();
    ad->_placementId = placementId;
    return ad;
}

void Interstitial::loadAd()
{
    // The gps flag is read when loadAd() runs, so changing isGpsOn afterwards shows only in later
    // loads' log lines.
    calls().record(callLine("interstitialLoad", {{"placement", _placementId}, {"gps", isGpsOn ? "1" : "0"}}));
    // shared_from_this() needs the interstitial to be owned by a shared_ptr, as create() makes it.
    // loads().next() is taken now, so each loadAd() uses up one scripted answer in call order.
    answerLater<Interstitial>(
        shared_from_this(), loads().next(),
        [](Interstitial& ad) {
            // Ready is set before the delegate hears of success, so isReady() is already true
            // inside interstitialSuccessToLoadAd.
            ad._ready = true;
            ad.tell([&](InterstitialDelegate& d) { d.interstitialSuccessToLoadAd(ad); });
        },
        [](Interstitial& ad, const ClientError& error) {
            // A failure leaves _ready as it was, so an earlier successful load that was never
            // presented stays ready.
            ad.tell([&](InterstitialDelegate& d) { d.interstitialFailToLoadAd(ad, error); });
        });
}

void Interstitial::presentFromRootViewController(ui::ViewController* controller)
{
    calls().record(callLine("interstitialPresent", {{"placement", _placementId}}));
    // Presenting does not check _ready; it clears it whatever it was, so isReady() is false from
    // here on.
    _ready = false;
    // The watched amount passed to the close handler is ignored, so an interstitial has no
    // completed or skipped outcome; closing goes through dismiss(), and a tap goes through
    // click().
    _screen.hold(presentFor<Interstitial>(shared_from_this(), controller, kGDTLook, AdScreen::Kind::Interstitial,
                                          [](Interstitial& ad, double) { ad.dismiss(); },
                                          [](Interstitial& ad) { ad.click(); }));
    // The three callbacks are queued together with no delay and arrive in this order: will
    // present, did present, will exposure.
    later<Interstitial>(shared_from_this(), 0, [](Interstitial& ad) {
        ad.tell([&](InterstitialDelegate& d) { d.interstitialWillPresentScreen(ad); });
        ad.tell([&](InterstitialDelegate& d) { d.interstitialDidPresentScreen(ad); });
        ad.tell([&](InterstitialDelegate& d) { d.interstitialWillExposure(ad); });
    });
}

void Interstitial::click()
{
    tell([&](InterstitialDelegate& d) { d.interstitialClicked(*this); });
}

void Interstitial::dismiss()
{
    // The screen comes down before the delegate hears of the dismissal, so the delegate sees it
    // already taken down.
    _screen.takeDown();
    tell([&](InterstitialDelegate& d) { d.interstitialDidDismissScreen(*this); });
}

void Interstitial::enterBackground()
{
    tell([&](InterstitialDelegate& d) { d.interstitialApplicationWillEnterBackground(*this); });
}

// --- Banner view -----------------------------------------------------------------

std::shared_ptr<BannerView> BannerView::create(const ui::Rect& frame, const std::string& appKey,
                                               const std::string& placementId)
{
    calls().record(callLine("bannerCreate", {{"appKey", appKey}, {"placement", placementId}}));
    auto view = std::make_shared<BannerView>(frame);
    view->_placementId = placementId;
    return view;
}

BannerView::BannerView(const ui::Rect& frame) : ui::View(frame) {}

BannerView::~BannerView()
{
    // Cancels what the main loop holds for this view, so a pending answer or refresh does not run
    // on a destroyed view.
    MainLoop::main().cancelAll(this);
}

std::shared_ptr<BannerView> BannerView::self()
{
    // shared_from_this() yields a base-class pointer here. The cast restores BannerView, which is
    // sound because this object is one. It needs shared_ptr ownership, as create() gives.
    return std::static_pointer_cast<BannerView>(shared_from_this());
}

void BannerView::loadAdAndShow()
{
    // The interval, close button and gps values are read on every load, so each refresh logs them
    // as they are at that moment.
    calls().record(callLine("bannerLoadAndShow", {{"placement", _placementId},
                                                  {"interval", std::to_string(interval)},
                                                  {"closeButton", showCloseBtn ? "1" : "0"},
                                                  {"gps", isGpsOn ? "1" : "0"}}));
    // The last lambda re-enters loadAdAndShow() for a refresh, so each refresh records a new log
    // line and takes the next scripted answer.
    answerBannerLoad<BannerView>(
        self(), loads().next(), interval,
        [](BannerView& view) {
            // The view is dressed with the network's look, and its tap is bound to click(), before
            // the delegate is told it received an ad.
            dressBannerFor(view, kGDTLook, &BannerView::click);
            view.tell([&](BannerViewDelegate& d) { d.bannerViewDidReceived(view); });
        },
        [](BannerView& view, const ClientError& error) {
            view.tell([&](BannerViewDelegate& d) { d.bannerViewFailToReceived(view, error); });
        },
        [](BannerView& view) { view.loadAdAndShow(); });
}

void BannerView::expose()
{
    tell([&](BannerViewDelegate& d) { d.bannerViewWillExposure(*this); });
}

void BannerView::click()
{
    tell([&](BannerViewDelegate& d) { d.bannerViewClicked(*this); });
}

void BannerView::close()
{
    tell([&](BannerViewDelegate& d) { d.bannerViewWillClose(*this); });
}

void BannerView::leaveApplication()
{
    tell([&](BannerViewDelegate& d) { d.bannerViewWillLeaveApplication(*this); });
}

void BannerView::presentFullScreen()
{
    // Will and did are sent back to back in one call, with nothing in between, and
    // dismissFullScreen() does the same.
    tell([&](BannerViewDelegate& d) { d.bannerViewWillPresentFullScreenModal(*this); });
    tell([&](BannerViewDelegate& d) { d.bannerViewDidPresentFullScreenModal(*this); });
}

void BannerView::dismissFullScreen()
{
    tell([&](BannerViewDelegate& d) { d.bannerViewWillDismissFullScreenModal(*this); });
    tell([&](BannerViewDelegate& d) { d.bannerViewDidDismissFullScreenModal(*this); });
}

void BannerView::memoryWarning()
{
    tell([&](BannerViewDelegate& d) { d.bannerViewMemoryWarning(*this); });
}

} // namespace gdt
} // namespace ads
} // namespace host
