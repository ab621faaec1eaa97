#pragma once
// VQInterstitial: the maker's own interstitials (house ads), one object per
// process. A set-up asks the ad-event server for the placement's list of
// house-ad items ("<ad-event server>/vq/a/<n>/0/0", a JSON POST) and keeps
// the list in the cache file "/ad_config.dat" (under "adConfig"); load takes
// the next item in turn and loads its page into the web view; a finished
// page makes the ad ready; a show puts the page, as a square of side w, over
// a dimmed full-screen layer on the given controller's view; a touch on the
// page is a click that opens the item's click address; the close button
// dismisses the ad, and the next item's page loads at once. Every step is
// recorded as a house-ad event (VQAdEventManager), in the order it happened.
//
// Its driver, the house-ad interstitial adapter, is its delegate (weak). A
// reply that is not a list comes back to the delegate on the URL-loading
// queue; everything else on the main thread.
//
// Set-ups may come again (the driver's next load, the 5 s retry after a reply
// without items), as often as the driver's loads fail: each sends a new
// request, but the views, the orientation observer and the pending retry
// exist once. After a list request that failed (no reply, or no list in it)
// the server is asked again no sooner than the retry delay (5 s) later: a
// set-up meanwhile sends nothing (the retry, when one waits, asks for it),
// nor, once a list failed, while a request sent since is unanswered (its
// reply decides: another failure brings the next retry). So a failing
// server sees at most one request per retry delay, whatever it answers,
// however often the driver's loads fail, also when one of them comes with
// the retry.
//
// Threads: set-up, load, show, dismiss and click on the main thread; the
// list, the current item, the placement id and the request counter are
// guarded by one mutex, as the set-up's request runs on the worker pool and
// its reply on the URL-loading queue.

#include "host/runtime/MainLoop.h"
#include "host/ui/Button.h"
#include "host/ui/ViewController.h"
#include "sdk/ads/VQAdAdapter.h"
#include "sdk/ads/VQInterstitialData.h"
#include "sdk/ads/VQInterstitialWebView.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

class VQInterstitialDelegate {
public:
    virtual ~VQInterstitialDelegate() = default;
    virtual void InterstitialLoadFinished() {}
    // No items, a refusing server, a failed network or page; none for an empty list.
    virtual void InterstitialLoadError(const std::optional<VQAdError>& error) {}
    virtual void InterstitialDidShow() {}
    virtual void InterstitialDismiss() {}
    virtual void interstitialClicked() {}
    // A show asked while not ready (not every delegate answers it).
    virtual void InterstitialShowAdError(const VQAdError& error) {}
};

