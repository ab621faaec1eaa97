#pragma once
// StoreScript: what the in-app purchase store stand-in does, as tests (and
// people trying the game) set it: the products it sells, how long it takes to
// answer a products request (or that it never answers), whether the device
// allows payments, what becomes of each new payment and after how long,
// whether purchased transactions carry receipt bytes, and the purchases a
// restore brings back.
//
// The defaults make a willing store: payments allowed, products answered
// after 0.2 s, each payment purchased 0.5 s after it is added, with a receipt.
// One script per process. Any thread (one mutex guards it).

#include <string>
#include <vector>

namespace host {
namespace store {

// A product the store sells.
struct Product {
    std::string productIdentifier;
    std::string localizedTitle;
    std::string price; // decimal text in the store's currency
};

// What becomes of a payment once its delay has passed.
enum class PaymentOutcome {
    Purchased,
    Failed,    // declined or cancelled
    Deferred,  // waits for someone's approval: stays deferred
    Purchasing // never leaves the purchasing state
};

// A completed purchase a restore brings back.
struct PastPurchase {
    std::string productIdentifier;
    std::string applicationUsername;
};

class StoreScript {
public:
    static constexpr double kDefaultAnswerDelay = 0.2;
    static constexpr double kDefaultPaymentDelay = 0.5;

    static StoreScript& shared();

    // Back to the defaults with no products and no past purchases.
    void reset();

    void setProducts(const std::vector<Product>& products);
    std::vector<Product> products() const;
    // Seconds (virtual) until a products request is answered; a negative
    // delay never answers.
    void setAnswerDelay(double seconds);
    double answerDelay() const;

    void setCanMakePayments(bool allowed);
    bool canMakePayments() const;

    void setPaymentOutcome(PaymentOutcome outcome, double delaySeconds = kDefaultPaymentDelay);
    PaymentOutcome paymentOutcome() const;
    double paymentDelay() const;
    // Whether purchased transactions carry receipt bytes (true by default).
    void setReceiptsAttached(bool attached);
    bool receiptsAttached() const;

    // Purchases a restore brings back, in order. A purchase that completes is
    // added here as well.
    void setPastPurchases(const std::vector<PastPurchase>& purchases);
    void addPastPurchase(const PastPurchase& purchase);
    std::vector<PastPurchase> pastPurchases() const;

private:
    StoreScript() = default;
};

} // namespace store
} // namespace host
