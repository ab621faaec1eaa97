#pragma once
// Puts the ad SDK's process-wide objects back as in a new process: both ad
// managers, the banner's failure count, the shared configuration, the choice
// and the adapter registries (empty). Main thread.

#include "sdk/ads/VQAdBannerView.h"
#include "sdk/ads/VQAdInstlManager.h"
#include "sdk/ads/VQAdNetworkChoice.h"
#include "sdk/ads/VQAdNetworkRegistry.h"
#include "sdk/ads/VQAdVideoManager.h"
#include "sdk/ads/VQAdViewConfig.h"

namespace ads_test {

inline void resetAdSingletons()
{
    VQAdVideoManager::resetForTesting();
    VQAdInstlManager::resetForTesting();
    VQAdViewConfig::resetForTesting();
    VQAdNetworkChoice::resetForTesting();
    VQAdNetworkRegistry::resetForTesting();
    VQAdBannerView::resetForTesting();
}

} // namespace ads_test
