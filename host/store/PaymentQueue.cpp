/*
 * Runs the payment queue as one process-wide object that keeps its unfinished transactions in a
 * plist file and reaches observers only through steps posted on the main loop. A payment becomes a
 * Purchasing transaction, which is saved and announced; after the store script's delay, settle()
 * moves it to the outcome the script names. Finishing a transaction removes it and saves again.
 * Every posted step goes through later(), which finds the queue again through instance() and drops
 * the step if the queue's generation has changed, so a restart or reset cancels everything
 * scheduled before it.
 */
#include "host/store/PaymentQueue.h"

#include "host/runtime/Json.h"
#include "host/runtime/Log.h"
#include "host/runtime/MainLoop.h"
#include "host/runtime/Paths.h"
#include "host/runtime/PlistFile.h"
#include "host/store/StoreScript.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace host {
namespace store {

using e2d::Value;
using e2d::ValueMap;
using e2d::ValueVector;

namespace {

const char* const kFileName = "StoreTransactions.plist";
// The plist's top-level key for the vector of transaction maps; load() ignores a file where this
// key is missing or is not a vector.
const char* const kFileKey = "transactions";

// Holds the current queue, or null after resetForTesting(); later() reads it when a step runs, so
// each step works on whatever queue exists at that moment.
PaymentQueue*& instance()
{
    static PaymentQueue* queue = nullptr;
    return queue;
}

// The receipt a purchase carries: bytes the store signs on the platform; here
// a small JSON text naming the transaction.
std::string receiptFor(const PaymentTransaction& transaction)
{
    // For transaction "1000000001" of product "gems" this gives a JSON object with those two
    // values plus the fixed store name.
    ValueMap receipt{{"transaction", Value(transaction.transactionIdentifier())},
                     {"product", Value(transaction.payment().productIdentifier)},
                     {"store", Value("e2d-store")}};
    return json::write(Value(receipt));
}

bool isFinishedState(TransactionState state)
{
    // Purchasing and Deferred are the unsettled states, so only these three are sent again to an
    // observer added later.
    return state == TransactionState::Purchased || state == TransactionState::Failed ||
           state == TransactionState::Restored;
}

} // namespace

PaymentQueue& PaymentQueue::defaultQueue()
{
    // The first call creates the queue, and its constructor reads the transactions file.
    if (!instance()) {
        instance() = new PaymentQueue();
    }
    return *instance();
}

bool PaymentQueue::canMakePayments()
{
    return StoreScript::shared().canMakePayments();
}

std::string PaymentQueue::transactionsFile()
{
    return paths::cachesFile(kFileName);
}

void PaymentQueue::restartForTesting()
{
    // The new queue gets a new generation, so steps posted by the deleted one do nothing, and it
    // reloads the transactions from the file.
    delete instance();
    instance() = nullptr;
    defaultQueue();
}

void PaymentQueue::resetForTesting()
{
    // No queue is left; because the file is removed, the next defaultQueue() starts empty and
    // numbers from 1000000001 again.
    delete instance();
    instance() = nullptr;
    ::unlink(transactionsFile().c_str());
}

PaymentQueue::PaymentQueue()
{
    // Steps an earlier queue (before a restart) scheduled find another
    // generation and do nothing.
    static uint64_t s_generations = 0;
    // The first queue gets generation 1, and each restart or reset-then-create adds one, so no two
    // queues in a process share a generation.
    _generation = ++s_generations;
    load();
}

void PaymentQueue::load()
{
    ValueMap file;
    // An unreadable or missing file leaves the queue empty.
    if (!plist::readDictionary(transactionsFile(), file)) {
        return;
    }
    const Value list = member(Value(file), kFileKey);
    if (list.getType() != Value::Type::VECTOR) {
        return;
    }
    for (const Value& entry : list.asValueVector()) {
        auto transaction = std::make_shared<PaymentTransaction>();
        transaction->_identifier = stringValue(member(entry, "id"));
        int state = intValue(member(entry, "state"));
        // Entries with no id, or with a state number outside 0 (Purchasing) to 4 (Deferred), are
        // dropped without error.
        if (transaction->_identifier.empty() || state < 0 || state > static_cast<int>(TransactionState::Deferred)) {
            continue;
        }
        transaction->_state = static_cast<TransactionState>(state);
        transaction->_payment.productIdentifier = stringValue(member(entry, "product"));
        transaction->_payment.applicationUsername = stringValue(member(entry, "username"));
        transaction->_receipt = stringValue(member(entry, "receipt"));
        transaction->_error = stringValue(member(entry, "error"));
        _transactions.push_back(transaction);
        // With saved ids "1000000001" and "1000000003", the counter ends at 1000000004. An id with
        // no leading digits parses as 0, which leaves the counter unchanged.
        uint64_t number = std::strtoull(transaction->_identifier.c_str(), nullptr, 10);
        _nextNumber = std::max(_nextNumber, number + 1);
    }
}

void PaymentQueue::save() const
{
    ValueVector list;
    for (const auto& transaction : _transactions) {
        list.push_back(Value(ValueMap{{"id", Value(transaction->_identifier)},
                                      {"state", Value(static_cast<int>(transaction->_state))},
                                      {"product", Value(transaction->_payment.productIdentifier)},
                                      {"username", Value(transaction->_payment.applicationUsername)},
                                      {"receipt", Value(transaction->_receipt)},
                                      {"error", Value(transaction->_error)}}));
    }
    // Rewrites the whole list in queue order, so load() brings the transactions back oldest first;
    // quantity is not written, so a reloaded payment has quantity 1.
    plist::writeDictionary(transactionsFile(), ValueMap{{kFileKey, Value(list)}});
}

std::string PaymentQueue::nextIdentifier()
{
    // Decimal text of the counter, taken and then increased: the first id is "1000000001".
    return std::to_string(_nextNumber++);
}

void PaymentQueue::addTransactionObserver(const std::shared_ptr<PaymentTransactionObserver>& observer)
{
    if (!observer) {
        return;
    }
    // The address is kept beside the weak pointer, so removal and counting still match an observer
    // after it has been destroyed.
    _observers.push_back(Registration{observer.get(), observer});
    TransactionList waiting;
    for (const auto& transaction : _transactions) {
        if (isFinishedState(transaction->_state)) {
            waiting.push_back(transaction);
        }
    }
    // Only this new observer gets the waiting finished transactions, together in one call;
    // unsettled ones are not included.
    if (!waiting.empty()) {
        deliverTo(observer, waiting);
    }
}

void PaymentQueue::removeTransactionObserver(const PaymentTransactionObserver* observer)
{
    // Removes every registration of this address, including duplicates.
    _observers.erase(std::remove_if(_observers.begin(), _observers.end(),
                                    [observer](const Registration& r) { return r.address == observer; }),
                     _observers.end());
}

size_t PaymentQueue::observerCount(const PaymentTransactionObserver* observer) const
{
    return static_cast<size_t>(std::count_if(_observers.begin(), _observers.end(), [observer](const Registration& r) {
        // Registrations whose observer has been destroyed are not counted.
        return r.address == observer && !r.observer.expired();
    }));
}

void PaymentQueue::addPayment(const Payment& payment)
{
    auto transaction = std::make_shared<PaymentTransaction>();
    transaction->_identifier = nextIdentifier();
    transaction->_payment = payment;
    _transactions.push_back(transaction);
    // The transaction is saved before observers hear of it, so a restart after this point still
    // has it.
    save();
    deliver({transaction});

    StoreScript& script = StoreScript::shared();
    PaymentOutcome outcome = script.paymentOutcome();
    // The script can keep payments in Purchasing; such a transaction then moves only through an
    // explicit settle().
    if (outcome == PaymentOutcome::Purchasing) {
        return;
    }
    TransactionState state = outcome == PaymentOutcome::Purchased ? TransactionState::Purchased
                             : outcome == PaymentOutcome::Failed  ? TransactionState::Failed
                                                                  : TransactionState::Deferred;
    // Only the id is captured. If the transaction is finished or the queue is restarted before the
    // delay ends, settle() finds nothing or the step is dropped.
    std::string identifier = transaction->_identifier;
    later(script.paymentDelay(), [identifier, state](PaymentQueue& queue) { queue.settle(identifier, state); });
}

void PaymentQueue::settle(const std::string& identifier, TransactionState state)
{
    std::shared_ptr<PaymentTransaction> transaction = this->transaction(identifier);
    // Only Purchasing or Deferred can move, so a second settle of a purchased or failed
    // transaction does nothing; a Deferred one can still be settled later.
    if (!transaction || (transaction->_state != TransactionState::Purchasing &&
                         transaction->_state != TransactionState::Deferred)) {
        return;
    }
    transaction->_state = state;
    if (state == TransactionState::Purchased) {
        if (StoreScript::shared().receiptsAttached()) {
            transaction->_receipt = receiptFor(*transaction);
        }
        // Recording the purchase makes a later restoreCompletedTransactions() return it.
        StoreScript::shared().addPastPurchase(
            PastPurchase{transaction->_payment.productIdentifier, transaction->_payment.applicationUsername});
    } else if (state == TransactionState::Failed) {
        transaction->_error = "the payment was declined";
    }
    save();
    deliver({transaction});
}

void PaymentQueue::finishTransaction(const std::shared_ptr<PaymentTransaction>& transaction)
{
    if (!transaction) {
        return;
    }
    // Deferred transactions can be finished; only Purchasing is refused.
    if (transaction->_state == TransactionState::Purchasing) {
        systemLog("cannot finish transaction %s: it is still purchasing", transaction->_identifier.c_str());
        return;
    }
    // The match is by object identity, so a pointer kept from before a restart, which refers to an
    // object the reloaded queue does not hold, is ignored.
    auto found = std::find(_transactions.begin(), _transactions.end(), transaction);
    if (found == _transactions.end()) {
        return;
    }
    _transactions.erase(found);
    // Kept in memory only; a restart clears this list.
    _finished.push_back(transaction->_identifier);
    save();
}

void PaymentQueue::restoreCompletedTransactions()
{
    // Each past purchase becomes a new Restored transaction with a new id, even if an earlier
    // restore already brought it back. All of them are delivered in one call.
    later(kRestoreDelay, [](PaymentQueue& queue) {
        TransactionList restored;
        for (const PastPurchase& purchase : StoreScript::shared().pastPurchases()) {
            auto transaction = std::make_shared<PaymentTransaction>();
            transaction->_identifier = queue.nextIdentifier();
            transaction->_state = TransactionState::Restored;
            transaction->_payment.productIdentifier = purchase.productIdentifier;
            transaction->_payment.applicationUsername = purchase.applicationUsername;
            queue._transactions.push_back(transaction);
            restored.push_back(transaction);
        }
        if (!restored.empty()) {
            queue.save();
            queue.deliver(restored);
        }
        // The observers present at this moment get the finished notice, which is posted after the
        // update deliveries; it is sent even when there were no past purchases.
        std::vector<Registration> observers = queue._observers;
        queue.later(0, [observers](PaymentQueue& current) {
            for (const Registration& registration : observers) {
                if (auto observer = registration.observer.lock()) {
                    observer->paymentQueueRestoreCompletedTransactionsFinished(current);
                }
            }
        });
    });
}

// Searches only the unfinished transactions; a finished id gives null.
std::shared_ptr<PaymentTransaction> PaymentQueue::transaction(const std::string& identifier) const
{
    for (const auto& transaction : _transactions) {
        if (transaction->_identifier == identifier) {
            return transaction;
        }
    }
    return nullptr;
}

void PaymentQueue::deliver(const TransactionList& changed)
{
    for (const Registration& registration : _observers) {
        // A duplicate registration is delivered to once per entry.
        deliverTo(registration.observer, changed);
    }
}

void PaymentQueue::deliverTo(const std::weak_ptr<PaymentTransactionObserver>& observer,
                             const TransactionList& changed)
{
    // `changed` holds the same transaction objects, so the observer sees their state when the step
    // runs; an observer destroyed by then is skipped.
    later(0, [observer, changed](PaymentQueue& queue) {
        if (auto target = observer.lock()) {
            target->paymentQueueUpdatedTransactions(queue, changed);
        }
    });
}

void PaymentQueue::later(double seconds, std::function<void(PaymentQueue&)> step)
{
    uint64_t generation = _generation;
    // Steps receive the queue found at run time rather than capturing `this`, which may already be
    // deleted.
    MainLoop::main().postAfter(seconds, [generation, step = std::move(step)] {
        PaymentQueue* queue = instance();
        if (!queue || queue->_generation != generation) {
            return;
        }
        step(*queue);
    });
}

} // namespace store
} // namespace host
