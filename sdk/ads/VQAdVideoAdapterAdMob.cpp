/*
 * Runs the rewarded-video adapter over the client library's one shared rewarded video. classObject
 * makes a new adapter for each creation, and load() registers it in the video registry.
 * loadAdVideo makes the adapter the shared video's delegate and starts a request for the record's
 * video id; showAdVideo presents that video. The client's callbacks come back here and pass
 * through the callback gate before they become video events, so a result is reported only when the
 * gate lets it through.
 */
#include "sdk/ads/VQAdVideoAdapterAdMob.h"

#include "host/ads/ClientLibraries.h"
#include "host/runtime/Log.h"
#include "host/runtime/WallClock.h"
#include "host/ui/ViewController.h"
#include "sdk/ads/VQAdNetworkConfig.h"
#include "sdk/ads/VQAdNetworkRegistry.h"
#include "sdk/ads/VQAdVideoManager.h"

namespace admob = host::ads::admob;

const VQAdapterClass& VQAdVideoAdapterAdMob::classObject()
{
    static const VQAdapterClass cls("VQAdVideoAdapterAdMob", adNetworkAdapterType(),
                                    [] { return std::make_shared<VQAdVideoAdapterAdMob>(); });
    return cls;
}

void VQAdVideoAdapterAdMob::load()
{
    VQAdNetworkRegistry::registerClass(classObject(), VQAdNetworkRegistry::sharedVideoRegistry().videoDic());
}

bool VQAdVideoAdapterAdMob::loadAdVideo(const Controller& controller)
{
    // Fails without reporting an event, so only the caller sees the false.
    if (!controller || !host::clients::isLinked(admob::kRewardedVideoClass) ||
        !host::clients::isLinked(admob::kRequestClass)) {
        return false;
    }
    _parent = controller;
    _videoAd = admob::RewardedVideo::sharedInstance();
    // The shared video has one delegate, so a later adapter's load takes the callbacks away from
    // this one.
    _videoAd->setDelegate(std::static_pointer_cast<VQAdVideoAdapterAdMob>(shared_from_this()));
    std::shared_ptr<admob::Request> request = admob::Request::request();
    if (std::shared_ptr<VQAdVideoManagerDelegate> listener = delegate()) {
        std::string device = listener->videotestDevices();
        if (!device.empty()) {
            request->testDevices = {device};
        }
    }
    std::shared_ptr<VQAdNetworkConfig> record = netConfig();
    _gate.loadStarted();
    // With no record, the id is empty and the load is still started.
    _videoAd->loadRequest(*request, record ? recordText(record->videoID) : std::string());
    host::sdkLog("== Admob video start loading ...");
    return true;
}

bool VQAdVideoAdapterAdMob::showAdVideo(const Controller& controller)
{
    // An unusable controller is reported as a failure, whereas a video that is not yet ready only
    // answers false.
    if (!isUsableController(controller)) {
        reportEvent(kVideoFailed);
        return false;
    }
    if (!isReady()) {
        return false;
    }
    _gate.showStarted();
    _videoAd->presentFromRootViewController(controller.get());
    return true;
}

bool VQAdVideoAdapterAdMob::isReady()
{
    return _videoAd && _videoAd->isReady();
}

void VQAdVideoAdapterAdMob::rewardedVideoDidReceiveAd(admob::RewardedVideo&)
{
    if (_gate.takeLoadResult()) {
        reportEvent(kVideoLoaded);
    }
}

void VQAdVideoAdapterAdMob::rewardedVideoDidOpen(admob::RewardedVideo&)
{
    _openDate = host::wallclock::secondsSince1970();
    if (_gate.take(VQAdCallbackGate::kShown)) {
        reportEvent(kVideoShown);
    }
}

void VQAdVideoAdapterAdMob::rewardedVideoDidClose(admob::RewardedVideo&)
{
    _closeDate = host::wallclock::secondsSince1970();
    if (_gate.take(VQAdCallbackGate::kClosed)) {
        reportEvent(kVideoClosed);
    }
}

void VQAdVideoAdapterAdMob::rewardedVideoDidRewardUser(admob::RewardedVideo&, const std::string&, double)
{
    if (_gate.take(VQAdCallbackGate::kRewarded)) {
        reportEvent(kVideoRewarded);
    }
}

void VQAdVideoAdapterAdMob::rewardedVideoWillLeaveApplication(admob::RewardedVideo&)
{
    // Not passed through the gate, so every leave callback is reported.
    reportEvent(kVideoLeavingApp);
}

void VQAdVideoAdapterAdMob::rewardedVideoDidFailToLoad(admob::RewardedVideo&, const host::ads::ClientError& error)
{
    if (_gate.takeLoadResult()) {
        reportEvent(kVideoFailed, adErrorOf(error));
    }
}
