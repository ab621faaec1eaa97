/*
 * Drives the house-ad interstitial. A set-up sends the list request from the worker pool;
 * handleReply, on the URL-loading queue, stores the list or schedules one delayed retry. load
 * walks the list item by item into the single web view, whose finished page makes the ad ready. A
 * show attaches the full-screen controller to the caller's controller, and dismiss detaches it and
 * loads the next item at once. Each step is queued as a numbered event on one serial queue.
 */
#include "sdk/ads/VQInterstitial.h"

#include "host/device/DeviceInfo.h"
#include "host/http/HttpClient.h"
#include "host/runtime/DispatchQueue.h"
#include "host/runtime/Json.h"
#include "host/runtime/Log.h"
#include "host/runtime/NotificationCenter.h"
#include "host/runtime/UserDefaults.h"
#include "host/runtime/WallClock.h"
#include "host/ui/Window.h"
#include "sdk/core/EventFile.h"
#include "sdk/core/SdkFiles.h"
#include "sdk/core/SdkRequests.h"
#include "sdk/core/VQAdEventManager.h"

#include <algorithm>

using e2d::Value;
using e2d::ValueMap;
namespace ui = host::ui;

const char* const VQInterstitial::kCacheFile = "/ad_config.dat";
const char* const VQInterstitial::kCacheKey = "adConfig";
const char* const VQInterstitial::kWidthKey = "width";
const char* const VQInterstitial::kVersion = "1.1.0";

namespace {

// The reply codes of the house-ad server.
constexpr int kCodeSuccess = 2000;
// Code 2002 is reported as error -3 and 2004 as -4; any other code, including the 0 of an unparsed
// reply, is a failure that schedules a retry.
constexpr int kCodeParamError = 2002;
constexpr int kCodeNoAd = 2004;
// Share of the screen's shorter side the square takes.
constexpr double kSideShare = 0.9;
constexpr double kCloseSize = 28;

// House-ad requests sent since the start of the process.
std::atomic<int> gRequests{0};

// The slot is allocated once and never deleted, so the object is not destroyed during static
// teardown; resetForTesting empties it.
std::shared_ptr<VQInterstitial>& instance()
{
    static std::shared_ptr<VQInterstitial>* slot = new std::shared_ptr<VQInterstitial>();
    return *slot;
}

// House-ad events are recorded one after another, in the order they happened.
host::SerialQueue& eventQueue()
{
    static host::SerialQueue* queue = new host::SerialQueue("house-ad events");
    return *queue;
}

VQAdError ownError(const char* message, int code)
{
    return VQAdError{message, code, std::string()};
}

// The search resumes past the inserted text, so text that `with` brings in is not replaced again.
// An empty part returns the text unchanged, since it would match at every position.
std::string replacingAll(std::string text, const std::string& part, const std::string& with)
{
    if (part.empty()) {
        return text;
    }
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + with.size())) {
        text.replace(at, part.size(), with);
    }
    return text;
}

} // namespace

VQInterstitial& VQInterstitial::sharedInterstitial()
{
    std::shared_ptr<VQInterstitial>& slot = instance();
    if (!slot) {
        slot = std::make_shared<VQInterstitial>();
    }
    return *slot;
}

// The old object is released first; the wait afterwards lets the events it already queued be
// recorded before a test reads them.
void VQInterstitial::resetForTesting()
{
    instance().reset();
    gRequests = 0;
    eventQueue().waitUntilIdle();
}

bool VQInterstitial::waitForEvents(double realSeconds)
{
    return eventQueue().waitUntilIdle(realSeconds);
}

// Tasks from load and loadFail are posted with this as their tag, so cancelling them here keeps
// them from running on a destroyed object. Clearing the web view's delegate stops page messages
// from arriving afterwards.
VQInterstitial::~VQInterstitial()
{
    host::NotificationCenter::defaultCenter().removeObserver(this);
    host::MainLoop::main().cancelAll(this);
    if (_web) {
        _web->setDelegate({});
        _web->stopLoading();
    }
}

void VQInterstitial::setDelegate(const std::weak_ptr<VQInterstitialDelegate>& delegate)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _delegate = delegate;
}

std::shared_ptr<VQInterstitialDelegate> VQInterstitial::delegate() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _delegate.lock();
}

void VQInterstitial::tell(const std::function<void(VQInterstitialDelegate&)>& call) const
{
    if (std::shared_ptr<VQInterstitialDelegate> d = delegate()) {
        call(*d);
    }
}

// --- Set-up and the list request ----------------------------------------------

