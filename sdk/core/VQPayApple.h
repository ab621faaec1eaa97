#pragma once
// VQPayApple: the payment channel of the store's in-app purchase. Its start
// loads the store products whose ids the pay server listed
// ("/ProductIds.plist"); a purchase adds a payment for the record's store
// product id with every order detail packed into the payment's application
// user name (the order string, values percent-encoded); each purchased
// transaction is confirmed by the pay server's receipt check before it
// counts; restored transactions are mapped back to the game's product ids.
// Outcomes go to the payment facade with their resultState.
//
// The channel watches the store's payment queue once, however often it
// starts or restores, and handles each transaction once: a purchased one
// while its check is out or after it was reported, a failed or restored one
// after it was reported. A purchased transaction whose check cannot be made
// (no receipt, missing order fields) or gets no answer is reported with -1
// and stays in the queue for a later check.
// Main loop.

#include "host/store/PaymentQueue.h"
#include "host/store/ProductsRequest.h"
#include "sdk/core/VQPayPlatformAdapter.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class VQPayApple : public VQPayPlatformAdapter,
                   public host::store::ProductsRequestDelegate,
                   public host::store::PaymentTransactionObserver {
public:
    using OrderFields = std::map<std::string, std::string>;

    static constexpr double kInitTimeout = 15;
    static constexpr double kRestoreTimeout = 20;
    static constexpr double kVerifyTimeout = 40;
    static const char* const kVerifyPath; // "/vq/online/channel/payCallBack/appstore"

    static const VQPayChannelClass& channelClass();
    // Forgets which transactions were handled (tests).
    static void resetForTesting();

    VQPayApple() = default;
    ~VQPayApple() override;

    void initial() override;
    void payWithProduct(const VQPayParamsPtr& record) override;
    bool restoreCompleted(const VQPayParamsPtr& record) override;

    void productsRequestDidReceiveResponse(host::store::ProductsRequest& request,
                                           const host::store::ProductsResponse& response) override;
    void paymentQueueUpdatedTransactions(host::store::PaymentQueue& queue,
                                         const host::store::TransactionList& transactions) override;

    void RegisterSuccess(const e2d::Value& reply) override;

    // The order string of the purchase in hand: twelve "key=value" parts
    // joined with "&", each value percent-encoded, "(null)" for none.
    std::string orderString(const VQPayParams& record) const;
    // The order fields of a transaction's application user name; none when
    // it has fewer than 4 parts. Values are percent-decoded (so strings of
    // older versions, written unescaped, read as before); a part without "="
    // is skipped.
    static std::optional<OrderFields> getprams(const host::store::PaymentTransaction& transaction);
    static std::optional<OrderFields> parseOrderString(const std::string& text);
    // Fills `record` (a new one when null) from the order fields.
    static VQPayParamsPtr verifyProduct(const std::optional<OrderFields>& fields, const VQPayParamsPtr& record);
    // None for the text "(null)", the text otherwise.
    static std::optional<std::string> isNil(const std::string& text);

    // State.
    VQPayParamsPtr product;
    std::vector<host::store::Product> products;
    std::vector<std::string> ids;
    e2d::ValueVector productIdArr;
    std::optional<std::string> channelid;
    std::optional<std::string> orderId;
    std::optional<std::string> amount;
    std::optional<std::string> productId;
    std::optional<std::string> pId;
    VQPayParamsPtr restoreExtra;
    bool isRestore = false;
    bool isInitFinished = false;

private:
    std::shared_ptr<VQPayApple> self();
    void observeQueue();
    void PayInitOvertime();
    void isrestore();
    void verifyPruchase(const std::shared_ptr<host::store::PaymentTransaction>& transaction);
    void SeververifyPruchaseWithData(const OrderFields& fields,
                                     const std::shared_ptr<host::store::PaymentTransaction>& transaction,
                                     const std::string& receipt);
    void payFailedWithTransaction(const std::shared_ptr<host::store::PaymentTransaction>& transaction);
    void payRestoredWithTransaction(const std::shared_ptr<host::store::PaymentTransaction>& transaction);
    // The record an outcome of that order reports: the purchase in hand when
    // the order is its own, else a new one.
    VQPayParamsPtr recordFor(const OrderFields& fields) const;
    void reportStartFailure(const char* text, int code);

    bool _observing = false;
    std::shared_ptr<host::store::ProductsRequest> _request;
};
