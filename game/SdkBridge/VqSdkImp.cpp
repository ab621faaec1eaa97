/*
 * A static facade over the SDK singleton VQSdk::sharedSdk(). Its state sits in a Bridge built on
 * first use: the shared VqSdkCB delegate, the banner, interstitial and video handles, the pending
 * reward id and the video-loaded flag. initSDK hands the app parameters and the delegate to the
 * SDK, and initAds requests the three ad kinds. Each show call either uses an existing handle or
 * requests one and loads it. The delegate's callbacks then read and write the reward id and the
 * loaded flag through the accessors defined here.
 */
#include "game/SdkBridge/VqSdkImp.h"

#include "game/Application/AppController.h"
#include "game/SdkBridge/VqSdkCB.h"
#include "host/runtime/Log.h"

#include <atomic>
#include <cmath>

const char* const VqSdkImp::kAppId = "1001";

namespace {

struct Bridge {
    std::shared_ptr<VqSdkCB> delegate;
    // These handles are addresses of objects the SDK returns from requestAdWithAdType. Null means
    // not requested yet, or, for the banner, hidden.
    VQSdk* banner = nullptr;
    VQSdk* instl = nullptr;
    VQSdk* video = nullptr;
    // Written by the delegate's callbacks and by showVideo.
    std::atomic<int> pendingReward{0};
    std::atomic<bool> videoLoaded{false};
};

Bridge& bridge()
{
    // Built on the heap and not deleted, so it is still reachable during static destruction. The
    // function-local static makes the first construction thread-safe.
    static Bridge* b = new Bridge();
    return *b;
}

// The delegate, made on first use (the Lua rows may come before initSDK).
const std::shared_ptr<VqSdkCB>& theDelegate()
{
    // Made lazily, so a Lua row or callback that runs before initSDK gets the same delegate that
    // initSDK later passes to the SDK.
    if (!bridge().delegate) {
        bridge().delegate = std::make_shared<VqSdkCB>();
    }
    return bridge().delegate;
}

VQSdk* request(int type)
{
    return &VQSdk::sharedSdk().requestAdWithAdType(type, theDelegate(), AppController::getInstance());
}

} // namespace

void VqSdkImp::initSDK()
{
    VQSDKParam param;
    param.appid = kAppId;
    param.openAd = true;
    param.openPay = true;
    // The shared delegate is passed here and again on every request below, so one VqSdkCB receives
    // both the payment and the ad messages.
    VQSdk::sharedSdk().setAppKey(param, 200, theDelegate());
}

void VqSdkImp::initAds()
{
    bridge().banner = request(VQSdk::kBanner);
    bridge().instl = request(VQSdk::kInterstitial);
    bridge().video = request(VQSdk::kVideo);
}

void VqSdkImp::showBanner(int x, int y, float designWidth, float designHeight)
{
    // This guards the divisions below. A zero design size would give an infinite ratio, and NaN
    // fails isfinite, so both are rejected before any banner is requested.
    if (designWidth == 0 || designHeight == 0 || !std::isfinite(designWidth) || !std::isfinite(designHeight)) {
        host::systemLog("showBanner: a design space of %g x %g cannot place a banner; ignored", designWidth,
                        designHeight);
        return;
    }
    if (!bridge().banner) {
        bridge().banner = request(VQSdk::kBanner);
    }
    std::shared_ptr<host::ui::ViewController> root = AppController::getInstance();
    host::ui::Rect bounds = root ? root->view()->bounds() : host::ui::Rect();
    // Each ratio in double precision, then as the 32-bit floats the product is taken in.
    float xRatio = static_cast<float>(bounds.width() / designWidth);
    float yRatio = static_cast<float>(bounds.height() / designHeight);
    bridge().banner->showBannerWithPoint(host::ui::Point(static_cast<float>(x) * xRatio,
                                                         static_cast<float>(y) * yRatio));
}

void VqSdkImp::hideBanner()
{
    if (bridge().banner) {
        // The banner is stopped through the SDK singleton, and clearing the handle makes the next
        // showBanner request a new banner.
        VQSdk::sharedSdk().stopBannerDelegate();
        bridge().banner = nullptr;
    }
}

void VqSdkImp::showInstl()
{
    if (bridge().instl) {
        bridge().instl->showAdInstlView();
        return;
    }
    // The first call only requests and loads, so nothing is shown. Later calls show the ad that
    // interstitialDidDismissScreen reloads.
    bridge().instl = request(VQSdk::kInterstitial);
    bridge().instl->loadAdInstlView();
}

void VqSdkImp::showVideo(int rewardId)
{
    if (bridge().video) {
        bridge().video->showAdVideo();
    } else {
        bridge().video = request(VQSdk::kVideo);
        bridge().video->loadAdVideo();
    }
    // The id is stored even when this call only loaded, so a reward completing later pays this id.
    // A later showVideo replaces it.
    bridge().pendingReward = rewardId;
}

void VqSdkImp::pay(int productId, const std::string& productName, const std::string& productDesc,
                   const std::string& price, const std::string& extension)
{
    auto product = std::make_shared<VQPayParams>();
    product->productId = productId;
    product->productName = productName;
    product->productDesc = productDesc;
    product->price = price;
    product->extension = extension;
    VQSdk::sharedSdk().payWithProduct(product);
}

bool VqSdkImp::isOpen()
{
    // True from a successful video load until a failed one, as set by the delegate. No load is
    // attempted here.
    return bridge().videoLoaded;
}

void VqSdkImp::restore()
{
    // A default-built VQPayParams is passed, so the request names no product.
    VQSdk::sharedSdk().restoreCompleted(std::make_shared<VQPayParams>());
}

std::shared_ptr<VqSdkCB> VqSdkImp::delegate()
{
    return theDelegate();
}

VQSdk* VqSdkImp::bannerHandle()
{
    return bridge().banner;
}

VQSdk* VqSdkImp::instlHandle()
{
    return bridge().instl;
}

VQSdk* VqSdkImp::videoHandle()
{
    return bridge().video;
}

int VqSdkImp::pendingRewardId()
{
    return bridge().pendingReward;
}

void VqSdkImp::setPendingRewardId(int id)
{
    bridge().pendingReward = id;
}

void VqSdkImp::setVideoLoaded(bool loaded)
{
    bridge().videoLoaded = loaded;
}

void VqSdkImp::resetForTesting()
{
    Bridge& b = bridge();
    b.delegate.reset();
    // Only forgets: the handles are cleared without telling the SDK, and the delegate is dropped
    // so the next use makes a new one.
    b.banner = b.instl = b.video = nullptr;
    b.pendingReward = 0;
    b.videoLoaded = false;
}
