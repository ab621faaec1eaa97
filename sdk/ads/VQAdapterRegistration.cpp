/*
 * Registers every ad adapter class with its kind's registry and checks the result.
 * registerAllAdapters runs the registration only while the registry's flag is unset, and the flag
 * is set after the last load(), so repeated calls register once. requireRegisteredAdapters
 * collects the kinds whose registry dictionary is empty, logs each one, and aborts the process
 * when any are found.
 */
#include "sdk/ads/VQAdapterRegistration.h"

#include "host/runtime/Log.h"
#include "sdk/ads/VQAdBannerAdapterAdMob.h"
#include "sdk/ads/VQAdBannerAdapterGDTMob.h"
#include "sdk/ads/VQAdInstlAdapterAdMob.h"
#include "sdk/ads/VQAdInstlAdapterAppLovin.h"
#include "sdk/ads/VQAdInstlAdapterBaiduMobAd.h"
#include "sdk/ads/VQAdInstlAdapterGDTMob.h"
#include "sdk/ads/VQAdInstlAdapterVQ.h"
#include "sdk/ads/VQAdNetworkRegistry.h"
#include "sdk/ads/VQAdVideoAdapterAdMob.h"
#include "sdk/ads/VQAdVideoAdapterAppLovin.h"
#include "sdk/ads/VQAdVideoAdapterUnity.h"
#include "sdk/ads/VQAdVideoAdapterVungle.h"
#include "sdk/ads/VQAdVideoAdapterYouMi.h"

#include <cstdio>
#include <cstdlib>

void registerAdapterClasses()
{
    // Video.
    VQAdVideoAdapterAdMob::load();
    VQAdVideoAdapterUnity::load();
    VQAdVideoAdapterAppLovin::load();
    VQAdVideoAdapterVungle::load();
    VQAdVideoAdapterYouMi::load();
    // Interstitial.
    VQAdInstlAdapterAdMob::load();
    VQAdInstlAdapterGDTMob::load();
    VQAdInstlAdapterBaiduMobAd::load();
    VQAdInstlAdapterAppLovin::load();
    VQAdInstlAdapterVQ::load();
    // Banner.
    VQAdBannerAdapterAdMob::load();
    VQAdBannerAdapterGDTMob::load();
    // Set only after every load() above has returned.
    VQAdNetworkRegistry::setAdapterClassesRegistered(true);
}

void registerAllAdapters()
{
    if (!VQAdNetworkRegistry::adapterClassesRegistered()) {
        registerAdapterClasses();
    }
}

std::vector<std::string> emptyAdapterRegistries()
{
    std::vector<std::string> empty;
    if (VQAdNetworkRegistry::sharedBannerRegistry().bannerDic().empty()) {
        empty.push_back("banner");
    }
    if (VQAdNetworkRegistry::sharedInstlRegistry().instlDic().empty()) {
        empty.push_back("interstitial");
    }
    if (VQAdNetworkRegistry::sharedVideoRegistry().videoDic().empty()) {
        empty.push_back("video");
    }
    return empty;
}

void requireRegisteredAdapters()
{
    const std::vector<std::string> empty = emptyAdapterRegistries();
    if (empty.empty()) {
        return;
    }
    std::string kinds;
    for (const std::string& kind : empty) {
        host::sdkLog("== no %s ad adapter is registered: this build cannot show %s ads", kind.c_str(),
                     kind.c_str());
        // Joins the kinds with commas: ["banner", "video"] becomes "banner, video".
        kinds += (kinds.empty() ? "" : ", ") + kind;
    }
    host::systemLog("the SDK cannot start: no ad adapter is registered for %s; stopping", kinds.c_str());
    // Flushes every output stream first, because abort does not flush the stdio buffers and the
    // log lines above could otherwise be lost.
    std::fflush(nullptr);
    std::abort();
}
