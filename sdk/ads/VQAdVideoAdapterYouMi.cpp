/*
 * Connects the YouMi client, whose operations are free functions, to the adapter calls. The first
 * load sets the client up with the record's key and video id and adds two notification observers
 * that hold the adapter weakly. Every load bumps the atomic _chain and schedules playCheck for
 * that chain value. Each answer from checkVideoAvailable advances _chain by compare-exchange, then
 * either schedules a recheck under the new value or reports loaded. showAdVideo opens the gate and
 * passes close and reward callbacks that report through it. The destructor removes the observers
 * and cancels the posts keyed by this.
 */
#include "sdk/ads/VQAdVideoAdapterYouMi.h"

#include "host/runtime/DispatchQueue.h"
#include "host/runtime/Log.h"
#include "host/runtime/MainLoop.h"
#include "host/runtime/NotificationCenter.h"
#include "host/ui/ViewController.h"
#include "sdk/ads/VQAdNetworkConfig.h"
#include "sdk/ads/VQAdNetworkRegistry.h"

namespace youmi = host::ads::youmi;

const VQAdapterClass& VQAdVideoAdapterYouMi::classObject()
{
    static const VQAdapterClass cls("VQAdVideoAdapterYouMi", adNetworkAdapterType(), [] { return sharedYouMi(); });
    return cls;
}

void VQAdVideoAdapterYouMi::load()
{
    VQAdNetworkRegistry::registerClass(classObject(), VQAdNetworkRegistry::sharedVideoRegistry().videoDic());
}

VQAdVideoAdapterYouMi::~VQAdVideoAdapterYouMi()
{
    // Both the observers and the delayed posts were registered under this. Removing them here
    // keeps them from firing for a destroyed adapter.
    host::NotificationCenter::defaultCenter().removeObserver(this);
    host::MainLoop::main().cancelAll(this);
}

std::shared_ptr<VQAdVideoAdapterYouMi> VQAdVideoAdapterYouMi::self()
{
    return std::static_pointer_cast<VQAdVideoAdapterYouMi>(shared_from_this());
}

bool VQAdVideoAdapterYouMi::loadAdVideo(const Controller&)
{
    if (_isInit) {
        host::sdkLog("YouMi video start loading... 2");
        // Bumping the chain makes any pending check stale. For example, with _chain at 3 and a
        // recheck pending for 3, a load moves it to 4, and the pending check finds 3 != 4 and
        // stops.
        schedulePlayCheck(++_chain, kLaterCheckDelay, true);
        return true;
    }
    std::shared_ptr<VQAdNetworkConfig> record = netConfig();
    // Without a record, the client is set up with an empty key and an empty video id.
    youmi::setup(record ? recordText(record->key) : std::string(), record ? recordText(record->videoID) : std::string(),
                 true);
    youmi::setAllowDownloadOverCellular(true);
    std::weak_ptr<VQAdVideoAdapterYouMi> weak = self();
    host::NotificationCenter& center = host::NotificationCenter::defaultCenter();
    // This observer checks neither the gate nor the chain, so each download-failed notification
    // produces one failure event.
    center.addObserver(this, youmi::kDownloadFailedNotification, [weak](const host::Notification&) {
        if (auto adapter = weak.lock()) {
            adapter->reportEvent(kVideoFailed);
        }
    });
    center.addObserver(this, youmi::kWillPlayNotification, [weak](const host::Notification&) {
        auto adapter = weak.lock();
        if (adapter && adapter->_gate.take(VQAdCallbackGate::kShown)) {
            adapter->reportEvent(kVideoShown);
        }
    });
    schedulePlayCheck(++_chain, kFirstCheckDelay, false);
    _isInit = true;
    host::sdkLog("YouMi video start loading... 1");
    return true;
}

void VQAdVideoAdapterYouMi::schedulePlayCheck(unsigned chain, double seconds, bool offMain)
{
    std::weak_ptr<VQAdVideoAdapterYouMi> weak = self();
    host::MainLoop::main().postAfter(
        seconds,
        [weak, chain, offMain] {
            auto run = [weak, chain] {
                if (auto adapter = weak.lock()) {
                    adapter->playCheck(chain);
                }
            };
            if (offMain) {
                // On a later load the delayed task hops to the global queue, so playCheck and the
                // client query run off the main thread. This is why _chain is atomic.
                host::dispatchGlobal(run);
            } else {
                run();
            }
        },
        this);
}

void VQAdVideoAdapterYouMi::playCheck(unsigned chain)
{
    if (chain != _chain) {
        return; // a newer load asks for itself
    }
    std::weak_ptr<VQAdVideoAdapterYouMi> weak = self();
    youmi::checkVideoAvailable([weak, chain](bool noVideo) {
        auto adapter = weak.lock();
        // Each answer moves the chain on, so a second answer to one question
        // (or one to a superseded chain) finds it moved and counts for nothing.
        unsigned expected = chain;
        // Example: chain 4 is answered while _chain is 4, so _chain becomes 5 and the recheck runs
        // under 5. A second answer for 4 then sees 5, fails the exchange and returns. The same
        // happens if a load has already bumped _chain past 4.
        if (!adapter || !adapter->_chain.compare_exchange_strong(expected, chain + 1)) {
            return;
        }
        if (noVideo) {
            host::sdkLog("没有视频可以播放");
            // Rechecks are always posted on the main loop, even when the first check of a later
            // load ran on the worker pool.
            adapter->schedulePlayCheck(chain + 1, kRecheckDelay, false);
            return;
        }
        // After this, _chain is chain+1 and nothing is scheduled, so checking stops until the next
        // load.
        adapter->reportEvent(kVideoLoaded);
    });
}

bool VQAdVideoAdapterYouMi::showAdVideo(const Controller& controller)
{
    _gate.showStarted();
    std::weak_ptr<VQAdVideoAdapterYouMi> weak = self();
    youmi::play(
        controller.get(),
        [weak] {
            auto adapter = weak.lock();
            if (adapter && adapter->_gate.take(VQAdCallbackGate::kClosed)) {
                adapter->reportEvent(kVideoClosed);
            }
        },
        [weak](bool valid) {
            auto adapter = weak.lock();
            // The reward needs the client's valid flag as well as the gate's one-time pass.
            if (adapter && valid && adapter->_gate.take(VQAdCallbackGate::kRewarded)) {
                adapter->reportEvent(kVideoRewarded);
            }
        });
    return true;
}
