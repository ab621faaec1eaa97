#pragma once
// The records of the ad configuration (VQAdViewConfig):
//   - VQAdNetworkConfig: one ad network: its name, keys and ad-unit ids, its
//     adapter type, the weight, quota and rank that the network choice
//     copies into it, and its adapter class per kind, resolved from the
//     registries when the record is built;
//   - VQAdRate: a network's weight in a kind's random choice;
//   - VQAdPriority: a network's rank and quota in a kind's priority choice.
// Values keep what the configuration gives: a number stays a number and is
// read with the same integer conversion as a text (host::intValue). A name
// that is not a text reads as "".
// Main thread; the configuration owns the records, the managers and the
// choice hold them weakly.

#include "engine/core/Value.h"
#include "sdk/ads/VQAdAdapter.h"

#include <memory>
#include <string>
#include <vector>

class VQAdNetworkConfig {
public:
    // A record filled from an entry dictionary: every key that names a field
    // sets it (others are ignored); then the adapter classes are resolved.
    static std::shared_ptr<VQAdNetworkConfig> initWithDic(const e2d::ValueMap& dic);
    // One record per dictionary of `list`, in order (elements that are no
    // dictionary are skipped); an empty list when `list` is no array.
    static std::vector<std::shared_ptr<VQAdNetworkConfig>> networkConfig(const e2d::Value& list);

    e2d::ValueMap resultData;
    e2d::ValueMap credentials;
    std::string name;
    e2d::Value key;
    e2d::Value type;
    e2d::Value InstlID;
    e2d::Value bannerID;
    e2d::Value videoID;
    e2d::Value rate;
    e2d::Value count;
    e2d::Value priority;
    const VQAdapterClass* bannerClass = nullptr;
    const VQAdapterClass* instlClass = nullptr;
    const VQAdapterClass* videoClass = nullptr;

    std::string description() const;
};

class VQAdRate {
public:
    static std::shared_ptr<VQAdRate> initWithDic(const e2d::ValueMap& dic);
    static std::vector<std::shared_ptr<VQAdRate>> adRate(const e2d::Value& list);

    std::string name;
    e2d::Value rate;

    std::string description() const;
};

class VQAdPriority {
public:
    static std::shared_ptr<VQAdPriority> initWithDic(const e2d::ValueMap& dic);
    static std::vector<std::shared_ptr<VQAdPriority>> adPriority(const e2d::Value& list);

    std::string name;
    e2d::Value priority;
    e2d::Value count;

    std::string description() const;
};
