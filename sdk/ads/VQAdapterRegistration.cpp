#include "sdk/ads/VQAdapterRegistration.h"

#include "sdk/ads/VQAdBannerAdapterAdMob.h"
#include "sdk/ads/VQAdBannerAdapterGDTMob.h"
#include "sdk/ads/VQAdInstlAdapterAdMob.h"
#include "sdk/ads/VQAdInstlAdapterAppLovin.h"
#include "sdk/ads/VQAdInstlAdapterBaiduMobAd.h"
#include "sdk/ads/VQAdInstlAdapterGDTMob.h"
#include "sdk/ads/VQAdInstlAdapterVQ.h"
#include "sdk/ads/VQAdVideoAdapterAdMob.h"
#include "sdk/ads/VQAdVideoAdapterAppLovin.h"
#include "sdk/ads/VQAdVideoAdapterUnity.h"
#include "sdk/ads/VQAdVideoAdapterVungle.h"
#include "sdk/ads/VQAdVideoAdapterYouMi.h"

#include <mutex>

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
}

void registerAllAdapters()
{
    static std::once_flag once;
    std::call_once(once, registerAdapterClasses);
}
