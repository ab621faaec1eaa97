/*
 * Runs the SDK facade: one process-wide VQSdk, made under a mutex, that starts tracking, the ad
 * switch, the ad configuration and payment, then holds the ad objects and relays their callbacks
 * and the payment side's to the game's delegate. Each start request pairs a reader, which turns
 * the reply into a small value, with a handler that calls current(weak), so a reply for a facade
 * already replaced by resetForTesting is dropped. The configuration comes first from a saved cache
 * file or else the bundled file, and a server reply may replace it. An atomic ad switch guards ad
 * creation, loading, showing and readiness, and the facade reloads interstitials and videos after
 * a failure or a close.
 */
#include "sdk/core/VQSdk.h"

#include "host/device/DeviceInfo.h"
#include "host/http/HttpClient.h"
#include "host/runtime/DispatchQueue.h"
#include "host/runtime/Json.h"
#include "host/runtime/Log.h"
#include "host/runtime/MainLoop.h"
#include "host/runtime/NotificationCenter.h"
#include "host/runtime/Paths.h"
#include "host/runtime/UserDefaults.h"
#include "sdk/ads/VQAdViewConfig.h"
#include "sdk/ads/VQAdapterRegistration.h"
#include "sdk/core/SdkFiles.h"
#include "sdk/core/SdkRequests.h"
#include "sdk/core/VQPay.h"
#include "sdk/core/VQTool.h"
#include "sdk/core/VQTrack.h"
#include "sdk/core/VQVideoBuoy.h"

#include <atomic>
#include <mutex>

using e2d::Value;
using e2d::ValueMap;
using e2d::ValueVector;

// Returned by getVersionName; setAppKey stores it in `version`, which every open-server request
// sends as "versionName".
const char* const VQSdk::kVersion = "1.5";
// Fallback for channelID when the start gave no channel, and also for the "a" member of
// submitExtraData when appid is missing.
const char* const VQSdk::kDefaultChannel = "200";
// Reward text that takeRewardAndBuoy stores whenever a configuration names no reward.
const char* const VQSdk::kDefaultReward = "5";

namespace {

// Each of these three strings is both the request's "rqType" and the member of the reply that
// holds its answer, e.g. reply["ad"]["result"]["showAD"].
const char* const kAdType = "ad";
const char* const kTrackType = "iOSInit";
const char* const kConfigType = "iosad";
// The key the accepted configuration document is saved under.
const char* const kSavedConfigKey = "adConfig";
// Channel name handed to VQTrack::initWithappKey with the key from the "iOSInit" reply.
const char* const kTrackChannel = "_default_";
// UserDefaults key for the account id of the last login; LoginSuccessCallBack removes it when a
// reply carries no id, so a previous account's id does not linger.
const char* const kUserIdKey = "vquserId";
// Open-server path that submitExtraData posts role data to.
const char* const kExtraDataPath = "/vq/user/app/10/0/0";
// Content type sent by the configuration request and the role-data post.
const char* const kApplicationJson = "application/json";
// The platform's default time-out, for the requests that keep it.
constexpr double kDefaultTimeout = 60;

// The mutex guards `sdk` for sharedHandle, resetForTesting and current, which can run on different
// threads.
struct Shared {
    std::mutex mutex;
    std::shared_ptr<VQSdk> sdk;
};

Shared& shared()
{
    // Allocated once and never destroyed, so the mutex and the pointer still exist for any call
    // made while static objects are being torn down at exit.
    static Shared* s = new Shared();
    return *s;
}

// Atomic, so adSwitch() and the guarded ad calls can read it from any thread. It starts true, so
// ad calls made before the switch reply arrives go through.
std::atomic<bool> s_adSwitch{true};

// Whether a usable "iosad" object (VQAdViewConfig::isUsable) has more than
// one rate or more than one network.
bool namesSeveralNetworks(const Value& iosad)
{
    // Example: a "rate" map with two entries gives true; one rate and a one-element "config" array
    // gives false.
    return host::member(iosad, "rate").asValueMap().size() > 1 ||
           host::member(iosad, "config").asValueVector().size() > 1;
}

// "user" → "a" of a login or registration reply.
std::optional<std::string> accountIdOf(const Value& reply)
{
    // Shared by RegisterSuccess and LoginSuccessCallBack, so both read the account id from the
    // same place.
    return host::optionalString(host::member(reply, "user", "a"));
}

// A price in fen as the amount in yuan.
float yuan(const std::optional<std::string>& price)
{
    // Example: a price text that reads as 650 gives 6.5; no price gives 0, which the tracking
    // calls then report.
    return price ? static_cast<float>(host::doubleValue(Value(*price)) * 0.01) : 0.0f;
}

} // namespace

