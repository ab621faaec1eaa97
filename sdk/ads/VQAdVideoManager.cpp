/*
 * Specialises the shared VQAdManager for videos. The base class handles choosing the network, and
 * this class supplies the createAdapter, loadWith, handleEvent, reload and reportFailure hooks. A
 * load clears _isready, the failure count and the load-and-show flag, then chooses, creates and
 * loads in that order. Adapter events go to the base's receive and come back through handleEvent,
 * which maps each code to one delegate message. Load failures go to the base's handleLoadFailure.
 * The delegate is held weakly and locked again for each message, so a delegate that has been
 * released simply hears nothing.
 */
#include "sdk/ads/VQAdVideoManager.h"

#include "host/runtime/Log.h"

namespace {

const char* const kAdapterPrefix = "VQAdVideoAdapter";

} // namespace

VQAdVideoManager::VQAdVideoManager() : VQAdManager(VQAdKind::Video, kAdapterPrefix) {}

VQAdVideoManager& VQAdVideoManager::sharedManager()
{
    // Never deleted, so the manager stays valid during static destruction at process exit.
    static VQAdVideoManager* manager = new VQAdVideoManager();
    return *manager;
}

VQAdVideoManager& VQAdVideoManager::managerWithDelegate(const std::shared_ptr<VQAdVideoManagerDelegate>& delegate,
                                                        const Controller& controller)
{
    return sharedManager().initWithDelegate(delegate, controller);
}

void VQAdVideoManager::resetForTesting()
{
    VQAdVideoManager& manager = sharedManager();
    manager.resetManager();
    // resetManager belongs to the base class, while the delegate is this class's own field, so it
    // is cleared here.
    manager._delegate.reset();
}

VQAdVideoManager& VQAdVideoManager::initWithDelegate(const std::shared_ptr<VQAdVideoManagerDelegate>& delegate,
                                                     const Controller& controller)
{
    _delegate = delegate;
    _parent = controller;
    choice().isAllAdapterInit = false;
    loadAdVideo();
    return *this;
}

void VQAdVideoManager::setDelegate(const std::weak_ptr<VQAdVideoManagerDelegate>& delegate)
{
    _delegate = delegate;
    if (std::shared_ptr<VQAdVideoAdapter> adapter = currAdapter()) {
        // Adapters created later get the delegate through createAdapter; this call updates the
        // adapter that already exists.
        adapter->setDelegate(delegate);
    }
}

bool VQAdVideoManager::isReady()
{
    std::shared_ptr<VQAdVideoAdapter> adapter = currAdapter();
    return adapter && adapter->isReady();
}

bool VQAdVideoManager::loadAdVideo()
{
    _isready = false;
    failures() = 0;
    _isLoadAndShow = false;
    // chooseForLoad and currAdapterLoad must run before loadCurrent, which does nothing when no
    // current adapter results.
    chooseForLoad();
    currAdapterLoad();
    loadCurrent();
    return true;
}

bool VQAdVideoManager::showAdVideo()
{
    // For example, with no current adapter isReady is false, so a load runs with isAllAdapterInit
    // set. If there is still no adapter after it, show answers false.
    if (!isReady()) {
        choice().isAllAdapterInit = true;
        loadAdVideo();
    }
    std::shared_ptr<VQAdVideoAdapter> adapter = currAdapter();
    return adapter && adapter->showAdVideo(_parent);
}

void VQAdVideoManager::videoLoadAdShow()
{
    // Set before the load so that kVideoLoaded makes AdVideoIsShow show. A plain loadAdVideo
    // clears it again, which cancels the pending show.
    _isLoadAndShow = true;
    nextNetworkAdapter();
    currAdapterLoad();
    loadCurrent();
}

void VQAdVideoManager::AdVideoIsShow()
{
    std::shared_ptr<VQAdVideoAdapter> adapter = currAdapter();
    if (_isLoadAndShow && adapter) {
        adapter->showAdVideo(_parent);
    }
}

