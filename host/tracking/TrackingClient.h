#pragma once
// TrackingClient: the stand-in of the install-and-payment tracking service's
// client library, record-only: every call is recorded with its values
// (JsonLinesLog: in memory, and one JSON line each in "tracking.jsonl" of the
// caches folder); nothing leaves the machine. The device id is
// made from the advertising identifier.
// Any thread.

#include "host/runtime/JsonLinesLog.h"

#include <mutex>
#include <optional>
#include <string>

namespace host {
namespace tracking {

class TrackingClient {
public:
    static TrackingClient& shared();

    void setPrintLog(bool on);
    void start(const std::string& appKey, const std::string& channelId);
    bool isStarted() const;
    // The key the client was started with ("" before).
    std::string appKey() const;

    void registerAccount(const std::string& accountId);
    // None is recorded as null.
    void login(const std::optional<std::string>& accountId);
    void paymentStart(const std::string& transactionId, const std::string& paymentType,
                      const std::string& currencyType, float currencyAmount);
    void payment(const std::string& transactionId, const std::string& paymentType, const std::string& currencyType,
                 float currencyAmount);
    void event(const std::string& name);
    std::string deviceId() const;

    JsonLinesLog& log() { return _log; }
    // Not started, the log emptied and kept in memory only (tests).
    void reset();

private:
    TrackingClient();

    mutable std::mutex _mutex;
    bool _started = false;
    std::string _appKey;
    JsonLinesLog _log;
};

} // namespace tracking
} // namespace host
