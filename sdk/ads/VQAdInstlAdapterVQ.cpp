/*
 * Routes interstitials through the one shared house-ad object. On each load, an adapter instance
 * points that object at the record's interstitial id and makes itself the delegate, so the latest
 * loader receives the messages. Showing and readiness go straight to the shared object.
 */
#include "sdk/ads/VQAdInstlAdapterVQ.h"

#include "sdk/ads/VQAdAdapterSupport.h"
#include "sdk/ads/VQAdNetworkConfig.h"
#include "sdk/ads/VQAdNetworkRegistry.h"

const VQAdapterClass& VQAdInstlAdapterVQ::classObject()
{
    static const VQAdapterClass cls("VQAdInstlAdapterVQ", adNetworkAdapterType(),
                                    [] { return std::make_shared<VQAdInstlAdapterVQ>(); });
    return cls;
}

void VQAdInstlAdapterVQ::load()
{
    VQAdNetworkRegistry::registerClass(classObject(), VQAdNetworkRegistry::sharedInstlRegistry().instlDic());
}

bool VQAdInstlAdapterVQ::loadAdInstl(const Controller&)
{
    VQInterstitial& houseAds = VQInterstitial::sharedInterstitial();
    std::shared_ptr<VQAdNetworkConfig> record = netConfig();
    // A missing record sets the object up with an empty id.
    houseAds.setupSDKWithAppid(record ? recordText(record->InstlID) : std::string());
    houseAds.setDelegate(std::static_pointer_cast<VQAdInstlAdapterVQ>(shared_from_this()));
    houseAds.load();
    return true;
}

bool VQAdInstlAdapterVQ::showAdInstl(const Controller& controller)
{
    // Answers true whether or not an ad is ready.
    VQInterstitial::sharedInterstitial().showInterstitialWithViewController(controller);
    return true;
}

bool VQAdInstlAdapterVQ::isReady()
{
    return VQInterstitial::sharedInterstitial().isReady();
}
