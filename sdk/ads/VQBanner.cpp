/*
 * Shows a rotating strip of ad pages: load builds a fresh VQBennerWebView for the entry at _index,
 * and next advances the index, loads that entry and swaps the new view in with transitionToView.
 * loadAdAndShow starts a repeating timer whose turns call next. The banner is each page's web-view
 * delegate and passes finished and failed loads on to its own delegate. A touch on a page is
 * handled by the page's view itself, which opens the landing address. The banner must be owned by
 * a shared_ptr before load runs, since load hands self() to every view.
 */
#include "sdk/ads/VQBanner.h"

#include "host/http/HttpClient.h"
#include "host/runtime/Json.h"
#include "host/runtime/Log.h"
#include "host/ui/Window.h"
#include "sdk/ads/VQAdBannerView.h"

using e2d::Value;
using e2d::ValueMap;
namespace ui = host::ui;

namespace {

constexpr double kCloseSize = 20;

Value entry(const char* url, const char* openUrl)
{
    return Value(ValueMap{{"url", Value(url)}, {"openUrl", Value(openUrl)}});
}

} // namespace

// --- The page's web view ------------------------------------------------------------

std::shared_ptr<VQBennerWebView> VQBennerWebView::initWithFrame(const ui::Rect& frame, const std::string& openUrl)
{
    auto view = std::make_shared<VQBennerWebView>(frame);
    view->setUrl(openUrl);
    return view;
}

// Opens the address given to initWithFrame (the entry's "openUrl"), then reports to the banner's
// delegate; that delegate is held weakly, so a released one is simply skipped.
void VQBennerWebView::touched()
{
    host::systemLog("点击了我");
    ui::Application::shared().openURL(url());
    if (std::shared_ptr<VQBannerDelegate> d = bennerDelegate()) {
        d->BannerDidReceiveAd();
    }
}

// --- The banner ------------------------------------------------------------------------

e2d::ValueVector VQBanner::builtInEntries()
{
    return {
        entry("https://img.example.com/e2d/banner-game.png", "https://apps.example.com/app/e2d-star-garden"),
        entry("https://img.example.com/e2d/banner-portal.png", "https://www.example.com/"),
        entry("https://img.example.com/e2d/banner-maker.png", "https://apps.example.com/app/e2d-puzzle-garden"),
    };
}

std::shared_ptr<VQBanner> VQBanner::initWithFrame(const ui::Rect& frame, const std::string& appid)
{
    auto banner = std::make_shared<VQBanner>(frame);
    banner->_appid = appid;
    // The button owns this closure and the banner owns the button, so a strong capture would keep
    // the banner alive; with the weak one, a released banner ignores the tap.
    std::weak_ptr<VQBanner> weak = banner;
    banner->_closeBtn->addTarget(banner.get(), ui::TouchUpInside, [weak](ui::Control&) {
        if (std::shared_ptr<VQBanner> alive = weak.lock()) {
            alive->dismiss();
        }
    });
    // Loads entry 0 into _currWebView without adding it to the view, so nothing is on screen until
    // a rotation turn calls transitionToView.
    banner->load();
    return banner;
}

VQBanner::VQBanner(const ui::Rect& frame) : ui::View(frame)
{
    setBackgroundColor(ui::Color::clearColor());
    _closeBtn = std::make_shared<ui::Button>(ui::ButtonType::Custom,
                                             ui::Rect(frame.width() - kCloseSize, 0, kCloseSize, kCloseSize));
    _closeBtn->setTitle(" X ");
    _closeBtn->setTitleColor(ui::Color::redColor());
}

VQBanner::~VQBanner()
{
    if (_timer) {
        _timer->invalidate();
    }
}

std::shared_ptr<VQBanner> VQBanner::self()
{
    return std::static_pointer_cast<VQBanner>(shared_from_this());
}

