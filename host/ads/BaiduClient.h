#pragma once
// The stand-in of the "BaiduMobAd" network's client library: an interstitial
// object given an ad-unit tag, a delegate (which it asks for the publisher
// id when it loads) and an interstitial kind. A load takes the network's next
// scripted answer (loads()); a loaded interstitial is ready until presented.
// Presenting takes the next answer of presents() (will present and presented,
// or failed to present); a presented interstitial shows the network's screen
// over the controller's view (AdScreen), whose close control dismisses it and
// a tap on which clicks. The player's side brings clicks and dismissal.
// Main thread.

#include "host/ads/AdScreen.h"
#include "host/ads/FakeClient.h"

#include <memory>
#include <string>

namespace host {
namespace ui {
class ViewController;
}

namespace ads {
namespace baidu {

extern const char* const kInterstitialClass;

CallLog& calls();
AnswerScript& loads();
AnswerScript& presents();
void reset();

class Interstitial;

class InterstitialDelegate {
public:
    virtual ~InterstitialDelegate() = default;
    // The publisher id the client loads for.
    virtual std::string publisherId() { return std::string(); }
    virtual void interstitialSuccessToLoadAd(Interstitial& ad) {}
    virtual void interstitialFailToLoadAd(Interstitial& ad) {}
    virtual void interstitialWillPresentScreen(Interstitial& ad) {}
    virtual void interstitialSuccessPresentScreen(Interstitial& ad) {}
    virtual void interstitialFailPresentScreen(Interstitial& ad, const ClientError& error) {}
    virtual void interstitialDidAdClicked(Interstitial& ad) {}
    virtual void interstitialDidDismissScreen(Interstitial& ad) {}
    virtual void interstitialDidDismissLandingPage(Interstitial& ad) {}
};

class Interstitial : public DelegateSlot<InterstitialDelegate>, public std::enable_shared_from_this<Interstitial> {
public:
    static std::shared_ptr<Interstitial> create();

    std::string adUnitTag;
    int interstitialType = 0;

    void load();
    bool isReady() const { return _ready; }
    void presentFromRootViewController(ui::ViewController* controller);

    // The player's side.
    void click();
    void dismiss();
    void dismissLandingPage();
    AdScreen* screen() const { return _screen.get(); }

private:
    void showScreen(ui::ViewController* controller);
    bool _ready = false;
    ShownScreen _screen;
};

} // namespace baidu
} // namespace ads
} // namespace host
