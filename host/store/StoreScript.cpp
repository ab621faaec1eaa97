/*
 * Holds the store's scripted behaviour in one process-wide record that every StoreScript handle
 * reads and writes under a mutex. ProductsRequest reads the catalogue and answer delay from it.
 * PaymentQueue reads the payment permission, outcome, delay and receipt setting, and it adds and
 * reads past purchases. Getters return copies, so callers use the values without holding the lock.
 */
#include "host/store/StoreScript.h"

#include <mutex>

namespace host {
namespace store {

namespace {

// What the script says, as it starts and after reset().
struct Script {
    std::vector<Product> products;
    // A negative answer delay means requests are never answered.
    double answerDelay = StoreScript::kDefaultAnswerDelay;
    bool canMakePayments = true;
    PaymentOutcome outcome = PaymentOutcome::Purchased;
    double paymentDelay = StoreScript::kDefaultPaymentDelay;
    bool receipts = true;
    std::vector<PastPurchase> past;
};

struct State : Script {
    // Sits outside Script, so reset() can replace every setting while the mutex stays in place.
    std::mutex mutex;
};

State& state()
{
    // Never deleted, so it outlives other statics that might still use it.
    static State* s = new State();
    return *s;
}

} // namespace

StoreScript& StoreScript::shared()
{
    // Holds no data itself; each accessor goes through state().
    static StoreScript script;
    return script;
}

void StoreScript::reset()
{
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    // Assigns only the Script part, restoring the defaults shown above and clearing products and
    // past purchases.
    static_cast<Script&>(s) = Script();
}

void StoreScript::setProducts(const std::vector<Product>& products)
{
    std::lock_guard<std::mutex> lock(state().mutex);
    state().products = products;
}

std::vector<Product> StoreScript::products() const
{
    std::lock_guard<std::mutex> lock(state().mutex);
    return state().products;
}

void StoreScript::setAnswerDelay(double seconds)
{
    std::lock_guard<std::mutex> lock(state().mutex);
    state().answerDelay = seconds;
}

double StoreScript::answerDelay() const
{
    std::lock_guard<std::mutex> lock(state().mutex);
    return state().answerDelay;
}

void StoreScript::setCanMakePayments(bool allowed)
{
    std::lock_guard<std::mutex> lock(state().mutex);
    state().canMakePayments = allowed;
}

bool StoreScript::canMakePayments() const
{
    std::lock_guard<std::mutex> lock(state().mutex);
    return state().canMakePayments;
}

void StoreScript::setPaymentOutcome(PaymentOutcome outcome, double delaySeconds)
{
    std::lock_guard<std::mutex> lock(state().mutex);
    state().outcome = outcome;
    // Negative delays become zero: -1 is stored as 0, so the outcome arrives as soon as the loop
    // runs.
    state().paymentDelay = delaySeconds < 0 ? 0 : delaySeconds;
}

PaymentOutcome StoreScript::paymentOutcome() const
{
    std::lock_guard<std::mutex> lock(state().mutex);
    return state().outcome;
}

double StoreScript::paymentDelay() const
{
    std::lock_guard<std::mutex> lock(state().mutex);
    return state().paymentDelay;
}

void StoreScript::setReceiptsAttached(bool attached)
{
    std::lock_guard<std::mutex> lock(state().mutex);
    state().receipts = attached;
}

bool StoreScript::receiptsAttached() const
{
    std::lock_guard<std::mutex> lock(state().mutex);
    return state().receipts;
}

void StoreScript::setPastPurchases(const std::vector<PastPurchase>& purchases)
{
    std::lock_guard<std::mutex> lock(state().mutex);
    state().past = purchases;
}

void StoreScript::addPastPurchase(const PastPurchase& purchase)
{
    std::lock_guard<std::mutex> lock(state().mutex);
    // Duplicates are kept, so a product bought twice is restored twice.
    state().past.push_back(purchase);
}

std::vector<PastPurchase> StoreScript::pastPurchases() const
{
    std::lock_guard<std::mutex> lock(state().mutex);
    return state().past;
}

} // namespace store
} // namespace host
