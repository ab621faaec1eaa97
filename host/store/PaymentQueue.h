#pragma once
// PaymentQueue: the in-app purchase store's payment queue, as the platform
// offers it. A payment added to the queue becomes a transaction that starts
// purchasing and, after the store script's delay, is purchased (with receipt
// bytes), failed or deferred (or stays purchasing). Every change of state is
// delivered to the queue's observers on the main loop, one call per change,
// with the transactions that changed. A transaction stays in the queue until
// it is finished; unfinished transactions are kept across restarts in a file
// of the caches folder ("StoreTransactions.plist"), and an observer added
// while finished-state transactions (purchased, failed, restored) wait gets
// them delivered again. A restore brings back the script's past purchases as
// restored transactions, then tells the observers it has finished.
//
// Observers are held weakly; adding one observer twice registers it twice,
// so it then hears every change twice (as on the platform).
// Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace host {
namespace store {

enum class TransactionState {
    Purchasing = 0,
    Purchased = 1,
    Failed = 2,
    Restored = 3,
    Deferred = 4,
};

struct Payment {
    std::string productIdentifier;
    // Free text the application attaches to the payment; it comes back with
    // the transaction.
    std::string applicationUsername;
    int quantity = 1;
};

class PaymentTransaction {
public:
    const std::string& transactionIdentifier() const { return _identifier; }
    TransactionState transactionState() const { return _state; }
    const Payment& payment() const { return _payment; }
    // The receipt bytes of a purchased transaction ("" when none came).
    const std::string& transactionReceipt() const { return _receipt; }
    // Why a failed transaction failed.
    const std::string& error() const { return _error; }

private:
    friend class PaymentQueue;
    std::string _identifier;
    TransactionState _state = TransactionState::Purchasing;
    Payment _payment;
    std::string _receipt;
    std::string _error;
};

using TransactionList = std::vector<std::shared_ptr<PaymentTransaction>>;

class PaymentQueue;

class PaymentTransactionObserver {
public:
    virtual ~PaymentTransactionObserver() = default;
    virtual void paymentQueueUpdatedTransactions(PaymentQueue& queue, const TransactionList& transactions) = 0;
    virtual void paymentQueueRestoreCompletedTransactionsFinished(PaymentQueue& queue) {}
};

class PaymentQueue {
public:
    static constexpr double kRestoreDelay = 0.2;

    static PaymentQueue& defaultQueue();
    // Whether the device allows payments (the store script says).
    static bool canMakePayments();
    // The file the unfinished transactions are kept in.
    static std::string transactionsFile();
    // As after a restart: observers and scheduled steps forgotten, the
    // transactions read again from the file (tests).
    static void restartForTesting();
    // Forgets everything, the file too (tests).
    static void resetForTesting();

    void addTransactionObserver(const std::shared_ptr<PaymentTransactionObserver>& observer);
    void removeTransactionObserver(const PaymentTransactionObserver* observer);
    // Registrations of `observer` (tests).
    size_t observerCount(const PaymentTransactionObserver* observer) const;

    void addPayment(const Payment& payment);
    // Removes the transaction from the queue; one in the purchasing state
    // stays (the platform refuses to finish it).
    void finishTransaction(const std::shared_ptr<PaymentTransaction>& transaction);
    void restoreCompletedTransactions();

    // The unfinished transactions, oldest first.
    const TransactionList& transactions() const { return _transactions; }
    std::shared_ptr<PaymentTransaction> transaction(const std::string& identifier) const;
    // Moves a purchasing or deferred transaction to `state` now (tests, and
    // the store's own schedule): purchased ones get their receipt.
    void settle(const std::string& identifier, TransactionState state);
    // Transactions finished so far in this process, by identifier (tests).
    const std::vector<std::string>& finishedIdentifiers() const { return _finished; }

private:
    PaymentQueue();
    void load();
    void save() const;
    std::string nextIdentifier();
    // Tells every observer (each registration) about `changed` on the main loop.
    void deliver(const TransactionList& changed);
    void deliverTo(const std::weak_ptr<PaymentTransactionObserver>& observer, const TransactionList& changed);
    // Runs `step` with the queue on the main loop `seconds` from now (0: as
    // soon as it is driven), unless the queue was restarted or reset by then.
    void later(double seconds, std::function<void(PaymentQueue&)> step);

    struct Registration {
        const PaymentTransactionObserver* address;
        std::weak_ptr<PaymentTransactionObserver> observer;
    };
    std::vector<Registration> _observers;
    TransactionList _transactions;
    std::vector<std::string> _finished;
    uint64_t _nextNumber = 1000000001;
    uint64_t _generation = 0; // scheduled steps of an earlier generation do nothing
};

} // namespace store
} // namespace host
