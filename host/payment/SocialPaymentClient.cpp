/*
 * Keeps one registration (app id and description) plus two scripted switches, and records every
 * pay request it sends on. sendPayRequest needs both a registration and the app to be present. It
 * opens the social app's pay URL with the app id, partner id and prepay id; the request's other
 * fields are only recorded. handleOpenURL takes a URL back only when its scheme matches the
 * registered id and its host is kPayHost, and reads errCode and errStr into a pay response.
 * finishPayment builds exactly such a URL with resultURL, so a registration must come before it.
 */
#include "host/payment/SocialPaymentClient.h"

#include "host/device/URLOpener.h"
#include "host/http/HttpTypes.h"

#include <cstdlib>

namespace host {
namespace payment {

const char* const SocialPaymentClient::kAppIdentifier = "org.e2d.socialapp";
const char* const SocialPaymentClient::kAppScheme = "e2dsocialapp";
const char* const SocialPaymentClient::kPayHost = "pay";

SocialPaymentClient& SocialPaymentClient::shared()
{
    static SocialPaymentClient client;
    return client;
}

bool SocialPaymentClient::registerApp(const std::string& appId, const std::string& description)
{
    // A refused registration leaves any earlier one in place.
    if (appId.empty() || !_registrationWorks) {
        return false;
    }
    _appId = appId;
    _description = description;
    return true;
}

bool SocialPaymentClient::sendPayRequest(const SocialPayRequest& request)
{
    if (_appId.empty() || !_appInstalled) {
        return false;
    }
    _requests.push_back(request);
    urls::openURL(http::withQuery(std::string(kAppScheme) + "://pay",
                                  {{"appid", _appId}, {"partnerid", request.partnerId}, {"prepayid", request.prepayId}}));
    return true;
}

bool SocialPaymentClient::handleOpenURL(const std::string& url, SocialPaymentDelegate* delegate)
{
    // The app id plus ":" is read as a URL, so the id is compared in the form schemeOf gives for
    // the incoming URL. If no scheme can be read from the id, the result is empty and every URL is
    // turned away.
    const std::string expectedScheme = urls::schemeOf(_appId + ":");
    if (expectedScheme.empty() || urls::schemeOf(url) != expectedScheme || urls::hostOf(url) != kPayHost) {
        return false;
    }
    SocialResponse response;
    response.kind = SocialResponse::Kind::Pay;
    response.errCode = -1; // a pay answer without a code is no success
    for (const http::HeaderField& field : http::parseQuery(urls::queryOf(url))) {
        if (field.first == "errCode") {
            char* end = nullptr;
            // Only text that is wholly a base-10 number in -1000..1000 is taken. For example, "0"
            // gives 0, while "", "12x" or "5000" leave -1. With a repeated errCode, the last valid
            // one wins.
            long code = std::strtol(field.second.c_str(), &end, 10);
            if (end != field.second.c_str() && *end == '\0' && code >= -1000 && code <= 1000) {
                response.errCode = static_cast<int>(code);
            }
        } else if (field.first == "errStr") {
            response.errStr = field.second;
        }
    }
    // The URL counts as handled even when there is no delegate to tell.
    if (delegate) {
        delegate->onSocialResponse(response);
    }
    return true;
}

std::string SocialPaymentClient::resultURL(const std::string& appId, int errCode)
{
    return http::withQuery(appId + "://" + kPayHost + "/", {{"errCode", std::to_string(errCode)}, {"returnKey", ""}});
}

bool SocialPaymentClient::finishPayment(int errCode)
{
    if (_appId.empty()) {
        return false;
    }
    return urls::openApplication(resultURL(_appId, errCode), kAppIdentifier);
}

// Assigning a freshly built client puts every field back to its initializer: no app id or
// description, no requests, and both switches true.
void SocialPaymentClient::reset()
{
    *this = SocialPaymentClient();
}

} // namespace payment
} // namespace host
