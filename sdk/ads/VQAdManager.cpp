#include "sdk/ads/VQAdManager.h"

#include "host/runtime/Log.h"
#include "host/runtime/MainLoop.h"
#include "sdk/ads/VQAdNetworkRegistry.h"

const char* const VQAdManager::kNoPlatformLog = "== Not find the right platform. please try again.";

VQAdManager::VQAdManager(VQAdKind kind, const char* adapterPrefix)
    : _kind(kind), _adapterPrefix(adapterPrefix), _choice(kind)
{
}

VQAdManager::~VQAdManager()
{
    host::MainLoop::main().cancelAll(this);
}

VQAdViewConfig& VQAdManager::config()
{
    if (!_config) {
        _config = &VQAdViewConfig::sharedAdViewConfig();
        _config->parseConfig();
    }
    return *_config;
}

VQAdNetworkRegistry& VQAdManager::registry()
{
    if (!_registry) {
        switch (_kind) {
        case VQAdKind::Banner:
            _registry = &VQAdNetworkRegistry::sharedBannerRegistry();
            break;
        case VQAdKind::Instl:
            _registry = &VQAdNetworkRegistry::sharedInstlRegistry();
            break;
        case VQAdKind::Video:
            _registry = &VQAdNetworkRegistry::sharedVideoRegistry();
            break;
        }
    }
    return *_registry;
}

void VQAdManager::nextNetworkAdapter()
{
    _choice.nextNetworkAdapter(config(), [this](const std::shared_ptr<VQAdNetworkConfig>& record) {
        // Pre-loaded adapters are asked to load and then let go.
        if (std::shared_ptr<VQAdAdapter> adapter = createAdapter(record)) {
            loadHoldingEvents(adapter);
        }
    });
}

bool VQAdManager::loadHoldingEvents(const std::shared_ptr<VQAdAdapter>& adapter)
{
    VQAdEventHandOff::Hold hold(_events);
    return loadWith(adapter);
}

void VQAdManager::nextNetworkAdapterWinthPriority()
{
    _choice.nextNetworkAdapterWinthPriority(config());
}

void VQAdManager::chooseForLoad()
{
    if (VQAdViewConfig::isPriorityMode()) {
        nextNetworkAdapterWinthPriority();
    } else {
        nextNetworkAdapter();
    }
}

void VQAdManager::currAdapterLoad()
{
    std::shared_ptr<VQAdAdapter> adapter = createAdapter(netConfig());
    if (!adapter) {
        host::sdkLog("%s", kNoPlatformLog);
    }
    _lastAdapter = _currAdapter;
    _currAdapter = std::move(adapter);
}

void VQAdManager::nextAdapterAds(const VQAdapterClass*)
{
    int& count = failures();
    count += 1;
    if (VQAdNetworkChoice::highestPriority(config()) >= count && _senderIsCurrent) {
        reload();
    }
}

void VQAdManager::receive(const std::shared_ptr<VQAdAdapter>& sender, int code, const std::optional<VQAdError>& error)
{
    receive(sender, [this, code, error](const std::string& name) { handleEvent(code, error, name); });
}

void VQAdManager::receive(const std::shared_ptr<VQAdAdapter>& sender, std::function<void(const std::string& name)> handle)
{
    if (!sender) {
        return;
    }
    _events.deliver([this, sender, handle = std::move(handle)] {
        if (!_currAdapter || !sender->isKindOfClass(_currAdapter->adapterClass())) {
            return; // an adapter an earlier choice dropped, or none current
        }
        // A sender that a later load has replaced meanwhile (its event waited
        // for the next frame) is heard, but its failure starts no further
        // load: the later load is the move on already.
        _senderIsCurrent = sender == _currAdapter;
        handle(removingOccurrences(sender->adapterClass().name(), _adapterPrefix));
        _senderIsCurrent = true;
    });
}

void VQAdManager::handleLoadFailure(const std::optional<VQAdError>& error)
{
    _choice.isCurrAdapterLoadFail = true;
    nextAdapterAds(_currAdapter ? &_currAdapter->adapterClass() : nullptr);
    if (failures() >= kFailuresReported) {
        // The count starts again before the delegate hears: a delegate that
        // loads again at once must find it at 0, not report anew.
        int counted = failures();
        failures() = 0;
        if (!reportFailure(error) && failures() == 0) {
            failures() = counted; // only a handled report starts the count again
        }
        host::MainLoop::main().postAfter(kRetryDelay, [this] { reload(); }, this);
    }
}

void VQAdManager::resetManager()
{
    host::MainLoop::main().cancelAll(this);
    _events.clear();
    _currAdapter.reset();
    _lastAdapter.reset();
    _parent.reset();
    _config = nullptr;
    _registry = nullptr;
    _isLoadAndShow = false;
    _isready = false;
    failures() = 0;
    _choice = VQAdNetworkChoice(_kind);
}
