#pragma once
// WebView: a widget that shows a web page over the game in a platform web
// view (UIWebViewWrapper). Whenever its transform changes the web view is
// moved and sized to cover the widget on the screen; it is shown while the
// widget is visible and in the running scene, and goes with the widget.
// Loads, scripts and navigation go to the platform; its page events come
// back through four callbacks: whether a navigation may start, a page
// finished, a page failed (each with the page's URL), and the page calling
// the game by navigating to the script interface scheme (with that URL).
// Only http, https and files inside the resource folder load.
//
// create() answers an autoreleased widget. Main thread only.

#include "engine/widgets/Widget.h"

#include <functional>
#include <string>

namespace e2d {
namespace experimental {
namespace ui {

class UIWebViewWrapper;

class WebView : public e2d::ui::Widget {
public:
    using WebViewShouldStartCallback = std::function<bool(WebView* sender, const std::string& url)>;
    using WebViewCallback = std::function<void(WebView* sender, const std::string& url)>;

    // Autoreleased; null when init fails.
    static WebView* create();
    ~WebView() override;

    // URLs of this scheme reach the script callback and never load.
    void setJavascriptInterfaceScheme(const std::string& scheme);
    // `baseURL`: an absolute path, or a path inside the resource folder.
    void loadHTMLString(const std::string& html, const std::string& baseURL = std::string());
    void loadURL(const std::string& url);
    // A file found through the file utilities.
    void loadFile(const std::string& fileName);
    void stopLoading();
    void reload();
    bool canGoBack() const;
    bool canGoForward() const;
    void goBack();
    void goForward();
    // The script's value as text; "" when it fails (throws, does not answer
    // in time, or its value is longer than the page engine hands back).
    std::string evaluateJS(const std::string& js);
    void setScalesPageToFit(bool scalesPageToFit);

    void setOnShouldStartLoading(const WebViewShouldStartCallback& callback) { _onShouldStartLoading = callback; }
    void setOnDidFinishLoading(const WebViewCallback& callback) { _onDidFinishLoading = callback; }
    void setOnDidFailLoading(const WebViewCallback& callback) { _onDidFailLoading = callback; }
    void setOnJSCallback(const WebViewCallback& callback) { _onJSCallback = callback; }

    void setVisible(bool visible) override;
    void onEnter() override;
    void onExit() override;
    // Moves the web view over the widget when the transform changed.
    void draw(Renderer* renderer, const Mat4& transform, uint32_t flags) override;

    // The platform side.
    UIWebViewWrapper* getWebViewWrapper() const { return _impl; }

    bool init() override;

protected:
    WebView();
    e2d::ui::Widget* createCloneInstance() override;

private:
    // Shown while visible and in the running scene.
    void showIfOnScreen();

    UIWebViewWrapper* _impl = nullptr; // retained
    WebViewShouldStartCallback _onShouldStartLoading;
    WebViewCallback _onDidFinishLoading;
    WebViewCallback _onDidFailLoading;
    WebViewCallback _onJSCallback;
};

} // namespace ui
} // namespace experimental
} // namespace e2d
