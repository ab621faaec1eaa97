#pragma once
// The house-ad banner, which nothing in the SDK shows (house ads reach the
// screen as interstitials only):
//   - VQBanner: a view that rotates three pages, one every 5 s, each a
//     picture of an ad, from a built-in list of entries ({"url": the page,
//     "openUrl": the landing address}); the list can be replaced. The first
//     page on screen is entry 1, then 2, 0, 1, ... Its close button (a red
//     " X " in the top-right corner) stays on top and dismisses the banner,
//     which also stops the rotation. It tells its delegate when the
//     rotation starts (BannerDidShow), when a page has loaded
//     (BannerDidReceiveAd) and when one failed (BannerDidFailToReceiveAdWithError).
//     It makes no server request and records no events.
//   - VQBennerWebView: the web view of one page: it takes every touch for
//     itself and turns it into opening the landing address, after which it
//     tells the banner's delegate BannerDidReceiveAd.
// The rotation timer holds the banner weakly. Make it with initWithFrame.
// Main thread.

#include "engine/core/Value.h"
#include "host/runtime/Timer.h"
#include "host/ui/Button.h"
#include "sdk/ads/VQAdPageWebView.h"

#include <memory>
#include <string>

class VQBannerDelegate;

class VQBennerWebView : public VQAdPageWebView {
public:
    static std::shared_ptr<VQBennerWebView> initWithFrame(const host::ui::Rect& frame, const std::string& openUrl);
    explicit VQBennerWebView(const host::ui::Rect& frame) : VQAdPageWebView(frame) {}

    std::shared_ptr<VQBannerDelegate> bennerDelegate() const { return _bennerDelegate.lock(); }
    void setBennerDelegate(const std::weak_ptr<VQBannerDelegate>& d) { _bennerDelegate = d; }

protected:
    // Opens the landing address and tells the delegate.
    void touched() override;

private:
    std::weak_ptr<VQBannerDelegate> _bennerDelegate;
};

class VQBanner : public host::ui::View, public host::ui::WebViewDelegate {
public:
    static constexpr double kRotationInterval = 5.0;
    static constexpr double kPageTimeout = 20.0;
    // Entries the rotation goes through.
    static constexpr int kRotation = 3;

    // The banner with `frame` for the app `appid`; it loads entry 0 but
    // shows nothing until the rotation starts.
    static std::shared_ptr<VQBanner> initWithFrame(const host::ui::Rect& frame, const std::string& appid);
    // The three built-in entries.
    static e2d::ValueVector builtInEntries();

    explicit VQBanner(const host::ui::Rect& frame);
    ~VQBanner() override;

    void setDelegate(const std::weak_ptr<VQBannerDelegate>& delegate) { _delegate = delegate; }
    std::shared_ptr<VQBannerDelegate> delegate() const { return _delegate.lock(); }

    // A web view for the current entry, loading its page.
    void load();
    // Starts the rotation (its first turn at once).
    void loadAdAndShow();
    // The next entry.
    void next();
    // Puts `view` (the current web view) on screen, drops the last one, and
    // the close button on top.
    void transitionToView(const std::shared_ptr<VQBennerWebView>& view);
    // Takes the banner off its superview and stops the rotation.
    void dismiss();

    // Sends the JSON of `data` (indented) with `method` to `address`, with
    // no content type, and logs the reply's data when it comes.
    void requestWithType(const std::string& method, const std::string& address, const e2d::Value& data);

    // The entries: the built-in list unless one was set.
    e2d::ValueVector webUrl() const;
    void setWebUrl(const e2d::ValueVector& entries);

    int index() const { return _index; }
    const std::string& appid() const { return _appid; }
    const std::shared_ptr<VQBennerWebView>& currWebView() const { return _currWebView; }
    const std::shared_ptr<VQBennerWebView>& lastWebView() const { return _lastWebView; }
    const std::shared_ptr<host::ui::Button>& closeBtn() const { return _closeBtn; }
    bool isRotating() const { return _timer && _timer->isValid(); }

    // The page's messages.
    bool webViewShouldStartLoad(host::ui::WebView&, const host::http::Request&, host::ui::WebNavigationType) override
    {
        return true;
    }
    void webViewDidStartLoad(host::ui::WebView&) override {}
    void webViewDidFinishLoad(host::ui::WebView& view) override;
    void webViewDidFailLoad(host::ui::WebView& view, const host::ui::WebError& error) override;

private:
    std::shared_ptr<VQBanner> self();

    std::weak_ptr<VQBannerDelegate> _delegate;
    int _index = 0;
    bool _hasWebUrl = false;
    e2d::ValueVector _webUrl;
    std::shared_ptr<VQBennerWebView> _currWebView;
    std::shared_ptr<VQBennerWebView> _lastWebView;
    std::shared_ptr<host::ui::Button> _closeBtn;
    std::string _appid;
    std::shared_ptr<host::Timer> _timer;
};
