/*
 * Creates the house-ad web view with its click address set. Each touch becomes
 * interstitialClickedAd on the delegate, and nothing happens once the weakly held delegate has
 * gone.
 */
#include "sdk/ads/VQInterstitialWebView.h"

std::shared_ptr<VQInterstitialWebView> VQInterstitialWebView::initWithFrame(const host::ui::Rect& frame,
                                                                           const std::string& openUrl)
{
    auto view = std::make_shared<VQInterstitialWebView>(frame);
    view->setUrl(openUrl);
    return view;
}

void VQInterstitialWebView::touched()
{
    if (std::shared_ptr<VQInterstitialWebViewDelegate> d = intAdDelegate()) {
        d->interstitialClickedAd();
    }
}
