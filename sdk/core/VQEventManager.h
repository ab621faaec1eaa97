#pragma once
// VQEventManager: the SDK event queue. The SDK start (VQTool) records the
// start event, keeps it as eventPm (the template of the run's later events)
// and starts the queue; the payment facade records logout and purchase
// events. Entries {"sid_index", "sid", "occur_time", "data"} wait in the
// event file; a start posts the oldest 20 at once to the open server's
// "/event", and a confirmed post starts the timer after the reply's "time"
// minutes, to post every "timerval" minutes (3 when none). A post counts as
// confirmed only when the reply is a JSON object whose "result" →
// "resultCode" is 0; only then are its entries removed. Entries 7 hours old
// are dropped unsent.
//
// One instance per process (sharedManager); the operations are class
// operations (getPostData, checkOverData, getOvertime, remove,
// postEventTimer and postEventData are the shared ones of
// sdk::EventQueueOperations). Any thread; replies (read on the URL-loading
// queue) and timers on the main loop.

#include "engine/core/Value.h"
#include "sdk/core/EventQueue.h"
#include "sdk/core/VQEventParam.h"

#include <memory>
#include <mutex>
#include <string>

class VQEventManager : public sdk::EventQueueOperations<VQEventManager> {
public:
    static constexpr double kRetryDelay = 180.0;
    static constexpr int kDefaultMinutes = 3;
    static const char* const kPath;
    // The user default holding the minutes between timer posts.
    static const char* const kTimerKey;

    static VQEventManager& sharedManager();

    // The expiry pass, a batch and the first post, at once. Nothing when the
    // queue already runs.
    static void start();
    // Appends an SDK entry for the record; a null record appends nothing.
    static void savaEventData(const std::shared_ptr<VQEventParam>& record);
    // The first post after a start (also of an empty batch): a confirmed
    // reply removes the batch, stores its "time" (negative counts as 0) as
    // "timerval" and starts the timer that many minutes later; a post that
    // failed in transport starts it 180 s later; any other reply leaves the
    // queue resting until the next start.
    static void onePost(const e2d::ValueVector& batch);
    static e2d::ValueMap getDicFromNormalClass(const VQEventParam& record) { return record.dictionary(); }
    // Stops the queue and forgets its state and eventPm (tests).
    static void resetForTesting();

    // The start event of the current run; null before the SDK has started.
    std::shared_ptr<VQEventParam> eventPm() const;
    void setEventPm(const std::shared_ptr<VQEventParam>& record);

protected:
    bool owns(const e2d::Value& entry) const override;
    int64_t entryTime(const e2d::Value& entry) const override;
    std::string postURL() const override;
    bool isSuccess(const e2d::Value& reply) const override;
    // "result" → "time".
    int replyMinutes(const e2d::Value& reply) const override;
    double timerInterval() const override;

private:
    VQEventManager() = default;

    mutable std::mutex _templateMutex;
    std::shared_ptr<VQEventParam> _eventPm;
};
