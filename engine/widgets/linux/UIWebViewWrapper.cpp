/*
 * Hosts a platform web view over the GL view. The view is created lazily, put on the platform view
 * and drawn each frame as a sprite stretched over its frame's design rectangle. Touches that begin
 * inside that rectangle go to the page as pointer events at page coordinates. Navigation is
 * filtered: the game's own scheme becomes a call event, http and https load, and file URLs load
 * only inside the resource folder. Page events reach the game's callbacks at once, or, while
 * _calls is nonzero or earlier events still wait, in order through a task posted to the main
 * thread.
 */
#include "engine/widgets/linux/UIWebViewWrapper.h"

#include "engine/core/EventDispatcher.h"
#include "engine/core/EventListenerTouch.h"
#include "engine/core/Log.h"
#include "engine/core/Touch.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/linux/E2DEAGLView.h"
#include "engine/platform/GLView.h"
#include "engine/platform/linux/FileUtilsLinux.h"
#include "engine/scene/Director.h"
#include "engine/render/Texture2D.h"
#include "engine/scene/Sprite.h"
#include "engine/widgets/linux/OverlayHost.h"
#include "host/device/URLOpener.h"
#include "host/runtime/FileURL.h"
#include "host/runtime/Paths.h"

#include <climits>
#include <cstdlib>
#include <strings.h>
#include <vector>