// The reference stays valid while shared().sdk keeps the object; after resetForTesting it refers
// to the old facade.
VQSdk& VQSdk::sharedSdk()
{
    return *sharedHandle();
}

// Creating under the lock means concurrent first calls make one facade and register the adapters
// once. make_shared is needed because setAppKey, setDelegate and the ad requests call
// shared_from_this.
std::shared_ptr<VQSdk> VQSdk::sharedHandle()
{
    std::lock_guard<std::mutex> lock(shared().mutex);
    if (!shared().sdk) {
        // The adapters register before anything else of the SDK runs: the
        // facade is every caller's way in, and the ad objects it makes build
        // their network records from the registries.
        registerAllAdapters();
        shared().sdk = std::make_shared<VQSdk>();
    }
    return shared().sdk;
}

void VQSdk::resetForTesting()
{
    std::shared_ptr<VQSdk> old;
    {
        std::lock_guard<std::mutex> lock(shared().mutex);
        // The pointer is moved out under the lock and torn down after the lock is released. The
        // mutex is not recursive, so teardown that reached sharedHandle or current would otherwise
        // block.
        old = std::move(shared().sdk);
    }
    if (old) {
        // Pending reloads capture the raw pointer, and the orientation observer captures `this`.
        // Both are removed here so neither runs against the retired facade.
        host::MainLoop::main().cancelAll(old.get());
        host::NotificationCenter::defaultCenter().removeObserver(old.get());
        if (old->bannerMV) {
            old->bannerMV->removeFromSuperview();
        }
        old->stopBannerDelegate();
    }
    // The next facade starts with ads allowed, as a new process would.
    s_adSwitch = true;
}

bool VQSdk::adSwitch()
{
    return s_adSwitch;
}

VQSdk::~VQSdk()
{
    // Cancels reload tasks posted with this facade as owner, because their lambdas hold a raw
    // `this`.
    host::MainLoop::main().cancelAll(this);
}

// `pending` is _instlReload or _videoReload. Example: two interstitial failures in one frame queue
// one reload, because the second finds a non-zero id and returns.
void VQSdk::reloadNextFrame(host::TaskId& pending, void (*load)(VQSdk&))
{
    if (pending) {
        return; // one reload of the kind waits already
    }
    // The destructor cancels it with the facade's other tasks.
    host::TaskId* slot = &pending;
    pending = host::MainLoop::main().postNextDrive(
        [this, slot, load] {
            *slot = 0;
            // The slot is cleared before the load runs. A load that fails at once and reports back
            // can then queue the next reload instead of being ignored.
            load(*this);
        },
        this);
}

std::shared_ptr<VQSdk> VQSdk::current(const std::weak_ptr<VQSdk>& weak)
{
    // The weak pointer is locked before taking the mutex. The result is null when the facade is
    // gone or is no longer the shared one.
    std::shared_ptr<VQSdk> sdk = weak.lock();
    std::lock_guard<std::mutex> lock(shared().mutex);
    return sdk && sdk == shared().sdk ? sdk : nullptr;
}

std::string VQSdk::channelID() const
{
    // Example: a start with no vqChannel gives "200".
    return vqChannelId.value_or(kDefaultChannel);
}

// --- Start -------------------------------------------------------------------

