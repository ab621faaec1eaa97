/*
 * Drives interstitials on the shared VQAdManager machinery. loadAdInstl and instlLoadAdShow pick a
 * network, create its adapter through createAdapter and load it through loadCurrent, and adapter
 * events come back through receive to handleEvent. _isready and _isLoadAndShow are the manager's
 * own state: a loaded event sets the first and, when the second is set, shows the ad at once.
 */
#include "sdk/ads/VQAdInstlManager.h"

#include "host/runtime/Log.h"

namespace {

const char* const kAdapterPrefix = "VQAdInstlAdapter";

} // namespace

VQAdInstlManager::VQAdInstlManager() : VQAdManager(VQAdKind::Instl, kAdapterPrefix) {}

VQAdInstlManager& VQAdInstlManager::sharedManager()
{
    // Allocated once and never destroyed, so the returned reference stays valid for the whole
    // process.
    static VQAdInstlManager* manager = new VQAdInstlManager();
    return *manager;
}

VQAdInstlManager& VQAdInstlManager::managerWithDelegate(const std::shared_ptr<VQAdInstlManagerDelegate>& delegate,
                                                        const Controller& controller)
{
    return sharedManager().initWithDelegate(delegate, controller);
}

void VQAdInstlManager::resetForTesting()
{
    VQAdInstlManager& manager = sharedManager();
    manager.resetManager();
    // _delegate belongs to this class, so the base reset cannot clear it and it is cleared here.
    manager._delegate.reset();
}

VQAdInstlManager& VQAdInstlManager::initWithDelegate(const std::shared_ptr<VQAdInstlManagerDelegate>& delegate,
                                                     const Controller& controller)
{
    _parent = controller;
    _delegate = delegate;
    // The flag is cleared only while this load runs, so the rate choice of this load is the first
    // one.
    choice().isAllAdapterInit = false;
    loadAdInstl();
    choice().isAllAdapterInit = true;
    return *this;
}

void VQAdInstlManager::setDelegate(const std::weak_ptr<VQAdInstlManagerDelegate>& delegate)
{
    _delegate = delegate;
    if (std::shared_ptr<VQAdInstlAdapter> adapter = currAdapter()) {
        adapter->setDelegate(delegate);
    }
}

bool VQAdInstlManager::loadAdInstl()
{
    // Both flags are cleared first, so a plain load neither reports a stale ready state nor shows
    // the ad when it arrives.
    _isready = false;
    _isLoadAndShow = false;
    chooseForLoad();
    currAdapterLoad();
    return loadCurrent();
}

bool VQAdInstlManager::showAdInstl()
{
    std::shared_ptr<VQAdInstlAdapter> adapter = currAdapter();
    return adapter && adapter->showAdInstl(_parent);
}

void VQAdInstlManager::instlLoadAdShow()
{
    // The flag stays set until the next loadAdInstl, so every loaded event until then also shows
    // the ad.
    _isLoadAndShow = true;
    nextNetworkAdapter();
    currAdapterLoad();
    loadCurrent();
}

void VQAdInstlManager::AdInstlIsShow()
{
    std::shared_ptr<VQAdInstlAdapter> adapter = currAdapter();
    // After instlLoadAdShow, a loaded event arrives here with _isLoadAndShow true and shows the ad
    // through the stored controller; after loadAdInstl, this does nothing.
    if (_isLoadAndShow && adapter) {
        adapter->showAdInstl(_parent);
    }
}

void VQAdInstlManager::stopDelegate()
{
    if (std::shared_ptr<VQAdInstlAdapter> adapter = currAdapter()) {
        adapter->stopBeingDelegate();
    }
    // After this, currAdapter is null, so showAdInstl and loadCurrent answer false until a new
    // adapter is created.
    _currAdapter.reset();
    _parent.reset();
    _lastAdapter.reset();
    choice().netConfig.reset();
    _registry = nullptr;
    _config = nullptr;
}

void VQAdInstlManager::adapterDidGetEvent(const std::shared_ptr<VQAdInstlAdapter>& adapter, int code,
                                          const std::optional<VQAdError>& error)
{
    receive(adapter, code, error);
}

std::shared_ptr<VQAdInstlAdapter> VQAdInstlManager::currAdapter() const
{
    return std::static_pointer_cast<VQAdInstlAdapter>(_currAdapter);
}

std::shared_ptr<VQAdInstlAdapter> VQAdInstlManager::lastAdapter() const
{
    return std::static_pointer_cast<VQAdInstlAdapter>(_lastAdapter.lock());
}

std::shared_ptr<VQAdAdapter> VQAdInstlManager::createAdapter(const std::shared_ptr<VQAdNetworkConfig>& record)
{
    if (!record || !record->instlClass) {
        return nullptr;
    }
    // A null result skips initialisation and is returned as it is.
    std::shared_ptr<VQAdInstlAdapter> adapter = record->instlClass->allocateAs<VQAdInstlAdapter>();
    if (adapter) {
        adapter->initWithIndtlDelegate(_delegate, this, record, &config());
    }
    return adapter;
}

bool VQAdInstlManager::loadWith(const std::shared_ptr<VQAdAdapter>& adapter)
{
    return std::static_pointer_cast<VQAdInstlAdapter>(adapter)->loadAdInstl(_parent);
}

bool VQAdInstlManager::loadCurrent()
{
    return _currAdapter && loadHoldingEvents(_currAdapter);
}

void VQAdInstlManager::handleEvent(int code, const std::optional<VQAdError>& error, const std::string& name)
{
    std::shared_ptr<VQAdInstlManagerDelegate> listener = delegate();
    auto tell = [&](void (VQAdInstlManagerDelegate::*message)(VQAdInstlManager&)) {
        if (listener) {
            (listener.get()->*message)(*this);
        }
    };
    const char* who = name.c_str();
    switch (code) {
    case kInstlLoaded:
        host::sdkLog("== %s Instl load finised ", who);
        // The flag is set before the show and before the delegate message, so both see isReady()
        // true, and the show happens before interstitialDidLoadAd.
        _isready = true;
        AdInstlIsShow();
        tell(&VQAdInstlManagerDelegate::interstitialDidLoadAd);
        break;
    case kInstlFailed:
        _isready = false;
        host::sdkLog("== %s Instl load fail ", who);
        handleLoadFailure(error);
        break;
    case kInstlDismissed:
        host::sdkLog("== %s Instl ad dismiss ", who);
        tell(&VQAdInstlManagerDelegate::interstitialDidDismissScreen);
        break;
    case kInstlLeavingApp:
        host::sdkLog("== %s Instl will ebter background ", who);
        tell(&VQAdInstlManagerDelegate::interstitialApplicationWillEnterBackground);
        break;
    case kInstlShown:
        host::sdkLog("== %s Instl did show ad ", who);
        // The presentation message is passed to countSuccess rather than sent directly.
        choice().countSuccess([&] { tell(&VQAdInstlManagerDelegate::interstitialDidPresentScreen); });
        break;
    case kInstlClicked:
        host::sdkLog("== %s Instl click ad ", who);
        tell(&VQAdInstlManagerDelegate::interstitialClicked);
        break;
    default:
        break; // codes above 5: nothing, not even a log line
    }
}

bool VQAdInstlManager::reportFailure(const std::optional<VQAdError>& error)
{
    std::shared_ptr<VQAdInstlManagerDelegate> listener = delegate();
    // With no live delegate the report counts as unhandled, so the failure count does not start
    // again.
    return listener && listener->interstitialFailToLoadAd(*this, error);
}