namespace e2d {
namespace experimental {
namespace ui {

using host::webview::WebView;

namespace {

// The page takes touches after the SDK's view tree (-1000), as the view
// tree lies over the GL view's own subviews.
constexpr int kTouchPriority = -999;

// The resource folder, without the final "/".
std::string resourcePath()
{
    // Falls back to the default bundle root when the file utilities are not the Linux kind and the
    // cast gives null.
    auto* files = dynamic_cast<FileUtilsLinux*>(FileUtils::getInstance());
    std::string root = files ? files->getBundleRoot() : FileUtilsLinux::getDefaultBundleRoot();
    // Strips trailing slashes but keeps a lone "/", so "/res//" becomes "/res" and the root stays
    // "/".
    while (root.size() > 1 && root.back() == '/') {
        root.pop_back();
    }
    return root;
}

// The "file" URL of a folder: an absolute base URL names it, any other lies
// in the resource folder. Spaces (and what else a URL cannot hold) are
// written as %XX and the URL ends with "/", so the page's relative links
// and images resolve inside that folder.
std::string fixBaseURL(const std::string& baseURL)
{
    // Here "pages" with root "/res" gives "/res/pages/", and an empty name gives "/res/". The
    // result is never empty, so back() has a character to read.
    std::string fixed = !baseURL.empty() && baseURL[0] == '/' ? baseURL : resourcePath() + "/" + baseURL;
    if (fixed.back() != '/') {
        fixed += '/';
    }
    return host::fileURLWithPath(fixed);
}

// Where a path really leads: through its links when it exists.
std::string resolvedPath(const std::string& path)
{
    // realpath fails for a path that does not exist. That path is then only normalised as text,
    // without following links.
    char resolved[PATH_MAX];
    if (realpath(path.c_str(), resolved)) {
        return resolved;
    }
    return host::paths::normalised(path);
}

} // namespace

UIWebViewWrapper* UIWebViewWrapper::webViewWrapper()
{
    auto* wrapper = new UIWebViewWrapper();
    // The wrapper comes back autoreleased, so a caller that keeps it must retain it.
    wrapper->autorelease();
    return wrapper;
}

UIWebViewWrapper::~UIWebViewWrapper()
{
    // The listener is removed while the dispatcher is still held, and the dispatcher is released
    // only afterwards.
    if (_touchListener) {
        _dispatcher->removeEventListener(_touchListener);
        _touchListener->release();
    }
    if (_dispatcher) {
        _dispatcher->release();
    }
    if (_sprite) {
        _sprite->release();
    }
    if (_uiWebView) {
        // Clearing the delegate and the drawing callback keeps the view from calling into this
        // object through the captured this after it is gone.
        _uiWebView->setDelegate(nullptr);
        _uiWebView->setContentDrawing(nullptr);
        _uiWebView->removeFromSuperview();
    }
    _jsScheme.clear();
    // Expiring _alive makes any task already posted by askForFrame do nothing.
    _alive.reset();
}

void UIWebViewWrapper::setupWebView()
{
    // The view and its touch listener are made once, so there is only ever one listener.
    if (!_uiWebView) {
        _uiWebView = std::make_shared<WebView>();
        _uiWebView->setDelegate(this);
        _uiWebView->setContentDrawing([this](Renderer* renderer) { drawPage(renderer); });
        listen();
    }
    // If no platform view existed when the web view was made, a later call attaches it.
    if (!_uiWebView->getSuperview()) {
        if (E2DEAGLView* view = e2d::ui::detail::OverlayHost::current().eaglView) {
            view->addSubview(_uiWebView.get());
        }
    }
}

void UIWebViewWrapper::setVisible(bool visible)
{
    if (_uiWebView) {
        _uiWebView->setHidden(!visible);
    }
}

void UIWebViewWrapper::setFrame(float x, float y, float width, float height)
{
    // setFrame creates the view. Setting an equal frame again is skipped.
    if (!_uiWebView) {
        setupWebView();
    }
    const Rect frame(x, y, width, height);
    if (!_uiWebView->getFrame().equals(frame)) {
        _uiWebView->setFrame(frame);
    }
}

void UIWebViewWrapper::loadData(const std::string& data, const std::string& mimeType,
                                const std::string& textEncodingName, const std::string& baseURL)
{
    CallScope call(*this);
    // loadData and loadHTMLString do nothing until setFrame, loadUrl, loadFile or evaluateJS has
    // created the view.
    if (_uiWebView) {
        _uiWebView->loadData(data, mimeType, textEncodingName, fixBaseURL(baseURL));
    }
}

void UIWebViewWrapper::loadHTMLString(const std::string& html, const std::string& baseURL)
{
    CallScope call(*this);
    if (_uiWebView) {
        _uiWebView->loadHTMLString(html, fixBaseURL(baseURL));
    }
}

void UIWebViewWrapper::loadUrl(const std::string& url)
{
    CallScope call(*this);
    setupWebView();
    _uiWebView->loadRequest(url);
}

void UIWebViewWrapper::loadFile(const std::string& filePath)
{
    CallScope call(*this);
    setupWebView();
    // A relative or empty path loads nothing. The failure names where the file would lie in the
    // resource folder.
    if (filePath.empty() || filePath[0] != '/') {
        const std::string url = host::fileURLWithPath(resourcePath() + "/" + filePath);
        log("UIWebViewWrapper: the file \"%s\" is not in the resource folder; it is not loaded", filePath.c_str());
        report(PageEvent::Failed, url);
        return;
    }
    _uiWebView->loadRequest(host::fileURLWithPath(filePath));
}

void UIWebViewWrapper::stopLoading()
{
    CallScope call(*this);
    if (_uiWebView) {
        _uiWebView->stopLoading();
    }
}

void UIWebViewWrapper::reload()
{
    CallScope call(*this);
    if (_uiWebView) {
        _uiWebView->reload();
    }
}

void UIWebViewWrapper::goBack()
{
    CallScope call(*this);
    if (_uiWebView) {
        _uiWebView->goBack();
    }
}

void UIWebViewWrapper::goForward()
{
    CallScope call(*this);
    if (_uiWebView) {
        _uiWebView->goForward();
    }
}

bool UIWebViewWrapper::canGoBack() const
{
    return _uiWebView && _uiWebView->canGoBack();
}

bool UIWebViewWrapper::canGoForward() const
{
    return _uiWebView && _uiWebView->canGoForward();
}

void UIWebViewWrapper::setScalesPageToFit(bool scalesPageToFit)
{
    if (_uiWebView) {
        _uiWebView->setScalesPageToFit(scalesPageToFit);
    }
}

std::string UIWebViewWrapper::evaluateJS(const std::string& js)
{
    CallScope call(*this);
    setupWebView();
    // The view is created first, so there is always a page to evaluate the script in.
    return _uiWebView->stringByEvaluatingJavaScriptFromString(js);
}

// --- on the screen ------------------------------------------------------------------------

void UIWebViewWrapper::listen()
{
    // Held: the wrapper may outlive the director.
    EventDispatcher* dispatcher = _dispatcher = Director::getInstance()->getEventDispatcher();
    dispatcher->retain();
    _touchListener = EventListenerTouchOneByOne::create();
    // Swallowing means a touch taken here does not reach listeners of lower priority.
    _touchListener->setSwallowTouches(true);
    _touchListener->onTouchBegan = [this](Touch* touch, Event*) {
        // Returning false leaves the touch to the scene. A one-by-one listener only gets moves and
        // ends for touches it took here.
        if (!isShown() || !getDesignRect().containsPoint(touch->getLocation())) {
            return false; // the scene's
        }
        const Vec2 at = toPage(touch->getLocation());
        _uiWebView->page()->pointer(host::web::PointerPhase::Down, at.x, at.y);
        return true;
    };
    _touchListener->onTouchMoved = [this](Touch* touch, Event*) {
        if (_uiWebView && _uiWebView->page()) {
            const Vec2 at = toPage(touch->getLocation());
            _uiWebView->page()->pointer(host::web::PointerPhase::Move, at.x, at.y);
        }
    };
    // Ended and cancelled touches both lift the pointer, so the page never keeps a pointer
    // pressed.
    auto lift = [this](Touch* touch, Event*) {
        if (_uiWebView && _uiWebView->page()) {
            const Vec2 at = toPage(touch->getLocation());
            _uiWebView->page()->pointer(host::web::PointerPhase::Up, at.x, at.y);
        }
    };
    _touchListener->onTouchEnded = lift;
    _touchListener->onTouchCancelled = lift;
    _touchListener->retain();
    dispatcher->addEventListenerWithFixedPriority(_touchListener, kTouchPriority);
}

bool UIWebViewWrapper::isShown() const
{
    // The page counts as shown only when it exists, is not hidden and is attached to a superview.
    return _uiWebView && _uiWebView->page() && !_uiWebView->isHidden() && _uiWebView->getSuperview();
}

Rect UIWebViewWrapper::getDesignRect() const
{
    return _uiWebView ? e2d::ui::detail::OverlayHost::current().designRectOf(_uiWebView->getFrame()) : Rect();
}

Vec2 UIWebViewWrapper::toPage(const Vec2& point) const
{
    const Rect rect = getDesignRect();
    const host::web::PagePicture& picture = _uiWebView->page()->picture();
    const Rect& frame = _uiWebView->getFrame();
    // The picture has the frame's size in points until the page has drawn.
    const float width = picture.width > 0 ? picture.width : frame.size.width;
    const float height = picture.height > 0 ? picture.height : frame.size.height;
    const float x = rect.size.width > 0 ? (point.x - rect.origin.x) / rect.size.width * width : 0;
    const float y = rect.size.height > 0 ? (rect.getMaxY() - point.y) / rect.size.height * height : 0;
    return Vec2(x, y);
}

void UIWebViewWrapper::drawPage(Renderer* renderer)
{
    if (!isShown()) {
        return;
    }
    Texture2D* texture = _texture.update(_uiWebView->page()->picture());
    const Rect rect = getDesignRect();
    // Nothing is drawn while the texture update gives no texture or the rectangle has no area.
    if (!texture || rect.size.width <= 0 || rect.size.height <= 0) {
        return;
    }
    const Size size = texture->getContentSize();
    if (!_sprite) {
        _sprite = Sprite::createWithTexture(texture);
        _sprite->retain();
        _sprite->setAnchorPoint(Vec2::ZERO);
    } else if (_sprite->getTexture() != texture || !_sprite->getTextureRect().size.equals(size)) {
        _sprite->setTexture(texture);
        _sprite->setTextureRect(Rect(0, 0, size.width, size.height));
    }
    _sprite->setPosition(rect.origin);
    // This stretches the texture over the rectangle: a 400x200 texture on a 200x100 rectangle gets
    // scales of 0.5.
    _sprite->setScaleX(rect.size.width / size.width);
    _sprite->setScaleY(rect.size.height / size.height);
    // The identity transform is used because the rectangle is already in the director's world.
    _sprite->visit(renderer, Mat4::IDENTITY, 0);
}

// --- the web view's delegate ------------------------------------------------------------

bool UIWebViewWrapper::isLoadable(const std::string& url)
{
    const std::string scheme = host::urls::schemeOf(url);
    if (scheme == "http" || scheme == "https") {
        return true;
    }
    // Every scheme other than http, https and file is logged and refused.
    if (scheme != "file") {
        log("UIWebViewWrapper: a \"%s\" URL is not loaded", scheme.c_str());
        return false;
    }
    const std::optional<std::string> path = host::pathOfFileURL(url);
    // Both paths are resolved through their links before the comparison, so a link inside the
    // folder that leads outside it is refused.
    if (!path || !host::paths::isInside(resolvedPath(*path), resolvedPath(resourcePath()))) {
        log("UIWebViewWrapper: a file outside the resource folder is not loaded");
        return false;
    }
    return true;
}

bool UIWebViewWrapper::shouldStartLoadWithRequest(WebView&, const std::string& url, host::webview::NavigationType)
{
    // The page calls the game: the URL is handed over and nothing loads.
    if (!_jsScheme.empty() && strcasecmp(host::urls::schemeOf(url).c_str(), _jsScheme.c_str()) == 0) {
        report(PageEvent::Called, url);
        return false;
    }
    if (!isLoadable(url)) {
        return false;
    }
    if (_shouldStartLoading && !url.empty()) {
        // The callback is copied so that it can replace itself while it runs.
        const ShouldStartLoading callback = _shouldStartLoading;
        return callback(url);
    }
    return true;
}

void UIWebViewWrapper::webViewDidFinishLoad(WebView& view)
{
    report(PageEvent::Finished, view.currentURL());
}

void UIWebViewWrapper::didFailLoadWithError(WebView&, const host::webview::WebError& error)
{
    if (error.failingURL) {
        report(PageEvent::Failed, *error.failingURL);
    }
}

// --- telling the game ---------------------------------------------------------------------

void UIWebViewWrapper::report(PageEvent event, const std::string& url)
{
    // Delivering at once only when nothing waits keeps the events in the order they were reported.
    if (_calls == 0 && _waiting.empty()) {
        tell(event, url);
        return;
    }
    _waiting.emplace_back(event, url);
    askForFrame();
}

void UIWebViewWrapper::askForFrame()
{
    // Only one task is posted at a time; events reported meanwhile join the same queue.
    if (_frameAsked) {
        return;
    }
    _frameAsked = true;
    std::weak_ptr<bool> alive = _alive;
    Director::getInstance()->getScheduler()->postToMainThread([this, alive] {
        // The wrapper may have been destroyed before the task runs.
        if (!alive.expired()) {
            _frameAsked = false;
            tellWaiting();
        }
    });
}

void UIWebViewWrapper::tellWaiting()
{
    // Held: a callback may let the wrapper go. What the callbacks cause
    // waits behind the events of this frame, for the next one.
    retain();
    ++_calls;
    // The loop is bounded by the number of events waiting at its start. Events the callbacks cause
    // are queued, because _calls is raised, and wait for the next task.
    for (size_t count = _waiting.size(); count > 0 && !_waiting.empty(); --count) {
        const std::pair<PageEvent, std::string> event = std::move(_waiting.front());
        _waiting.pop_front();
        tell(event.first, event.second);
    }
    --_calls;
    if (!_waiting.empty()) {
        askForFrame();
    }
    // This release may destroy the wrapper, so nothing may follow it.
    release();
}

void UIWebViewWrapper::tell(PageEvent event, const std::string& url)
{
    // Copied: a callback may replace itself, or end the wrapper.
    const LoadEvent callback = event == PageEvent::Finished ? _didFinishLoading
                               : event == PageEvent::Failed ? _didFailLoading
                                                        : _onJsCallback;
    // An event without a callback is dropped.
    if (callback) {
        callback(url);
    }
}

} // namespace ui
} // namespace experimental
} // namespace e2d