void VQSdk::setAppKey(const VQSDKParam& param, int type, const std::shared_ptr<VQSDKDelegate>& sdkDelegate)
{
    // Both channel ids take the same start value; the requests in this file read only vqChannelId,
    // through channelID.
    vqChannelId = param.vqChannel;
    vqAdChannelId = param.vqChannel;
    version = getVersionName();
    openPay = param.openPay;
    openAds = param.openAd;
    appid = param.appid;
    // The buoy is allowed until a configuration's reward and showbuoy members say otherwise.
    showbuoy = true;
    host::sdkLog("== appid:%s version:%s", appid.value_or("(null)").c_str(), version.c_str());
    // A build whose registries stayed empty could never show an ad: it stops here.
    requireRegisteredAdapters();
    payType = type;
    // Must run before the requests below: a configuration or switch reply that fails is reported
    // through this delegate.
    setDelegate(sdkDelegate);
    // The tracking key is requested on every start, whatever openAds and openPay say.
    startTrack();
    if (openAds) {
        ValueMap body{{"vqChannelId", Value(channelID())},
                      {"vqAppId", Value(appid.value_or(std::string()))},
                      {"versionName", Value(version)},
                      {"rqType", Value(kAdType)}};
        // A weak pointer, so a reply that is still in flight does not keep a replaced facade
        // alive.
        std::weak_ptr<VQSdk> weak = shared_from_this();
        sdk::sendReadingOffTheFrame(
            sdk::openServerConfigRequest(body, kSwitchTimeout), kAdType,
            [](const sdk::Reply& reply) -> std::optional<bool> {
                // With no answer (for example after the 10 s time-out), adSwitchAnswered keeps the
                // switch as it is. With the switch still on, the configuration is then loaded
                // anyway.
                if (!reply.answered) {
                    return std::nullopt;
                }
                // Anything but a non-zero "showAD" (an error page too) switches ads off.
                return host::intValue(host::member(host::member(reply.json, kAdType), "result", "showAD")) != 0;
            },
            [weak](const std::optional<bool>& showAd) {
                if (auto sdk = current(weak)) {
                    sdk->adSwitchAnswered(showAd);
                }
            });
    }
    if (openPay) {
        // The payment side gets the start parameters, the facade as its delegate and the pay type.
        VQPay::sharedPay().setAppId(param, shared_from_this(), type);
    } else {
        host::sdkLog("== pay no open ");
    }
    // Copies are taken so the pool task reads no facade members off the main loop.
    std::string startAppid = appid.value_or(std::string());
    std::string startVersion = version;
    host::dispatchGlobal([startAppid, startVersion] { VQTool::savaEventDataAppid(startAppid, startVersion); });
}

void VQSdk::adSwitchAnswered(const std::optional<bool>& showAd)
{
    // Example: showAd true leaves the switch on; showAd false turns it off for the rest of the
    // process and fails ads with code -4; none changes nothing.
    if (showAd) {
        s_adSwitch = *showAd;
    }
    if (!s_adSwitch) {
        host::sdkLog("== show ad fail");
        if (auto d = delegate()) {
            d->AdItDidFailed(VQError{"--VQSever showAd is NO", -4});
        }
        return;
    }
    host::sdkLog("== show ad finished");
    // The configuration is loaded only once the switch is known to be on, so a server that turned
    // ads off never sees the "iosad" request.
    startGetConfig();
}

void VQSdk::startTrack()
{
    // Each call sends a fresh request; trackFail calls it again to retry.
    ValueMap body{{"vqAppId", Value(appid.value_or(std::string()))},
                  {"versionName", Value(version)},
                  {"rqType", Value(kTrackType)}};
    std::weak_ptr<VQSdk> weak = shared_from_this();
    sdk::sendReadingOffTheFrame(
        sdk::openServerConfigRequest(body, kTrackTimeout), kTrackType,
        [](const sdk::Reply& reply) {
            return host::optionalString(host::member(reply.json, kTrackType, "reyunAppkey"));
        },
        [weak](const std::optional<std::string>& key) {
            if (auto sdk = current(weak)) {
                sdk->trackKeyAnswered(key);
            }
        });
}

void VQSdk::trackKeyAnswered(const std::optional<std::string>& key)
{
    if (key) {
        VQTrack::initWithappKey(*key, kTrackChannel);
        return;
    }
    // A missing key counts as a failure, whether the server gave no answer or left "reyunAppkey"
    // out.
    trackFail();
}

void VQSdk::trackFail()
{
    // With kTrackRetries 10, counts 1 to 10 resend the request and count 11 logs the failure once.
    // Nothing resends after that, so at most 11 requests go out.
    ++requestTrackCount;
    if (requestTrackCount <= kTrackRetries) {
        startTrack();
    } else if (requestTrackCount == kTrackRetries + 1) {
        host::sdkLog("== Load TrackKey Fail");
    }
}

void VQSdk::storeAdControl(const Value& control)
{
    host::UserDefaults& defaults = host::UserDefaults::standard();
    // synchronize flushes the write, so the ad objects find the control on their next read of the
    // defaults.
    defaults.setObject(VQAdViewConfig::kControlKey, control); // none removes it
    defaults.synchronize();
}

void VQSdk::takeRewardAndBuoy(const std::optional<std::string>& rewardText, int buoy)
{
    // Example: reward "8" with showbuoy 0 gives no buoy and reward "8"; no reward with showbuoy 0
    // gives the buoy and reward "5".
    showbuoy = rewardText ? buoy != 0 : true;
    reward = rewardText.value_or(std::string(kDefaultReward));
}

