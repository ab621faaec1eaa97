#pragma once
// UIWebViewWrapper: the platform half of an embedded web page -- what a web
// view widget drives. It owns a web view laid over the GL view
// (host::webview::WebView, whose page the browser engine renders once the
// game has installed one), loads data, HTML, URLs and files into it, runs
// scripts, navigates back and forward, and reports page events through four
// callbacks:
// - shouldStartLoading(url), asked before a navigation is allowed;
// - didFinishLoading(url) and didFailLoading(url) for a page's outcome (a
//   failure that names no URL reports nothing);
// - onJsCallback(url), when a page navigates to the JavaScript interface
//   scheme: it receives the URL's text, and that navigation never loads.
// Only http, https and "file" URLs inside the resource folder load; any
// other navigation is refused with a log line naming its scheme.
// An event that comes about inside one of the wrapper's own calls (a load
// to the interface scheme, a missing file) is told on the next frame, not
// from inside the call, and so is every event after it until those are
// told: the events keep their order, and a callback that loads again cannot
// recurse.
//
// The web view is made on the first frame, URL, file or script call and is
// added to the GL view's platform view once; loadData and loadHTMLString do
// nothing before that. While it is shown, the page's picture is drawn over
// the frame after the running scene, in the order the GL view's platform
// views were added (under the SDK's views), and touches
// that land on the frame go to the page instead of the scene.
// Reference counted: webViewWrapper() answers an autoreleased wrapper. Main
// thread only.

#include "engine/core/Ref.h"
#include "engine/core/Vec2.h"
#include "host/webpage/PageTexture.h"
#include "host/webview/WebView.h"

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <utility>

namespace e2d {
class EventDispatcher;
class EventListenerTouchOneByOne;
class Renderer;
class Sprite;
namespace experimental {
namespace ui {

class UIWebViewWrapper : public Ref, private host::webview::WebViewDelegate {
public:
    using ShouldStartLoading = std::function<bool(const std::string& url)>;
    using LoadEvent = std::function<void(const std::string& url)>;

    // Autoreleased.
    static UIWebViewWrapper* webViewWrapper();
    // Lets the web view go (removed from the GL view).
    ~UIWebViewWrapper() override;

    // Makes the web view and puts it on the GL view when needed.
    void setupWebView();
    void setVisible(bool visible);
    // Platform points, origin top left; set only when it differs.
    void setFrame(float x, float y, float width, float height);
    void setJavascriptInterfaceScheme(const std::string& scheme) { _jsScheme = scheme; }
    const std::string& getJsScheme() const { return _jsScheme; }

    // `baseURL`: an absolute path, or a path inside the resource folder,
    // given to the page as a "file" URL of that folder (ending with "/").
    void loadData(const std::string& data, const std::string& mimeType, const std::string& textEncodingName,
                  const std::string& baseURL);
    void loadHTMLString(const std::string& html, const std::string& baseURL);
    void loadUrl(const std::string& url);
    // An absolute path; a relative one is a file the file utilities did not
    // find, which fails (a log line names it).
    void loadFile(const std::string& filePath);
    void stopLoading();
    void reload();
    void goBack();
    void goForward();
    bool canGoBack() const;
    bool canGoForward() const;
    void setScalesPageToFit(bool scalesPageToFit);
    // The script's value as text; "" when it fails or no engine runs pages.
    std::string evaluateJS(const std::string& js);

    void setShouldStartLoading(const ShouldStartLoading& callback) { _shouldStartLoading = callback; }
    const ShouldStartLoading& getShouldStartLoading() const { return _shouldStartLoading; }
    void setDidFinishLoading(const LoadEvent& callback) { _didFinishLoading = callback; }
    const LoadEvent& getDidFinishLoading() const { return _didFinishLoading; }
    void setDidFailLoading(const LoadEvent& callback) { _didFailLoading = callback; }
    const LoadEvent& getDidFailLoading() const { return _didFailLoading; }
    void setOnJsCallback(const LoadEvent& callback) { _onJsCallback = callback; }
    const LoadEvent& getOnJsCallback() const { return _onJsCallback; }

    // The web view (null until made).
    host::webview::WebView* getWebView() const { return _uiWebView.get(); }

    // The frame in the director's design coordinates (origin bottom left).
    Rect getDesignRect() const;

private:
    enum class PageEvent { Finished, Failed, Called };
    // Counts the wrapper's own calls in progress.
    class CallScope {
    public:
        explicit CallScope(UIWebViewWrapper& wrapper) : _wrapper(wrapper) { ++_wrapper._calls; }
        ~CallScope() { --_wrapper._calls; }

    private:
        UIWebViewWrapper& _wrapper;
    };

    UIWebViewWrapper() = default;

    // Queues the page over the frame (the GL view's platform view asks, after
    // the scene, in its views' order).
    void drawPage(Renderer* renderer);
    // Tells `event` now, or on the next frame while inside a call of the
    // wrapper's or behind events that wait.
    void report(PageEvent event, const std::string& url);
    void tell(PageEvent event, const std::string& url);
    // Tells the events that wait on the next frame.
    void askForFrame();
    void tellWaiting();
    // Whether the page is on screen to be seen and touched.
    bool isShown() const;
    // A design point as a point of the page's picture.
    Vec2 toPage(const Vec2& point) const;
    void listen();

    // Whether a navigation to `url` may load here at all.
    static bool isLoadable(const std::string& url);

    bool shouldStartLoadWithRequest(host::webview::WebView& view, const std::string& url,
                                    host::webview::NavigationType type) override;
    void webViewDidFinishLoad(host::webview::WebView& view) override;
    void didFailLoadWithError(host::webview::WebView& view, const host::webview::WebError& error) override;

    std::shared_ptr<host::webview::WebView> _uiWebView;
    std::string _jsScheme;
    ShouldStartLoading _shouldStartLoading;
    LoadEvent _didFinishLoading;
    LoadEvent _didFailLoading;
    LoadEvent _onJsCallback;

    EventDispatcher* _dispatcher = nullptr;
    EventListenerTouchOneByOne* _touchListener = nullptr;
    Sprite* _sprite = nullptr;
    host::web::PageTexture _texture;

    int _calls = 0;
    std::deque<std::pair<PageEvent, std::string>> _waiting;
    bool _frameAsked = false;
    // Goes with the wrapper: a frame's telling of the waiting events checks it.
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

} // namespace ui
} // namespace experimental
} // namespace e2d
