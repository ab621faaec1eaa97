/*
 * Records each client call as a named entry with its argument values in a JsonLinesLog opened on
 * kLogFile. Only the started flag and the app key are shared state; start and reset change them
 * under _mutex, and the getters read them under the same lock. The log itself is always called
 * after the lock is released. The device id is not stored: each call asks the device module for
 * the advertising identifier.
 */
#include "host/tracking/TrackingClient.h"

#include "host/device/DeviceInfo.h"

namespace host {
namespace tracking {

using e2d::Value;

namespace {

const char* const kLogFile = "tracking.jsonl";

} // namespace

TrackingClient::TrackingClient() : _log(kLogFile) {}

TrackingClient& TrackingClient::shared()
{
    // The client is heap-allocated and never deleted, so calls made during static destruction
    // still reach a live object.
    static TrackingClient* client = new TrackingClient();
    return *client;
}

void TrackingClient::setPrintLog(bool on)
{
    _log.record("setPrintLog", {Value(on)});
}

void TrackingClient::start(const std::string& appKey, const std::string& channelId)
{
    {
        // The lock covers only the fields; the start record is written after the scope closes, so
        // another thread can see isStarted() true before that record is in the log.
        std::lock_guard<std::mutex> lock(_mutex);
        _started = true;
        _appKey = appKey;
    }
    // The key is the app's public identifier at the service, not a secret.
    _log.record("start", {Value(appKey), Value(channelId)});
}

bool TrackingClient::isStarted() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _started;
}

std::string TrackingClient::appKey() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _appKey;
}

void TrackingClient::registerAccount(const std::string& accountId)
{
    _log.record("register", {Value(accountId)});
}

void TrackingClient::login(const std::optional<std::string>& accountId)
{
    // An empty optional becomes a default-constructed Value, which the header calls null.
    _log.record("login", {accountId ? Value(*accountId) : Value()});
}

void TrackingClient::paymentStart(const std::string& transactionId, const std::string& paymentType,
                                  const std::string& currencyType, float currencyAmount)
{
    // Values are recorded in argument order, with the amount kept as a float; payment below
    // records the same four values under its own name.
    _log.record("paymentStart", {Value(transactionId), Value(paymentType), Value(currencyType), Value(currencyAmount)});
}

void TrackingClient::payment(const std::string& transactionId, const std::string& paymentType,
                             const std::string& currencyType, float currencyAmount)
{
    _log.record("payment", {Value(transactionId), Value(paymentType), Value(currencyType), Value(currencyAmount)});
}

void TrackingClient::event(const std::string& name)
{
    _log.record("event", {Value(name)});
}

std::string TrackingClient::deviceId() const
{
    return device::advertisingIdentifier();
}

void TrackingClient::reset()
{
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _started = false;
        _appKey.clear();
    }
    // Called outside the lock, after the fields are cleared; per the header this empties the log
    // and stops writing lines to the file.
    _log.keepInMemory();
}

} // namespace tracking
} // namespace host
