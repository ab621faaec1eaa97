#include "host/ads/BaiduClient.h"

#include "host/ui/ViewController.h"

namespace host {
namespace ads {
namespace baidu {

const char* const kInterstitialClass = "BaiduMobAdInterstitial";

namespace {

NetworkState& network()
{
    static NetworkState* n = new NetworkState();
    return *n;
}

// A second script beside NetworkState, which holds only load answers; reset clears it too.
AnswerScript& presentScript()
{
    static AnswerScript* script = new AnswerScript();
    return *script;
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

AnswerScript& presents()
{
    return presentScript();
}

void reset()
{
    network().reset();
    presentScript().reset();
}

std::shared_ptr<Interstitial> Interstitial::create()
{
    calls().record("interstitialCreate");
    return std::make_shared<Interstitial>();
}

void Interstitial::load()
{
    std::shared_ptr<InterstitialDelegate> d = delegate();
    // The delegate is asked at load time; with no delegate, the log line has an empty publisher.
    std::string publisher = d ? d->publisherId() : std::string();
    calls().record(callLine("interstitialLoad", {{"adUnitTag", adUnitTag},
                                                 {"type", std::to_string(interstitialType)},
                                                 {"publisher", publisher}}));
    answerLater<Interstitial>(
        shared_from_this(), loads().next(),
        [](Interstitial& ad) {
            // Ready is set before the success callback, so the delegate may present from inside
            // it.
            ad._ready = true;
            ad.tell([&](InterstitialDelegate& d) { d.interstitialSuccessToLoadAd(ad); });
        },
        [](Interstitial& ad, const ClientError&) {
            // The scripted error is dropped here; this callback receives only the ad.
            ad.tell([&](InterstitialDelegate& d) { d.interstitialFailToLoadAd(ad); });
        });
}

void Interstitial::presentFromRootViewController(ui::ViewController* controller)
{
    calls().record(callLine("interstitialPresent", {{"ready", _ready ? "1" : "0"}}));
    // Readiness is logged and cleared but not checked; the present script alone decides the
    // outcome.
    _ready = false;
    // The screen comes with the presented callback, over the controller of the call.
    std::weak_ptr<ui::ViewController> weakPresenter =
        controller ? controller->weak_from_this() : std::weak_ptr<ui::ViewController>();
    answerLater<Interstitial>(
        shared_from_this(), presents().next(),
        [weakPresenter](Interstitial& ad) {
            // The screen is held before will-present and presented, so those delegates already see
            // screen() set.
            ad.showScreen(weakPresenter.lock().get());
            ad.tell([&](InterstitialDelegate& d) { d.interstitialWillPresentScreen(ad); });
            ad.tell([&](InterstitialDelegate& d) { d.interstitialSuccessPresentScreen(ad); });
        },
        [](Interstitial& ad, const ClientError& error) {
            ad.tell([&](InterstitialDelegate& d) { d.interstitialFailPresentScreen(ad, error); });
        });
}

void Interstitial::click()
{
    tell([&](InterstitialDelegate& d) { d.interstitialDidAdClicked(*this); });
}

void Interstitial::showScreen(ui::ViewController* controller)
{
    _screen.hold(presentFor<Interstitial>(shared_from_this(), controller, kBaiduLook, AdScreen::Kind::Interstitial,
                                          [](Interstitial& ad, double) { ad.dismiss(); },
                                          [](Interstitial& ad) { ad.click(); }));
}

void Interstitial::dismiss()
{
    // When the close control leads here, the screen has already gone; takeDown then reports
    // nothing more.
    _screen.takeDown();
    tell([&](InterstitialDelegate& d) { d.interstitialDidDismissScreen(*this); });
}

void Interstitial::dismissLandingPage()
{
    tell([&](InterstitialDelegate& d) { d.interstitialDidDismissLandingPage(*this); });
}

} // namespace baidu
} // namespace ads
} // namespace host
