/*
 * Keeps the three per-kind adapter registries as process-lifetime singletons, each a map from
 * network type number to a shared VQClassWrapper, plus one process-wide flag for whether the
 * adapter classes have registered. Adapter load() functions fill the maps through registerClass,
 * network records look classes up with adapterClassFor, and the status pair reads and writes the
 * enable bits of existing entries.
 */
#include "sdk/ads/VQAdNetworkRegistry.h"

#include "host/runtime/Json.h"

#include <atomic>

namespace {

std::atomic<bool> s_adapterClassesRegistered{false};

} // namespace

std::string VQClassWrapper::description() const
{
    return "theClass:" + theClass->name() + " theEnable:" + std::to_string(theEnable ? 1 : 0) +
           " theHide:" + std::to_string(theHide ? 1 : 0);
}

VQAdNetworkRegistry& VQAdNetworkRegistry::sharedBannerRegistry()
{
    // Allocated once and never deleted, so the returned reference stays valid even during static
    // destruction at exit.
    static VQAdNetworkRegistry* registry = new VQAdNetworkRegistry();
    return *registry;
}

VQAdNetworkRegistry& VQAdNetworkRegistry::sharedInstlRegistry()
{
    static VQAdNetworkRegistry* registry = new VQAdNetworkRegistry();
    return *registry;
}

VQAdNetworkRegistry& VQAdNetworkRegistry::sharedVideoRegistry()
{
    static VQAdNetworkRegistry* registry = new VQAdNetworkRegistry();
    return *registry;
}

void VQAdNetworkRegistry::resetForTesting()
{
    sharedBannerRegistry()._bannerDic.clear();
    sharedInstlRegistry()._instlDic.clear();
    sharedVideoRegistry()._videoDic.clear();
    s_adapterClassesRegistered = false;
}

bool VQAdNetworkRegistry::adapterClassesRegistered()
{
    return s_adapterClassesRegistered;
}

void VQAdNetworkRegistry::setAdapterClassesRegistered(bool registered)
{
    s_adapterClassesRegistered = registered;
}

void VQAdNetworkRegistry::registerClass(const VQAdapterClass& adapterClass, Dictionary& dic)
{
    // operator[] replaces any entry already under the number with a fresh wrapper, which starts
    // enabled and not hidden.
    dic[adapterClass.adNetworkAdapterType()] = std::make_shared<VQClassWrapper>(adapterClass);
}

const VQClassWrapper* VQAdNetworkRegistry::adapterClassFor(int type, const Dictionary& dic)
{
    auto found = dic.find(type);
    // A disabled entry is treated as absent, so a record built while it is off gets a null class
    // for that kind.
    if (found == dic.end() || !found->second->theEnable) {
        return nullptr;
    }
    return found->second.get();
}

std::map<int, std::string> VQAdNetworkRegistry::getClassesStatusDic(const Dictionary& dic)
{
    std::map<int, std::string> status;
    for (const auto& [type, entry] : dic) {
        if (!entry->theHide) {
            status[type] = entry->theClass->shortName() + "," + std::to_string(entry->theEnable ? 1 : 0);
        }
    }
    return status;
}

void VQAdNetworkRegistry::setClassesStatus(const e2d::ValueMapIntKey& status, Dictionary& dic)
{
    for (const auto& [type, value] : status) {
        auto found = dic.find(type);
        if (found != dic.end()) {
            // Any value that reads as 0 disables the entry. For example, {4: "1", 9: 0} enables
            // type 4 and ignores 9 when 9 has no entry.
            found->second->theEnable = host::intValue(value) != 0;
        }
    }
}