void VQSdk::startGetConfig()
{
    std::weak_ptr<VQSdk> weak = shared_from_this();
    // The files are read on the pool; what they say is taken in on the main loop.
    host::dispatchGlobal([weak] {
        ValueMap saved;
        // The bundled file is read only when no saved file exists, because the && stops at the
        // first false.
        bool hasSaved = sdk::readPlistDictionary(sdk::cachesFilePath(VQAdViewConfig::kCacheFile), saved);
        Value bundled;
        bool hasBundled =
            !hasSaved && sdk::readJsonFile(host::paths::resourceFile(VQAdViewConfig::kBundleFolder,
                                                                     VQAdViewConfig::kBundleFile),
                                           bundled) &&
            host::isDictionary(bundled);
        host::MainLoop::main().post([weak, hasSaved, hasBundled, bundled] {
            std::shared_ptr<VQSdk> sdk = current(weak);
            if (!sdk) {
                return;
            }
            // A saved file alone counts as a configuration, even though its contents are not
            // examined here.
            sdk->_hasConfig = hasSaved;
            if (hasBundled) {
                const Value& iosad = host::member(bundled, kConfigType);
                // The bundle's control, reward and showbuoy are taken even when its networks are
                // unusable.
                storeAdControl(host::member(iosad, "control"));
                sdk->takeRewardAndBuoy(host::optionalString(host::member(iosad, "reward")),
                                       host::intValue(host::member(iosad, "showbuoy")));
                if (VQAdViewConfig::isUsable(iosad)) {
                    // A document of one network is in force too, but is not
                    // kept: the server is asked all the same.
                    sdk->_hasConfig = true;
                    // Only a bundle that names several networks or rates is copied to the cache
                    // file. The next start then finds a saved file and skips the bundle.
                    if (namesSeveralNetworks(iosad)) {
                        VQTool::savaConfigWithResustl(bundled, sdk::cachesFilePath(VQAdViewConfig::kCacheFile),
                                                      kSavedConfigKey);
                    }
                }
                host::sdkLog("== file getConfig finished.");
            }
            // The server is asked in every case, even when a saved or bundled configuration is
            // already in force.
            ValueMap body{{"vqChannelId", Value(sdk->channelID())},
                          {"vqAppId", Value(sdk->appid.value_or(std::string()))},
                          {"versionName", Value(sdk->version)},
                          {"rqType", Value(kConfigType)}};
            host::sdkLog("json:%s", host::json::write(Value(body), true).c_str());
            // The reply is parsed, checked and saved on the URL-loading queue;
            // what it says is taken in on the main loop.
            sdk::sendReadingOffTheFrame(sdk::openServerConfigRequest(body, kDefaultTimeout, kApplicationJson),
                                        kConfigType, readConfigReply, [weak](const ConfigReply& reading) {
                                            if (auto sdk = current(weak)) {
                                                sdk->configAnswered(reading);
                                            }
                                        });
        });
    });
}

// Static and run off the main loop: it touches no facade state, only the reply and the cache file.
VQSdk::ConfigReply VQSdk::readConfigReply(const sdk::Reply& answer)
{
    const Value& reply = answer.json;
    const Value& iosad = host::member(reply, kConfigType);
    ConfigReply reading;
    // Control, reward and showbuoy are read before the usability check, so configAnswered applies
    // them even from an unusable reply.
    reading.control = host::member(iosad, "control");
    reading.reward = host::optionalString(host::member(iosad, "reward"));
    reading.showbuoy = host::intValue(host::member(iosad, "showbuoy"));
    if (!VQAdViewConfig::isUsable(iosad)) {
        return reading;
    }
    // A reply past what the SDK keeps in a file is taken as a malformed one:
    // the configuration in force stays, and nothing of the reply is taken.
    std::string reason;
    if (!sdk::fitsSavedFile(reply, kSavedConfigKey, &reason)) {
        host::sdkLog("== iosad reply refused: it is %s", reason.c_str());
        // The empty reading has a NONE control, no reward and showbuoy 0. configAnswered therefore
        // keeps the stored control but resets reward to "5" and shows the buoy.
        return ConfigReply();
    }
    // The log line chosen depends only on namesSeveralNetworks; the reply is saved either way.
    host::sdkLog(namesSeveralNetworks(iosad) ? "== 获取数据正常" : "== 获取数据错误");
    // The whole reply is written to the cache file before `accepted` is set, so the next start
    // reads it as the saved configuration.
    VQTool::savaConfigWithResustl(reply, sdk::cachesFilePath(VQAdViewConfig::kCacheFile), kSavedConfigKey);
    reading.accepted = true;
    return reading;
}

