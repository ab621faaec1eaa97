#pragma once
// EventQueue: what the SDK's two event queues (VQAdEventManager for house-ad
// events, VQEventManager for the SDK's own) share. Each queue keeps its
// entries in the one event file (EventFile), posts the oldest 20 of its own
// as one JSON array to its server, removes exactly the posted entries once
// the server confirms them, drops its own entries once they are 7 hours old,
// and posts again on a repeating timer. A queue runs at most one post and
// one timer at a time: a second start while one is under way changes
// nothing, and a timer tick that finds a post still out skips its turn, so no
// entry goes out twice while its first post is pending.
//
// Replies are read (bounded, sdk::readReply) on the URL-loading queue, and
// what they say is taken in on the main loop, where the timers run too;
// posts leave from wherever the caller is (the timer hands each tick to the
// worker pool). The queue's own state is guarded by its mutex, the file by
// the file's lock.

#include "engine/core/Value.h"
#include "host/http/HttpTypes.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace host {
class Timer;
}

namespace sdk {

class EventQueue {
public:
    // Entries per post.
    static constexpr size_t kBatchLimit = 20;
    // Seconds a post may take.
    static constexpr double kPostTimeout = 10.0;
    // An entry this many seconds old (or older) is dropped unsent.
    static constexpr int64_t kExpiryAge = 7 * 3600;

    virtual ~EventQueue();

    // The age test: `ageText` read as a whole number of seconds; an age of 0
    // or less is never expired.
    static bool isExpiredAge(const std::string& ageText);

    // The expiry pass: removes this queue's expired entries.
    void runExpiryPass();
    // The "data" values of this queue's first 20 entries; they become the
    // current batch.
    e2d::ValueVector buildBatch();
    e2d::ValueVector currentBatch() const;
    // Removes the entries whose data the batch holds.
    size_t removeBatch(const e2d::ValueVector& batch);

    // Schedules the repeating timer and fires it once at once; nothing when
    // the queue has one already. Main loop only.
    void scheduleTimer();
    // One timer post: the expiry pass, a batch, and a post of it when it is
    // not empty; a confirmed post removes its batch.
    void timerPost();
    bool hasTimer() const;
    // Whether a post of this queue is waiting for its reply.
    bool isPosting() const;

    // Stops the timer, forgets pending steps and replies still to come
    // (tests).
    void resetQueue();

protected:
    // What a post's reply said, read off the main loop.
    struct PostAnswer {
        bool completed = false; // the exchange completed
        bool answered = false;  // ... with data
        bool confirmed = false; // the reply confirms the post (isSuccess)
        int minutes = 0;        // replyMinutes of a confirming reply
    };
    using ReplyHandler = std::function<void(const PostAnswer& answer)>;

    EventQueue() = default;

    virtual bool owns(const e2d::Value& entry) const = 0;
    // The entry's time in whole seconds since 1970 (0 when it has none).
    virtual int64_t entryTime(const e2d::Value& entry) const = 0;
    virtual std::string postURL() const = 0;
    // Whether a reply confirms the post: `reply` is its JSON, NONE when it
    // carried no data or none that parsed. Called on the URL-loading queue.
    virtual bool isSuccess(const e2d::Value& reply) const = 0;
    // The minutes a confirming reply asks the queue to wait (0 by default).
    // Called on the URL-loading queue.
    virtual int replyMinutes(const e2d::Value&) const { return 0; }
    // Seconds between timer posts.
    virtual double timerInterval() const = 0;

    // Marks the queue started; false when it already runs (a first post
    // pending or a timer scheduled).
    bool beginStart();
    // The queue rests until the next start.
    void rest();
    // Posts `batch` (also when empty); `handler` gets what the reply said on
    // the main loop. False, and nothing sent, while another post of this
    // queue is out.
    bool post(const e2d::ValueVector& batch, ReplyHandler handler);
    // Runs `step` on the main loop after `seconds`, unless the queue is reset
    // meanwhile.
    void after(double seconds, std::function<void()> step);

private:
    mutable std::mutex _mutex;
    bool _started = false;
    bool _posting = false;
    uint64_t _generation = 0;
    e2d::ValueVector _currentBatch;
    std::shared_ptr<host::Timer> _timer;
};

// The class operations both queues offer under the same names, each working
// on the queue's one instance (Queue::sharedManager()).
template <class Queue>
class EventQueueOperations : public EventQueue {
public:
    // The current batch, built anew.
    static e2d::ValueVector getPostData() { return Queue::sharedManager().buildBatch(); }
    static void checkOverData() { Queue::sharedManager().runExpiryPass(); }
    static bool getOvertime(const std::string& ageText) { return isExpiredAge(ageText); }
    // Removes the queue's entries whose data `batch` holds.
    static void remove(const e2d::ValueVector& batch) { Queue::sharedManager().removeBatch(batch); }
    static void postEventTimer() { Queue::sharedManager().scheduleTimer(); }
    static void postEventData() { Queue::sharedManager().timerPost(); }
    // Stops the queue and forgets its state (tests).
    static void resetForTesting() { Queue::sharedManager().resetQueue(); }
};

} // namespace sdk
