/*
 * Runs the shared life of an event queue: expire, batch, post, and remove what the server
 * confirmed. A generation number, raised by resetQueue, tags every timer tick, posted reply and
 * delayed step. Each of them checks the number before acting, so work begun before a reset does
 * nothing after it. _posting keeps one post out at a time. The file's recursive lock, held through
 * timerPost, makes the batch match the file at the time of posting.
 */
#include "sdk/core/EventQueue.h"

#include "host/runtime/DispatchQueue.h"
#include "host/runtime/MainLoop.h"
#include "host/runtime/Timer.h"
#include "host/runtime/WallClock.h"
#include "sdk/core/EventFile.h"
#include "sdk/core/SdkRequests.h"

#include <cstdlib>

using e2d::Value;
using e2d::ValueVector;

namespace sdk {

EventQueue::~EventQueue()
{
    // The timer and main-loop steps capture `this`, so they are cancelled before the object goes
    // away.
    resetQueue();
}

bool EventQueue::isExpiredAge(const std::string& ageText)
{
    // Text that is not a number reads as 0 and never expires; "25200" equals kExpiryAge and
    // expires, and "-5" does not.
    long long age = std::strtoll(ageText.c_str(), nullptr, 10);
    return age > 0 && age >= kExpiryAge;
}

void EventQueue::runExpiryPass()
{
    int64_t now = host::wallclock::secondsSince1970();
    EventFile::removeExpired([this](const Value& entry) { return owns(entry); },
                             [this, now](const Value& entry) {
                                 // An entry with no time gives entryTime 0, so its age is the
                                 // whole current time since 1970, far past the limit.
                                 return isExpiredAge(std::to_string(now - entryTime(entry)));
                             });
}

ValueVector EventQueue::buildBatch()
{
    ValueVector batch = EventFile::firstData(kBatchLimit, [this](const Value& entry) { return owns(entry); });
    // The file lock is released by now; only the queue mutex guards _currentBatch.
    std::lock_guard<std::mutex> lock(_mutex);
    _currentBatch = batch;
    return batch;
}

ValueVector EventQueue::currentBatch() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _currentBatch;
}

size_t EventQueue::removeBatch(const ValueVector& batch)
{
    return EventFile::removeData(batch, [this](const Value& entry) { return owns(entry); });
}

void EventQueue::scheduleTimer()
{
    uint64_t generation;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        // A valid timer means ticks are already running, so a second schedule keeps the existing
        // one.
        if (_timer && _timer->isValid()) {
            return;
        }
        generation = _generation;
    }
    std::shared_ptr<host::Timer> timer =
        host::Timer::scheduled(timerInterval(), true, [this, generation](host::Timer&) {
            host::dispatchGlobal([this, generation] {
                {
                    std::lock_guard<std::mutex> lock(_mutex);
                    // A tick from a timer that existed before a reset finds a newer generation and
                    // stops here.
                    if (generation != _generation) {
                        return;
                    }
                }
                timerPost();
            });
        });
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _started = true;
        _timer = timer;
    }
    // The first post goes out now instead of one interval later.
    timer->fire();
}

void EventQueue::timerPost()
{
    // The file stays locked from the expiry pass until the post has left, so
    // the batch is what the file held.
    std::lock_guard<std::recursive_mutex> fileLock(EventFile::lock());
    runExpiryPass();
    ValueVector batch = buildBatch();
    if (batch.empty()) {
        return;
    }
    // The handler captures the batch it posted, so removal targets exactly those entries even if
    // the file changed since. If post returns false because another post is out, this tick's batch
    // is simply dropped.
    post(batch, [this, batch](const PostAnswer& answer) {
        if (answer.confirmed) {
            removeBatch(batch);
        }
    });
}

bool EventQueue::hasTimer() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _timer && _timer->isValid();
}

bool EventQueue::isPosting() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _posting;
}

void EventQueue::resetQueue()
{
    std::shared_ptr<host::Timer> timer;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        // Raising the generation turns away every tick, reply and step that captured the old
        // value.
        ++_generation;
        _started = false;
        _posting = false;
        _currentBatch.clear();
        timer = std::move(_timer);
    }
    if (timer) {
        // The timer is invalidated outside the mutex, after being taken out under it.
        timer->invalidate();
    }
    // Drops the steps that after posted with `this` as their owner.
    host::MainLoop::main().cancelAll(this);
}

bool EventQueue::beginStart()
{
    std::lock_guard<std::mutex> lock(_mutex);
    if (_started) {
        return false;
    }
    _started = true;
    return true;
}

void EventQueue::rest()
{
    std::lock_guard<std::mutex> lock(_mutex);
    // A queue with a live timer stays started, so only a queue without ticks can be started again.
    if (!(_timer && _timer->isValid())) {
        _started = false;
    }
}

bool EventQueue::post(const ValueVector& batch, ReplyHandler handler)
{
    uint64_t generation;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        if (_posting) {
            return false;
        }
        _posting = true;
        generation = _generation;
    }
    const std::string url = postURL();
    sendReadingOffTheFrame(
        jsonPost(url, Value(batch), kPostTimeout), url,
        [this](const Reply& reply) {
            PostAnswer answer;
            answer.completed = reply.completed;
            answer.answered = reply.answered;
            answer.confirmed = isSuccess(reply.json);
            // Only a confirming reply may set a wait; any other reply gives 0 minutes.
            answer.minutes = answer.confirmed ? replyMinutes(reply.json) : 0;
            return answer;
        },
        [this, generation, handler = std::move(handler)](const PostAnswer& answer) {
            {
                std::lock_guard<std::mutex> lock(_mutex);
                // resetQueue has already cleared _posting, so a stale reply leaves it untouched
                // and never reaches its handler.
                if (generation != _generation) {
                    return; // the queue was reset meanwhile
                }
                _posting = false;
            }
            handler(answer);
        });
    return true;
}

void EventQueue::after(double seconds, std::function<void()> step)
{
    uint64_t generation;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        generation = _generation;
    }
    // Passing `this` as the owner lets resetQueue cancel the step through cancelAll.
    host::MainLoop::main().postAfter(
        seconds,
        [this, generation, step = std::move(step)] {
            {
                std::lock_guard<std::mutex> lock(_mutex);
                if (generation != _generation) {
                    return;
                }
            }
            step();
        },
        this);
}

} // namespace sdk
