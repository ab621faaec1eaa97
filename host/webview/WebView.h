#pragma once
// WebView: the platform's web view on Linux, laid over the GL view. Once the
// game has installed the browser engine (host::web::WebPageEngine), the view
// drives a page of it: the page loads, runs scripts, draws its picture
// (page()->picture(), drawn over the GL view by whoever shows the view) and
// takes pointer input and, while the view holds the keyboard, text. Loads go
// as below, the engine taking the place of the fetching; every navigation the
// page starts itself (links, scripts, redirects, frames, back and forward) is
// put to shouldStartLoadWithRequest first. A field of the page that takes the
// focus takes the keyboard for the view. Stopping a load reports nothing.
//
// Without an engine the view renders nothing and runs no script: it keeps the
// page it was asked for and tells its delegate about loads as the platform's
// view does.
// - loadRequest(url) asks shouldStartLoadWithRequest (navigation type
//   Other); an accepted load starts (webViewDidStartLoad) and its outcome
//   comes later, on the main thread: http and https go through the engine's
//   HTTP client (a 2xx reply finishes the load with the reply's body as the
//   page, any other reply or a failed transfer fails it); "file" URLs read the
//   file (a readable regular file finishes, anything else fails); any other
//   scheme fails ("unsupported URL").
// - loadHTMLString and loadData show the given content, their base URL
//   standing for the page's URL; they finish later without a question.
// - navigate() is a navigation the page itself starts (a link, a script
//   setting the location): asked and loaded like a request (tests).
// - finishLoading() and failLoading() end the present load at once, as a
//   page's outcome would (tests).
// A new load drops the outcome of the one before; stopLoading drops it too.
// Failures carry the failing URL text when the load had one. Back and
// forward walk the requests loaded so far (asked as BackForward).
//
// Outcomes are handed over through the scheduler of the engine's HTTP client
// (postToMainThread); without one they arrive at once. Made with
// std::make_shared (pending outcomes hold it weakly). Main thread only.

#include "engine/platform/linux/E2DOverlayView.h"
#include "host/webpage/WebPage.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace host {
namespace webview {

// How a navigation came about, with the platform's codes.
using NavigationType = web::NavigationKind;

// The platform's URL error codes used here.
constexpr int kErrorBadServerResponse = -1011;
constexpr int kErrorUnsupportedURL = -1002;
constexpr int kErrorFileDoesNotExist = -1100;

struct WebError {
    int code = 0;
    std::string description;
    // The URL that failed, as text; absent when the failure names none.
    std::optional<std::string> failingURL;
};

class WebView;

// Every operation has the platform's default answer.
class WebViewDelegate {
public:
    virtual ~WebViewDelegate() = default;
    virtual bool shouldStartLoadWithRequest(WebView& view, const std::string& url, NavigationType type)
    {
        return true;
    }
    virtual void webViewDidStartLoad(WebView& view) {}
    virtual void webViewDidFinishLoad(WebView& view) {}
    virtual void didFailLoadWithError(WebView& view, const WebError& error) {}
};

class WebView : public e2d::E2DOverlayView,
                public std::enable_shared_from_this<WebView>,
                private web::WebPageClient {
public:
    WebView();
    ~WebView() override;

    const char* getClassName() const override { return "UIWebView"; }
    // The page takes the frame's size in points as its size in pixels.
    void setFrame(const e2d::Rect& frame) override;

    // Not owned; the delegate must outlive the view or be cleared.
    void setDelegate(WebViewDelegate* delegate) { _delegate = delegate; }
    WebViewDelegate* delegate() const { return _delegate; }

    // --- loading ---------------------------------------------------------------------
    // False when the delegate refused.
    bool loadRequest(const std::string& url);
    void loadHTMLString(const std::string& html, const std::string& baseURL);
    // `data` as bytes.
    void loadData(const std::string& data, const std::string& mimeType, const std::string& textEncodingName,
                  const std::string& baseURL);
    // A navigation the page starts; false when the delegate refused.
    bool navigate(const std::string& url, NavigationType type = NavigationType::LinkClicked);
    // Drops the present load's outcome (no callback).
    void stopLoading();
    void reload();
    bool canGoBack() const;
    bool canGoForward() const;
    void goBack();
    void goForward();
    bool isLoading() const;

    // Ends the present load now, as its outcome would (tests); a request
    // finished this way shows an empty page.
    void finishLoading();
    void failLoading(const WebError& error);

    // --- the page ------------------------------------------------------------------------
    // The URL of the present request (the base URL of loaded content; with a
    // page, where its navigations have led); empty before the first load.
    std::string currentURL() const;
    // What the last finished load showed: the reply's body, the file, the
    // HTML or the data (without a page).
    const std::string& content() const { return _content; }
    const std::string& mimeType() const { return _mimeType; }
    const std::string& textEncodingName() const { return _textEncodingName; }
    void setScalesPageToFit(bool scales);
    bool scalesPageToFit() const { return _scalesPageToFit; }

    // The script's value as text ("" when it fails or there is no page);
    // every script is kept (tests read evaluatedScripts()).
    std::string stringByEvaluatingJavaScriptFromString(const std::string& script);
    const std::vector<std::string>& evaluatedScripts() const { return _evaluatedScripts; }

    // The engine's page (made by the first load or script once an engine is
    // installed); null without one.
    web::WebPage* page() const { return _page.get(); }

    // The page's field holding the keyboard takes what it types.
    bool canBecomeFirstResponder() const override { return _page != nullptr; }
    void insertText(const std::string& text) override;
    void deleteBackward() override;

private:
    struct Outcome {
        bool finished = false;
        std::string content;
        WebError error;
    };

    // Asks the delegate, then starts loading `url`; `record` adds it to the history.
    bool startRequest(const std::string& url, NavigationType type, bool record);
    // Starts the load of the current URL or content and answers its load number.
    uint64_t beginLoad();
    void fetch(const std::string& url, uint64_t load);
    // Hands `outcome` to load `load` later (or at once without a scheduler).
    void deliverLater(uint64_t load, Outcome outcome);
    void complete(uint64_t load, const Outcome& outcome);
    // The engine's page, made when an engine is installed and there is none yet.
    web::WebPage* ensurePage();

    // What the page reports.
    bool pageShouldNavigate(const web::Navigation& navigation) override;
    void pageDidStartLoad() override;
    void pageDidFinishLoad() override;
    void pageDidFailLoad(const web::PageError& error) override;
    void pageFieldFocusChanged(bool focused) override;

    WebViewDelegate* _delegate = nullptr;
    std::string _currentURL;
    std::string _content;
    std::string _pendingContent; // what finishLoading shows
    bool _showingRequest = false; // the page came from a URL (reload asks again)
    std::string _mimeType;
    std::string _textEncodingName;
    bool _scalesPageToFit = false;
    bool _loading = false;
    uint64_t _load = 0; // number of the present load
    std::vector<std::string> _history;
    size_t _historyIndex = 0;
    std::vector<std::string> _evaluatedScripts;
    std::unique_ptr<web::WebPage> _page;
};

} // namespace webview
} // namespace host
