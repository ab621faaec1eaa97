#pragma once
// Scriptable adapters for the managers' tests. Each FakeNetwork is one
// adapter class (its name, type number, superclass, and whether it exists
// once per process) with a script: what a load answers and reports at once,
// what a show answers, whether the adapter says it is ready. Every adapter it
// makes is recorded, with the loads, shows and stops it was asked for; tests
// make an adapter report an event with emit(). FakeBannerAdapter only counts
// its fetches and stops.

#include "sdk/ads/VQAdBannerAdapter.h"
#include "sdk/ads/VQAdInstlAdapter.h"
#include "sdk/ads/VQAdVideoAdapter.h"

#include <memory>
#include <string>
#include <vector>

namespace ads_test {

struct FakeScript {
    enum class OnLoad { Nothing, Loaded, Failed };
    OnLoad onLoad = OnLoad::Nothing;
    bool loadAnswer = true;
    bool showAnswer = true;
    bool ready = false;
};

// What one fake adapter was asked to do.
struct FakeRecord {
    int loads = 0;
    int shows = 0;
    int stops = 0;
    std::vector<host::ui::ViewController*> controllers; // of loads and shows
};

template <class Adapter>
class FakeNetwork;

// A banner adapter class that only counts what it is asked to do.
class FakeBannerAdapter : public VQAdBannerAdapter {
public:
    explicit FakeBannerAdapter(const VQAdapterClass& cls) : _class(cls) {}
    const VQAdapterClass& adapterClass() const override { return _class; }
    void getAd() override { ++gets; }
    void stopBeingDelegate() override { ++stops; }
    void emit(int code, const std::shared_ptr<host::ui::View>& view = nullptr,
              const std::optional<VQAdError>& error = std::nullopt)
    {
        reportEvent(code, view, error);
    }
    int gets = 0;
    int stops = 0;

private:
    const VQAdapterClass& _class;
};

class FakeVideoAdapter : public VQAdVideoAdapter {
public:
    explicit FakeVideoAdapter(FakeNetwork<FakeVideoAdapter>& network) : _network(network) {}
    const VQAdapterClass& adapterClass() const override;
    bool loadAdVideo(const Controller& controller) override;
    bool showAdVideo(const Controller& controller) override;
    bool isReady() override;
    void stopBeingDelegate() override { ++record.stops; }
    void emit(int code, const std::optional<VQAdError>& error = std::nullopt) { reportEvent(code, error); }

    FakeRecord record;

private:
    FakeNetwork<FakeVideoAdapter>& _network;
};

class FakeInstlAdapter : public VQAdInstlAdapter {
public:
    explicit FakeInstlAdapter(FakeNetwork<FakeInstlAdapter>& network) : _network(network) {}
    const VQAdapterClass& adapterClass() const override;
    bool loadAdInstl(const Controller& controller) override;
    bool showAdInstl(const Controller& controller) override;
    bool isReady() override;
    void stopBeingDelegate() override { ++record.stops; }
    void emit(int code, const std::optional<VQAdError>& error = std::nullopt) { reportEvent(code, error); }

    FakeRecord record;

private:
    FakeNetwork<FakeInstlAdapter>& _network;
};

template <class Adapter>
class FakeNetwork {
public:
    FakeNetwork(const std::string& className, int type, bool singleton = false,
                const VQAdapterClass* superclass = nullptr)
        : adapterClass(className, type, [this] { return make(); }, superclass), _singleton(singleton)
    {
    }

    VQAdapterClass adapterClass;
    FakeScript script;
    // Every adapter made (the one instance once for a single-instance class).
    std::vector<std::shared_ptr<Adapter>> made;
    int allocations = 0;

    std::shared_ptr<Adapter> last() const { return made.empty() ? nullptr : made.back(); }
    int totalLoads() const
    {
        int loads = 0;
        for (const auto& adapter : made) {
            loads += adapter->record.loads;
        }
        return loads;
    }

private:
    std::shared_ptr<VQAdAdapter> make()
    {
        ++allocations;
        if (_singleton && !made.empty()) {
            return made.front();
        }
        auto adapter = std::make_shared<Adapter>(*this);
        made.push_back(adapter);
        return adapter;
    }

    bool _singleton;
};

// The load of both kinds: count it, answer and report as scripted.
template <class Adapter>
bool scriptedLoad(Adapter& adapter, FakeNetwork<Adapter>& network, const typename Adapter::Controller& controller)
{
    ++adapter.record.loads;
    adapter.record.controllers.push_back(controller.get());
    switch (network.script.onLoad) {
    case FakeScript::OnLoad::Loaded:
        adapter.emit(0);
        break;
    case FakeScript::OnLoad::Failed:
        adapter.emit(1, VQAdError{"fake", 7, "no fill"});
        break;
    case FakeScript::OnLoad::Nothing:
        break;
    }
    return network.script.loadAnswer;
}

inline const VQAdapterClass& FakeVideoAdapter::adapterClass() const
{
    return _network.adapterClass;
}
inline bool FakeVideoAdapter::loadAdVideo(const Controller& controller)
{
    return scriptedLoad(*this, _network, controller);
}
inline bool FakeVideoAdapter::showAdVideo(const Controller& controller)
{
    ++record.shows;
    record.controllers.push_back(controller.get());
    return _network.script.showAnswer;
}
inline bool FakeVideoAdapter::isReady()
{
    return _network.script.ready;
}

inline const VQAdapterClass& FakeInstlAdapter::adapterClass() const
{
    return _network.adapterClass;
}
inline bool FakeInstlAdapter::loadAdInstl(const Controller& controller)
{
    return scriptedLoad(*this, _network, controller);
}
inline bool FakeInstlAdapter::showAdInstl(const Controller& controller)
{
    ++record.shows;
    record.controllers.push_back(controller.get());
    return _network.script.showAnswer;
}
inline bool FakeInstlAdapter::isReady()
{
    return _network.script.ready;
}

using FakeVideoNetwork = FakeNetwork<FakeVideoAdapter>;
using FakeInstlNetwork = FakeNetwork<FakeInstlAdapter>;

} // namespace ads_test