class VQInterstitial : public host::ui::WebViewDelegate,
                       public VQInterstitialWebViewDelegate,
                       public std::enable_shared_from_this<VQInterstitial> {
public:
    static constexpr double kRequestTimeout = 20.0;
    static constexpr double kPageTimeout = 20.0;
    static constexpr double kRetryDelay = 5.0;
    // Requests after which a reply without items is also reported.
    static constexpr int kQuietRequests = 3;
    static const char* const kCacheFile; // "/ad_config.dat"
    static const char* const kCacheKey;  // "adConfig"
    static const char* const kWidthKey;  // user default "width"
    static const char* const kVersion;   // "1.1.0"

    static VQInterstitial& sharedInterstitial();
    // A new object in place of the old one, as in a new process (tests).
    static void resetForTesting();
    // Waits (real time) until every event handed over is recorded.
    static bool waitForEvents(double realSeconds = 10.0);

    VQInterstitial() = default;
    ~VQInterstitial() override;
    VQInterstitial(const VQInterstitial&) = delete;
    VQInterstitial& operator=(const VQInterstitial&) = delete;

    void setDelegate(const std::weak_ptr<VQInterstitialDelegate>& delegate);
    std::shared_ptr<VQInterstitialDelegate> delegate() const;

    // Request variant 2 (path 2) for the placement id, then the views.
    void setupSDKWithAppid(const std::string& adId);
    // Request variant 1 (path 1) with the app and channel ids, then the views.
    void vqSetSDKWithAppid(const VQAdVqPlatformParam& param);
    // The next item's page into the web view.
    void load();
    bool isReady() const { return _isReady; }
    void showInterstitialWithViewController(const std::shared_ptr<host::ui::ViewController>& controller);
    // Closes the ad (the close button's action) and loads the next page.
    void dismiss();
    // A touch on the page.
    void interstitialClickedAd() override { click(); }
    void click();

    // "<ad-event server>/vq/a/<n>/0/0".
    static std::string getUrlWithIndex(int n);
    // Sends one house-ad list request with `body` to `url`. Any thread.
    void initAd(const e2d::Value& body, const std::string& url);
    // A new set-up with the current placement id, 5 s from now (once).
    void loadFail();
    // Starts the house-ad event queue.
    void savaEventData();
    // Records one house-ad event of `type` ("1" ... "14"). Any thread.
    void savaEventWithType(const std::string& type, const std::optional<std::string>& resourceId);
    static void savaConfigWithResustl(const e2d::Value& result, const std::string& path, const std::string& key);
    // The items: read from the cache file on first use, replaced by a reply
    // with items.
    VQInterstitialData::List webUrl();
    void setSubviews();
    void setSubviewsFrame();
    void deviceOrientationDidChange();
    // Sends `data`'s JSON with `method` to `address` and waits; the reply's
    // body, or none.
    std::optional<std::string> requestWithType(const std::string& method, const std::string& address,
                                               const e2d::Value& data);

    // The web view's messages.
    bool webViewShouldStartLoad(host::ui::WebView& view, const host::http::Request& request,
                                host::ui::WebNavigationType type) override
    {
        return true;
    }
    void webViewDidFinishLoad(host::ui::WebView& view) override;
    void webViewDidFailLoad(host::ui::WebView& view, const host::ui::WebError& error) override;

    // State.
    int index() const;
    // The square's side, as last laid out (the user default "width").
    float w() const;
    std::string adId() const;
    std::string vqAppid() const;
    std::string vqchannel() const;
    std::shared_ptr<VQInterstitialData> urldata() const;
    const std::string& version() const { return _version; }
    const std::shared_ptr<VQInterstitialViewController>& adVc() const { return _adVc; }
    const std::shared_ptr<host::ui::View>& view() const { return _view; }
    const std::shared_ptr<VQInterstitialWebView>& web() const { return _web; }
    const std::shared_ptr<host::ui::Button>& closeBtn() const { return _closeBtn; }
    // House-ad requests sent since the start of the process.
    static int requestCount();

private:
    // Both set-up variants: the request on the worker pool (after `configure`
    // has set the ids there), the views here.
    void setUp(int path, std::function<void(VQInterstitial&)> configure, bool withAppIds);
    // The house-ad list's reply (to `url`), on the URL-loading queue.
    void handleReply(const host::http::Response& response, const std::string& url);
    // Whether a set-up may send its request now: the last list request did
    // not fail, or it failed the retry delay ago and no request sent since is
    // unanswered. Under _mutex.
    bool mayRequest() const;
    void tell(const std::function<void(VQInterstitialDelegate&)>& call) const;
    // The current item's resource id.
    std::optional<std::string> currentResource() const;
    // The address a click opens first (the app-link form where it applies).
    static std::string clickTarget(const VQInterstitialData& item);

    mutable std::mutex _mutex;
    std::weak_ptr<VQInterstitialDelegate> _delegate;
    bool _isReady = false;
    int _index = 0;
    std::string _adId;
    std::optional<std::string> _vqAppid;
    std::optional<std::string> _vqchannel;
    bool _listRead = false;
    VQInterstitialData::List _webUrl;
    std::shared_ptr<VQInterstitialData> _urldata;
    std::string _version = kVersion;
    host::TaskId _retry = 0;
    bool _lastListFailed = false;
    double _lastListFailedAt = 0; // main loop time of that failure
    int _listsUnanswered = 0;     // list requests sent whose reply has not been handled
    bool _observing = false;

    std::shared_ptr<VQInterstitialViewController> _adVc;
    std::shared_ptr<host::ui::View> _view;
    std::shared_ptr<VQInterstitialWebView> _web;
    std::shared_ptr<host::ui::Button> _closeBtn;
};