void VQInterstitial::setupSDKWithAppid(const std::string& adId)
{
    setUp(2, [adId](VQInterstitial& self) { self._adId = adId; }, false);
}

void VQInterstitial::vqSetSDKWithAppid(const VQAdVqPlatformParam& param)
{
    setUp(
        1,
        [param](VQInterstitial& self) {
            self._adId = param.adId.value_or(std::string());
            self._vqAppid = param.vqAppid;
            self._vqchannel = param.vqChannelId;
        },
        true);
}

void VQInterstitial::setUp(int path, std::function<void(VQInterstitial&)> configure, bool withAppIds)
{
    // The posted request holds this, so the object outlives it; shared_from_this requires
    // ownership by a shared_ptr, which sharedInterstitial provides.
    std::shared_ptr<VQInterstitial> self = shared_from_this();
    bool send = false;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        // The ids, the decision and the count change under one lock, so a second set-up in the
        // same turn already sees this request as unanswered. Example: a list fails at t = 10; a
        // set-up at 12 sends nothing, one at 15 sends and raises the count to 1, and one at 15.5
        // sends nothing.
        configure(*this);
        send = mayRequest();
        _listsUnanswered += send ? 1 : 0;
    }
    if (send) {
        // Built from ids copied under the lock; keys k and l are added only for variant 1, and
        // only when those ids are set.
        host::dispatchGlobal([self, path, withAppIds] {
            ValueMap resource;
            {
                std::lock_guard<std::mutex> lock(self->_mutex);
                resource = ValueMap{{"a", Value(self->_adId)},
                                    {"c", Value("0")},
                                    {"d", Value(1)},
                                    {"e", Value("300*300")},
                                    {"j", Value(10)}};
                if (withAppIds && self->_vqAppid) {
                    resource["k"] = Value(*self->_vqAppid);
                }
                if (withAppIds && self->_vqchannel) {
                    resource["l"] = Value(*self->_vqchannel);
                }
            }
            // Starts the event queue before initAd records this request's event of type 1.
            self->savaEventData();
            Value body(ValueMap{{"version", Value(ValueMap{{"a", Value(self->_version)}})},
                                {"resource", Value(std::move(resource))}});
            self->initAd(body, getUrlWithIndex(path));
        });
    }

    // The views and the orientation observer exist once, whatever the number of set-ups.
    if (!_adVc) {
        setSubviews();
    }
    // Runs on every set-up, so the layout and the stored width follow the current screen and
    // orientation.
    setSubviewsFrame();
    if (!_observing) {
        _observing = true;
        std::weak_ptr<VQInterstitial> weak = self;
        host::NotificationCenter::defaultCenter().addObserver(
            this, host::kOrientationDidChangeNotification, [weak](const host::Notification&) {
                if (std::shared_ptr<VQInterstitial> alive = weak.lock()) {
                    alive->deviceOrientationDidChange();
                }
            });
    }
}

bool VQInterstitial::mayRequest() const
{
    // The retry delay after a failed list: the retry itself comes at its end
    // (a hair's breadth of clock rounding aside).
    constexpr double kRounding = 1e-3;
    if (!_lastListFailed) {
        return true;
    }
    // A request since the failure, not yet answered, decides first (a
    // driver's load may come in the same turn as the retry).
    return _listsUnanswered == 0 && host::MainLoop::main().now() - _lastListFailedAt >= kRetryDelay - kRounding;
}

std::string VQInterstitial::getUrlWithIndex(int n)
{
    return sdk::adEventServerURL("/vq/a/" + std::to_string(n) + "/0/0");
}

void VQInterstitial::initAd(const Value& body, const std::string& url)
{
    // Counted when sent, not when answered, so the kQuietRequests check counts unanswered requests
    // too.
    gRequests += 1;
    savaEventWithType("1", std::nullopt);
    std::shared_ptr<VQInterstitial> self = shared_from_this();
    host::http::send(
        sdk::jsonPost(url, body, kRequestTimeout),
        [self, url](const host::http::Response& response) { self->handleReply(response, url); },
        &host::urlLoadingQueue());
}

