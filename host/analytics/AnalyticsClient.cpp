/*
 * Records every analytics call as a named entry with its argument values in the log opened on
 * analytics.jsonl, and serves online parameters read from a JSON file. One AnalyticsClient that is
 * never deleted is shared by all callers. _mutex guards the started flag, the device id override,
 * the parameters path and the parameter map; _log is used without it. start() reads the parameters
 * file on the calling thread, and refreshOnlineParameters() reads it on a global queue and then
 * posts the ready notification. reset() clears the guarded state and calls keepInMemory on the
 * log.
 */
#include "host/analytics/AnalyticsClient.h"

#include "host/device/DeviceInfo.h"
#include "host/runtime/DispatchQueue.h"
#include "host/runtime/Json.h"
#include "host/runtime/Log.h"
#include "host/runtime/NotificationCenter.h"
#include "host/runtime/Paths.h"
#include "host/runtime/RegularFile.h"

#include <cctype>

namespace host {
namespace analytics {

using e2d::Value;
using e2d::ValueVector;

const char* const kParametersReadyNotification = "AnalyticsOnlineParametersReady";

namespace {

const char* const kDefaultParametersFile = "OnlineParams.json";
const char* const kLogFile = "analytics.jsonl";
// A parameters file larger than this is not one of ours.
constexpr size_t kMaxParametersBytes = 1 << 20;

Value big(int64_t value)
{
    // 64-bit amounts are stored as a double, so values beyond 2^53 lose precision:
    // 9007199254740993 becomes 9007199254740992.
    return Value(static_cast<double>(value));
}

// The advertising identifier's hexadecimal digits, in lower case.
std::string madeDeviceId()
{
    std::string id;
    // Characters that are not hex digits, such as dashes, are dropped, so "AB-cd" gives "abcd"; an
    // identifier with no hex digits gives an empty string.
    for (char c : device::advertisingIdentifier()) {
        if (std::isxdigit(static_cast<unsigned char>(c))) {
            id += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
    }
    return id;
}

} // namespace

AnalyticsClient::AnalyticsClient() : _log(kLogFile) {}

AnalyticsClient& AnalyticsClient::shared()
{
    static AnalyticsClient* client = new AnalyticsClient();
    return *client;
}

void AnalyticsClient::recordInLevel(const std::string& call, ValueVector values, const std::string& levelId)
{
    // An empty level id logs the call under its plain name. Otherwise the level id is appended as
    // the last value and the name takes the InLevel suffix, so itemGet becomes itemGetInLevel.
    if (levelId.empty()) {
        _log.record(call, values);
        return;
    }
    values.push_back(Value(levelId));
    _log.record(call + "InLevel", values);
}

void AnalyticsClient::setReportMode(int mode)
{
    _log.record("setReportMode", {Value(mode)});
}

void AnalyticsClient::setDebugMode(bool on)
{
    _log.record("setDebugMode", {Value(on)});
}

void AnalyticsClient::setUploadInterval(int seconds)
{
    _log.record("setUploadInterval", {Value(seconds)});
}

void AnalyticsClient::setAccountType(int type)
{
    _log.record("setAccountType", {Value(type)});
}

void AnalyticsClient::start(const std::string& appId, const std::string& channel)
{
    {
        std::lock_guard<std::mutex> lock(_mutex);
        // Started is set before logging and loading, so isStarted() is already true while the
        // parameters are still being read.
        _started = true;
    }
    _log.record("start", {Value(appId), Value(channel)});
    // Loads synchronously and posts no ready notification, unlike refreshOnlineParameters().
    loadParameters();
}

bool AnalyticsClient::isStarted() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _started;
}

std::optional<std::string> AnalyticsClient::deviceId() const
{
    {
        std::lock_guard<std::mutex> lock(_mutex);
        // Once setDeviceId() has been called its value wins, even nullopt, so a caller can force
        // no id; until then the id is derived again on every call.
        if (_deviceIdSet) {
            return _deviceId;
        }
    }
    // Derived outside the lock, since it reads only the device and no guarded field.
    return madeDeviceId();
}

void AnalyticsClient::setDeviceId(const std::optional<std::string>& id)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _deviceIdSet = true;
    _deviceId = id;
}

void AnalyticsClient::login(const std::string& accountId)
{
    _log.record("login", {Value(accountId)});
}

void AnalyticsClient::logout()
{
    _log.record("logout", {});
}

void AnalyticsClient::setAccountLevel(int level)
{
    _log.record("setAccountLevel", {Value(level)});
}

void AnalyticsClient::levelBegin(const std::string& levelId)
{
    _log.record("levelBegin", {Value(levelId)});
}

void AnalyticsClient::levelComplete(const std::string& levelId)
{
    _log.record("levelComplete", {Value(levelId)});
}

void AnalyticsClient::levelFail(const std::string& levelId, const std::string& failPoint)
{
    _log.record("levelFail", {Value(levelId), Value(failPoint)});
}

void AnalyticsClient::itemBuy(const std::string& itemId, const std::string& itemType, int count,
                              int64_t virtualCurrency, const std::string& currencyType,
                              const std::string& consumePoint, const std::string& levelId)
{
    recordInLevel("itemBuy",
                  {Value(itemId), Value(itemType), Value(count), big(virtualCurrency), Value(currencyType),
                   Value(consumePoint)},
                  levelId);
}

void AnalyticsClient::itemGet(const std::string& itemId, const std::string& itemType, int count,
                              const std::string& reason, const std::string& levelId)
{
    recordInLevel("itemGet", {Value(itemId), Value(itemType), Value(count), Value(reason)}, levelId);
}

void AnalyticsClient::itemConsume(const std::string& itemId, const std::string& itemType, int count,
                                  const std::string& reason, const std::string& levelId)
{
    recordInLevel("itemConsume", {Value(itemId), Value(itemType), Value(count), Value(reason)}, levelId);
}

void AnalyticsClient::coinCount(int64_t count, const std::string& coinType)
{
    _log.record("coinCount", {big(count), Value(coinType)});
}

void AnalyticsClient::coinGain(const std::string& reason, const std::string& coinType, int64_t gained, int64_t left,
                               const std::string& levelId)
{
    recordInLevel("coinGain", {Value(reason), Value(coinType), big(gained), big(left)}, levelId);
}

void AnalyticsClient::coinLoss(const std::string& reason, const std::string& coinType, int64_t lost, int64_t left,
                               const std::string& levelId)
{
    recordInLevel("coinLoss", {Value(reason), Value(coinType), big(lost), big(left)}, levelId);
}

void AnalyticsClient::paymentSuccess(const std::string& orderId, const std::string& iapId, double amount,
                                     const std::string& currencyType, const std::string& paymentType,
                                     const std::string& levelId)
{
    recordInLevel("paymentSuccess",
                  {Value(orderId), Value(iapId), Value(amount), Value(currencyType), Value(paymentType)}, levelId);
}

void AnalyticsClient::event(const std::string& eventId)
{
    _log.record("event", {Value(eventId)});
}

void AnalyticsClient::event(const std::string& eventId, const std::string& label)
{
    _log.record("eventWithLabel", {Value(eventId), Value(label)});
}

void AnalyticsClient::reportError(const std::string& title, const std::string& content)
{
    _log.record("reportError", {Value(title), Value(content)});
}

void AnalyticsClient::refreshOnlineParameters()
{
    _log.record("refreshOnlineParameters", {});
    // The read and the notification run on a global queue, so the caller returns at once and the
    // notification arrives on that queue's thread with this client passed along. It is posted even
    // when the file was missing or invalid.
    dispatchGlobal([this] {
        loadParameters();
        NotificationCenter::defaultCenter().post(kParametersReadyNotification, this);
    });
}

const Value* AnalyticsClient::numberOrTextParameter(const std::string& key) const
{
    // Reads _parameters without locking; both callers hold _mutex around this call.
    auto found = _parameters.find(key);
    // Only number or string entries count; a bool, array or map under the key is treated as
    // missing.
    if (found == _parameters.end() || !(isNumber(found->second) || isString(found->second))) {
        return nullptr;
    }
    return &found->second;
}

int AnalyticsClient::intParameter(const std::string& key, int defaultValue) const
{
    std::lock_guard<std::mutex> lock(_mutex);
    const Value* found = numberOrTextParameter(key);
    // defaultValue is returned only when the key is missing or is neither a number nor text; text
    // goes through intValue like a number.
    return found ? intValue(*found) : defaultValue;
}

std::optional<std::string> AnalyticsClient::stringParameter(const std::string& key,
                                                            const std::optional<std::string>& defaultValue) const
{
    std::lock_guard<std::mutex> lock(_mutex);
    const Value* found = numberOrTextParameter(key);
    return found ? stringValue(*found) : defaultValue;
}

void AnalyticsClient::setParametersFile(const std::string& path)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _parametersFile = path;
}

