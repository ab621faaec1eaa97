#pragma once
// PaymentClient: the stand-in of the payment service's client library. A
// signed order is handed to it with the game's own URL scheme; it opens the
// payment app (an "e2dpayapp://pay?..." URL through host::urls) and records
// the order. The app answers by opening the game again with a result URL,
// "<scheme>://payresult?resultStatus=<status>&memo=<text>", which the game
// hands back to this client to read; status "9000" means paid.
//
// The payment app itself is played by finishPayment: it delivers the result
// URL to the game through the open-URL hook as coming from kAppIdentifier.
// Main thread only.

#include "engine/core/Value.h"

#include <functional>
#include <string>
#include <vector>

namespace host {
namespace payment {

class PaymentClient {
public:
    using ResultCallback = std::function<void(const e2d::ValueMap& result)>;

    // The identifier of the payment app, as the platform names the
    // application that opened the game.
    static const char* const kAppIdentifier;
    // The host of the result URLs the payment app opens the game with.
    static const char* const kResultHost;
    // The scheme that opens the payment app.
    static const char* const kAppScheme;
    static const char* const kPaidStatus; // "9000"

    struct Order {
        std::string orderString;
        std::string scheme;
    };

    static PaymentClient& defaultService();

    // Hands the order to the payment app. The completion is kept for a
    // client without its app; here the app is always present, so it is
    // never called.
    void payOrder(const std::string& orderString, const std::string& scheme, ResultCallback completion);
    // Reads a result URL: the completion gets {"resultStatus", "memo"} from
    // its query (empty texts where they are missing), at once.
    void processOrderWithPaymentResult(const std::string& url, const ResultCallback& completion);

    // The orders handed over, oldest first.
    std::vector<Order> orders() const { return _orders; }
    // The result URL the payment app builds.
    static std::string resultURL(const std::string& scheme, const std::string& status,
                                 const std::string& memo = std::string());
    // The payment app returns to the game with `status` for the last order:
    // answers what the game's open-URL handler answers (false without an
    // order).
    bool finishPayment(const std::string& status, const std::string& memo = std::string());
    // Forgets the orders (tests).
    void reset() { _orders.clear(); }

private:
    PaymentClient() = default;
    std::vector<Order> _orders;
};

} // namespace payment
} // namespace host
