/*
 * Forwards each static VQTrack call to the shared TrackingClient singleton with its arguments
 * unchanged, returning the client's result where there is one. No state lives here, so any rule on
 * call order belongs to the client.
 */
#include "sdk/core/VQTrack.h"

#include "host/tracking/TrackingClient.h"

using host::tracking::TrackingClient;

void VQTrack::setPrintLog(bool on)
{
    TrackingClient::shared().setPrintLog(on);
}

void VQTrack::initWithappKey(const std::string& appKey, const std::string& channelId)
{
    TrackingClient::shared().start(appKey, channelId);
}

void VQTrack::setRegisterWithAccountID(const std::string& accountId)
{
    TrackingClient::shared().registerAccount(accountId);
}

// The optional is passed through as is, so an empty value reaches the client and is not replaced
// by a placeholder.
void VQTrack::setLoginWithAccountID(const std::optional<std::string>& accountId)
{
    TrackingClient::shared().login(accountId);
}

void VQTrack::setPaymentStart(const std::string& transactionId, const std::string& paymentType,
                              const std::string& currencyType, float currencyAmount)
{
    TrackingClient::shared().paymentStart(transactionId, paymentType, currencyType, currencyAmount);
}

void VQTrack::setPayment(const std::string& transactionId, const std::string& paymentType,
                         const std::string& currencyType, float currencyAmount)
{
    TrackingClient::shared().payment(transactionId, paymentType, currencyType, currencyAmount);
}

void VQTrack::setEvent(const std::string& name)
{
    TrackingClient::shared().event(name);
}

std::string VQTrack::getDeviceId()
{
    // Returns whatever the client reports; nothing is cached here.
    return TrackingClient::shared().deviceId();
}