std::string AnalyticsClient::parametersFile() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    // An empty path means the bundled default file, so setting "" restores it.
    return _parametersFile.empty() ? paths::resourceFile(kDefaultParametersFile) : _parametersFile;
}

void AnalyticsClient::loadParameters()
{
    // The path is read under the lock, but the file is read and parsed without it, so parameter
    // lookups are not held up by file I/O.
    std::string path = parametersFile();
    std::string text;
    // A bundle file by default: the game ships it, so a link is taken as it is.
    if (files::readRegularFile(path, kMaxParametersBytes, text, files::Links::Follow) != files::ReadStatus::Read) {
        return; // no file (or one refused, logged): the parameters stay as they are
    }
    Value parsed;
    // Valid JSON that is not an object, such as an array, is rejected like a parse error, and the
    // previous map stays.
    if (!json::parse(text, parsed) || !isDictionary(parsed)) {
        systemLog("the online parameters file %s is not a JSON object", path.c_str());
        return;
    }
    std::lock_guard<std::mutex> lock(_mutex);
    // The whole map is replaced, so keys that are absent from the new file disappear.
    _parameters = parsed.asValueMap();
}

void AnalyticsClient::reset()
{
    std::lock_guard<std::mutex> lock(_mutex);
    _started = false;
    _deviceIdSet = false;
    _deviceId.reset();
    _parametersFile.clear();
    _parameters.clear();
    // The log is not cleared here; it is only told to keep entries in memory.
    _log.keepInMemory();
}

} // namespace analytics
} // namespace host
