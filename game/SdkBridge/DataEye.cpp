/*
 * Wraps the shared analytics client for the game. initSDK configures and starts the client, then
 * calls updateNetData, which registers one DataEyeCB per process with the default notification
 * center for the parameters-ready notice and asks the client for a refresh. Each later notice
 * reaches DataEyeCB::updateDataEyeSuccess, which posts the event to the scripts. The other methods
 * forward level, item, coin, payment, parameter, account and event reports to the client one to
 * one, adding only the fixed fail point and the device-id prefix on login. resetForTesting undoes
 * the registration, so the next updateNetData registers afresh.
 */
#include "game/SdkBridge/DataEye.h"

#include "game/LuaBase/LuaCallObject.h"
#include "host/analytics/AnalyticsClient.h"
#include "host/runtime/NotificationCenter.h"

#include <memory>
#include <mutex>

using host::analytics::AnalyticsClient;

const char* const DataEye::kAppId = "8c1f6e2b9d4a47e3b05c7f21a96d3e48";
const char* const DataEye::kChannel = "appStore";

namespace {

// The fail point sent with every level failure is the text "null", not a null pointer.
const char* const kFailPoint = "null";

// The observer stays null until the first updateNetData. The mutex orders its creation in
// updateNetData against its removal in resetForTesting.
struct Watcher {
    std::mutex mutex;
    std::unique_ptr<DataEyeCB> observer;
};

Watcher& watcher()
{
    // It is allocated once and never deleted, so the watcher stays valid even while other static
    // objects are destroyed at exit. Initialising a function-local static is thread-safe in C++.
    static Watcher* w = new Watcher();
    return *w;
}

AnalyticsClient& client()
{
    return AnalyticsClient::shared();
}

} // namespace

void DataEyeCB::updateDataEyeSuccess()
{
    // Hands kParametersReadyEvent (800) to postLuaCall. Per the header, this runs on the client's
    // thread rather than the main loop.
    postLuaCall(DataEye::kParametersReadyEvent);
}

void DataEye::initSDK()
{
    // The client is configured before start, so the session begins with these settings: report
    // mode 1, debugging off, uploads every 30 seconds and account type 0.
    client().setReportMode(1);
    client().setDebugMode(false);
    client().setUploadInterval(30);
    client().setAccountType(0);
    client().start(kAppId, kChannel);
    // Registers the watcher before the first refresh is requested, so the scripts get event 800
    // once the initial parameters arrive.
    updateNetData();
}

void DataEye::updateNetData()
{
    {
        std::lock_guard<std::mutex> lock(watcher().mutex);
        // The check and the registration happen under one lock, so two concurrent first calls
        // cannot both register an observer.
        if (!watcher().observer) {
            // One watcher for the process, so each notice is one event.
            watcher().observer = std::make_unique<DataEyeCB>();
            DataEyeCB* observer = watcher().observer.get();
            // The lambda keeps the raw pointer owned by watcher().observer. resetForTesting takes
            // the observer out of the center before freeing it, so the center drops this lambda
            // first.
            host::NotificationCenter::defaultCenter().addObserver(
                observer, host::analytics::kParametersReadyNotification,
                [observer](const host::Notification&) { observer->updateDataEyeSuccess(); });
        }
    }
    // A refresh is requested on every call, outside the lock, whether or not an observer was just
    // registered.
    client().refreshOnlineParameters();
}

void DataEye::resetForTesting()
{
    std::lock_guard<std::mutex> lock(watcher().mutex);
    if (watcher().observer) {
        // The removal has to come before reset, so the center never holds a callback pointing at a
        // freed observer.
        host::NotificationCenter::defaultCenter().removeObserver(watcher().observer.get());
        watcher().observer.reset();
    }
}

void DataEye::startLevel(const std::string& levelId)
{
    client().levelBegin(levelId);
}

