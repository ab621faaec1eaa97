/*
 * Runs the single process-wide rewarded adapter over the Unity client's class-level calls.
 * loadAdVideo arms a time-out and then either initialises the client with the record's key or,
 * when the client is already initialised, reports loaded at once if a video is ready. _isOvertime
 * marks a load that is still waiting; the ready callback or the time-out, whichever comes first,
 * clears it. _isLoadFinished counts ready callbacks, so only the first one after initialisation or
 * a video start reports loaded.
 */
#include "sdk/ads/VQAdVideoAdapterUnity.h"

#include "host/ads/ClientLibraries.h"
#include "host/runtime/Log.h"
#include "host/ui/ViewController.h"
#include "sdk/ads/VQAdNetworkConfig.h"
#include "sdk/ads/VQAdNetworkRegistry.h"

namespace unity = host::ads::unity;

const VQAdapterClass& VQAdVideoAdapterUnity::classObject()
{
    static const VQAdapterClass cls("VQAdVideoAdapterUnity", adNetworkAdapterType(), [] { return sharedUnity(); });
    return cls;
}

void VQAdVideoAdapterUnity::load()
{
    VQAdNetworkRegistry::registerClass(classObject(), VQAdNetworkRegistry::sharedVideoRegistry().videoDic());
}

std::shared_ptr<VQAdVideoAdapterUnity> VQAdVideoAdapterUnity::self()
{
    return std::static_pointer_cast<VQAdVideoAdapterUnity>(shared_from_this());
}

bool VQAdVideoAdapterUnity::loadAdVideo(const Controller&)
{
    if (!host::clients::isLinked(unity::kAdsClass)) {
        return false;
    }
    _isOvertime = true;
    // If the check fires while _isOvertime is still true, the load fails once. A ready callback
    // before then clears the flag, so the check does nothing.
    _timeout.arm<VQAdVideoAdapterUnity>(kLoadTimeout, self(), [](VQAdVideoAdapterUnity& a) {
        if (a._isOvertime) {
            host::sdkLog("== unity load time out");
            a._isOvertime = false;
            a.reportEvent(kVideoFailed);
        }
    });
    if (unity::isInitialized()) {
        host::sdkLog("== unity start loading ...2 ");
        if (unity::isReady()) {
            host::sdkLog("== unity start loading ...3");
            _isOvertime = false;
            // When the client is initialised but not ready, nothing is reported here; the ready
            // callback or the time-out decides the result.
            reportEvent(kVideoLoaded);
        }
    } else {
        std::shared_ptr<VQAdNetworkConfig> record = netConfig();
        unity::initialize(record ? recordText(record->key) : std::string(), self());
        unity::setDebugMode(false);
        // Reset only when initialising, so a load on an initialised client keeps the count. For
        // example, after one ready callback the count is 1, and a second ready callback makes it 2
        // and reports nothing.
        _isLoadFinished = 0;
        host::sdkLog("== unity start loading ...");
    }
    return true;
}

bool VQAdVideoAdapterUnity::showAdVideo(const Controller& controller)
{
    if (!isUsableController(controller)) {
        reportEvent(kVideoFailed);
        return false;
    }
    if (!unity::isReady()) {
        return false;
    }
    _gate.showStarted();
    unity::show(controller.get());
    return true;
}

bool VQAdVideoAdapterUnity::isReady()
{
    return unity::isReady();
}

void VQAdVideoAdapterUnity::unityAdsReady()
{
    _isLoadFinished += 1;
    _isOvertime = false;
    if (_isLoadFinished == 1) {
        reportEvent(kVideoLoaded);
    }
}

void VQAdVideoAdapterUnity::unityAdsDidStart()
{
    // Zeroing the count here lets the next ready callback after this video report loaded again.
    _isLoadFinished = 0;
    if (_gate.take(VQAdCallbackGate::kShown)) {
        reportEvent(kVideoShown);
    }
}

void VQAdVideoAdapterUnity::unityAdsDidFinish(int state)
{
    // A completed video reports the reward before the close; any other state only reports the
    // close.
    if (state == unity::kFinishCompleted && _gate.take(VQAdCallbackGate::kRewarded)) {
        reportEvent(kVideoRewarded);
    }
    if (_gate.take(VQAdCallbackGate::kClosed)) {
        reportEvent(kVideoClosed);
    }
}
