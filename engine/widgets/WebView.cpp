/*
 * Connects the widget to a UIWebViewWrapper that init creates and retains. Each load, navigation
 * and script call goes straight to the wrapper, and the wrapper's four page callbacks come back to
 * the widget's std::function members. Whether the platform view shows is worked out again after
 * each load, each visibility change, and on enter and exit. Its frame is recomputed in draw only
 * when the transform is dirty. The destructor clears the wrapper's callbacks before releasing it.
 */
#include "engine/widgets/WebView.h"

#include "engine/platform/FileUtils.h"
#include "engine/widgets/linux/OverlayHost.h"
#include "engine/widgets/linux/UIWebViewWrapper.h"

namespace e2d {
namespace experimental {
namespace ui {

WebView* WebView::create()
{
    return initAndAutorelease(new WebView());
}

WebView::WebView() = default;

bool WebView::init()
{
    if (!Widget::init()) {
        return false;
    }
    _impl = UIWebViewWrapper::webViewWrapper();
    // Retained so the wrapper lives as long as the widget; the destructor holds the matching
    // release.
    _impl->retain();
    // The callbacks reach the widget's own at call time: they may be replaced.
    _impl->setShouldStartLoading([this](const std::string& url) {
        // With no callback set, every navigation may start; otherwise the callback's answer
        // decides.
        return !_onShouldStartLoading || _onShouldStartLoading(this, url);
    });
    _impl->setDidFinishLoading([this](const std::string& url) {
        if (_onDidFinishLoading) {
            _onDidFinishLoading(this, url);
        }
    });
    _impl->setDidFailLoading([this](const std::string& url) {
        if (_onDidFailLoading) {
            _onDidFailLoading(this, url);
        }
    });
    _impl->setOnJsCallback([this](const std::string& url) {
        if (_onJSCallback) {
            _onJSCallback(this, url);
        }
    });
    return true;
}

WebView::~WebView()
{
    if (_impl) {
        // The page goes with the wrapper; nothing reports to this widget after.
        _impl->setShouldStartLoading(nullptr);
        _impl->setDidFinishLoading(nullptr);
        _impl->setDidFailLoading(nullptr);
        _impl->setOnJsCallback(nullptr);
        _impl->release();
    }
}

void WebView::setJavascriptInterfaceScheme(const std::string& scheme)
{
    _impl->setJavascriptInterfaceScheme(scheme);
}

void WebView::loadHTMLString(const std::string& html, const std::string& baseURL)
{
    _impl->setupWebView();
    _impl->loadHTMLString(html, baseURL);
    // A load can come before the widget is in a scene; the view stays hidden until the widget is
    // both visible and running.
    showIfOnScreen();
}

void WebView::loadURL(const std::string& url)
{
    _impl->loadUrl(url);
    showIfOnScreen();
}

void WebView::loadFile(const std::string& fileName)
{
    // A name the file utilities do not find goes as it is (and fails, named).
    const std::string path = FileUtils::getInstance()->fullPathForFilename(fileName);
    _impl->loadFile(path.empty() ? fileName : path);
    showIfOnScreen();
}

void WebView::stopLoading()
{
    _impl->stopLoading();
}

void WebView::reload()
{
    _impl->reload();
}

bool WebView::canGoBack() const
{
    return _impl->canGoBack();
}

bool WebView::canGoForward() const
{
    return _impl->canGoForward();
}

void WebView::goBack()
{
    _impl->goBack();
}

void WebView::goForward()
{
    _impl->goForward();
}

std::string WebView::evaluateJS(const std::string& js)
{
    return _impl->evaluateJS(js);
}

void WebView::setScalesPageToFit(bool scalesPageToFit)
{
    _impl->setScalesPageToFit(scalesPageToFit);
}

void WebView::setVisible(bool visible)
{
    Widget::setVisible(visible);
    showIfOnScreen();
}

void WebView::onEnter()
{
    Widget::onEnter();
    // The base onEnter runs first, so the widget already counts as running when visibility is
    // worked out.
    showIfOnScreen();
}

void WebView::onExit()
{
    Widget::onExit();
    // After the base onExit the widget no longer counts as running, so this hides the view.
    showIfOnScreen();
}

void WebView::showIfOnScreen()
{
    _impl->setVisible(isVisible() && isRunning());
}

void WebView::draw(Renderer* renderer, const Mat4& transform, uint32_t flags)
{
    Widget::draw(renderer, transform, flags);
    // The frame is sent only when the transform changed, so a widget that stays still makes no
    // platform call each frame.
    if (!(flags & FLAGS_TRANSFORM_DIRTY)) {
        return;
    }
    const Rect frame = e2d::ui::detail::OverlayHost::current().platformFrameOf(*this);
    _impl->setFrame(frame.origin.x, frame.origin.y, frame.size.width, frame.size.height);
}

e2d::ui::Widget* WebView::createCloneInstance()
{
    // No copySpecialProperties is overridden here, so a clone gets a fresh wrapper with no page,
    // no scheme and none of the four page callbacks.
    return WebView::create();
}

} // namespace ui
} // namespace experimental
} // namespace e2d