e2d::ValueVector VQBanner::webUrl() const
{
    // An empty list set with setWebUrl still counts as set, so _hasWebUrl, not emptiness, picks
    // the list.
    return _hasWebUrl ? _webUrl : builtInEntries();
}

void VQBanner::setWebUrl(const e2d::ValueVector& entries)
{
    _webUrl = entries;
    _hasWebUrl = true;
}

void VQBanner::load()
{
    e2d::ValueVector entries = webUrl();
    // next wraps at kRotation, not at the list's size, so with a list of fewer than three entries
    // the index can pass the end; such an index yields an empty Value instead of reading out of
    // range.
    Value current = _index >= 0 && static_cast<size_t>(_index) < entries.size() ? entries[_index] : Value();
    auto view = VQBennerWebView::initWithFrame(ui::Rect(0, 0, frame().width(), frame().height()),
                                               host::stringValue(host::member(current, "openUrl")));
    host::http::Request request;
    request.method = "GET";
    request.url = host::stringValue(host::member(current, "url"));
    request.timeoutSeconds = kPageTimeout;
    view->setDelegate(self());
    view->setBennerDelegate(_delegate);
    view->loadRequest(request);
    _lastWebView = _currWebView;
    _currWebView = view;
    host::systemLog("%s", _currWebView->describe().c_str());
}

void VQBanner::loadAdAndShow()
{
    // Restarts from entry 0, but the timer's immediate turn below moves the index to 1, so entry 1
    // is the first page shown; the view loaded here becomes the last view and is dropped.
    _index = 0;
    load();
    if (_timer) {
        _timer->invalidate();
    }
    std::weak_ptr<VQBanner> weak = self();
    _timer = host::Timer::scheduled(kRotationInterval, true, [weak](host::Timer& timer) {
        if (std::shared_ptr<VQBanner> alive = weak.lock()) {
            alive->next();
        } else {
            timer.invalidate();
        }
    });
    _timer->fire();
    if (std::shared_ptr<VQBannerDelegate> d = delegate()) {
        d->BannerDidShow();
    }
}

void VQBanner::next()
{
    _index += 1;
    // With three entries the index runs 1, 2, 0, 1, ...
    if (_index >= kRotation) {
        _index = 0;
    }
    load();
    transitionToView(_currWebView);
}

void VQBanner::transitionToView(const std::shared_ptr<VQBennerWebView>& view)
{
    // The new page is added before the old one is removed, so no empty frame shows between them;
    // the close button is added last so it sits above the page just added.
    if (view) {
        addSubview(view);
    }
    if (_lastWebView) {
        _lastWebView->removeFromSuperview();
        _lastWebView.reset();
    }
    addSubview(_closeBtn);
}

void VQBanner::dismiss()
{
    removeFromSuperview();
    if (_timer) {
        _timer->invalidate();
    }
}

void VQBanner::requestWithType(const std::string& method, const std::string& address, const Value& data)
{
    host::http::Request request;
    request.method = method;
    request.url = address;
    request.body = host::json::write(data, true);
    host::http::send(request, [](const host::http::Response& response) {
        host::systemLog("%s", response.body.c_str());
    });
}

void VQBanner::webViewDidFinishLoad(ui::WebView& view)
{
    host::systemLog("==横幅加载完成");
    // While the view is still loading, a frame inside the page has finished, not the page, so the
    // delegate hears only the last finish.
    if (view.isLoading()) {
        return;
    }
    if (std::shared_ptr<VQBannerDelegate> d = delegate()) {
        d->BannerDidReceiveAd();
    }
}

void VQBanner::webViewDidFailLoad(ui::WebView&, const ui::WebError& error)
{
    if (error.code == ui::kWebErrorCancelled) {
        return;
    }
    if (std::shared_ptr<VQBannerDelegate> d = delegate()) {
        d->BannerDidFailToReceiveAdWithError(VQAdError{error.domain, error.code, error.description});
    }
}