void VQInterstitial::handleReply(const host::http::Response& response, const std::string& url)
{
    sdk::Reply answer = sdk::readReply(response, url);
    const Value& reply = answer.json;
    int code = answer.parsed ? host::intValue(host::member(reply, "result", "a")) : 0;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        // Every reply, answered or not, updates the failure state and releases one unanswered
        // request, which is what mayRequest checks before the next set-up; max keeps the count at
        // zero or above.
        _lastListFailed = code != kCodeSuccess;
        _lastListFailedAt = host::MainLoop::main().now();
        _listsUnanswered = std::max(_listsUnanswered - 1, 0);
    }
    // With no answer, the delegate hears -1, and the method returns before the retry and before
    // event 13.
    if (!answer.answered) {
        tell([](VQInterstitialDelegate& d) { d.InterstitialLoadError(ownError("Please Check Network", -1)); });
        return;
    }
    const Value& resource = host::member(reply, "resource");
    switch (code) {
    case kCodeSuccess: {
        // A success replaces the list and marks it read, so webUrl will not overwrite it from the
        // cache file. The list is then cached for the next process, and no event 13 is recorded.
        VQInterstitialData::List items = VQInterstitialData::interstitialData(resource);
        {
            std::lock_guard<std::mutex> lock(_mutex);
            _webUrl = std::move(items);
            _listRead = true;
        }
        savaConfigWithResustl(resource, sdk::cachesFilePath(kCacheFile), kCacheKey);
        return;
    }
    case kCodeNoAd:
        tell([](VQInterstitialDelegate& d) { d.InterstitialLoadError(ownError("VqAd This Appid  Not Ad ", -4)); });
        break;
    case kCodeParamError:
        tell([](VQInterstitialDelegate& d) {
            d.InterstitialLoadError(ownError("VqAd Param Error. Please Check Param ", -3));
        });
        break;
    default:
        loadFail();
        // Failures of the first three requests of the process are not reported; the first report
        // comes from the fourth request sent.
        if (gRequests > kQuietRequests) {
            tell([](VQInterstitialDelegate& d) { d.InterstitialLoadError(ownError("vqad current no ad", -1)); });
        }
        break;
    }
    // Reached for 2004, 2002 and every other non-success code, with the current item's resource
    // id, if any.
    savaEventWithType("13", currentResource());
}

void VQInterstitial::loadFail()
{
    std::lock_guard<std::mutex> lock(_mutex);
    if (_retry) {
        return; // one retry waits already
    }
    std::weak_ptr<VQInterstitial> weak = shared_from_this();
    // The task is tagged with this so the destructor can cancel it. _retry is cleared before the
    // set-up, so a failure of that set-up can post the next retry. The retry always goes through
    // variant 2 with the current placement id, whichever variant made the first set-up.
    _retry = host::MainLoop::main().postAfter(
        kRetryDelay,
        [weak] {
            std::shared_ptr<VQInterstitial> self = weak.lock();
            if (!self) {
                return;
            }
            std::string adId;
            {
                std::lock_guard<std::mutex> lock(self->_mutex);
                self->_retry = 0;
                adId = self->_adId;
            }
            self->setupSDKWithAppid(adId);
        },
        this);
}

void VQInterstitial::savaEventData()
{
    VQAdEventManager::start();
}

void VQInterstitial::savaEventWithType(const std::string& type, const std::optional<std::string>& resourceId)
{
    // Read now, on the caller's thread; the record is built on the serial queue, so events keep
    // their order and the caller does not wait.
    std::string adId = this->adId();
    eventQueue().async([type, resourceId, adId] {
        auto record = std::make_shared<VQAdEventParam>();
        record->a = resourceId;
        record->b = adId;
        record->e = host::device::advertisingIdentifier();
        record->f = 2;
        record->c = host::intValue(Value(type));
        record->d = host::wallclock::secondsSince1970();
        sdk::EventCounter::advance();
        VQAdEventManager::savaEventData(record);
    });
}

void VQInterstitial::savaConfigWithResustl(const Value& result, const std::string& path, const std::string& key)
{
    sdk::saveOneKeyPlist(result, path, key);
}

VQInterstitialData::List VQInterstitial::webUrl()
{
    std::lock_guard<std::mutex> lock(_mutex);
    // The list is read from the cache file once; a missing file or key gives the list of an empty
    // Value. Callers get a copy, so a reply that replaces the list leaves a copy load already
    // holds unchanged.
    if (!_listRead) {
        _listRead = true;
        ValueMap cache;
        sdk::readPlistDictionary(sdk::cachesFilePath(kCacheFile), cache);
        auto found = cache.find(kCacheKey);
        _webUrl = VQInterstitialData::interstitialData(found == cache.end() ? Value() : found->second);
    }
    return _webUrl;
}

std::optional<std::string> VQInterstitial::requestWithType(const std::string& method, const std::string& address,
                                                           const Value& data)
{
    // Blocks the calling thread for up to 60 s; jsonPost builds the JSON body, and the method is
    // set afterwards.
    host::http::Request request = sdk::jsonPost(address, data, 60.0);
    request.method = method;
    host::http::Response response = host::http::sendSynchronously(request);
    if (!response.hasData()) {
        return std::nullopt;
    }
    return response.body;
}

