#include "host/uiweb/WebView.h"

#include "host/device/URLOpener.h"
#include "host/http/HttpClient.h"
#include "host/runtime/MainLoop.h"

#include <map>
#include <mutex>

namespace host {
namespace ui {

const char* const kWebErrorDomain = "WebKitErrorDomain";

namespace {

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
    MainLoop::main().cancelAll(this);
}

std::shared_ptr<WebView> WebView::self()
{
    return std::static_pointer_cast<WebView>(shared_from_this());
}

void WebView::loadRequest(const http::Request& request)
{
    std::shared_ptr<WebViewDelegate> d = delegate();
    if (d && !d->webViewShouldStartLoad(*this, request, WebNavigationType::Other)) {
        return;
    }
    if (_loading) {
        stopLoading();
    }
    _request = request;
    _loading = true;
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
    if (serial != _serial) {
        return; // the delegate started another load
    }

    std::weak_ptr<WebView> weak = self();
    if (scripted) {
        if (script.outcome == WebPageScript::Outcome::Never) {
            return;
        }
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
    std::string scheme = urls::schemeOf(request.url);
    if (scheme != "http" && scheme != "https") {
        MainLoop::main().post(
            [weak, serial] {
                if (std::shared_ptr<WebView> view = weak.lock()) {
                    view->fail(serial, kWebErrorUnsupportedURL, "unsupported URL");
                }
            },
            this);
        return;
    }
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
    MainLoop::main().cancelAll(this);
    fail(_serial, kWebErrorCancelled, "cancelled");
}

void WebView::finish(unsigned serial, const std::string& body, int frames)
{
    if (serial != _serial || !_loading) {
        return;
    }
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

void WebView::fail(unsigned serial, int code, const std::string& description)
{
    if (serial != _serial || !_loading) {
        return;
    }
    _loading = false;
    ++_serial; // nothing more of this load comes through
    WebError error{kWebErrorDomain, code, description, _request.url};
    if (std::shared_ptr<WebViewDelegate> d = delegate()) {
        d->webViewDidFailLoad(*this, error);
    }
}

void WebView::scriptPage(const std::string& url, const WebPageScript& script)
{
    Pages& p = pages();
    std::lock_guard<std::mutex> lock(p.mutex);
    p.scripts[url] = script;
}

void WebView::clearScripts()
{
    Pages& p = pages();
    std::lock_guard<std::mutex> lock(p.mutex);
    p.scripts.clear();
    p.loaded.clear();
}

std::vector<std::string> WebView::loadedURLs()
{
    Pages& p = pages();
    std::lock_guard<std::mutex> lock(p.mutex);
    return p.loaded;
}

std::string WebView::describe() const
{
    return "WebView " + _request.url;
}

} // namespace ui
} // namespace host
