/*
 * Fills in the house-ad queue's hooks for the shared event-queue operations and drives its first
 * post. start runs an expiry pass; 30 s later it takes a batch on a global queue and hands it to
 * onePost. The reply callback of onePost either removes the batch and schedules the repeating
 * timer, or leaves the queue resting. The hooks pick house-ad entries out of the event file, read
 * their time from "data" → "d", name the post URL and treat a reply as confirmed by code 2000.
 */
#include "sdk/core/VQAdEventManager.h"

#include "host/device/DeviceInfo.h"
#include "host/runtime/DispatchQueue.h"
#include "host/runtime/Json.h"
#include "sdk/core/EventFile.h"
#include "sdk/core/SdkRequests.h"
#include "sdk/core/VQTool.h"

using e2d::Value;
using e2d::ValueMap;
using e2d::ValueVector;

const char* const VQAdEventManager::kPath = "/vq/a/e1";

namespace {

constexpr int kConfirmedCode = 2000;

} // namespace

VQAdEventManager& VQAdEventManager::sharedManager()
{
    static VQAdEventManager* manager = new VQAdEventManager();
    return *manager;
}

void VQAdEventManager::start()
{
    VQAdEventManager& queue = sharedManager();
    // False when the queue already runs, so a repeated start changes nothing.
    if (!queue.beginStart()) {
        return;
    }
    queue.runExpiryPass();
    // The batch is read and posted on a global queue, not on the main loop where the delayed call
    // fires.
    queue.after(kFirstPostDelay, [] { host::dispatchGlobal([] { onePost(getPostData()); }); });
}

void VQAdEventManager::savaEventData(const std::shared_ptr<VQAdEventParam>& record)
{
    if (!record) {
        return;
    }
    sdk::EventFile::append(Value(ValueMap{{"data", Value(record->dictionary())}}));
}

void VQAdEventManager::onePost(const ValueVector& batch)
{
    VQAdEventManager& queue = sharedManager();
    if (batch.empty()) {
        queue.after(kEmptyStartDelay, [] { postEventTimer(); });
        return;
    }
    // The batch is captured by value, so the entries removed are exactly those that were posted.
    bool sent = queue.post(batch, [&queue, batch](const PostAnswer& answer) {
        if (answer.answered) {
            if (answer.confirmed) {
                queue.removeBatch(batch);
                queue.after(kTimerInterval, [] { postEventTimer(); });
            } else {
                queue.rest();
            }
        } else if (!answer.completed) {
            queue.after(kTimerInterval, [] { postEventTimer(); });
        } else {
            queue.rest();
        }
    });
    // A post that was not sent leaves the queue resting.
    if (!sent) {
        queue.rest();
    }
}

std::string VQAdEventManager::getCurrentDeviceModel()
{
    return VQTool::getCurrentDeviceModel();
}

std::string VQAdEventManager::internetStatus()
{
    int type = host::device::networkType();
    // Both values mean no reachable network; types 1 to 3 give "WWAN", and any other type, such as
    // 5, gives "WIFI".
    if (type == host::device::kNoNetworkItem || type == 0) {
        return "NOTREACHABLE";
    }
    return type >= 1 && type <= 3 ? "WWAN" : "WIFI";
}

bool VQAdEventManager::owns(const Value& entry) const
{
    return sdk::EventFile::isHouseAdEntry(entry);
}

int64_t VQAdEventManager::entryTime(const Value& entry) const
{
    // The event time is the record's "d", in whole seconds.
    return host::longLongValue(host::member(entry, "data", "d"));
}

std::string VQAdEventManager::postURL() const
{
    return sdk::adEventServerURL(kPath);
}

bool VQAdEventManager::isSuccess(const Value& reply) const
{
    const Value& code = host::member(reply, "result", "a");
    // A missing code is never confirmed; otherwise its integer value must equal 2000.
    return code.getType() != Value::Type::NONE && host::intValue(code) == kConfirmedCode;
}
