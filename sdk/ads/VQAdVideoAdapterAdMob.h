#pragma once
// VQAdVideoAdapterAdMob: rewarded videos of the "AdMob" network (type 1).
// An ordinary class (the manager makes one per load) over the network's one
// shared rewarded video, whose delegate is the adapter that loaded last.
// A load needs a view controller and the client's video and request classes;
// the request carries the delegate's test device, when it names one. The
// client telling that the player earned the reward is the reward event.
// Main thread.

#include "host/ads/AdMobClient.h"
#include "sdk/ads/VQAdAdapterSupport.h"
#include "sdk/ads/VQAdCallbackGate.h"
#include "sdk/ads/VQAdVideoAdapter.h"

class VQAdVideoAdapterAdMob : public VQAdVideoAdapter, public host::ads::admob::RewardedVideoDelegate {
public:
    static const VQAdapterClass& classObject();
    static int adNetworkAdapterType() { return 1; }
    static void load();

    const VQAdapterClass& adapterClass() const override { return classObject(); }
    // False without a controller or when the client library is not linked.
    bool loadAdVideo(const Controller& controller) override;
    bool showAdVideo(const Controller& controller) override;
    bool isReady() override;

    std::shared_ptr<host::ui::ViewController> parent() const { return _parent.lock(); }
    // Seconds since 1970 when the video last opened and closed.
    double openDate() const { return _openDate; }
    double closeDate() const { return _closeDate; }

    // The client's callbacks.
    void rewardedVideoDidReceiveAd(host::ads::admob::RewardedVideo& video) override;
    void rewardedVideoDidOpen(host::ads::admob::RewardedVideo& video) override;
    void rewardedVideoDidStartPlaying(host::ads::admob::RewardedVideo& video) override {}
    void rewardedVideoDidClose(host::ads::admob::RewardedVideo& video) override;
    void rewardedVideoDidRewardUser(host::ads::admob::RewardedVideo& video, const std::string& type,
                                    double amount) override;
    void rewardedVideoWillLeaveApplication(host::ads::admob::RewardedVideo& video) override;
    void rewardedVideoDidFailToLoad(host::ads::admob::RewardedVideo& video,
                                    const host::ads::ClientError& error) override;

private:
    std::weak_ptr<host::ui::ViewController> _parent;
    std::shared_ptr<host::ads::admob::RewardedVideo> _videoAd;
    double _openDate = 0;
    double _closeDate = 0;
    VQAdCallbackGate _gate;
};