void VQSdk::configAnswered(const ConfigReply& reading)
{
    // A reply without a control leaves the stored one in place; a present one replaces it.
    if (reading.control.getType() != Value::Type::NONE) {
        storeAdControl(reading.control);
    }
    takeRewardAndBuoy(reading.reward, reading.showbuoy);
    if (reading.accepted) {
        _hasConfig = true;
    }
    std::shared_ptr<VQSDKDelegate> d = delegate();
    // Example: with no saved file, a usable one-network bundle and an unusable reply, _hasConfig
    // is still true and the delegate hears AdInitDidFinished.
    if (_hasConfig) {
        host::sdkLog("== ad init success");
        if (d) {
            d->AdInitDidFinished();
        }
        return;
    }
    // Nothing to show ads with: the start of ads failed.
    host::sdkLog("== server getConfig fail, file getConfig");
    if (d) {
        d->AdItDidFailed(VQError{"--VQSever adConfig is nil", -5});
    }
}

void VQSdk::setDelegate(const std::shared_ptr<VQSDKDelegate>& sdkDelegate)
{
    // Held weakly: the facade does not keep the game's delegate alive, and relays go nowhere once
    // it is gone.
    _delegate = sdkDelegate;
    std::shared_ptr<VQSdk> self = shared_from_this();
    if (adview) {
        adview->setDelegate(self);
    }
    if (instlmanager) {
        instlmanager->setDelegate(self);
    }
    if (videoManager) {
        videoManager->setDelegate(self);
    }
    // The payment side is pointed at the facade even when payment was not opened.
    VQPay::sharedPay().setDelegate(self);
}

// --- Ads -----------------------------------------------------------------------

VQSdk& VQSdk::requestAdWithAdType(int type, const std::shared_ptr<VQSDKDelegate>& sdkDelegate,
                                  const std::shared_ptr<host::ui::ViewController>& controller)
{
    // The delegate is stored directly: ad objects that already exist are not re-pointed, unlike in
    // setDelegate.
    bennerIsShow = false;
    viewController = controller;
    openAds = true;
    _delegate = sdkDelegate;
    // The delegate and controller are still recorded while ads are off, but no ad object is made.
    if (!s_adSwitch) {
        return *this;
    }
    std::shared_ptr<VQSdk> self = shared_from_this();
    switch (type) {
    case kBanner:
        // A new banner replaces the earlier shared pointer. The interstitial and video managers
        // come back by reference and are held by raw pointer, so the facade never deletes them.
        adview = VQAdBannerView::requestAdViewViewWithDelegate(self, controller);
        break;
    case kInterstitial:
        instlmanager = &VQAdInstlManager::managerWithDelegate(self, controller);
        break;
    case kVideo:
        videoManager = &VQAdVideoManager::managerWithDelegate(self, controller);
        break;
    // Unknown types only record the delegate and controller.
    default:
        break;
    }
    return *this;
}

bool VQSdk::showBannerWithPoint(host::ui::Point point)
{
    if (!s_adSwitch) {
        return false;
    }
    // Set before the null check, so a show asked for before the banner exists is still recorded
    // even though false is returned.
    bennerIsShow = true;
    if (!adview) {
        return false;
    }
    adview->showBannerWithPoint(point);
    return true;
}

bool VQSdk::showBannerWithPointType(int type)
{
    if (!s_adSwitch) {
        return false;
    }
    bennerIsShow = true;
    if (!adview) {
        return false;
    }
    adview->showBannerWithPointType(type);
    return true;
}

void VQSdk::stopBannerDelegate()
{
    if (adview) {
        // The banner stops calling the facade before it leaves the view.
        adview->stopDelegate();
        adview->removeFromSuperview();
    }
    adview = nullptr;
}

void VQSdk::hideBenner()
{
    // Not guarded by the ad switch, unlike the show calls.
    if (adview) {
        adview->removeFromSuperview();
        adview->requestAd();
    }
}

bool VQSdk::instlIsReady()
{
    // The switch is tested first, so a manager is not consulted while ads are off.
    return s_adSwitch && instlmanager && instlmanager->isReady();
}

void VQSdk::instlLoadAdShow()
{
    if (s_adSwitch && instlmanager) {
        instlmanager->instlLoadAdShow();
    }
}

bool VQSdk::loadAdInstlView()
{
    return s_adSwitch && instlmanager && instlmanager->loadAdInstl();
}

bool VQSdk::showAdInstlView()
{
    return s_adSwitch && instlmanager && instlmanager->showAdInstl();
}

void VQSdk::stopInstlDelegate()
{
    if (instlmanager) {
        instlmanager->stopDelegate();
    }
    // Only the pointer is dropped; the manager object is not deleted here.
    instlmanager = nullptr;
}

