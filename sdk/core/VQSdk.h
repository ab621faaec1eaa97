#pragma once
// VQSdk: the one object through which the game uses the maker's SDK.
//
// Start (setAppKey): it asks the open server for the ad switch ("ad"), the
// tracking client's key ("iOSInit", retried up to 10 more times) and the ad
// configuration ("iosad"; the saved or the bundle's configuration counts
// until a usable reply replaces it), starts the payment side and records
// the SDK-start event. While the server has switched ads off, the facade
// creates no ad objects and its load, show and ready operations do nothing.
// The delegate hears AdInitDidFinished once a configuration is in force,
// AdItDidFailed when ads are off or none came from anywhere.
//
// Afterwards it makes the ad objects on request (1 banner, 2 interstitial,
// 3 rewarded video), forwards the game's ad, purchase and login calls to
// them or to the payment side, reports purchases and logins to the tracking
// client, reloads a failed or closed interstitial or video at once, and
// relays every outcome to its delegate (VQSDKDelegate). It can also put the
// floating video button over the game.
//
// One shared object per process (sharedSdk), made on first use once every
// ad adapter class has registered (registerAllAdapters); its start stops the
// process when an adapter registry is still empty (requireRegisteredAdapters).
// Main loop: replies of its requests are read (bounded, sdk::readReply) on
// the URL-loading queue and what they say is handled there; the
// configuration files are read on the worker pool.

#include "engine/core/Value.h"
#include "host/ui/ViewController.h"
#include "sdk/ads/VQAdBannerView.h"
#include "sdk/ads/VQAdInstlManager.h"
#include "sdk/ads/VQAdVideoManager.h"
#include "sdk/core/VQPayDelegate.h"
#include "sdk/core/VQSDKDelegate.h"
#include "sdk/core/VQSDKParam.h"
#include "sdk/core/VQUserExtraData.h"

#include <memory>
#include <optional>
#include <string>

class VQVideoBuoy;
namespace sdk {
struct Reply;
}

