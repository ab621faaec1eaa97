#pragma once
// The records of the house ads:
//   - VQInterstitialData: one house-ad item as the ad-event server lists it:
//     "f" the page's address, "g" carried, "h" the click address, "i" an app
//     URL scheme for app links, "b" the resource id reported with its events.
//     A field without an entry in the item stays unset; a number stands as
//     its text; any other value (a list, a dictionary) leaves it unset.
//   - VQAdVqPlatformParam: the parameters of the variant-1 house-ad request.
// Plain values; one thread at a time.

#include "engine/core/Value.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class VQInterstitialData {
public:
    using List = std::vector<std::shared_ptr<VQInterstitialData>>;

    // One record per dictionary of `list`, in order (elements that are not
    // dictionaries are skipped); an empty list when `list` is none or no list.
    static List interstitialData(const e2d::Value& list);
    static std::shared_ptr<VQInterstitialData> initWithDic(const e2d::ValueMap& dic);

    std::optional<std::string> f;
    std::optional<std::string> g;
    std::optional<std::string> h;
    std::optional<std::string> i;
    std::optional<std::string> b;

    // The five values, one per line, in the order f, g, h, i, b (the last
    // labelled "k").
    std::string description() const;
};

class VQAdVqPlatformParam {
public:
    std::optional<std::string> adId;
    std::optional<std::string> vqAppid;
    std::optional<std::string> vqChannelId;
};
