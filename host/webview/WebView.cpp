/*
 * Shows a web page through a web::WebPage when an engine is installed, and acts as that page's
 * client, passing its reports on to the delegate. Without an engine it loads by itself: http and
 * https through HttpClient, file URLs from disk, and other schemes as errors, with its own back
 * and forward history. Each load gets a number from beginLoad, and complete drops any outcome
 * whose number is no longer current. Delegate calls run while a shared_ptr to the view is held, so
 * a delegate that drops the last reference does not destroy the view mid-call.
 */
#include "host/webview/WebView.h"

#include "engine/core/Log.h"
#include "engine/core/Scheduler.h"
#include "engine/platform/network/HttpClient.h"
#include "engine/platform/network/HttpRequest.h"
#include "engine/platform/network/HttpResponse.h"
#include "host/device/URLOpener.h"
#include "host/runtime/FileURL.h"
#include "host/runtime/RegularFile.h"



namespace host {
namespace webview {

namespace {

// Reported when the HTTP request itself fails, with the client's error text as the description.
constexpr int kErrorNetwork = -1009;
// The most of a local file a web view loads as a page.
constexpr size_t kMaxFileBytes = 64 << 20;

// The whole file when it is a readable regular file (anything else at the
// name, a FIFO or a device, is refused with a line, never waited on).
std::optional<std::string> readRegularFile(const std::string& path)
{
    std::string bytes;
    // Links in the path are followed; any status other than Read, including a file over 64 MiB,
    // gives nothing, which fetch reports as a missing file.
    if (files::readRegularFile(path, kMaxFileBytes, bytes, files::Links::Follow) != files::ReadStatus::Read) {
        return std::nullopt;
    }
    return bytes;
}

WebError errorFor(int code, const std::string& description, const std::string& url)
{
    WebError error;
    error.code = code;
    error.description = description;
    error.failingURL = url;
    return error;
}

} // namespace

WebView::WebView() = default;

WebView::~WebView()
{
    _page.reset(); // before the view leaves its superview
}

void WebView::setFrame(const e2d::Rect& frame)
{
    E2DOverlayView::setFrame(frame);
    if (_page) {
        // Rounds to the nearest pixel: a width of 320.6 gives a 321-pixel page.
        _page->setSize(static_cast<int>(frame.size.width + 0.5f), static_cast<int>(frame.size.height + 0.5f));
    }
}

web::WebPage* WebView::ensurePage()
{
    if (!_page) {
        if (web::WebPageEngine* engine = web::WebPageEngine::installed()) {
            // A null page leaves the view loading by itself; a new page is sized to the current
            // frame and given the scaling set before it existed.
            _page = engine->createPage(*this);
            if (_page) {
                setFrame(getFrame());
                _page->setScalesPageToFit(_scalesPageToFit);
            }
        }
    }
    return _page.get();
}

// --- loading -----------------------------------------------------------------------------------

bool WebView::loadRequest(const std::string& url)
{
    return startRequest(url, NavigationType::Other, true);
}

bool WebView::navigate(const std::string& url, NavigationType type)
{
    return startRequest(url, type, true);
}

bool WebView::startRequest(const std::string& url, NavigationType type, bool record)
{
    // Empty when the view is not owned by a shared_ptr; otherwise it keeps the view alive while
    // the delegate runs.
    const std::shared_ptr<WebView> keep = weak_from_this().lock();
    if (_delegate && !_delegate->shouldStartLoadWithRequest(*this, url, type)) {
        return false;
    }
    if (record) {
        // Drops the forward entries: with history [a, b, c] at index 0, a new load leaves [a, d]
        // at index 1. On an empty history, resize would add an empty entry, hence the check.
        if (!_history.empty()) {
            _history.resize(_historyIndex + 1);
        }
        _history.push_back(url);
        _historyIndex = _history.size() - 1;
    }
    _currentURL = url;
    // Marks a URL load so reload can repeat it, and clears loadData's bytes so finishLoading
    // cannot deliver them for this load.
    _showingRequest = true;
    _pendingContent.clear();
    _mimeType.clear();
    _textEncodingName.clear();
    if (web::WebPage* page = ensurePage()) {
        page->loadURL(url); // its events report the load
        return true;
    }
    // No page: beginLoad numbers the load and tells the delegate it started, then fetch delivers
    // the outcome.
    fetch(url, beginLoad());
    return true;
}

void WebView::loadHTMLString(const std::string& html, const std::string& baseURL)
{
    loadData(html, "text/html", "utf-8", baseURL);
}

void WebView::loadData(const std::string& data, const std::string& mimeType, const std::string& textEncodingName,
                       const std::string& baseURL)
{
    const std::shared_ptr<WebView> keep = weak_from_this().lock();
    _currentURL = baseURL;
    _showingRequest = false;
    // Kept for finishLoading, which completes the current load with these bytes; loadData adds no
    // history entry.
    _pendingContent = data;
    _mimeType = mimeType;
    _textEncodingName = textEncodingName;
    if (web::WebPage* page = ensurePage()) {
        page->loadContent(data, mimeType, textEncodingName, baseURL);
        return;
    }
    Outcome outcome;
    outcome.finished = true;
    outcome.content = data;
    // Posted, so the finish normally reaches the delegate after loadData returns rather than
    // inside it.
    deliverLater(beginLoad(), std::move(outcome));
}

uint64_t WebView::beginLoad()
{
    // Every new load raises the number, so an outcome still pending for an earlier load no longer
    // matches in complete.
    const uint64_t load = ++_load;
    _loading = true;
    if (_delegate) {
        _delegate->webViewDidStartLoad(*this);
    }
    return load;
}

void WebView::fetch(const std::string& url, uint64_t load)
{
    const std::string scheme = urls::schemeOf(url);
    if (scheme == "http" || scheme == "https") {
        auto* request = new e2d::network::HttpRequest();
        request->setUrl(url);
        request->setRequestType(e2d::network::HttpRequest::Type::GET);
        // The response may come after the view is gone; the weak reference then fails to lock and
        // the outcome is dropped.
        std::weak_ptr<WebView> weak = weak_from_this();
        request->setResponseCallback([weak, load, url](e2d::network::HttpClient*,
                                                       e2d::network::HttpResponse* response) {
            const std::shared_ptr<WebView> view = weak.lock();
            if (!view || !response) {
                return;
            }
            Outcome outcome;
            const int64_t code = response->getResponseCode();
            // Only a 2xx status finishes the load; any other status, such as 404, fails with "HTTP
            // status 404", and a request that did not succeed fails as a network error.
            if (response->isSucceed() && code >= 200 && code < 300) {
                outcome.finished = true;
                const std::vector<char>* body = response->getResponseData();
                outcome.content.assign(body->begin(), body->end());
            } else if (response->isSucceed()) {
                outcome.error = errorFor(kErrorBadServerResponse, "HTTP status " + std::to_string(code), url);
            } else {
                outcome.error = errorFor(kErrorNetwork, response->getErrorBuffer(), url);
            }
            view->complete(load, outcome);
        });
        e2d::network::HttpClient::getInstance()->sendOnOwnThread(request);
        request->release();
        return;
    }
    Outcome outcome;
    if (scheme == "file") {
        // A URL that gives no path fails just as a missing or unreadable file does.
        const std::optional<std::string> path = pathOfFileURL(url);
        const std::optional<std::string> bytes = path ? readRegularFile(*path) : std::nullopt;
        if (bytes) {
            outcome.finished = true;
            outcome.content = *bytes;
        } else {
            outcome.error = errorFor(kErrorFileDoesNotExist, "The requested file does not exist", url);
        }
    } else {
        // Any scheme besides http, https and file, such as "ftp", fails at once.
        outcome.error = errorFor(kErrorUnsupportedURL, "unsupported URL", url);
    }
    deliverLater(load, std::move(outcome));
}

void WebView::deliverLater(uint64_t load, Outcome outcome)
{
    // Without a scheduler the outcome is completed inside this call.
    e2d::Scheduler* scheduler = e2d::network::HttpClient::getInstance()->getScheduler();
    if (!scheduler) {
        complete(load, outcome);
        return;
    }
    std::weak_ptr<WebView> weak = weak_from_this();
    // A view not held by a shared_ptr could never be locked later, so its outcome is completed now
    // instead of being lost.
    if (weak.expired()) {
        complete(load, outcome); // not shared: nothing could hold it for later
        return;
    }
    scheduler->postToMainThread([weak, load, outcome = std::move(outcome)] {
        if (const std::shared_ptr<WebView> view = weak.lock()) {
            view->complete(load, outcome);
        }
    });
}

void WebView::complete(uint64_t load, const Outcome& outcome)
{
    // For example, load 3 is pending when stopLoading raises _load to 4 and clears _loading, so
    // load 3's outcome is ignored; a newer load started by beginLoad supersedes it the same way.
    if (load != _load || !_loading) {
        return; // a later load or a stop replaced it
    }
    const std::shared_ptr<WebView> keep = weak_from_this().lock();
    _loading = false;
    if (outcome.finished) {
        _content = outcome.content;
        if (_delegate) {
            _delegate->webViewDidFinishLoad(*this);
        }
    } else if (_delegate) {
        _delegate->didFailLoadWithError(*this, outcome.error);
    }
}

void WebView::finishLoading()
{
    // Completes the current load with the last loadData bytes, which are empty after a URL load.
    Outcome outcome;
    outcome.finished = true;
    outcome.content = _pendingContent;
    complete(_load, outcome);
}

void WebView::failLoading(const WebError& error)
{
    Outcome outcome;
    outcome.error = error;
    complete(_load, outcome);
}

void WebView::stopLoading()
{
    if (_page) {
        _page->stopLoading();
    }
    if (_loading) {
        _loading = false;
        // Raising the number discards the outcome still pending; a page's own stop reports a
        // cancellation, which pageDidFailLoad does not pass on.
        ++_load;
    }
}

void WebView::reload()
{
    if (_page) {
        // The page does not put loads the view starts to its client, so the view asks the delegate
        // itself before a reload.
        if (!_delegate || _delegate->shouldStartLoadWithRequest(*this, currentURL(), NavigationType::Reload)) {
            _page->reload();
        }
        return;
    }
    // Without a page only URL loads are repeated, and with record false the reload adds no history
    // entry.
    if (_showingRequest) {
        startRequest(_currentURL, NavigationType::Reload, false);
    }
}

bool WebView::canGoBack() const
{
    return _page ? _page->canGoBack() : _historyIndex > 0;
}

bool WebView::canGoForward() const
{
    return _page ? _page->canGoForward() : _historyIndex + 1 < _history.size();
}

bool WebView::isLoading() const
{
    // With a page, the view counts as loading while the page is loading or while its own load
    // reports say so.
    return _page ? _page->isLoading() || _loading : _loading;
}

std::string WebView::currentURL() const
{
    if (_page) {
        // The page's URL is empty before its first load, so the view falls back to the URL it
        // recorded.
        const std::string shown = _page->currentURL();
        if (!shown.empty()) {
            return shown;
        }
    }
    return _currentURL;
}

void WebView::setScalesPageToFit(bool scales)
{
    _scalesPageToFit = scales;
    if (_page) {
        _page->setScalesPageToFit(scales);
    }
}

void WebView::goBack()
{
    if (_page) {
        _page->goBack(); // the page asks the delegate
        return;
    }
    // The index moves only when the delegate accepts: with history [a, b] at index 1, going back
    // loads a and sets the index to 0.
    if (canGoBack() && startRequest(_history[_historyIndex - 1], NavigationType::BackForward, false)) {
        --_historyIndex;
    }
}

void WebView::goForward()
{
    if (_page) {
        _page->goForward();
        return;
    }
    if (canGoForward() && startRequest(_history[_historyIndex + 1], NavigationType::BackForward, false)) {
        ++_historyIndex;
    }
}

std::string WebView::stringByEvaluatingJavaScriptFromString(const std::string& script)
{
    // Every script is recorded, even when no engine is installed; in that case the answer is "",
    // as it also is when the script throws or times out.
    _evaluatedScripts.push_back(script);
    web::WebPage* page = ensurePage();
    return page ? page->evaluateScript(script).value_or(std::string()) : std::string();
}

void WebView::insertText(const std::string& text)
{
    if (_page) {
        // Line feeds become Return presses; without a page the text is dropped.
        web::typeText(*_page, text);
    }
}

void WebView::deleteBackward()
{
    if (_page) {
        _page->pressKey(web::PageKey::Backspace);
    }
}

// --- what the page reports ---------------------------------------------------------------------

bool WebView::pageShouldNavigate(const web::Navigation& navigation)
{
    const std::shared_ptr<WebView> keep = weak_from_this().lock();
    // With no delegate, every navigation the page starts is allowed.
    return !_delegate ||
           _delegate->shouldStartLoadWithRequest(*this, navigation.url, navigation.kind);
}

void WebView::pageDidStartLoad()
{
    _loading = true;
    if (_delegate) {
        _delegate->webViewDidStartLoad(*this);
    }
}

void WebView::pageDidFinishLoad()
{
    _loading = false;
    if (_delegate) {
        _delegate->webViewDidFinishLoad(*this);
    }
}

void WebView::pageDidFailLoad(const web::PageError& error)
{
    _loading = false;
    // Code -999 comes from a load that was stopped or replaced, so the delegate hears nothing of
    // it.
    if (error.code == web::kPageErrorCancelled) {
        return; // a stopped or replaced load reports nothing
    }
    if (_delegate) {
        WebError reported;
        reported.code = error.code;
        reported.description = error.description;
        // Copied only when the page named a URL; otherwise the WebError keeps its own default.
        if (!error.failingURL.empty()) {
            reported.failingURL = error.failingURL;
        }
        _delegate->didFailLoadWithError(*this, reported);
    }
}

void WebView::pageFieldFocusChanged(bool focused)
{
    // A hidden view does not take the focus, and losing a page field's focus resigns only when the
    // view is first responder.
    if (focused && !isHidden()) {
        becomeFirstResponder();
    } else if (!focused && isFirstResponder()) {
        resignFirstResponder();
    }
}

} // namespace webview
} // namespace host
