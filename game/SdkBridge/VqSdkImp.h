#pragma once
// VqSdkImp: how the game talks to the SDK, for the launcher and the lib2d
// sdk rows: the SDK's start (app id, ads and payment on, pay type 200, the
// game's delegate VqSdkCB), the three ad kinds requested at launch, and the
// banner, interstitial, rewarded-video, purchase and restore requests.
//
// A request before its ad kind exists asks for it first: the first
// interstitial or video call only loads, later ones show. The reward id of
// the last showVideo waits until a video is watched to its reward; the
// video-loaded flag follows the video's loads (isOpen). A banner placed in a
// design space of width or height 0 is ignored with a log line.
// Class operations only; the state lives for the process. Main loop.

#include "sdk/core/VQSdk.h"

#include <memory>
#include <string>

class VqSdkCB;

class VqSdkImp {
public:
    // The game's app id on the maker's open server.
    static const char* const kAppId;

    static void initSDK();
    static void initAds();

    // Shows the banner at (x, y) of a designWidth x designHeight design space.
    static void showBanner(int x, int y, float designWidth, float designHeight);
    static void hideBanner();
    static void showInstl();
    static void showVideo(int rewardId);
    static void pay(int productId, const std::string& productName, const std::string& productDesc,
                    const std::string& price, const std::string& extension);
    static bool isOpen();
    static void restore();

    // What the bridge keeps (tests and the delegate).
    static std::shared_ptr<VqSdkCB> delegate();
    static VQSdk* bannerHandle();
    static VQSdk* instlHandle();
    static VQSdk* videoHandle();
    // 0: none.
    static int pendingRewardId();
    static void setPendingRewardId(int id);
    static void setVideoLoaded(bool loaded);

    // The state of a new process (tests).
    static void resetForTesting();
};
