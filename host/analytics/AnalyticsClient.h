#pragma once
// AnalyticsClient: the stand-in of the analytics service's client library,
// record-only. Every operation the game uses is recorded with its values
// (JsonLinesLog: in memory, and one JSON line each in "analytics.jsonl" of
// the caches folder once started) and nothing leaves the machine.
//
// Online parameters come from a local JSON file, an object of names and
// values ("OnlineParams.json" in the resource folder unless set): read when
// the client starts and again at every refresh. A refresh reads the file on
// a worker thread and then posts kParametersReadyNotification through the
// default notification centre, from that thread.
//
// The device id is made from the advertising identifier (32 lower-case
// hexadecimal digits) unless set; it may be set to none.
// Any thread.

#include "engine/core/Value.h"
#include "host/runtime/JsonLinesLog.h"

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

namespace host {
namespace analytics {

extern const char* const kParametersReadyNotification;

class AnalyticsClient {
public:
    static AnalyticsClient& shared();

    // Settings, and the start.
    void setReportMode(int mode);
    void setDebugMode(bool on);
    void setUploadInterval(int seconds);
    void setAccountType(int type);
    void start(const std::string& appId, const std::string& channel);
    bool isStarted() const;

    std::optional<std::string> deviceId() const;
    void setDeviceId(const std::optional<std::string>& id);

    // Accounts and levels.
    void login(const std::string& accountId);
    void logout();
    void setAccountLevel(int level);
    void levelBegin(const std::string& levelId);
    void levelComplete(const std::string& levelId);
    void levelFail(const std::string& levelId, const std::string& failPoint);

    // Items: `levelId` empty for the forms without a level.
    void itemBuy(const std::string& itemId, const std::string& itemType, int count, int64_t virtualCurrency,
                 const std::string& currencyType, const std::string& consumePoint,
                 const std::string& levelId = std::string());
    void itemGet(const std::string& itemId, const std::string& itemType, int count, const std::string& reason,
                 const std::string& levelId = std::string());
    void itemConsume(const std::string& itemId, const std::string& itemType, int count, const std::string& reason,
                     const std::string& levelId = std::string());

    // Coins.
    void coinCount(int64_t count, const std::string& coinType);
    void coinGain(const std::string& reason, const std::string& coinType, int64_t gained, int64_t left,
                  const std::string& levelId = std::string());
    void coinLoss(const std::string& reason, const std::string& coinType, int64_t lost, int64_t left,
                  const std::string& levelId = std::string());

    // Payments, events, errors.
    void paymentSuccess(const std::string& orderId, const std::string& iapId, double amount,
                        const std::string& currencyType, const std::string& paymentType,
                        const std::string& levelId = std::string());
    void event(const std::string& eventId);
    void event(const std::string& eventId, const std::string& label);
    void reportError(const std::string& title, const std::string& content);

    // Online parameters.
    void refreshOnlineParameters();
    int intParameter(const std::string& key, int defaultValue) const;
    // The text under `key`; `defaultValue` when the parameters have none.
    std::optional<std::string> stringParameter(const std::string& key,
                                               const std::optional<std::string>& defaultValue) const;
    void setParametersFile(const std::string& path);
    std::string parametersFile() const;

    JsonLinesLog& log() { return _log; }
    // Not started, settings and parameters forgotten, device id back to the
    // made one, the log emptied and kept in memory only (tests).
    void reset();

private:
    AnalyticsClient();
    void loadParameters();
    // Records `call` with `values`, or "<call>InLevel" with `levelId` added
    // last when there is one.
    void recordInLevel(const std::string& call, e2d::ValueVector values, const std::string& levelId);
    // The parameter under `key` when it is a number or a text; null otherwise.
    // The caller holds _mutex.
    const e2d::Value* numberOrTextParameter(const std::string& key) const;

    mutable std::mutex _mutex;
    bool _started = false;
    bool _deviceIdSet = false;
    std::optional<std::string> _deviceId;
    std::string _parametersFile;
    e2d::ValueMap _parameters;
    JsonLinesLog _log;
};

} // namespace analytics
} // namespace host
