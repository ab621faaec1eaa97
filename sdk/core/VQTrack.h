#pragma once
// VQTrack: the SDK's thin wrapper over the install-and-payment tracking
// client: each class operation is one call of the client with its values
// unchanged. The SDK facade starts it with the key the open server sends and
// reports registrations, logins, payments and role milestones through it.
// Holds no state; any thread.

#include <optional>
#include <string>

class VQTrack {
public:
    static void setPrintLog(bool on);
    static void initWithappKey(const std::string& appKey, const std::string& channelId);
    static void setRegisterWithAccountID(const std::string& accountId);
    // An unknown account (none) is reported as such.
    static void setLoginWithAccountID(const std::optional<std::string>& accountId);
    static void setPaymentStart(const std::string& transactionId, const std::string& paymentType,
                                const std::string& currencyType, float currencyAmount);
    static void setPayment(const std::string& transactionId, const std::string& paymentType,
                           const std::string& currencyType, float currencyAmount);
    static void setEvent(const std::string& name);
    static std::string getDeviceId();
};