void DataEye::finishLevel(const std::string& levelId)
{
    client().levelComplete(levelId);
}

void DataEye::failLevel(const std::string& levelId)
{
    client().levelFail(levelId, kFailPoint);
}

void DataEye::logBuyItem(const std::string& itemId, const std::string& itemType, int count, int amount,
                         const std::string& currencyType, const std::string& consumePoint)
{
    client().itemBuy(itemId, itemType, count, amount, currencyType, consumePoint);
}

void DataEye::logBuyItemInLevel(const std::string& itemId, const std::string& itemType, int count, int amount,
                                const std::string& currencyType, const std::string& consumePoint,
                                const std::string& levelId)
{
    client().itemBuy(itemId, itemType, count, amount, currencyType, consumePoint, levelId);
}

void DataEye::logGetItem(const std::string& itemId, const std::string& itemType, int count, const std::string& reason)
{
    client().itemGet(itemId, itemType, count, reason);
}

void DataEye::logGetItemInLevel(const std::string& itemId, const std::string& itemType, int count,
                                const std::string& reason, const std::string& levelId)
{
    client().itemGet(itemId, itemType, count, reason, levelId);
}

void DataEye::logUseItem(const std::string& itemId, const std::string& itemType, int count, const std::string& reason)
{
    client().itemConsume(itemId, itemType, count, reason);
}

void DataEye::logUseItemInLevel(const std::string& itemId, const std::string& itemType, int count,
                                const std::string& reason, const std::string& levelId)
{
    client().itemConsume(itemId, itemType, count, reason, levelId);
}

void DataEye::logSetCoinCount(int count, const std::string& coinType)
{
    client().coinCount(count, coinType);
}

void DataEye::logGainCoin(const std::string& reason, const std::string& coinType, int delta, int total)
{
    client().coinGain(reason, coinType, delta, total);
}

void DataEye::logGainCoinInLevel(const std::string& reason, const std::string& coinType, int delta, int total,
                                 const std::string& levelId)
{
    client().coinGain(reason, coinType, delta, total, levelId);
}

void DataEye::logLostCoin(const std::string& reason, const std::string& coinType, int delta, int total)
{
    client().coinLoss(reason, coinType, delta, total);
}

void DataEye::logLostCoinInLevel(const std::string& reason, const std::string& coinType, int delta, int total,
                                 const std::string& levelId)
{
    client().coinLoss(reason, coinType, delta, total, levelId);
}

void DataEye::logPaySuccess(const std::string& orderId, const std::string& payId, int price,
                            const std::string& priceType, const std::string& paymentType)
{
    client().paymentSuccess(orderId, payId, price, priceType, paymentType);
}

void DataEye::logPaySuccessInLevel(const std::string& orderId, const std::string& payId, int price,
                                   const std::string& priceType, const std::string& paymentType,
                                   const std::string& levelId)
{
    client().paymentSuccess(orderId, payId, price, priceType, paymentType, levelId);
}

int DataEye::getIntData(const std::string& key, int defaultValue)
{
    return client().intParameter(key, defaultValue);
}

std::string DataEye::getStringData(const std::string& key, const std::string& defaultValue)
{
    // When the client yields no value, the result is an empty string, not defaultValue.
    return client().stringParameter(key, defaultValue).value_or(std::string());
}

void DataEye::logPlayerLogin(const std::string& playerId)
{
    // The account id is the device id with the player id appended directly: device "abc" and
    // player "42" give "abc42". Without a device id it is the player id alone.
    client().login(client().deviceId().value_or(std::string()) + playerId);
}

void DataEye::logPlayerLogout()
{
    client().logout();
}

void DataEye::logPlayerLevel(int level)
{
    client().setAccountLevel(level);
}

void DataEye::logEvent(const std::string& eventId)
{
    client().event(eventId);
}

void DataEye::logEvent(const std::string& eventId, const std::string& label)
{
    client().event(eventId, label);
}
