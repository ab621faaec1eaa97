#pragma once
// The two views the house-ad interstitial is built from:
//   - VQInterstitialWebView: the web view showing a house-ad page. It takes
//     every touch that reaches it for itself (the page never sees one) and
//     turns it into a click (interstitialClickedAd to its intAdDelegate). It
//     holds the item's click address (url) for whoever asks.
//   - VQInterstitialViewController: the full-screen controller carrying the
//     ad over a dimmed layer; touches on it end there and never travel up to
//     the game's view beneath.
// Main thread.

#include "host/ui/ViewController.h"
#include "sdk/ads/VQAdPageWebView.h"

#include <memory>
#include <string>

class VQInterstitialWebViewDelegate {
public:
    virtual ~VQInterstitialWebViewDelegate() = default;
    virtual void interstitialClickedAd() = 0;
};

class VQInterstitialWebView : public VQAdPageWebView {
public:
    // A web view with `frame` holding the click address `openUrl`.
    static std::shared_ptr<VQInterstitialWebView> initWithFrame(const host::ui::Rect& frame,
                                                                const std::string& openUrl = std::string());
    explicit VQInterstitialWebView(const host::ui::Rect& frame) : VQAdPageWebView(frame) {}

    std::shared_ptr<VQInterstitialWebViewDelegate> intAdDelegate() const { return _intAdDelegate.lock(); }
    void setIntAdDelegate(const std::weak_ptr<VQInterstitialWebViewDelegate>& d) { _intAdDelegate = d; }

protected:
    // A click.
    void touched() override;

private:
    std::weak_ptr<VQInterstitialWebViewDelegate> _intAdDelegate;
};

class VQInterstitialViewController : public host::ui::ViewController {
public:
    void touchesBegan(const host::ui::Touches&) override {}
    void touchesMoved(const host::ui::Touches&) override {}
    void touchesEnded(const host::ui::Touches&) override {}
    void touchesCancelled(const host::ui::Touches&) override {}
};
