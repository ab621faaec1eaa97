#pragma once
// VQAdViewConfig: the parsed ad configuration, one object per process: the
// ad networks (VQAdNetworkConfig records, in the configuration's order) and,
// per kind (banner, interstitial, video), the weights of the random choice
// and the ranks and quotas of the priority choice.
//
// parseConfig reads the cached configuration ("/VQadconfig.plist" in the
// caches folder, its "adConfig" object), or, when there is none, the bundle's
// "VQSDK.bundle/vqad_config.json", and replaces each list whose source it
// finds; it stores the mode of choice ("iosad" → "control") as the user
// default "AdControl" ("adCustom": the priority mode). Adapter classes are
// resolved from the registries while records are built, so the adapters must
// be registered (registerAllAdapters) before the first parse.
// Main thread.

#include "engine/core/Value.h"
#include "sdk/ads/VQAdNetworkConfig.h"

#include <memory>
#include <string>
#include <vector>

class VQAdViewConfig {
public:
    using NetworkList = std::vector<std::shared_ptr<VQAdNetworkConfig>>;
    using RateList = std::vector<std::shared_ptr<VQAdRate>>;
    using PriorityList = std::vector<std::shared_ptr<VQAdPriority>>;

    static const char* const kCacheFile;     // "/VQadconfig.plist"
    static const char* const kBundleFolder;  // "VQSDK.bundle"
    static const char* const kBundleFile;    // "vqad_config.json"
    static const char* const kControlKey;    // "AdControl"
    static const char* const kPriorityMode;  // "adCustom"

    static VQAdViewConfig& sharedAdViewConfig();
    // Empties every list (tests).
    static void resetForTesting();
    // Whether the user default "AdControl" selects the priority mode.
    static bool isPriorityMode();
    // Whether an "iosad" object has the configuration's shape: a "rate"
    // dictionary and a "config" list.
    static bool isUsable(const e2d::Value& iosad);

    void parseConfig();

    const NetworkList& netConfigs() const { return _netConfigs; }
    const RateList& bannerRate() const { return _bannerRate; }
    const RateList& instlRate() const { return _instlRate; }
    const RateList& videoRate() const { return _videoRate; }
    const PriorityList& bannerPriority() const { return _bannerPriority; }
    const PriorityList& instlPriority() const { return _instlPriority; }
    const PriorityList& videoPriority() const { return _videoPriority; }

private:
    VQAdViewConfig() = default;
    // The configuration object: the cache file's "adConfig" wrapper, or the
    // bundle file wrapped the same way; NONE when neither is usable.
    static e2d::Value readSource();

    NetworkList _netConfigs;
    RateList _bannerRate;
    RateList _instlRate;
    RateList _videoRate;
    PriorityList _bannerPriority;
    PriorityList _instlPriority;
    PriorityList _videoPriority;
};
