#pragma once
// VQAdManager: what the video and interstitial ad managers share. For each
// load a manager chooses a network (VQAdNetworkChoice, with its kind's
// settings), creates that network's adapter from the record's adapter class
// and makes it the current adapter; it acts only on events from an instance
// of the current adapter's class (or a subclass), and handles them on the
// main loop in the order they arrive, wherever the adapter reported them.
//
// When a network fails to load the manager moves on to another one at once,
// while the failure count does not exceed the highest rank in the
// configuration; from the third failure on (without a report in between) it
// tells its delegate, which resets the count when it handles the report, and
// loads again 30 seconds later.
//
// The managers are single objects that live for the process; an adapter
// holds its manager by address. Main loop, except adapterDidGetEvent (any).

#include "engine/core/Value.h"
#include "host/runtime/MainLoop.h"
#include "sdk/ads/VQAdEventHandOff.h"
#include "sdk/ads/VQAdNetworkChoice.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace host {
namespace ui {
class ViewController;
}
} // namespace host

class VQAdNetworkRegistry;

class VQAdManager {
public:
    using Controller = std::shared_ptr<host::ui::ViewController>;

    static constexpr double kRetryDelay = 30.0;
    // Failures after which the delegate hears of them.
    static constexpr int kFailuresReported = 3;
    static const char* const kNoPlatformLog;

    VQAdManager(const VQAdManager&) = delete;
    VQAdManager& operator=(const VQAdManager&) = delete;

    // The shared configuration, parsed when first read (and again after the
    // manager let go of it).
    VQAdViewConfig& config();
    VQAdNetworkRegistry& registry();

    // The choice of the manager's kind.
    void nextNetworkAdapter();
    void nextNetworkAdapterWinthPriority();
    void savaCurrAdapterAdConfig() { _choice.savaCurrAdapterAdConfig(); }
    e2d::Value currentAdCfg() { return _choice.currentAdCfg(); }
    static bool getOvertime(long long seconds, int days) { return VQAdNetworkChoice::getOvertime(seconds, days); }

    // The next network's adapter becomes the current one (none when the
    // chosen record has no adapter class of the kind: logged).
    void currAdapterLoad();
    // A failure: one more; a new choice and load at once while the highest
    // rank is at least the count (and the failing adapter is still the
    // current one: a load started since is the move on already).
    void nextAdapterAds(const VQAdapterClass* adapterClass);

    const VQAdNetworkChoice& choice() const { return _choice; }
    VQAdNetworkChoice& choice() { return _choice; }
    std::shared_ptr<VQAdNetworkConfig> netConfig() const { return _choice.netConfig.lock(); }
    const Controller& parent() const { return _parent; }
    bool isLoadAndShow() const { return _isLoadAndShow; }
    bool isAllAdapterInit() const { return _choice.isAllAdapterInit; }
    bool isCurrAdapterLoadFail() const { return _choice.isCurrAdapterLoadFail; }
    int index() const { return _choice.index; }
    int adLoadFinishedCount() const { return _choice.adLoadFinishedCount; }
    int currAdapterAdSuccessCount() const { return _choice.currAdapterAdSuccessCount; }
    int currAdapterAdCount() const { return _choice.currAdapterAdCount; }
    // The failures counted since the last report (process-wide per kind).
    int failureCount() { return failures(); }

protected:
    VQAdManager(VQAdKind kind, const char* adapterPrefix);
    virtual ~VQAdManager();

    // An adapter of the record's class of the kind, initialised with the
    // manager's delegate, the manager, the record and the configuration.
    virtual std::shared_ptr<VQAdAdapter> createAdapter(const std::shared_ptr<VQAdNetworkConfig>& record) = 0;
    // Asks an adapter to load with `parent`.
    virtual bool loadWith(const std::shared_ptr<VQAdAdapter>& adapter) = 0;
    // loadWith, with the events the adapter reports before it returns kept
    // for the next frame.
    bool loadHoldingEvents(const std::shared_ptr<VQAdAdapter>& adapter);
    // An event of the current adapter's class; `name` is its short class name.
    virtual void handleEvent(int code, const std::optional<VQAdError>& error, const std::string& name) = 0;
    // The ordinary load.
    virtual bool reload() = 0;
    // The failure report; true when the delegate handles it.
    virtual bool reportFailure(const std::optional<VQAdError>& error) = 0;

    // The choice for an ordinary load: the priority mode when "AdControl"
    // says so, else the rate mode.
    void chooseForLoad();
    // Takes an adapter's event to the main loop, tests its sender and hands
    // it to handleEvent.
    void receive(const std::shared_ptr<VQAdAdapter>& sender, int code, const std::optional<VQAdError>& error);
    // The same for any handling: `handle` runs on the main loop with the
    // sender's short class name, only when the sender is an instance of the
    // current adapter's class.
    void receive(const std::shared_ptr<VQAdAdapter>& sender, std::function<void(const std::string& name)> handle);
    // The failure count of the kind: the manager's own by default.
    virtual int& failures() { return _failureCount; }
    // Event 1 after its log line: the next network at once, and the report
    // and the later load once failures pile up.
    void handleLoadFailure(const std::optional<VQAdError>& error);
    // The manager back to the state of a new process (tests).
    void resetManager();

    std::shared_ptr<VQAdAdapter> _currAdapter;
    std::weak_ptr<VQAdAdapter> _lastAdapter;
    Controller _parent;
    VQAdViewConfig* _config = nullptr;
    VQAdNetworkRegistry* _registry = nullptr;
    bool _isLoadAndShow = false;
    bool _isready = false;
    int _failureCount = 0;
    // False while an event of an adapter that is no longer the current one is handled.
    bool _senderIsCurrent = true;

private:
    VQAdKind _kind;
    const char* _adapterPrefix;
    VQAdNetworkChoice _choice;
    VQAdEventHandOff _events;
};
