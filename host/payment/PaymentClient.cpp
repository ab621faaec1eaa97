/*
 * Records each order handed to payOrder and opens the payment app's pay URL, which carries the
 * order and the game's scheme as query parameters. finishPayment answers for the payment app: it
 * builds a result URL on the newest recorded order's scheme and opens it as coming from
 * kAppIdentifier. processOrderWithPaymentResult reads such a URL back into a result map. The order
 * list is the only state, so finishPayment answers false until payOrder has run at least once.
 */
#include "host/payment/PaymentClient.h"

#include "host/device/URLOpener.h"
#include "host/http/HttpTypes.h"

namespace host {
namespace payment {

const char* const PaymentClient::kAppIdentifier = "org.e2d.payapp";
const char* const PaymentClient::kResultHost = "payresult";
const char* const PaymentClient::kAppScheme = "e2dpayapp";
const char* const PaymentClient::kPaidStatus = "9000";

PaymentClient& PaymentClient::defaultService()
{
    // A function-local static: one client for the whole program, built on the first call.
    static PaymentClient client;
    return client;
}

void PaymentClient::payOrder(const std::string& orderString, const std::string& scheme, ResultCallback)
{
    _orders.push_back(Order{orderString, scheme});
    urls::openURL(http::withQuery(std::string(kAppScheme) + "://pay", {{"order", orderString}, {"scheme", scheme}}));
}

void PaymentClient::processOrderWithPaymentResult(const std::string& url, const ResultCallback& completion)
{
    // Both keys are present from the start, so the completion finds them even when the query lacks
    // them. A key repeated in the query ends with its last value, and names other than these two
    // are ignored.
    e2d::ValueMap result{{"resultStatus", e2d::Value("")}, {"memo", e2d::Value("")}};
    for (const http::HeaderField& field : http::parseQuery(urls::queryOf(url))) {
        if (field.first == "resultStatus" || field.first == "memo") {
            result[field.first] = e2d::Value(field.second);
        }
    }
    if (completion) {
        completion(result);
    }
}

std::string PaymentClient::resultURL(const std::string& scheme, const std::string& status, const std::string& memo)
{
    return http::withQuery(scheme + "://" + kResultHost, {{"resultStatus", status}, {"memo", memo}});
}

bool PaymentClient::finishPayment(const std::string& status, const std::string& memo)
{
    if (_orders.empty()) {
        return false;
    }
    // Only the newest order's scheme is used, and orders are never removed here, so repeated calls
    // answer that same order again.
    return urls::openApplication(resultURL(_orders.back().scheme, status, memo), kAppIdentifier);
}

} // namespace payment
} // namespace host
