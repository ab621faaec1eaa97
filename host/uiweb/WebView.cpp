/*
 * Implements a web view whose loads take one of three routes: a scripted outcome registered for
 * the exact URL, an installed page engine for web URLs, or a plain HTTP request when no page can
 * be made; non-web URLs fail. Each load gets a serial number, and every asynchronous result
 * carries the serial it began with. finish and fail drop results whose serial no longer matches or
 * whose load already ended. Main-loop tasks are tagged with this view and cancelled on stop,
 * failure and destruction. The page engine's callbacks feed the same finish and fail path.
 * _ownStartsPending tells starts this view caused from navigations the page made itself.
 */
#include "host/uiweb/WebView.h"

#include "host/device/URLOpener.h"
#include "host/http/HttpClient.h"
#include "host/runtime/MainLoop.h"
#include "host/ui/Window.h"

#include <cmath>
#include <map>
#include <mutex>

namespace host {
namespace ui {

const char* const kWebErrorDomain = "WebKitErrorDomain";

namespace {

// A registry shared by all web views and guarded by the mutex: script outcomes keyed by exact URL,
// and every requested URL in order.
struct Pages {
    std::mutex mutex;
    std::map<std::string, WebPageScript> scripts;
    std::vector<std::string> loaded;
};

Pages& pages()
{
    static Pages* p = new Pages();
    return *p;
}

} // namespace

WebView::WebView(const Rect& frame) : View(frame) {}

WebView::~WebView()
{
    // Clears the window's first responder if it is this view, and cancels tasks tagged with it, so
    // nothing refers to the view once it is gone.
    WebView::resignFirstResponder();
    MainLoop::main().cancelAll(this);
    _page.reset();
}

void WebView::setFrame(const Rect& frame)
{
    View::setFrame(frame);
    if (_page) {
        // The page size is the frame rounded to whole points: 320.5 x 100.4 gives 321 x 100.
        _page->setSize(static_cast<int>(std::lround(frame.width())), static_cast<int>(std::lround(frame.height())));
    }
}

void WebView::setScalesPageToFit(bool scales)
{
    _scalesPageToFit = scales;
    if (_page) {
        _page->setScalesPageToFit(scales);
    }
}

web::WebPage* WebView::ensurePage()
{
    if (!_page) {
        if (web::WebPageEngine* engine = web::WebPageEngine::installed()) {
            _page = engine->createPage(*this);
            if (_page) {
                // A new page gets the current frame size and scaling flag, which may have been set
                // before it existed.
                setFrame(frame());
                _page->setScalesPageToFit(_scalesPageToFit);
            }
        }
    }
    return _page.get();
}

std::shared_ptr<WebView> WebView::self()
{
    return std::static_pointer_cast<WebView>(shared_from_this());
}

void WebView::loadRequest(const http::Request& request)
{
    std::shared_ptr<WebViewDelegate> d = delegate();
    // A veto leaves any current load running.
    if (d && !d->webViewShouldStartLoad(*this, request, WebNavigationType::Other)) {
        return;
    }
    if (_loading) {
        stopLoading();
    }
    _request = request;
    _loading = true;
    // The new serial makes every callback of earlier loads stale.
    unsigned serial = ++_serial;
    WebPageScript script;
    bool scripted = false;
    {
        Pages& p = pages();
        std::lock_guard<std::mutex> lock(p.mutex);
        p.loaded.push_back(request.url);
        auto found = p.scripts.find(request.url);
        if (found != p.scripts.end()) {
            script = found->second;
            scripted = true;
        }
    }
    if ((d = delegate())) {
        d->webViewDidStartLoad(*this);
    }
    // webViewDidStartLoad may start or stop a load, which changes the serial; this load then goes
    // no further.
    if (serial != _serial) {
        return; // the delegate started another load
    }

    std::weak_ptr<WebView> weak = self();
    if (scripted) {
        // A Never outcome keeps the load running until it is stopped or replaced.
        if (script.outcome == WebPageScript::Outcome::Never) {
            return;
        }
        // With frames = 2, finish sends webViewDidFinishLoad three times: once per frame, then
        // once at the end. The weak pointer lets the view be destroyed while the task waits.
        MainLoop::main().postAfter(
            script.delay,
            [weak, serial, script] {
                if (std::shared_ptr<WebView> view = weak.lock()) {
                    if (script.outcome == WebPageScript::Outcome::Finish) {
                        view->finish(serial, script.body, script.frames);
                    } else {
                        view->fail(serial, script.errorCode, "scripted failure");
                    }
                }
            },
            this);
        return;
    }
    if (urls::isWebURL(request.url) && ensurePage()) {
        // Counts the start report the page will send for this load, so pageDidStartLoad does not
        // take it for the page's own navigation.
        ++_ownStartsPending;
        _page->loadURL(request.url); // the page reports the outcome
        // The timeout acts only if the same load is still running when it fires.
        if (request.timeoutSeconds > 0) {
            MainLoop::main().postAfter(
                request.timeoutSeconds,
                [weak, serial] {
                    std::shared_ptr<WebView> view = weak.lock();
                    if (view && view->_serial == serial && view->_loading) {
                        view->_page->stopLoading();
                        view->fail(serial, kWebErrorTimedOut, "timed out");
                    }
                },
                this);
        }
        return;
    }
    if (!urls::isWebURL(request.url)) {
        // Posted so that the delegate hears the failure after webViewDidStartLoad, on a later loop
        // pass.
        MainLoop::main().post(
            [weak, serial] {
                if (std::shared_ptr<WebView> view = weak.lock()) {
                    view->fail(serial, kWebErrorUnsupportedURL, "unsupported URL");
                }
            },
            this);
        return;
    }
    // A web URL with no usable page goes over plain HTTP. Only 2xx is success: 404 fails with
    // "status 404". The serial check discards a late answer.
    http::send(request, [weak, serial](const http::Response& response) {
        std::shared_ptr<WebView> view = weak.lock();
        if (!view) {
            return;
        }
        if (!response.completed) {
            view->fail(serial, response.timedOut ? kWebErrorTimedOut : kWebErrorCannotConnect, response.error);
        } else if (response.status < 200 || response.status > 299) {
            view->fail(serial, kWebErrorBadServerResponse, "status " + std::to_string(response.status));
        } else {
            view->finish(serial, response.body, 0);
        }
    });
}

void WebView::stopLoading()
{
    if (!_loading) {
        return;
    }
    if (_page) {
        _page->stopLoading(); // its own report of the stop comes too late to count
    }
    MainLoop::main().cancelAll(this);
    fail(_serial, kWebErrorCancelled, "cancelled");
}

void WebView::finish(unsigned serial, const std::string& body, int frames)
{
    // A stale serial or an ended load is ignored.
    if (serial != _serial || !_loading) {
        return;
    }
    // Each frame's callback is followed by a recheck, since the delegate may stop or replace the
    // load. The final callback sees _loading false and the body stored.
    for (int frame = 0; frame < frames; ++frame) {
        if (std::shared_ptr<WebViewDelegate> d = delegate()) {
            d->webViewDidFinishLoad(*this);
        }
        if (serial != _serial || !_loading) {
            return; // the delegate stopped or replaced the load
        }
    }
    _loading = false;
    _body = body;
    if (std::shared_ptr<WebViewDelegate> d = delegate()) {
        d->webViewDidFinishLoad(*this);
    }
}

void WebView::fail(unsigned serial, int code, const std::string& description, const std::string& url)
{
    if (serial != _serial || !_loading) {
        return;
    }
    _loading = false;
    ++_serial; // nothing more of this load comes through
    MainLoop::main().cancelAll(this);
    WebError error{kWebErrorDomain, code, description, url.empty() ? _request.url : url};
    if (std::shared_ptr<WebViewDelegate> d = delegate()) {
        d->webViewDidFailLoad(*this, error);
    }
}

// --- the engine's page ------------------------------------------------------------------------

void WebView::touchPage(const Touches& touches, web::PointerPhase phase)
{
    // Only the first touch is forwarded, in this view's coordinates.
    if (!_page || touches.empty()) {
        return;
    }
    const Point at = touches.front()->locationInView(this);
    _page->pointer(phase, static_cast<float>(at.x), static_cast<float>(at.y));
}

void WebView::touchesBegan(const Touches& touches)
{
    // A touch makes the view first responder, so typed text and back-space reach the page.
    becomeFirstResponder();
    touchPage(touches, web::PointerPhase::Down);
}

void WebView::touchesMoved(const Touches& touches)
{
    touchPage(touches, web::PointerPhase::Move);
}

void WebView::touchesEnded(const Touches& touches)
{
    touchPage(touches, web::PointerPhase::Up);
}

void WebView::touchesCancelled(const Touches& touches)
{
    touchPage(touches, web::PointerPhase::Up);
}

bool WebView::becomeFirstResponder()
{
    Window* w = window();
    // Taking first responder needs a window and the current responder's consent; if that refuses,
    // nothing changes.
    if (!w || !canBecomeFirstResponder()) {
        return false;
    }
    if (View* current = w->firstResponderView()) {
        if (current == this) {
            return true;
        }
        if (!current->resignFirstResponder()) {
            return false;
        }
    }
    w->setFirstResponderView(this);
    return true;
}

bool WebView::resignFirstResponder()
{
    if (isFirstResponder()) {
        window()->setFirstResponderView(nullptr);
    }
    return true;
}

void WebView::insertText(const std::string& text)
{
    if (_page) {
        web::typeText(*_page, text);
    }
}

void WebView::deleteBackward()
{
    if (_page) {
        _page->pressKey(web::PageKey::Backspace);
    }
}

bool WebView::pageShouldNavigate(const web::Navigation& navigation)
{
    // Non-web URLs are refused before the delegate is asked.
    if (!urls::isWebURL(navigation.url)) {
        return false; // this view shows web pages only
    }
    std::shared_ptr<WebViewDelegate> d = delegate();
    if (!d) {
        return true;
    }
    http::Request request;
    request.url = navigation.url;
    // Keeps the view alive if the delegate drops it during the call.
    const std::shared_ptr<WebView> keep = self();
    const bool allowed = d->webViewShouldStartLoad(*this, request, navigation.kind);
    if (allowed) {
        _navigationURL = navigation.url;
    }
    return allowed;
}

void WebView::pageDidStartLoad()
{
    // Starts this view caused each use up one count. Any other start is the page's own navigation:
    // it cancels the current load through fail, then begins a new load under a new serial.
    if (_ownStartsPending > 0) {
        --_ownStartsPending; // told when the load began
        _navigationURL.clear();
        return;
    }
    // A navigation of the page's own: a load of its own, replacing any.
    if (_loading) {
        fail(_serial, kWebErrorCancelled, "cancelled");
    }
    _request = http::Request();
    // Uses the URL the delegate approved, else the page's current one.
    _request.url = _navigationURL.empty() ? _page->currentURL() : _navigationURL;
    _loading = true;
    ++_serial;
    if (std::shared_ptr<WebViewDelegate> d = delegate()) {
        d->webViewDidStartLoad(*this);
    }
}

void WebView::pageDidFinishLoad()
{
    // For the page's own navigations, the request URL becomes the URL the page shows at finish.
    if (!_navigationURL.empty() && _loading) {
        _request.url = _page->currentURL(); // where the page's own navigation led
    }
    _navigationURL.clear();
    // Page-engine loads finish with an empty body and no frame callbacks.
    finish(_serial, std::string(), 0);
}

void WebView::pageDidFailLoad(const web::PageError& error)
{
    if (error.code == kWebErrorCancelled) {
        return; // the view stopped or replaced that load and has said so
    }
    // Other errors fail the current load; an empty failing URL falls back to the request's URL.
    fail(_serial, error.code, error.description, error.failingURL);
}

void WebView::scriptPage(const std::string& url, const WebPageScript& script)
{
    Pages& p = pages();
    std::lock_guard<std::mutex> lock(p.mutex);
    // Replaces any script already set for the same URL.
    p.scripts[url] = script;
}

void WebView::clearScripts()
{
    Pages& p = pages();
    std::lock_guard<std::mutex> lock(p.mutex);
    p.scripts.clear();
    // Also empties the log of requested URLs.
    p.loaded.clear();
}

std::vector<std::string> WebView::loadedURLs()
{
    Pages& p = pages();
    std::lock_guard<std::mutex> lock(p.mutex);
    // Returns a copy taken under the lock.
    return p.loaded;
}

std::string WebView::describe() const
{
    return "WebView " + _request.url;
}

} // namespace ui
} // namespace host