// --- Loading, showing, closing, clicking ------------------------------------------

void VQInterstitial::load()
{
    VQInterstitialData::List items = webUrl();
    std::shared_ptr<VQInterstitialData> item;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        // Example: with three items and _index 3, the index resets to 0, item 0 is taken and
        // _index becomes 1. The unsigned cast also sends a negative index back to 0.
        if (!items.empty() && static_cast<unsigned>(_index) > items.size() - 1) {
            _index = 0; // past the end, or a list that shrank under it
        }
        // Cleared before the new page loads, so a show that comes before the new finish is
        // refused.
        _isReady = false;
        if (!items.empty()) {
            item = items[static_cast<size_t>(_index)];
            _urldata = item;
            _index += 1;
        }
    }
    if (!item) {
        tell([](VQInterstitialDelegate& d) { d.InterstitialLoadError(std::nullopt); });
        return;
    }
    savaEventWithType("2", item->b);
    if (!_adVc) {
        setSubviews();
        setSubviewsFrame();
    }
    // The page starts loading once load has returned.
    std::weak_ptr<VQInterstitial> weak = shared_from_this();
    host::MainLoop::main().post(
        [weak, item] {
            std::shared_ptr<VQInterstitial> self = weak.lock();
            if (!self || !self->_web) {
                return;
            }
            // h is the address a click opens (see click); f is the page loaded into the square.
            self->_web->setUrl(item->h.value_or(std::string()));
            host::http::Request request;
            request.method = "GET";
            request.url = item->f.value_or(std::string());
            request.timeoutSeconds = kPageTimeout;
            self->_web->setDelegate(self);
            self->_web->setIntAdDelegate(self);
            self->_web->setScalesPageToFit(true);
            self->_web->loadRequest(request);
        },
        this);
}

void VQInterstitial::webViewDidFinishLoad(ui::WebView& view)
{
    if (view.isLoading()) {
        return; // a frame of the page, not the page
    }
    _isReady = true;
    tell([](VQInterstitialDelegate& d) { d.InterstitialLoadFinished(); });
    savaEventWithType("3", currentResource());
}

void VQInterstitial::webViewDidFailLoad(ui::WebView&, const ui::WebError& error)
{
    if (error.code == ui::kWebErrorCancelled) {
        return;
    }
    VQAdError failure{error.domain, error.code, error.description};
    tell([&](VQInterstitialDelegate& d) { d.InterstitialLoadError(failure); });
    savaEventWithType("14", currentResource());
    // Example: with items A, B, C, load takes A and sets _index to 1; A fails and _index becomes
    // 2, so the next load takes C.
    std::lock_guard<std::mutex> lock(_mutex);
    _index += 1; // load has moved on once already: the next item is skipped
}

void VQInterstitial::showInterstitialWithViewController(const std::shared_ptr<ui::ViewController>& controller)
{
    // Refused when there is no finished page, no controller or no views; the delegate hears -1 and
    // event 14 is recorded.
    if (!_isReady || !controller || !_adVc) {
        tell([](VQInterstitialDelegate& d) { d.InterstitialShowAdError(ownError("Vqad Current Ad Not Ready", -1)); });
        savaEventWithType("14", currentResource());
        return;
    }
    controller->addChildViewController(_adVc);
    controller->view()->addSubview(_adVc->viewHandle());
    // One show per finished load: a second show has to wait for the next page to finish.
    _isReady = false;
    tell([](VQInterstitialDelegate& d) { d.InterstitialDidShow(); });
    savaEventWithType("4", currentResource());
}

void VQInterstitial::dismiss()
{
    if (_web) {
        _web->stopLoading();
    }
    if (_adVc) {
        _adVc->willMoveToParentViewController(nullptr);
        _adVc->view()->removeFromSuperview();
        _adVc->removeFromParentViewController();
    }
    tell([](VQInterstitialDelegate& d) { d.InterstitialDismiss(); });
    savaEventWithType("5", currentResource());
    // Loads the next item at once, so the ad can be ready again before the next show.
    load();
}

void VQInterstitial::click()
{
    tell([](VQInterstitialDelegate& d) { d.interstitialClicked(); });
    std::optional<std::string> resource = currentResource();
    // Event 6 is recorded before the address opens and event 8 after, both with the resource id
    // read here.
    savaEventWithType("6", resource);
    std::shared_ptr<VQInterstitialData> item = urldata();
    std::string address = item ? item->h.value_or(std::string()) : std::string();
    std::string target = item ? clickTarget(*item) : address;
    ui::Application& app = ui::Application::shared();
    // The app-link form opens only when the system can open it; otherwise the plain address opens.
    app.openURL(app.canOpenURL(target) ? target : address);
    savaEventWithType("8", resource);
}