void VQSdk::videoLoadAdShow()
{
    if (s_adSwitch && videoManager) {
        videoManager->videoLoadAdShow();
    }
}

bool VQSdk::loadAdVideo()
{
    return s_adSwitch && videoManager && videoManager->loadAdVideo();
}

bool VQSdk::showAdVideo()
{
    return s_adSwitch && videoManager && videoManager->showAdVideo();
}

bool VQSdk::videoIsReady()
{
    return s_adSwitch && videoManager && videoManager->isReady();
}

void VQSdk::stopVideoDelegate()
{
    // Only the pointer is dropped.
    videoManager = nullptr;
}

void VQSdk::stopAll()
{
    // Banner, interstitial, video: each stop is independent, so the order changes nothing.
    stopBannerDelegate();
    stopInstlDelegate();
    stopVideoDelegate();
}

// --- Relays of the ad objects ----------------------------------------------------

void VQSdk::bannerDidReceiveAdView(VQAdBannerView&)
{
    if (auto d = delegate()) {
        d->bannerDidReceiveAdView();
    }
}

bool VQSdk::bannerFailRequestAdView(VQAdBannerView&, const std::optional<VQAdError>& error)
{
    if (auto d = delegate()) {
        d->bannerFailRequestAdView(error);
    }
    // Answers true whether or not a delegate was there to hear the failure.
    return true;
}

void VQSdk::bannerDidPresentAd(VQAdBannerView&)
{
    if (auto d = delegate()) {
        d->bannerDidPresentAd();
    }
}

void VQSdk::bannerDidDismissAd(VQAdBannerView&)
{
    if (auto d = delegate()) {
        d->bannerDidDismissAd();
    }
}

void VQSdk::bannerApplicationWillEnterBackground(VQAdBannerView&)
{
    if (auto d = delegate()) {
        d->bannerApplicationWillEnterBackground();
    }
}

void VQSdk::interstitialDidLoadAd(VQAdInstlManager&)
{
    if (auto d = delegate()) {
        d->interstitialDidLoadAd();
    }
}

bool VQSdk::interstitialFailToLoadAd(VQAdInstlManager&, const std::optional<VQAdError>& error)
{
    // The reload is queued before the delegate hears of the failure. At run time loadAdInstlView
    // rechecks the switch and the manager, so a manager stopped meanwhile is skipped.
    reloadNextFrame(_instlReload, [](VQSdk& sdk) { sdk.loadAdInstlView(); });
    if (auto d = delegate()) {
        d->interstitialFailToLoadAd(error);
    }
    return true;
}

void VQSdk::interstitialDidPresentScreen(VQAdInstlManager&)
{
    if (auto d = delegate()) {
        d->interstitialDidPresentScreen();
    }
}

void VQSdk::interstitialDidDismissScreen(VQAdInstlManager&)
{
    // A closed interstitial is reloaded at once, in the same call, before the delegate hears of
    // the close.
    loadAdInstlView();
    if (auto d = delegate()) {
        d->interstitialDidDismissScreen();
    }
}

void VQSdk::interstitialApplicationWillEnterBackground(VQAdInstlManager&)
{
    if (auto d = delegate()) {
        d->interstitialApplicationWillEnterBackground();
    }
}

void VQSdk::videoDidLoadAd(VQAdVideoManager&)
{
    if (auto d = delegate()) {
        d->videoDidLoadAd();
    }
}

bool VQSdk::videoFailToLoadAd(VQAdVideoManager&, const std::optional<VQAdError>& error)
{
    reloadNextFrame(_videoReload, [](VQSdk& sdk) { sdk.loadAdVideo(); });
    if (auto d = delegate()) {
        d->videoFailToLoadAd(error);
    }
    return true;
}

void VQSdk::videoDidPresentScreen(VQAdVideoManager&)
{
    if (auto d = delegate()) {
        d->videoDidPresentScreen();
    }
}

void VQSdk::videoDidDismissScreen(VQAdVideoManager&)
{
    loadAdVideo();
    if (auto d = delegate()) {
        d->videoDidDismissScreen();
    }
}

void VQSdk::videoApplicationWillEnterBackground(VQAdVideoManager&)
{
    if (auto d = delegate()) {
        d->videoApplicationWillEnterBackground();
    }
}

void VQSdk::videoRewardCompleted(VQAdVideoManager&)
{
    std::shared_ptr<VQSDKDelegate> d = delegate();
    if (!d) {
        return;
    }
    // The reward is none only before any configuration is taken in, since takeRewardAndBuoy always
    // sets it. Example: a reward earned before then reports rewardNum "0" and keeps "0".
    if (!reward) {
        reward = std::string("0");
    }
    d->videoRewardCompleted(ValueMap{{"rewardNum", Value(*reward)}});
}

