#include "host/ads/AppLovinClient.h"

#include "host/ui/Window.h"

#include <map>

namespace host {
namespace ads {
namespace applovin {

const char* const kSdkClass = "AppLovinSdk";
const char* const kIncentivizedClass = "AppLovinIncentivizedInterstitial";
const char* const kInterstitialClass = "AppLovinInterstitialAd";

namespace {

NetworkState& network()
{
    // The state is made on first use and never destroyed.
    static NetworkState* n = new NetworkState();
    return *n;
}

// The SDK objects, one per key.
struct Sdks {
    // Guards byKey, which both sharedWithKey and reset change.
    std::mutex mutex;
    std::map<std::string, std::shared_ptr<Sdk>> byKey;
};

Sdks& sdks()
{
    static Sdks* s = new Sdks();
    return *s;
}

// Takes the next answer for an ad object: ready and "loaded", or the error code.
template <class Object>
void answerLoad(const std::shared_ptr<Object>& ad, DelegateSlot<AdLoadDelegate>* slot,
                std::weak_ptr<AdLoadDelegate> target)
{
    // The answer is taken now, at the call, so scripted answers pair with calls in call order even
    // though the callback comes later.
    Answer answer = loads().next();
    auto tellTarget = [slot, target](const std::function<void(AdLoadDelegate&)>& call) {
        // A slot (the interstitial's load delegate) wins when given; otherwise the weak target
        // from preloadAndNotify is used. Either is looked up only when the answer arrives, so a
        // delegate gone by then hears nothing.
        std::shared_ptr<AdLoadDelegate> d = slot ? slot->delegate() : target.lock();
        if (d) {
            call(*d);
        }
    };
    answerLater<Object>(
        ad, answer,
        [tellTarget](Object& o) {
            // Readiness is set before the load callback, so a delegate may show the ad from inside
            // adServiceDidLoadAd.
            o.markReady();
            tellTarget([](AdLoadDelegate& d) { d.adServiceDidLoadAd(); });
        },
        [tellTarget](Object&, const ClientError& error) {
            tellTarget([&](AdLoadDelegate& d) { d.adServiceDidFailToLoadAd(error.code); });
        });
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
    // Besides the log and script, every SDK object is dropped, so the next sharedWithKey makes a
    // new one and logs it again.
    network().reset();
    Sdks& s = sdks();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.byKey.clear();
}

std::shared_ptr<Sdk> Sdk::sharedWithKey(const std::string& key)
{
    Sdks& s = sdks();
    std::lock_guard<std::mutex> lock(s.mutex);
    // operator[] inserts an empty pointer for a new key, so only the first call per key logs and
    // makes the object. For example, sharedWithKey("k1") twice gives one "sdk key=k1" line and the
    // same object both times.
    std::shared_ptr<Sdk>& sdk = s.byKey[key];
    if (!sdk) {
        calls().record(callLine("sdk", {{"key", key}}));
        sdk = std::make_shared<Sdk>();
        sdk->_key = key;
    }
    return sdk;
}

ui::ViewController* AdObject::keyRootController()
{
    // With no key window this is null, and AdScreen::present then shows nothing.
    ui::Window* window = ui::Application::shared().keyWindow();
    return window ? window->rootViewController() : nullptr;
}

void AdObject::click()
{
    display.tell([](AdDisplayDelegate& d) { d.adWasClicked(); });
}

// --- Rewarded interstitial -------------------------------------------------------

std::shared_ptr<IncentivizedInterstitial> IncentivizedInterstitial::create(const std::shared_ptr<Sdk>& sdk)
{
    // A null SDK is logged with an empty key.
    calls().record(callLine("incentivizedCreate", {{"key", sdk ? sdk->key() : ""}}));
    auto ad = std::make_shared<IncentivizedInterstitial>();
    ad->_sdk = sdk;
    return ad;
}

void IncentivizedInterstitial::preloadAndNotify(const std::weak_ptr<AdLoadDelegate>& target)
{
    calls().record("incentivizedPreload");
    answerLoad(shared_from_this(), nullptr, target);
}

void IncentivizedInterstitial::showAndNotify(const std::weak_ptr<RewardDelegate>& target)
{
    calls().record(callLine("incentivizedShow", {{"ready", _ready ? "1" : "0"}}));
    // When not ready, only the "incentivizedShow ready=0" line is left; no callback follows.
    if (!_ready) {
        return;
    }
    // Readiness is used up, so a second show before another successful preload does nothing.
    _ready = false;
    _rewardTarget = target;
    showScreen<IncentivizedInterstitial>(shared_from_this(), AdScreen::Kind::Video,
                                         [](IncentivizedInterstitial& ad, double watched) {
                                             // The screen reports a share from 0 to 1; it is
                                             // scaled to a percent. For example, closing at half
                                             // the video gives 50, not fully watched, and
                                             // validation still succeeds because validated
                                             // defaults to true.
                                             ad.finishPlayback(watched * 100);
                                         });
    // A delay of 0 runs on the next drive, so displayed and playback began arrive after
    // showAndNotify returns.
    later<IncentivizedInterstitial>(shared_from_this(), 0, [](IncentivizedInterstitial& ad) {
        ad.display.tell([](AdDisplayDelegate& d) { d.adWasDisplayed(); });
        ad.playback.tell([](VideoPlaybackDelegate& d) { d.videoPlaybackBegan(); });
    });
}

void IncentivizedInterstitial::finishPlayback(double percent, bool validated)
{
    // takeDown removes without reporting, so the screen's ended callback does not run a second
    // time.
    _screen.takeDown();
    playback.tell([&](VideoPlaybackDelegate& d) { d.videoPlaybackEnded(percent, percent >= 100); });
    if (std::shared_ptr<RewardDelegate> target = _rewardTarget.lock()) {
        if (validated) {
            target->rewardValidationSucceeded(e2d::ValueMap{{"currency", e2d::Value("coins")},
                                                            {"amount", e2d::Value("10")}});
        } else {
            target->rewardValidationFailed(-400);
        }
    }
    // Hidden comes last, after playback end and the validation outcome.
    display.tell([](AdDisplayDelegate& d) { d.adWasHidden(); });
}

// --- Interstitial ------------------------------------------------------------------

std::shared_ptr<Interstitial> Interstitial::create(const std::shared_ptr<Sdk>& sdk)
{
    calls().record(callLine("interstitialCreate", {{"key", sdk ? sdk->key() : ""}}));
    auto ad = std::make_shared<Interstitial>();
    ad->_sdk = sdk;
    // fetch uses shared_from_this, so it can run only once make_shared owns the object, not from a
    // constructor.
    ad->fetch();
    return ad;
}

void Interstitial::fetch()
{
    calls().record("interstitialFetch");
    answerLoad(shared_from_this(), &load, {});
}

void Interstitial::show()
{
    calls().record(callLine("interstitialShow", {{"ready", _ready ? "1" : "0"}}));
    if (!_ready) {
        return;
    }
    _ready = false;
    showScreen<Interstitial>(shared_from_this(), AdScreen::Kind::Interstitial,
                             [](Interstitial& ad, double) { ad.hide(); });
    later<Interstitial>(shared_from_this(), 0, [](Interstitial& ad) {
        ad.display.tell([](AdDisplayDelegate& d) { d.adWasDisplayed(); });
    });
}

void Interstitial::hide()
{
    _screen.takeDown();
    display.tell([](AdDisplayDelegate& d) { d.adWasHidden(); });
    // Each hide starts a new fetch, which logs "interstitialFetch" and takes the next scripted
    // load answer.
    fetch();
}

} // namespace applovin
} // namespace ads
} // namespace host
