/*
 * Implements the ad client's request, rewarded video, interstitial and banner types against one
 * shared network state. Every public entry records a line in the call log, and each load takes the
 * next scripted answer from loads() and delivers it later through answerLater or answerBannerLoad,
 * which call back into a success or failure lambda on the ad object. Presenting places an AdScreen
 * over the controller's view, held by the object's ShownScreen until finishPlaying or dismiss
 * takes it down; delegate notifications go out through tell. reset clears the network state and
 * calls forget on the shared-video holder.
 */
#include "host/ads/AdMobClient.h"

#include "host/ui/ViewController.h"

namespace host {
namespace ads {
namespace admob {

const char* const kRewardedVideoClass = "AdMobRewardedVideo";
const char* const kRequestClass = "AdMobRequest";
const char* const kInterstitialClass = "AdMobInterstitial";
const char* const kBannerViewClass = "AdMobBannerView";

namespace {

// Allocated once and never deleted, so it is not destroyed at exit and calls made during shutdown
// still reach a live object.
NetworkState& network()
{
    static NetworkState* n = new NetworkState();
    return *n;
}

SharedClient<RewardedVideo>& sharedVideo()
{
    static SharedClient<RewardedVideo>* video = new SharedClient<RewardedVideo>();
    return *video;
}

// Joins with commas and no spaces: {"a", "b"} gives "a,b", and an empty list gives an empty
// string.
std::string joined(const std::vector<std::string>& items)
{
    std::string text;
    for (const std::string& item : items) {
        text += (text.empty() ? "" : ",") + item;
    }
    return text;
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
    sharedVideo().forget();
}

std::shared_ptr<Request> Request::request()
{
    calls().record("request");
    return std::make_shared<Request>();
}

// --- Rewarded video ----------------------------------------------------------

std::shared_ptr<RewardedVideo> RewardedVideo::sharedInstance()
{
    return sharedVideo().get();
}

// Readiness is cleared before the answer arrives, so an earlier loaded video cannot be presented
// while this load is pending; on success the ready flag is set before the delegate hears
// didReceiveAd.
void RewardedVideo::loadRequest(const Request& request, const std::string& adUnitID)
{
    calls().record(callLine("videoLoadRequest", {{"adUnit", adUnitID}, {"testDevices", joined(request.testDevices)}}));
    _ready = false;
    answerLater<RewardedVideo>(
        shared_from_this(), loads().next(),
        [](RewardedVideo& v) {
            v._ready = true;
            v.tell([&](RewardedVideoDelegate& d) { d.rewardedVideoDidReceiveAd(v); });
        },
        [](RewardedVideo& v, const ClientError& error) {
            v.tell([&](RewardedVideoDelegate& d) { d.rewardedVideoDidFailToLoad(v, error); });
        });
}

void RewardedVideo::presentFromRootViewController(ui::ViewController* controller)
{
    // The attempt is logged with the ready flag even when nothing is presented.
    calls().record(callLine("videoPresent", {{"ready", _ready ? "1" : "0"}}));
    if (!_ready) {
        return;
    }
    // Clearing readiness means one load plays at most once; the screen's end callback counts the
    // video as earned only when the watched fraction reached 1.0.
    _ready = false;
    _screen.hold(presentFor<RewardedVideo>(shared_from_this(), controller, kAdMobLook, AdScreen::Kind::Video,
                                           [](RewardedVideo& v, double watched) { v.finishPlaying(watched >= 1.0); }));
    // The open and start notifications are scheduled with zero delay through later rather than
    // sent from inside this call.
    later<RewardedVideo>(shared_from_this(), 0, [](RewardedVideo& v) {
        v.tell([&](RewardedVideoDelegate& d) { d.rewardedVideoDidOpen(v); });
        v.tell([&](RewardedVideoDelegate& d) { d.rewardedVideoDidStartPlaying(v); });
    });
}

void RewardedVideo::finishPlaying(bool earned)
{
    // The screen is taken down before any notification, and the reward, fixed at 10 "coins", is
    // told before the close.
    _screen.takeDown();
    if (earned) {
        tell([&](RewardedVideoDelegate& d) { d.rewardedVideoDidRewardUser(*this, "coins", 10); });
    }
    tell([&](RewardedVideoDelegate& d) { d.rewardedVideoDidClose(*this); });
}

void RewardedVideo::leaveApplication()
{
    tell([&](RewardedVideoDelegate& d) { d.rewardedVideoWillLeaveApplication(*this); });
}

// --- Interstitial --------------------------------------------------------------

std::shared_ptr<Interstitial> Interstitial::create(const std::string& adUnitID)
{
    calls().record(callLine("interstitialCreate", {{"adUnit", adUnitID}}));
    auto ad = std::make_shared<Interstitial>();
    ad->_adUnitID = adUnitID;
    return ad;
}

void Interstitial::loadRequest(const Request& request)
{
    calls().record(callLine("interstitialLoadRequest",
                            {{"adUnit", _adUnitID}, {"testDevices", joined(request.testDevices)}}));
    // Unlike the video, readiness is not cleared here, so an interstitial loaded earlier stays
    // ready while this load is pending.
    answerLater<Interstitial>(
        shared_from_this(), loads().next(),
        [](Interstitial& ad) {
            ad._ready = true;
            ad.tell([&](InterstitialDelegate& d) { d.interstitialDidReceiveAd(ad); });
        },
        [](Interstitial& ad, const ClientError& error) {
            ad.tell([&](InterstitialDelegate& d) { d.interstitialDidFailToReceiveAd(ad, error); });
        });
}

void Interstitial::presentFromRootViewController(ui::ViewController* controller)
{
    calls().record(callLine("interstitialPresent", {{"adUnit", _adUnitID}, {"ready", _ready ? "1" : "0"}}));
    // Presentation goes ahead whether or not an ad loaded; the log's ready flag is the only trace.
    // The close control dismisses whatever the watched value, and a tap on the screen leaves the
    // application.
    _ready = false;
    _screen.hold(presentFor<Interstitial>(
        shared_from_this(), controller, kAdMobLook, AdScreen::Kind::Interstitial,
        [](Interstitial& ad, double) { ad.dismiss(); }, [](Interstitial& ad) { ad.leaveApplication(); }));
    later<Interstitial>(shared_from_this(), 0, [](Interstitial& ad) {
        ad.tell([&](InterstitialDelegate& d) { d.interstitialWillPresentScreen(ad); });
    });
}

void Interstitial::dismiss()
{
    // The screen goes first, then will-dismiss and did-dismiss in that order.
    _screen.takeDown();
    tell([&](InterstitialDelegate& d) { d.interstitialWillDismissScreen(*this); });
    tell([&](InterstitialDelegate& d) { d.interstitialDidDismissScreen(*this); });
}

void Interstitial::leaveApplication()
{
    tell([&](InterstitialDelegate& d) { d.interstitialWillLeaveApplication(*this); });
}

// --- Banner view ---------------------------------------------------------------------

std::shared_ptr<BannerView> BannerView::create(ui::Size size, ui::Point origin)
{
    // Width and height are logged truncated to whole points, so a width of 320.7 appears as "320".
    calls().record(callLine("bannerCreate", {{"width", std::to_string(static_cast<int>(size.width))},
                                             {"height", std::to_string(static_cast<int>(size.height))}}));
    return std::make_shared<BannerView>(ui::Rect(origin, size));
}

BannerView::BannerView(const ui::Rect& frame) : ui::View(frame) {}

BannerView::~BannerView()
{
    // Drops everything queued on the main loop under this banner's pointer, so a pending answer or
    // refresh never reaches a destroyed banner.
    MainLoop::main().cancelAll(this);
}

std::shared_ptr<BannerView> BannerView::self()
{
    // shared_from_this comes from ui::View, so the pointer is cast back to BannerView; the banner
    // must already be owned by a shared_ptr, as create arranges.
    return std::static_pointer_cast<BannerView>(shared_from_this());
}

void BannerView::loadRequest(const Request& request)
{
    // Kept so every automatic reload repeats the same test devices.
    _testDevices = request.testDevices;
    load();
}

void BannerView::load()
{
    calls().record(callLine("bannerLoadRequest", {{"adUnit", adUnitID},
                                                  {"testDevices", joined(_testDevices)},
                                                  {"autoload", autoloadEnabled ? "1" : "0"}}));
    // A refresh interval is passed only with autoload on, 0 otherwise. Success dresses the banner
    // in the network's look with a tap bound to leaveApplication; the third lambda reloads by
    // calling load again, which logs another request and takes another scripted answer.
    answerBannerLoad<BannerView>(
        self(), loads().next(), autoloadEnabled ? refreshInterval : 0,
        [](BannerView& view) {
            dressBannerFor(view, kAdMobLook, &BannerView::leaveApplication);
            view.tell([&](BannerViewDelegate& d) { d.adViewDidReceiveAd(view); });
        },
        [](BannerView& view, const ClientError& error) {
            view.tell([&](BannerViewDelegate& d) { d.adViewDidFailToReceiveAd(view, error); });
        },
        [](BannerView& view) { view.load(); });
}

void BannerView::presentScreen()
{
    tell([&](BannerViewDelegate& d) { d.adViewWillPresentScreen(*this); });
}

void BannerView::dismissScreen()
{
    tell([&](BannerViewDelegate& d) { d.adViewWillDismissScreen(*this); });
    tell([&](BannerViewDelegate& d) { d.adViewDidDismissScreen(*this); });
}

void BannerView::leaveApplication()
{
    tell([&](BannerViewDelegate& d) { d.adViewWillLeaveApplication(*this); });
}

} // namespace admob
} // namespace ads
} // namespace host