class VQSdk : public VQBannerDelegate,
              public VQAdInstlManagerDelegate,
              public VQAdVideoManagerDelegate,
              public VQPayDelegate,
              public std::enable_shared_from_this<VQSdk> {
public:
    // Ad types of requestAdWithAdType.
    static constexpr int kBanner = 1;
    static constexpr int kInterstitial = 2;
    static constexpr int kVideo = 3;
    static constexpr double kSwitchTimeout = 10;
    static constexpr double kTrackTimeout = 10;
    static constexpr int kTrackRetries = 10;
    static const char* const kVersion;        // "1.5"
    static const char* const kDefaultChannel; // "200"
    static const char* const kDefaultReward;  // "5"

    static VQSdk& sharedSdk();
    static std::shared_ptr<VQSdk> sharedHandle();
    // A new facade and the ad switch on again (tests).
    static void resetForTesting();
    // The server's ad switch: on when the process starts; the server can
    // turn it off, nothing turns it back on.
    static bool adSwitch();

    // --- Start -------------------------------------------------------------------
    void setAppKey(const VQSDKParam& param, int payType, const std::shared_ptr<VQSDKDelegate>& delegate);
    std::string getVersionName() const { return kVersion; }
    // The channel id of the start, or "200".
    std::string channelID() const;
    void setOpenAds(bool open) { openAds = open; }
    void startTrack();
    void trackFail();
    void startGetConfig();
    // Stores the delegate and makes the facade the delegate of the ad objects
    // that exist and of the payment side.
    void setDelegate(const std::shared_ptr<VQSDKDelegate>& delegate);
    std::shared_ptr<VQSDKDelegate> delegate() const { return _delegate.lock(); }

    // --- Ads ---------------------------------------------------------------------
    // Records the delegate and the controller and, while ads are on, makes
    // the ad object of the type. Answers the facade.
    VQSdk& requestAdWithAdType(int type, const std::shared_ptr<VQSDKDelegate>& delegate,
                               const std::shared_ptr<host::ui::ViewController>& controller);
    // The ad switch guards these: off, they do nothing and answer false.
    // The banner's place: its top left at `point` on the controller's view,
    // or the top (1) or bottom (2) centre.
    bool showBannerWithPoint(host::ui::Point point);
    bool showBannerWithPointType(int type);
    // Takes the banner away for good (a later request makes a new one).
    void stopBannerDelegate();
    // Takes the banner off the screen and has it request again.
    void hideBenner();
    bool instlIsReady();
    void instlLoadAdShow();
    bool loadAdInstlView();
    bool showAdInstlView();
    void stopInstlDelegate();
    void videoLoadAdShow();
    bool loadAdVideo();
    bool showAdVideo();
    bool videoIsReady();
    void stopVideoDelegate();
    void stopAll();

    // --- Payment and login ---------------------------------------------------------
    void payWithProduct(const VQPayParamsPtr& product);
    void restoreCompleted(const VQPayParamsPtr& product);
    // A URL another app opened the game with (a payment app's result).
    bool payResult(const std::string& url, const std::string& sourceApplication);
    void loginWithVc(const std::shared_ptr<host::ui::ViewController>& controller);
    void logout();
    void submitExtraData(const VQUserExtraData& data);
    // The game's custom parameters from the open server (blocks up to 20 s).
    e2d::Value getCustomParam();
    void toStore() {}
    void exitStore() {}

    // --- The floating video button --------------------------------------------------
    // Puts the button over the controller's view when the configuration
    // allows it; a later call replaces the earlier button.
    void showVideoBuoy(const std::shared_ptr<host::ui::ViewController>& controller);
    void deviceOrientationDidChange();
    void toLevel();
    void exitLevel();

    // --- Relays -------------------------------------------------------------------------
    void bannerDidReceiveAdView(VQAdBannerView& view) override;
    bool bannerFailRequestAdView(VQAdBannerView& view, const std::optional<VQAdError>& error) override;
    void bannerDidPresentAd(VQAdBannerView& view) override;
    void bannerDidDismissAd(VQAdBannerView& view) override;
    void bannerApplicationWillEnterBackground(VQAdBannerView& view) override;
    void interstitialDidLoadAd(VQAdInstlManager& manager) override;
    bool interstitialFailToLoadAd(VQAdInstlManager& manager, const std::optional<VQAdError>& error) override;
    void interstitialDidPresentScreen(VQAdInstlManager& manager) override;
    void interstitialDidDismissScreen(VQAdInstlManager& manager) override;
    void interstitialApplicationWillEnterBackground(VQAdInstlManager& manager) override;
    void videoDidLoadAd(VQAdVideoManager& manager) override;
    bool videoFailToLoadAd(VQAdVideoManager& manager, const std::optional<VQAdError>& error) override;
    void videoDidPresentScreen(VQAdVideoManager& manager) override;
    void videoDidDismissScreen(VQAdVideoManager& manager) override;
    void videoApplicationWillEnterBackground(VQAdVideoManager& manager) override;
    void videoRewardCompleted(VQAdVideoManager& manager) override;

    void PayInitDidFinished(const std::optional<e2d::ValueVector>& result) override;
    void PayInitDidFailed(const VQError& error) override;
    void paySuccessWithProduct(const VQPayParamsPtr& product) override;
    void payFailedWithProduct(const VQPayParamsPtr& product) override;
    void RegisterSuccess(const e2d::Value& reply) override;
    void LoginSuccessCallBack(const e2d::Value& reply) override;
    void LoginFailed() override;
    void Logout() override;
    void CenterDidCloseCallBack() override;
    void CenterDidShowCallBack() override;

    // --- State ---------------------------------------------------------------------------
    bool openAds = false;
    bool showbuoy = true;
    bool openPay = false;
    bool bennerIsShow = false;
    int payType = 0;
    int requestTrackCount = 0;
    std::shared_ptr<host::ui::ViewController> viewController;
    std::shared_ptr<VQAdBannerView> adview;
    VQAdInstlManager* instlmanager = nullptr;
    VQAdVideoManager* videoManager = nullptr;
    std::shared_ptr<VQVideoBuoy> bannerMV;
    // Handed to the payment side with each purchase; nothing sets it.
    e2d::Value json;
    std::optional<std::string> appid;
    std::string version;
    std::optional<std::string> vqChannelId;
    std::optional<std::string> vqAdChannelId;
    std::optional<std::string> reward;
    std::optional<std::string> userId;

    VQSdk() = default;
    ~VQSdk() override;

private:
    // Reply handlers of the three start requests, on the main loop, with
    // what was read of each reply on the URL-loading queue: the ad switch's
    // "showAD" (none without an answer), the tracking key.
    void adSwitchAnswered(const std::optional<bool>& showAd);
    void trackKeyAnswered(const std::optional<std::string>& key);
    // What the "iosad" reply says, read off the main loop: its control,
    // reward (a text) and showbuoy (an integer) members, and whether it was
    // accepted (usable, within the bounds of a saved file, and saved). A
    // refused reply says nothing.
    struct ConfigReply {
        e2d::Value control;
        std::optional<std::string> reward;
        int showbuoy = 0;
        bool accepted = false;
    };
    static ConfigReply readConfigReply(const sdk::Reply& reply);
    void configAnswered(const ConfigReply& reading);
    // The facade behind `weak` while it is the one in use (a reply to a
    // facade replaced meanwhile is dropped).
    static std::shared_ptr<VQSdk> current(const std::weak_ptr<VQSdk>& weak);
    // An "iosad" object's reward and showbuoy: the buoy shows when the
    // reward is missing or showbuoy is not 0, and a missing reward is the
    // default one.
    void takeRewardAndBuoy(const std::optional<std::string>& rewardText, int buoy);
    static void storeAdControl(const e2d::Value& control);
    // A failed load's reload, on the next frame: the manager that reported
    // the failure is still on the stack, and a run of failures must not hold
    // a frame. One waits at a time per kind (`pending`).
    void reloadNextFrame(host::TaskId& pending, void (*load)(VQSdk&));

    std::weak_ptr<VQSDKDelegate> _delegate;
    // The configuration in force: the saved, the bundle's or the server's.
    bool _hasConfig = false;
    bool _observingOrientation = false;
    host::TaskId _instlReload = 0;
    host::TaskId _videoReload = 0;
};
