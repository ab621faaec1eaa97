#pragma once
// WebView: the web view of the SDK's view tree (the house ads show their
// pages in it). Once the game has installed the browser engine
// (host::web::WebPageEngine), a load that is not scripted goes to a page of
// the engine, which fetches, runs and draws it (page()->picture(), drawn by
// the window's presenter in the view's frame) and takes the touches that
// reach the view as pointer input. Navigations the page starts itself are
// put to webViewShouldStartLoad first and only http and https ones may load;
// each reports its own start and outcome. A request's time-out runs on the
// main loop's clock. A touch on a view with a page makes it the window's
// first responder (the text field editing resigns); while it is one, the
// text typed (insertText, "\n" being the return key) and the delete key
// (deleteBackward) go to the page's focused field. Without an engine the view renders nothing and runs no
// script: it keeps the request it was asked to load and tells its delegate
// how the load went, as the platform's web view does.
//
// loadRequest asks the delegate whether to start (navigation type Other); an
// accepted load starts (webViewDidStartLoad) and ends later, on the main
// loop: a page scripted for the URL (scriptPage) ends as scripted, after its
// delay on the virtual clock; otherwise an http or https URL goes through the
// SDK's HTTP (host::http), where a 2xx reply finishes the load with the
// reply's body as the page, and any other reply or a failed exchange fails
// it; other schemes fail as unsupported. A load that is replaced by a new
// one, or stopped (stopLoading), fails with kWebErrorCancelled (-999) at
// once. While a load runs isLoading() is true; a scripted page may report
// some of its frames finished first (webViewDidFinishLoad with isLoading()
// still true).
//
// The delegate is held weakly; pending outcomes hold the view weakly.
// Main thread only.

#include "host/http/HttpTypes.h"
#include "host/ui/View.h"
#include "host/webpage/WebPage.h"

#include <memory>
#include <string>
#include <vector>

namespace host {
namespace ui {

// The platform's codes.
constexpr int kWebErrorCancelled = -999;
constexpr int kWebErrorTimedOut = -1001;
constexpr int kWebErrorUnsupportedURL = -1002;
constexpr int kWebErrorCannotConnect = -1004;
constexpr int kWebErrorBadServerResponse = -1011;
extern const char* const kWebErrorDomain;

using WebNavigationType = web::NavigationKind;

struct WebError {
    std::string domain;
    int code = 0;
    std::string description;
    std::string failingURL;
};

// How a load of a scripted URL ends.
struct WebPageScript {
    enum class Outcome { Finish, Fail, Never };
    Outcome outcome = Outcome::Finish;
    double delay = 0;     // virtual seconds after the start
    int frames = 0;       // frames reported finished before the page
    int errorCode = kWebErrorBadServerResponse;
    std::string body = "<html><body></body></html>";
};

class WebView;

// Every message has the platform's default.
class WebViewDelegate {
public:
    virtual ~WebViewDelegate() = default;
    virtual bool webViewShouldStartLoad(WebView& view, const http::Request& request, WebNavigationType type)
    {
        return true;
    }
    virtual void webViewDidStartLoad(WebView& view) {}
    virtual void webViewDidFinishLoad(WebView& view) {}
    virtual void webViewDidFailLoad(WebView& view, const WebError& error) {}
};

class WebView : public View, private web::WebPageClient {
public:
    explicit WebView(const Rect& frame = Rect());
    ~WebView() override;

    // The page takes the frame's size in points as its size in pixels.
    void setFrame(const Rect& frame) override;
    // Touches go to the page as pointer input (points of the view).
    void touchesBegan(const Touches& touches) override;
    void touchesMoved(const Touches& touches) override;
    void touchesEnded(const Touches& touches) override;
    void touchesCancelled(const Touches& touches) override;

    // The keyboard: only a view with a page takes it.
    bool canBecomeFirstResponder() const override { return _page != nullptr; }
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    // What the keyboard types, to the page's focused field.
    void insertText(const std::string& text);
    void deleteBackward();

    void setDelegate(const std::weak_ptr<WebViewDelegate>& delegate) { _delegate = delegate; }
    std::shared_ptr<WebViewDelegate> delegate() const { return _delegate.lock(); }

    void loadRequest(const http::Request& request);
    void stopLoading();
    bool isLoading() const { return _loading; }
    // The request of the present (or last) load.
    const http::Request& request() const { return _request; }
    // The page of the last finished load.
    const std::string& pageBody() const { return _body; }

    bool scalesPageToFit() const { return _scalesPageToFit; }
    void setScalesPageToFit(bool scales);
    // The engine's page (made by the first load once an engine is installed);
    // null without one.
    web::WebPage* page() const { return _page.get(); }

    // Pages answered without the network (tests): exact URLs.
    static void scriptPage(const std::string& url, const WebPageScript& script);
    static void clearScripts();
    // Every URL any web view started to load, in order (tests).
    static std::vector<std::string> loadedURLs();

    std::string describe() const override;

private:
    std::shared_ptr<WebView> self();
    // Ends load `serial` (if it is still the present one).
    void finish(unsigned serial, const std::string& body, int frames);
    // `url` is the failing one when not the request's.
    void fail(unsigned serial, int code, const std::string& description, const std::string& url = std::string());
    web::WebPage* ensurePage();
    void touchPage(const Touches& touches, web::PointerPhase phase);

    // What the page reports.
    bool pageShouldNavigate(const web::Navigation& navigation) override;
    void pageDidStartLoad() override;
    void pageDidFinishLoad() override;
    void pageDidFailLoad(const web::PageError& error) override;

    std::weak_ptr<WebViewDelegate> _delegate;
    http::Request _request;
    std::string _body;
    bool _loading = false;
    bool _scalesPageToFit = false;
    unsigned _serial = 0;
    std::unique_ptr<web::WebPage> _page;
    // Start reports of loads this view began (told when they began).
    int _ownStartsPending = 0;
    // The page's own navigation last allowed (the load it starts next).
    std::string _navigationURL;
};

} // namespace ui
} // namespace host
