#pragma once
// VQAdEventManager: the house-ad event queue. The house-ad interstitial hands
// it one VQAdEventParam per event (savaEventData) and starts it each time its
// SDK is set up (start). Entries {"data": record} wait in the event file;
// 30 s after a start the oldest 20 are posted to the ad-event server's
// "/vq/a/e1", and from then on every 180 s. A post counts as confirmed when
// the reply is JSON whose "result" → "a" is 2000; only then are its entries
// removed. Entries 7 hours old are dropped unsent.
//
// One instance per process (sharedManager); the operations are class
// operations (getPostData, checkOverData, getOvertime, remove,
// postEventTimer, postEventData and resetForTesting are the shared ones of
// sdk::EventQueueOperations). Any thread; replies (read on the URL-loading
// queue) and timers on the main loop.

#include "engine/core/Value.h"
#include "sdk/core/EventQueue.h"
#include "sdk/core/VQAdEventParam.h"

#include <memory>
#include <string>

class VQAdEventManager : public sdk::EventQueueOperations<VQAdEventManager> {
public:
    static constexpr double kFirstPostDelay = 30.0;
    static constexpr double kTimerInterval = 180.0;
    static constexpr double kEmptyStartDelay = 0.1;
    static const char* const kPath;

    static VQAdEventManager& sharedManager();

    // The expiry pass at once; 30 s later the first post. Nothing when the
    // queue already runs.
    static void start();
    // Appends {"data": record dictionary}; a null record appends nothing.
    static void savaEventData(const std::shared_ptr<VQAdEventParam>& record);
    // The first post after a start: an empty batch starts the timer 0.1 s
    // later; a confirmed post removes the batch and starts the timer 180 s
    // later, as does a post that failed in transport; any other reply leaves
    // the queue resting until the next start.
    static void onePost(const e2d::ValueVector& batch);
    static e2d::ValueMap getDicFromNormalClass(const VQAdEventParam& record) { return record.dictionary(); }
    // The device's model name, as VQTool::getCurrentDeviceModel.
    static std::string getCurrentDeviceModel();
    // "NOTREACHABLE", "WIFI" or "WWAN" from the device's network type.
    static std::string internetStatus();

protected:
    bool owns(const e2d::Value& entry) const override;
    int64_t entryTime(const e2d::Value& entry) const override;
    std::string postURL() const override;
    bool isSuccess(const e2d::Value& reply) const override;
    double timerInterval() const override { return kTimerInterval; }

private:
    VQAdEventManager() = default;
};
