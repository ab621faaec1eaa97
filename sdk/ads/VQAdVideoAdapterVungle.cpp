/*
 * Connects the single shared Vungle client to the video manager's adapter calls. loadAdVideo
 * resets the per-load flags and arms a 20 s timeout. On the first load it then starts the client
 * and makes this adapter its delegate; on later loads it reports loaded at once if an ad is
 * already playable. The client's playable-changed and cached-ad callbacks answer a pending load
 * through reportLoaded, which clears _callBack and _isOvertime so later news and the timeout stay
 * silent. showAdVideo opens the callback gate and plays with fixed options, and the gate lets each
 * of shown, closed and rewarded through once per show.
 */
#include "sdk/ads/VQAdVideoAdapterVungle.h"

#include "host/runtime/Json.h"
#include "host/runtime/Log.h"
#include "host/ui/ViewController.h"
#include "sdk/ads/VQAdNetworkConfig.h"
#include "sdk/ads/VQAdNetworkRegistry.h"

namespace vungle = host::ads::vungle;
using e2d::Value;

const VQAdapterClass& VQAdVideoAdapterVungle::classObject()
{
    static const VQAdapterClass cls("VQAdVideoAdapterVungle", adNetworkAdapterType(),
                                    [] { return sharedVungle(); });
    return cls;
}

void VQAdVideoAdapterVungle::load()
{
    VQAdNetworkRegistry::registerClass(classObject(), VQAdNetworkRegistry::sharedVideoRegistry().videoDic());
}

std::shared_ptr<VQAdVideoAdapterVungle> VQAdVideoAdapterVungle::self()
{
    return std::static_pointer_cast<VQAdVideoAdapterVungle>(shared_from_this());
}

bool VQAdVideoAdapterVungle::loadAdVideo(const Controller&)
{
    _isShow = false;
    _isLoadSuccess = false;
    _isFileReady = false;
    _callBack = false;
    _playability.reset();
    // Stays true until a loaded or failed report clears it. If the timer fires while it is still
    // set, timeoutCheck reports a failure.
    _isOvertime = true;
    _timeout.arm<VQAdVideoAdapterVungle>(kLoadTimeout, self(), [](VQAdVideoAdapterVungle& a) { a.timeoutCheck(); });

    std::shared_ptr<vungle::Sdk> sdk = vungle::Sdk::shared();
    // On later loads the client is already started and its delegate set, so only its current
    // playability is asked. When nothing is playable yet, the owed _callBack lets the next
    // playable or cached news answer the load.
    if (_isInit) {
        _callBack = true;
        host::sdkLog("== Vungle video start loading... 2");
        if (sdk->isAdPlayable()) {
            reportLoaded();
        }
    } else {
        std::shared_ptr<VQAdNetworkConfig> record = netConfig();
        // Without a network record the client is started with an empty app id.
        sdk->startWithAppId(record ? recordText(record->key) : std::string());
        sdk->setDelegate(self());
        host::sdkLog("== Vungle video start loading... 1");
        _isInit = true;
        _callBack = true;
    }
    return true;
}

void VQAdVideoAdapterVungle::reportLoaded()
{
    _callBack = false;
    _isOvertime = false;
    reportEvent(kVideoLoaded);
}

bool VQAdVideoAdapterVungle::showAdVideo(const Controller& controller)
{
    _isShow = true;
    _gate.showStarted();
    e2d::ValueMap options{
        {vungle::kPlayUserKey, Value("user")},
        {vungle::kPlayIncentivizedKey, Value(true)},
        {vungle::kPlayPlacementKey, Value("StoreFront")},
        {vungle::kPlayAlertCloseTextKey, Value("确定")},
        {vungle::kPlayAlertTitleKey, Value("广告还没有播放完成，退出无法获得奖励")},
        {vungle::kPlayExtraInfoKey, Value(e2d::ValueVector{Value("21"), Value("Female")})},
    };
    vungle::Sdk::shared()->playAd(controller.get(), options);
    return true;
}

void VQAdVideoAdapterVungle::timeoutCheck()
{
    if (_isOvertime) {
        host::sdkLog("== Vungle load time out");
        // Cleared before the report: the manager may start the next load from it.
        _isOvertime = false;
        reportEvent(kVideoFailed);
    }
}

void VQAdVideoAdapterVungle::vungleAdPlayableChanged(bool playable)
{
    // A repeat is dropped: true followed by true reports nothing new. _playability is reset at
    // each load, so the first news after a load always counts.
    bool repeated = _playability && *_playability == playable;
    _playability = playable;
    if (repeated) {
        return;
    }
    if (playable) {
        _isFileReady = true;
        // This path and the cached-ad path each skip when the other has already fired. For
        // example, if the cached news comes first it reports and sets _isLoadSuccess, so a later
        // playable=true is skipped.
        if (!_isLoadSuccess && _callBack) {
            reportLoaded();
        }
        return;
    }
    _isFileReady = false;
    _isLoadSuccess = false;
    // Losing playability after a show has begun is not treated as a load error.
    if (!_isShow) {
        // Cleared so the pending timeout does not report a second failure for this load.
        _isOvertime = false;
        reportEvent(kVideoFailed);
    }
}

void VQAdVideoAdapterVungle::vungleCachedAdAvailable()
{
    _isLoadSuccess = true;
    if (!_isFileReady && _callBack) {
        reportLoaded();
    }
}

void VQAdVideoAdapterVungle::vungleWillShowAd()
{
    if (_gate.take(VQAdCallbackGate::kShown)) {
        reportEvent(kVideoShown);
    }
}

void VQAdVideoAdapterVungle::vungleWillCloseAd(const e2d::ValueMap& viewInfo)
{
    if (!_gate.take(VQAdCallbackGate::kClosed)) {
        return;
    }
    reportEvent(kVideoClosed);
    auto completed = viewInfo.find("completedView");
    // The reward needs a nonzero "completedView" in the close info. It is always reported after
    // the closed event.
    if (completed != viewInfo.end() && host::intValue(completed->second) != 0 &&
        _gate.take(VQAdCallbackGate::kRewarded)) {
        reportEvent(kVideoRewarded);
    }
}