void VQAdVideoManager::adapterDidGetEvent(const std::shared_ptr<VQAdVideoAdapter>& adapter, int code,
                                          const std::optional<VQAdError>& error)
{
    receive(adapter, code, error);
}

std::shared_ptr<VQAdVideoAdapter> VQAdVideoManager::currAdapter() const
{
    return std::static_pointer_cast<VQAdVideoAdapter>(_currAdapter);
}

std::shared_ptr<VQAdVideoAdapter> VQAdVideoManager::lastAdapter() const
{
    return std::static_pointer_cast<VQAdVideoAdapter>(_lastAdapter.lock());
}

std::shared_ptr<VQAdAdapter> VQAdVideoManager::createAdapter(const std::shared_ptr<VQAdNetworkConfig>& record)
{
    if (!record || !record->videoClass) {
        return nullptr;
    }
    // For the Vungle and YouMi classes the factory returns the process-wide instance, so
    // "creating" one re-initialises that shared adapter.
    std::shared_ptr<VQAdVideoAdapter> adapter = record->videoClass->allocateAs<VQAdVideoAdapter>();
    if (adapter) {
        adapter->initWithIndtlDelegate(_delegate, this, record, &config());
    }
    return adapter;
}

bool VQAdVideoManager::loadWith(const std::shared_ptr<VQAdAdapter>& adapter)
{
    return std::static_pointer_cast<VQAdVideoAdapter>(adapter)->loadAdVideo(_parent);
}

void VQAdVideoManager::loadCurrent()
{
    if (_currAdapter) {
        loadHoldingEvents(_currAdapter);
    }
}

void VQAdVideoManager::handleEvent(int code, const std::optional<VQAdError>& error, const std::string& name)
{
    std::shared_ptr<VQAdVideoManagerDelegate> listener = delegate();
    // A message is dropped when the delegate has been released.
    auto tell = [&](void (VQAdVideoManagerDelegate::*message)(VQAdVideoManager&)) {
        if (listener) {
            (listener.get()->*message)(*this);
        }
    };
    const char* who = name.c_str();
    switch (code) {
    case kVideoLoaded:
        host::sdkLog("== %s video load finished ", who);
        _isready = true;
        // The show is started before the delegate hears that the load finished.
        AdVideoIsShow();
        tell(&VQAdVideoManagerDelegate::videoDidLoadAd);
        break;
    case kVideoFailed:
        host::sdkLog("== %s video load error ", who);
        _isready = false;
        handleLoadFailure(error);
        break;
    case kVideoClosed:
        host::sdkLog("== %s video ad dismiss ", who);
        tell(&VQAdVideoManagerDelegate::videoDidDismissScreen);
        break;
    case kVideoLeavingApp:
        host::sdkLog("== %s video will enter backround ", who);
        tell(&VQAdVideoManagerDelegate::videoApplicationWillEnterBackground);
        break;
    case kVideoShown:
        host::sdkLog("== %s video show ad finished ", who);
        tell(&VQAdVideoManagerDelegate::videoDidPresentScreen);
        break;
    case kVideoClicked:
        host::sdkLog("== %s video click ad ", who);
        tell(&VQAdVideoManagerDelegate::videoClicked);
        break;
    case kVideoRewarded:
        host::sdkLog("== %s video reward completed", who);
        // The reward message is handed to the choice's countSuccess as a callback rather than sent
        // directly.
        choice().countSuccess([&] { tell(&VQAdVideoManagerDelegate::videoRewardCompleted); });
        break;
    default:
        break; // codes above 6: nothing, not even a log line
    }
}

bool VQAdVideoManager::reportFailure(const std::optional<VQAdError>& error)
{
    std::shared_ptr<VQAdVideoManagerDelegate> listener = delegate();
    // A missing delegate counts as an unhandled report.
    return listener && listener->videoFailToLoadAd(*this, error);
}
