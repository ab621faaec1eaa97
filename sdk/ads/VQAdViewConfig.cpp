/*
 * Holds the one parsed ad configuration for the process. readSource prefers the cached plist and
 * returns it as is. It falls back to the bundled JSON only when that file's "iosad" object passes
 * isUsable, and wraps it under "adConfig" so both sources have the same shape. parseConfig stores
 * "control" in the user defaults, then rebuilds each list only when its section has the expected
 * type. Lists whose section is missing or has the wrong type keep their earlier contents.
 */
#include "sdk/ads/VQAdViewConfig.h"

#include "host/runtime/Json.h"
#include "host/runtime/Paths.h"
#include "host/runtime/UserDefaults.h"
#include "sdk/core/SdkFiles.h"

using e2d::Value;
using e2d::ValueMap;

const char* const VQAdViewConfig::kCacheFile = "/VQadconfig.plist";
const char* const VQAdViewConfig::kBundleFolder = "VQSDK.bundle";
const char* const VQAdViewConfig::kBundleFile = "vqad_config.json";
const char* const VQAdViewConfig::kControlKey = "AdControl";
const char* const VQAdViewConfig::kPriorityMode = "adCustom";

namespace {

const char* const kWrapperKey = "adConfig";

} // namespace

VQAdViewConfig& VQAdViewConfig::sharedAdViewConfig()
{
    static VQAdViewConfig* config = new VQAdViewConfig();
    return *config;
}

void VQAdViewConfig::resetForTesting()
{
    // Assigning a default object empties every list while keeping the same address, so references
    // already handed out stay valid.
    sharedAdViewConfig() = VQAdViewConfig();
}

bool VQAdViewConfig::isPriorityMode()
{
    std::string mode;
    // False when the key is absent or holds any other string.
    return host::UserDefaults::standard().stringForKey(kControlKey, &mode) && mode == kPriorityMode;
}

bool VQAdViewConfig::isUsable(const Value& iosad)
{
    return host::isDictionary(host::member(iosad, "rate")) &&
           host::member(iosad, "config").getType() == Value::Type::VECTOR;
}

Value VQAdViewConfig::readSource()
{
    ValueMap cached;
    // The cached file is not checked with isUsable; parseConfig checks each section's type itself.
    if (sdk::readPlistDictionary(sdk::cachesFilePath(kCacheFile), cached)) {
        return Value(std::move(cached));
    }
    // The bundle's copy is used only when it has the configuration's shape.
    Value bundled;
    if (!sdk::readJsonFile(host::paths::resourceFile(kBundleFolder, kBundleFile), bundled)) {
        return Value();
    }
    // An unusable bundle copy yields NONE, and parseConfig then stops at its dictionary check
    // without touching any list.
    if (!isUsable(host::member(bundled, "iosad"))) {
        return Value();
    }
    return Value(ValueMap{{kWrapperKey, bundled}});
}

void VQAdViewConfig::parseConfig()
{
    Value source = readSource();
    const Value& adConfig = host::member(source, kWrapperKey);
    if (!host::isDictionary(adConfig)) {
        return;
    }
    const Value& iosad = host::member(adConfig, "iosad");
    host::UserDefaults& defaults = host::UserDefaults::standard();
    defaults.setObject(kControlKey, host::member(iosad, "control")); // absent: removed
    defaults.synchronize();

    const Value& networks = host::member(iosad, "config");
    // For example, with "config" present but "rate" missing, the network list is replaced and the
    // rate lists stay as they were.
    if (networks.getType() == Value::Type::VECTOR) {
        _netConfigs = VQAdNetworkConfig::networkConfig(networks);
    }
    const Value& rates = host::member(iosad, "rate");
    // All three kinds are replaced together; a kind missing from the dictionary is built from a
    // NONE value.
    if (host::isDictionary(rates)) {
        _bannerRate = VQAdRate::adRate(host::member(rates, "banner"));
        _instlRate = VQAdRate::adRate(host::member(rates, "instl"));
        _videoRate = VQAdRate::adRate(host::member(rates, "video"));
    }
    const Value& priorities = host::member(iosad, "adCustom");
    if (host::isDictionary(priorities)) {
        _bannerPriority = VQAdPriority::adPriority(host::member(priorities, "banner"));
        _instlPriority = VQAdPriority::adPriority(host::member(priorities, "instl"));
        _videoPriority = VQAdPriority::adPriority(host::member(priorities, "video"));
    }
}