// --- Payment and login ---------------------------------------------------------------

void VQSdk::payWithProduct(const VQPayParamsPtr& product)
{
    // A null product is ignored: nothing is paid and nothing is tracked.
    if (!product) {
        return;
    }
    VQPay& pay = VQPay::sharedPay();
    pay.setJson(json);
    pay.setRootVc(viewController);
    pay.payWithProduct(product);
    // The start of the payment is tracked after the payment side has been asked, with the product
    // id as text and the price in yuan.
    VQTrack::setPaymentStart(std::to_string(product->productId), "vqPay", "CNY", yuan(product->price));
}

void VQSdk::restoreCompleted(const VQPayParamsPtr& product)
{
    VQPay::sharedPay().restoreCompleted(product);
}

bool VQSdk::payResult(const std::string& url, const std::string& sourceApplication)
{
    return VQPay::sharedPay().payResult(url, sourceApplication);
}

void VQSdk::loginWithVc(const std::shared_ptr<host::ui::ViewController>& controller)
{
    VQPay::sharedPay().loginWithVc(controller);
}

void VQSdk::logout()
{
    VQPay::sharedPay().logout();
}

void VQSdk::submitExtraData(const VQUserExtraData& data)
{
    // callType 1 only fires tracking events and posts nothing. Example: roleLevel "5" fires
    // event_1, "10" fires event_2, and any other level fires nothing.
    if (data.callType == 1) {
        int level = data.roleLevel ? host::intValue(Value(*data.roleLevel)) : 0;
        if (level == 5) {
            VQTrack::setEvent("event_1");
        } else if (level == 10) {
            VQTrack::setEvent("event_2");
        }
        return;
    }
    // Each missing field gets the fallback shown. A start without appid sends "200" as "a", the
    // same text as the default channel.
    ValueMap role{{"a", sdk::textOr(appid, kDefaultChannel)},
                  {"b", Value(channelID())},
                  {"c", sdk::textOr(data.userId, "unknow")},
                  {"d", sdk::textOr(data.roleId, "1")},
                  {"e", Value(host::device::advertisingIdentifier())},
                  {"f", sdk::textOr(data.roleName, "1")},
                  {"g", sdk::textOr(data.serverId, "1")},
                  {"h", sdk::textOr(data.serverName, "server1")},
                  {"i", sdk::textOr(data.roleLevel, "1")},
                  {"zoneId", sdk::textOr(data.zoneId, "1")},
                  {"zoneName", sdk::textOr(data.zoneName, "zone1")},
                  {"gameName", sdk::textOr(data.gameName, "1")}};
    // The version member is a fixed "1.1.0", not the SDK's kVersion.
    ValueMap body{{"role", Value(role)}, {"version", Value(ValueMap{{"a", Value("1.1.0")}})}};
    // The answer is not used.
    host::http::send(sdk::jsonPost(sdk::openServerURL(kExtraDataPath), Value(body), kDefaultTimeout, kApplicationJson),
                     [](const host::http::Response&) {});
}

Value VQSdk::getCustomParam()
{
    return VQTool::getCustomParamAppid(appid.value_or(std::string()));
}

// --- Relays of the payment side --------------------------------------------------------

void VQSdk::PayInitDidFinished(const std::optional<ValueVector>& result)
{
    if (auto d = delegate()) {
        d->PayInitDidFinished(result);
    }
}

void VQSdk::PayInitDidFailed(const VQError& error)
{
    if (auto d = delegate()) {
        d->PayInitDidFailed(error);
    }
}

void VQSdk::paySuccessWithProduct(const VQPayParamsPtr& product)
{
    // A null product is tracked as id "0" and amount 0 before the delegate hears.
    VQTrack::setPayment(product ? std::to_string(product->productId) : std::string("0"), "vqPay", "CNY",
                        product ? yuan(product->price) : 0.0f);
    if (auto d = delegate()) {
        d->paySuccessWithProduct(product);
    }
}

void VQSdk::payFailedWithProduct(const VQPayParamsPtr& product)
{
    if (auto d = delegate()) {
        d->payFailedWithProduct(product);
    }
}

void VQSdk::RegisterSuccess(const Value& reply)
{
    // The id is kept on the facade, and tracking falls back to the device id when the reply has
    // none. No delegate call is made for a registration.
    userId = accountIdOf(reply);
    VQTrack::setRegisterWithAccountID(userId ? *userId : VQTrack::getDeviceId());
}

