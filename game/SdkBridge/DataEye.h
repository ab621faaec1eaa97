#pragma once
// DataEye: the game's bridge to the analytics client: it starts the client
// (report mode 1, no debugging, uploads every 30 s, account type 0, the
// game's analytics app id, channel "appStore"), watches for the online
// parameters and wraps the client's level, coin, item, payment, account and
// event reports. DataEyeCB tells the scripts when the online parameters have
// arrived: onJniCall(800), at start and after every refresh.
// Class operations on the main loop; DataEyeCB's notice comes from the
// client's thread.

#include <cstdint>
#include <string>

class DataEye {
public:
    static const char* const kAppId;   // the game's id at the analytics service
    static const char* const kChannel; // "appStore"
    static constexpr int kParametersReadyEvent = 800;

    static void initSDK();
    // Watches (once per process) for the parameters and asks for a refresh.
    static void updateNetData();

    static void startLevel(const std::string& levelId);
    static void finishLevel(const std::string& levelId);
    // Always with the fail point "null".
    static void failLevel(const std::string& levelId);
    static void logBuyItem(const std::string& itemId, const std::string& itemType, int count, int amount,
                           const std::string& currencyType, const std::string& consumePoint);
    static void logBuyItemInLevel(const std::string& itemId, const std::string& itemType, int count, int amount,
                                  const std::string& currencyType, const std::string& consumePoint,
                                  const std::string& levelId);
    static void logGetItem(const std::string& itemId, const std::string& itemType, int count,
                           const std::string& reason);
    static void logGetItemInLevel(const std::string& itemId, const std::string& itemType, int count,
                                  const std::string& reason, const std::string& levelId);
    static void logUseItem(const std::string& itemId, const std::string& itemType, int count,
                           const std::string& reason);
    static void logUseItemInLevel(const std::string& itemId, const std::string& itemType, int count,
                                  const std::string& reason, const std::string& levelId);
    static void logSetCoinCount(int count, const std::string& coinType);
    static void logGainCoin(const std::string& reason, const std::string& coinType, int delta, int total);
    static void logGainCoinInLevel(const std::string& reason, const std::string& coinType, int delta, int total,
                                   const std::string& levelId);
    static void logLostCoin(const std::string& reason, const std::string& coinType, int delta, int total);
    static void logLostCoinInLevel(const std::string& reason, const std::string& coinType, int delta, int total,
                                   const std::string& levelId);
    static void logPaySuccess(const std::string& orderId, const std::string& payId, int price,
                              const std::string& priceType, const std::string& paymentType);
    static void logPaySuccessInLevel(const std::string& orderId, const std::string& payId, int price,
                                     const std::string& priceType, const std::string& paymentType,
                                     const std::string& levelId);
    static int getIntData(const std::string& key, int defaultValue);
    static std::string getStringData(const std::string& key, const std::string& defaultValue);
    // Logs in under the device id followed directly by the player id.
    static void logPlayerLogin(const std::string& playerId);
    static void logPlayerLogout();
    static void logPlayerLevel(int level);
    static void logEvent(const std::string& eventId);
    static void logEvent(const std::string& eventId, const std::string& label);

    // Forgets the parameters watcher (tests).
    static void resetForTesting();
};

class DataEyeCB {
public:
    // Posts onJniCall(800).
    void updateDataEyeSuccess();
};
