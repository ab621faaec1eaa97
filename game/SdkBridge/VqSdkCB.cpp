/*
 * Receives the SDK's delegate messages. Each delegate method writes its own name to the system
 * log, and the few outcomes the scripts need are queued as onJniCall events through postLuaCall
 * and its typed variants. The state these methods touch lives in VqSdkImp: the interstitial and
 * video handles, which are loaded again after a dismiss; the video-loaded flag, which follows load
 * results; and the pending reward id, which is spent when a reward completes. addLoadingView and
 * removeLoadingView build and tear down one dimming overlay, held in _loadingView.
 */
#include "game/SdkBridge/VqSdkCB.h"

#include "game/Application/AppController.h"
#include "game/LuaBase/LuaCallObject.h"
#include "game/SdkBridge/VqSdkImp.h"
#include "host/runtime/Log.h"

using host::systemLog;

const char* const VqSdkCB::kTestDevice = "5fac07b4c8fbb3acff414e92653d7732";

void VqSdkCB::AdInitDidFinished()
{
    systemLog("initDidFinished");
}

void VqSdkCB::AdItDidFailed(const VQError&)
{
    systemLog("AdItDidFailed");
}

void VqSdkCB::bannerDidReceiveAdView()
{
    systemLog("bannerDidReceiveAdView");
}

void VqSdkCB::bannerFailRequestAdView(const std::optional<VQAdError>&)
{
    systemLog("bannerFailRequestAdView");
}

void VqSdkCB::bannerDidPresentAd()
{
    systemLog("bannerDidPresentAd");
}

void VqSdkCB::bannerDidDismissAd()
{
    systemLog("bannerDidDismissAd");
}

void VqSdkCB::bannerApplicationWillEnterBackground()
{
    systemLog("bannerApplicationWillEnterBackground");
}

void VqSdkCB::interstitialDidLoadAd()
{
    systemLog("interstitialDidLoadAd");
}

void VqSdkCB::interstitialFailToLoadAd(const std::optional<VQAdError>&)
{
    systemLog("interstitialFailToLoadAd");
}

void VqSdkCB::interstitialDidPresentScreen()
{
    systemLog("interstitialDidPresentScreen");
    // Interstitials and videos post the same id, so a script cannot tell from the event alone
    // which kind came on screen.
    postLuaCall(kAdShown);
}

void VqSdkCB::interstitialDidDismissScreen()
{
    systemLog("interstitialDidDismissScreen");
    // The handle is null until an interstitial is requested. Loading again here means the next
    // showInstl can show at once instead of only loading.
    if (VQSdk* instl = VqSdkImp::instlHandle()) {
        instl->loadAdInstlView();
    }
}

void VqSdkCB::interstitialApplicationWillEnterBackground()
{
    systemLog("interstitialApplicationWillEnterBackground");
}

void VqSdkCB::videoDidLoadAd()
{
    systemLog("videoDidLoadAd");
    // isOpen reads this flag, and a later failed load clears it.
    VqSdkImp::setVideoLoaded(true);
}

void VqSdkCB::videoFailToLoadAd(const std::optional<VQAdError>&)
{
    systemLog("videoFailToLoadAd");
    VqSdkImp::setVideoLoaded(false);
}

void VqSdkCB::videoDidPresentScreen()
{
    systemLog("videoDidPresentScreen");
    postLuaCall(kAdShown);
}

void VqSdkCB::videoDidDismissScreen()
{
    systemLog("videoDidDismissScreen");
    // Same as the interstitial: a null handle skips the reload, otherwise the next showVideo finds
    // an ad ready.
    if (VQSdk* video = VqSdkImp::videoHandle()) {
        video->loadAdVideo();
    }
}

void VqSdkCB::videoApplicationWillEnterBackground()
{
    systemLog("videoApplicationWillEnterBackground");
}

void VqSdkCB::videoRewardCompleted(const e2d::ValueMap&)
{
    systemLog("videoRewardCompleted");
    // This is the id the last showVideo stored, where 0 means no reward is owed. A second reward
    // message for the same view posts nothing, because the id is cleared below.
    int reward = VqSdkImp::pendingRewardId();
    if (reward != 0) {
        postLuaCall(reward);
        VqSdkImp::setPendingRewardId(0);
    }
}

void VqSdkCB::PayInitDidFinished(const std::optional<e2d::ValueVector>&)
{
    systemLog("PayInitDidFinished");
}

void VqSdkCB::PayInitDidFailed(const VQError&)
{
    systemLog("PayInitDidFailed msg");
}

void VqSdkCB::paySuccessWithProduct(const VQPayParamsPtr& product)
{
    // A null product posts nothing but is still logged.
    if (product) {
        postLuaCallInt(kPaySucceeded, product->productId);
    }
    systemLog("paySuccessWithProduct");
}

void VqSdkCB::payFailedWithProduct(const VQPayParamsPtr& product)
{
    if (product) {
        // A missing order id is sent as an empty string. The temporary string lives until the full
        // call returns, so its c_str() stays valid for postLuaCallIntString.
        postLuaCallIntString(kPayFailed, product->resultState, product->orderId.value_or(std::string()).c_str());
    }
    systemLog("payFailedWithProduct");
}

void VqSdkCB::addLoadingView()
{
    std::shared_ptr<host::ui::ViewController> root = AppController::getInstance();
    // Only one overlay exists at a time. A second call while one is shown, or a call with no root
    // controller, does nothing.
    if (_loadingView || !root) {
        return;
    }
    host::ui::Rect bounds = root->view()->bounds();
    int w = static_cast<int>(bounds.width());
    int h = static_cast<int>(bounds.height());
    // The overlay covers the root bounds cut to ints. For example, 375.5 x 667 gives 375 x 667
    // with the centre at (187, 333) by integer division.
    _loadingView = std::make_shared<host::ui::View>(host::ui::Rect(0, 0, w, h));
    _loadingView->setCenter(host::ui::Point(w / 2, h / 2));
    _loadingView->setCornerRadius(8);
    _loadingView->setAlpha(0.6f);
    _loadingView->setBackgroundColor(host::ui::Color::blackColor());
    auto spinner = std::make_shared<host::ui::ActivityIndicatorView>(host::ui::ActivityIndicatorView::Style::WhiteLarge);
    spinner->setCenter(host::ui::Point(w / 2, h / 2));
    _loadingView->addSubview(spinner);
    root->view()->addSubview(_loadingView);
    spinner->startAnimating();
}

void VqSdkCB::removeLoadingView()
{
    if (_loadingView) {
        _loadingView->removeFromSuperview();
        // Dropping the reference lets a later addLoadingView build a fresh overlay instead of
        // returning early.
        _loadingView.reset();
    }
}
