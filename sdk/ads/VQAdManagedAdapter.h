#pragma once
// VQAdManagedAdapter: what the video and interstitial adapter bases share:
// the four fields their manager gives them when it creates them (its
// delegate, held weakly; the manager itself, which lives for the process; the
// network record, held weakly; the shared configuration) and their accessors.
// Any thread (one mutex guards the fields).

#include "sdk/ads/VQAdAdapter.h"

#include <memory>
#include <mutex>

class VQAdNetworkConfig;
class VQAdViewConfig;

template <class Manager, class Delegate>
class VQAdManagedAdapter : public VQAdAdapter {
public:
    void setDelegate(const std::weak_ptr<Delegate>& delegate)
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _delegate = delegate;
    }
    std::shared_ptr<Delegate> delegate() const
    {
        std::lock_guard<std::mutex> lock(_mutex);
        return _delegate.lock();
    }
    Manager* manager() const
    {
        std::lock_guard<std::mutex> lock(_mutex);
        return _manager;
    }
    std::shared_ptr<VQAdNetworkConfig> netConfig() const
    {
        std::lock_guard<std::mutex> lock(_mutex);
        return _netConfig.lock();
    }
    VQAdViewConfig* config() const
    {
        std::lock_guard<std::mutex> lock(_mutex);
        return _config;
    }

protected:
    // Stores the delegate, the manager, the record and the configuration, in
    // that order.
    void store(const std::weak_ptr<Delegate>& delegate, Manager* manager,
               const std::weak_ptr<VQAdNetworkConfig>& netConfig, VQAdViewConfig* config)
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _delegate = delegate;
        _manager = manager;
        _netConfig = netConfig;
        _config = config;
    }

private:
    mutable std::mutex _mutex;
    std::weak_ptr<Delegate> _delegate;
    Manager* _manager = nullptr;
    std::weak_ptr<VQAdNetworkConfig> _netConfig;
    VQAdViewConfig* _config = nullptr;
};