std::string VQInterstitial::clickTarget(const VQInterstitialData& item)
{
    std::string address = item.h.value_or(std::string());
    std::string scheme = item.i.value_or(std::string());
    // App links: a shop's page opens in the shop's app, through the item's scheme.
    bool shop = address.find("taobao") != std::string::npos || address.find("openapp.jdmobile") != std::string::npos;
    if (!shop || scheme.empty()) {
        return address;
    }
    return replacingAll(replacingAll(address, "https", scheme), "http", scheme);
}

// --- Views --------------------------------------------------------------------------

void VQInterstitial::setSubviews()
{
    _adVc = std::make_shared<VQInterstitialViewController>();
    _adVc->view()->setBackgroundColor(ui::Color::rgb255(36, 33, 28, 0.8f));
    _view = std::make_shared<ui::View>();
    _web = VQInterstitialWebView::initWithFrame(ui::Rect());
    _web->setDelegate(shared_from_this());
    _closeBtn = std::make_shared<ui::Button>(ui::ButtonType::System);
    _closeBtn->setCornerRadius(15);
    _closeBtn->setBackgroundColor(ui::Color::rgb255(63, 59, 58, 1));
    _closeBtn->setTitle(" X ");
    _closeBtn->setTitleColor(ui::Color::whiteColor());
    _closeBtn->titleLabel()->setFont(ui::Font::system(20));
    std::weak_ptr<VQInterstitial> weak = shared_from_this();
    _closeBtn->addTarget(this, ui::TouchUpInside, [weak](ui::Control&) {
        if (std::shared_ptr<VQInterstitial> self = weak.lock()) {
            self->dismiss();
        }
    });
}

void VQInterstitial::setSubviewsFrame()
{
    ui::Rect screen = ui::Screen::main().bounds();
    _adVc->view()->setFrame(screen);
    bool landscape = ui::isLandscape(ui::Application::shared().statusBarOrientation());
    // The side follows the screen edge that is shorter in the status bar's orientation: a portrait
    // width of 400 gives 360.
    double side = kSideShare * (landscape ? screen.height() : screen.width());
    host::UserDefaults& defaults = host::UserDefaults::standard();
    // Stored as a float and read back through w() below, so the layout uses the stored value.
    defaults.setDouble(kWidthKey, static_cast<float>(side));
    defaults.synchronize();
    double w = this->w();
    ui::Rect area = _adVc->view()->bounds();
    _view->setFrame(ui::Rect(area.midX() - w / 2, area.midY() - w / 2, w, w));
    _web->setFrame(ui::Rect(0, 0, w, w));
    // The close button sits flush with the square's top-right corner, at x = w - 28.
    _closeBtn->setFrame(ui::Rect(_view->frame().width() - kCloseSize, 0, kCloseSize, kCloseSize));
    _view->addSubview(_web);
    _view->addSubview(_closeBtn);
    _adVc->view()->addSubview(_view);
}

void VQInterstitial::deviceOrientationDidChange()
{
    host::DeviceOrientation orientation = host::device::orientation();
    // Face-down and unknown orientations keep the last layout; nothing is laid out before the
    // views exist.
    if (orientation == host::DeviceOrientation::FaceDown || orientation == host::DeviceOrientation::Unknown ||
        !_adVc) {
        return;
    }
    // Iterates a copy of the list, since removing a subview changes the view's own list.
    std::vector<std::shared_ptr<ui::View>> subviews = _adVc->view()->subviews();
    for (const auto& subview : subviews) {
        subview->removeFromSuperview();
    }
    setSubviewsFrame();
}

// --- State ----------------------------------------------------------------------------

int VQInterstitial::index() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _index;
}

float VQInterstitial::w() const
{
    return static_cast<float>(host::UserDefaults::standard().doubleForKey(kWidthKey));
}

std::string VQInterstitial::adId() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _adId;
}

std::string VQInterstitial::vqAppid() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _vqAppid.value_or(std::string());
}

std::string VQInterstitial::vqchannel() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _vqchannel.value_or(std::string());
}

std::shared_ptr<VQInterstitialData> VQInterstitial::urldata() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _urldata;
}

std::optional<std::string> VQInterstitial::currentResource() const
{
    std::shared_ptr<VQInterstitialData> item = urldata();
    // Gives none when there is no current item or the item has no resource id.
    return item ? item->b : std::nullopt;
}

int VQInterstitial::requestCount()
{
    return gRequests;
}
