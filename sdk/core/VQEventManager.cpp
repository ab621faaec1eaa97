/*
 * Implements the SDK event queue on the shared event-queue operations. start runs the expiry pass
 * and posts the first batch at once, even an empty one. savaEventData appends entries stamped with
 * the stored counter while holding the event file's lock. The reply callback of onePost removes a
 * confirmed batch and schedules the timer from the reply's minutes, which it stores in user
 * defaults for timerInterval to read back. The hooks select SDK entries, take their time from
 * "occur_time", build the "/event" URL and judge a reply by "result" → "resultCode"; a separate
 * mutex guards the eventPm template.
 */
#include "sdk/core/VQEventManager.h"

#include "host/runtime/Json.h"
#include "host/runtime/UserDefaults.h"
#include "sdk/core/EventFile.h"
#include "sdk/core/SdkRequests.h"

#include <algorithm>

using e2d::Value;
using e2d::ValueMap;
using e2d::ValueVector;

const char* const VQEventManager::kPath = "/event";
const char* const VQEventManager::kTimerKey = "timerval";

VQEventManager& VQEventManager::sharedManager()
{
    static VQEventManager* manager = new VQEventManager();
    return *manager;
}

void VQEventManager::start()
{
    VQEventManager& queue = sharedManager();
    if (!queue.beginStart()) {
        return;
    }
    queue.runExpiryPass();
    onePost(getPostData());
}

void VQEventManager::savaEventData(const std::shared_ptr<VQEventParam>& record)
{
    // Held from the counter read through the append, so no other holder of this lock runs between
    // the two.
    std::lock_guard<std::recursive_mutex> fileLock(sdk::EventFile::lock());
    std::string counter = sdk::EventCounter::stored();
    // The counter has already been read; a null record still appends nothing.
    if (!record) {
        return;
    }
    sdk::EventFile::append(Value(ValueMap{{"sid_index", Value(counter)},
                                          {"sid", Value(record->sid)},
                                          {"occur_time", Value(record->occur_time)},
                                          {"data", Value(record->dictionary())}}));
}

void VQEventManager::onePost(const ValueVector& batch)
{
    VQEventManager& queue = sharedManager();
    // The batch is captured by value so that a confirmed reply removes the same entries.
    bool sent = queue.post(batch, [&queue, batch](const PostAnswer& answer) {
        if (answer.answered) {
            if (!answer.confirmed) {
                queue.rest();
                return;
            }
            queue.removeBatch(batch);
            // A negative "time" counts as 0: a reply with -5 stores 0, the first timer post comes
            // without delay, and timerInterval then falls back to 3 minutes (180 s).
            int minutes = std::max(0, answer.minutes);
            host::UserDefaults& defaults = host::UserDefaults::standard();
            // Stored so that later timer posts use these minutes through timerInterval.
            defaults.setInteger(kTimerKey, minutes);
            defaults.synchronize();
            queue.after(minutes * 60.0, [] { postEventTimer(); });
        } else if (!answer.completed) {
            // A transport failure retries after 180 s, whatever "timerval" holds.
            queue.after(kRetryDelay, [] { postEventTimer(); });
        } else {
            queue.rest();
        }
    });
    if (!sent) {
        queue.rest();
    }
}

void VQEventManager::resetForTesting()
{
    VQEventManager& queue = sharedManager();
    // Stops the queue first, then clears the template.
    queue.resetQueue();
    queue.setEventPm(nullptr);
}

std::shared_ptr<VQEventParam> VQEventManager::eventPm() const
{
    std::lock_guard<std::mutex> lock(_templateMutex);
    return _eventPm;
}

void VQEventManager::setEventPm(const std::shared_ptr<VQEventParam>& record)
{
    std::lock_guard<std::mutex> lock(_templateMutex);
    _eventPm = record;
}

bool VQEventManager::owns(const Value& entry) const
{
    return sdk::EventFile::isSdkEntry(entry);
}

int64_t VQEventManager::entryTime(const Value& entry) const
{
    return host::longLongValue(host::member(entry, "occur_time"));
}

std::string VQEventManager::postURL() const
{
    return sdk::openServerURL(kPath);
}

bool VQEventManager::isSuccess(const Value& reply) const
{
    const Value& code = host::member(reply, "result", "resultCode");
    // A "result" that is not a dictionary is never confirmed. A numeric code is compared as a
    // double, so 0 and 0.0 both pass; a string code must be exactly "0".
    if (!host::isDictionary(host::member(reply, "result"))) {
        return false;
    }
    if (host::isNumber(code)) {
        return host::doubleValue(code) == 0;
    }
    return host::isString(code) && code.asString() == "0";
}

int VQEventManager::replyMinutes(const Value& reply) const
{
    return host::intValue(host::member(reply, "result", "time"));
}

double VQEventManager::timerInterval() const
{
    int minutes = host::UserDefaults::standard().integerForKey(kTimerKey);
    // A stored 10 gives 600 s; a stored value that is not above 0 falls back to 3 minutes, 180 s.
    return (minutes > 0 ? minutes : kDefaultMinutes) * 60.0;
}