void VQSdk::LoginSuccessCallBack(const Value& reply)
{
    std::optional<std::string> id = accountIdOf(reply);
    host::UserDefaults& defaults = host::UserDefaults::standard();
    // The stored id always matches the latest login reply: it is written when the reply has one
    // and removed when it has none.
    if (id) {
        defaults.setString(kUserIdKey, *id);
    } else {
        defaults.removeObject(kUserIdKey);
    }
    defaults.synchronize();
    VQTrack::setLoginWithAccountID(id);
    if (auto d = delegate()) {
        d->LoginSuccessCallBack(reply);
    }
}

void VQSdk::LoginFailed()
{
    if (auto d = delegate()) {
        d->LoginFailed();
    }
}

void VQSdk::Logout()
{
    if (auto d = delegate()) {
        d->Logout();
    }
}

void VQSdk::CenterDidCloseCallBack()
{
    if (auto d = delegate()) {
        d->CenterDidCloseCallBack();
    }
}

void VQSdk::CenterDidShowCallBack()
{
    if (auto d = delegate()) {
        d->CenterDidShowCallBack();
    }
}

// --- The floating video button ---------------------------------------------------------------

void VQSdk::showVideoBuoy(const std::shared_ptr<host::ui::ViewController>& controller)
{
    // With the buoy turned off or no controller, nothing changes, not even viewController.
    if (!showbuoy || !controller) {
        return;
    }
    viewController = controller;
    // The observer is added once per facade. It captures `this`, and resetForTesting removes it.
    if (!_observingOrientation) {
        _observingOrientation = true;
        host::NotificationCenter::defaultCenter().addObserver(this, host::kOrientationDidChangeNotification,
                                                              [this](const host::Notification&) {
                                                                  deviceOrientationDidChange();
                                                              });
    }
    if (bannerMV) {
        bannerMV->removeFromSuperview(); // one button at a time
    }
    bool pad = host::device::idiom() == host::InterfaceIdiom::Pad;
    // Example: on a pad the button is 70×70 at (0, 80) with a menu 100 wide; on other devices it
    // is 60×60 with a menu 97 wide.
    double side = pad ? 70 : 60;
    float menuWidth = pad ? 100 : 97;
    bannerMV = std::make_shared<VQVideoBuoy>(host::ui::Rect(0, 80, side, side), menuWidth, controller);
    host::ui::View* view = controller->view();
    // The button's bounds start as the view's current size; orientation changes update them.
    bannerMV->w = static_cast<float>(view->frame().width());
    bannerMV->h = static_cast<float>(view->frame().height());
    view->addSubview(bannerMV);
}

void VQSdk::deviceOrientationDidChange()
{
    if (!bannerMV) {
        return;
    }
    host::DeviceOrientation o = host::device::orientation();
    // Upside-down, face-up, face-down and a repeat of the last orientation leave the button as it
    // is.
    if (o == host::DeviceOrientation::PortraitUpsideDown || o == host::DeviceOrientation::FaceUp ||
        o == host::DeviceOrientation::FaceDown || static_cast<int64_t>(o) == bannerMV->lastOrientation) {
        return;
    }
    // An open menu is closed instead of moving the button. lastOrientation is still updated, so a
    // repeat of this orientation is then ignored and the button keeps its place.
    if (bannerMV->bShowMenu) {
        bannerMV->bShowMenu = false;
        bannerMV->showMenu(false, 0.3f, [] {});
    } else {
        // Without a loaded view the frame is empty, so w and h become 0.
        host::ui::Rect frame = viewController && viewController->isViewLoaded() ? viewController->view()->frame()
                                                                                : host::ui::Rect();
        if (o == host::DeviceOrientation::LandscapeLeft || o == host::DeviceOrientation::LandscapeRight) {
            // In landscape the frame's width and height are swapped into w and h.
            bannerMV->w = static_cast<float>(frame.height());
            bannerMV->h = static_cast<float>(frame.width());
        } else if (o == host::DeviceOrientation::Portrait) {
            bannerMV->w = static_cast<float>(frame.width());
            bannerMV->h = static_cast<float>(frame.height());
        }
        bannerMV->computeOfLocation([] {});
    }
    bannerMV->lastOrientation = static_cast<int64_t>(o);
}

void VQSdk::toLevel()
{
    if (bannerMV) {
        // Hides the button without removing it, so exitLevel can show the same button again.
        bannerMV->setHidden(true);
    }
}

void VQSdk::exitLevel()
{
    if (bannerMV) {
        bannerMV->setHidden(false);
    }
}
