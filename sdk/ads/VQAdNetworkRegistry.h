#pragma once
// The adapter registries: one per ad kind (banner, interstitial, video), each
// a dictionary from a network type number to the entry (VQClassWrapper) of
// the adapter class that serves that network for the kind. The adapters
// register when registerAllAdapters() runs, before the first configuration is
// read; a network record of the configuration then finds its adapter classes
// here by its type number. Entries are never removed; a later registration of
// a number replaces the earlier entry, and setClassesStatus switches entries
// on and off.
//
// Network type numbers: 1 "AdMob", 2 "GDT", 3 "BaiduMobAd", 4 "Unity",
// 5 "AppLovin", 6 "Vungle", 7 "YouMi", 8 "VQ" (the maker's house ads).
//
// Main thread.

#include "engine/core/Value.h"
#include "sdk/ads/VQAdAdapter.h"

#include <map>
#include <memory>
#include <string>

class VQClassWrapper {
public:
    explicit VQClassWrapper(const VQAdapterClass& adapterClass) : theClass(&adapterClass) {}

    bool theEnable = true; // the adapter may be chosen
    bool theHide = false;  // left out of status listings
    const VQAdapterClass* theClass;

    // "theClass:<name> theEnable:<0|1> theHide:<0|1>"
    std::string description() const;
};

class VQAdNetworkRegistry {
public:
    using Dictionary = std::map<int, std::shared_ptr<VQClassWrapper>>;

    static VQAdNetworkRegistry& sharedBannerRegistry();
    static VQAdNetworkRegistry& sharedInstlRegistry();
    static VQAdNetworkRegistry& sharedVideoRegistry();
    // Empties the three registries (tests); the adapter classes register
    // again on the next registerAllAdapters().
    static void resetForTesting();
    // Whether every adapter class of the build has registered since the
    // registries were made or last emptied (registerAdapterClasses sets it).
    static bool adapterClassesRegistered();
    static void setAdapterClassesRegistered(bool registered);

    // A new entry for the class under its type number.
    static void registerClass(const VQAdapterClass& adapterClass, Dictionary& dic);
    void registerBannerClass(const VQAdapterClass& adapterClass) { registerClass(adapterClass, _bannerDic); }
    void registerInstlClass(const VQAdapterClass& adapterClass) { registerClass(adapterClass, _instlDic); }
    void registerVideoClass(const VQAdapterClass& adapterClass) { registerClass(adapterClass, _videoDic); }

    // The entry under `type`; null when there is none or it is disabled.
    static const VQClassWrapper* adapterClassFor(int type, const Dictionary& dic);
    // For every entry not hidden: its short class name, a comma and 1 or 0
    // for enabled or not ("AdMob,1").
    static std::map<int, std::string> getClassesStatusDic(const Dictionary& dic);
    // Switches the entries named in `status` on (a value that reads as a
    // non-zero integer) or off; numbers without an entry are ignored.
    static void setClassesStatus(const e2d::ValueMapIntKey& status, Dictionary& dic);

    Dictionary& bannerDic() { return _bannerDic; }
    Dictionary& instlDic() { return _instlDic; }
    Dictionary& videoDic() { return _videoDic; }

private:
    VQAdNetworkRegistry() = default;

    Dictionary _bannerDic;
    Dictionary _instlDic;
    Dictionary _videoDic;
};
