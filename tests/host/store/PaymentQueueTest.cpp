// The in-app purchase store stand-in: transactions through their states on
// the main loop, unfinished ones kept across a restart and told again to a
// new observer, restores, observers registered twice, and products requests
// that answer late or never.

#include "host/runtime/MainLoop.h"
#include "host/runtime/Paths.h"
#include "host/store/PaymentQueue.h"
#include "host/store/ProductsRequest.h"
#include "host/store/StoreScript.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace host::store {
namespace {

// Every change it hears, as "<product>:<state>".
class Recorder : public PaymentTransactionObserver, public ProductsRequestDelegate {
public:
    void paymentQueueUpdatedTransactions(PaymentQueue&, const TransactionList& transactions) override
    {
        for (const auto& t : transactions) {
            // The state is recorded as its integer; from the cases below, 0 is purchasing, 1
            // purchased, 2 failed, 3 restored and 4 deferred.
            heard.push_back(t->payment().productIdentifier + ":" +
                            std::to_string(static_cast<int>(t->transactionState())));
            // last ends as the final transaction of the latest batch, which tests then finish or
            // inspect.
            last = t;
        }
    }
    void paymentQueueRestoreCompletedTransactionsFinished(PaymentQueue&) override { heard.push_back("restored"); }
    // Folds a response into one string, sold ids, then a bar, then invalid ids, each followed by a
    // comma: gems sold and moons unknown give gems,|moons,.
    void productsRequestDidReceiveResponse(ProductsRequest&, const ProductsResponse& response) override
    {
        std::string text;
        for (const Product& p : response.products) {
            text += p.productIdentifier + ",";
        }
        text += "|";
        for (const std::string& id : response.invalidProductIdentifiers) {
            text += id + ",";
        }
        heard.push_back(text);
    }

    std::vector<std::string> heard;
    std::shared_ptr<PaymentTransaction> last;
};

class PaymentQueueTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Caches go into the temporary folder, where the queue's StoreTransactions.plist is kept,
        // so saved transactions stay inside this test's folder; the main loop is reset and bound
        // to this thread before the queue is reset.
        paths::setCachesDirectory(temp.file("caches/"));
        MainLoop::main().reset();
        MainLoop::main().bindToCurrentThread();
        StoreScript::shared().reset();
        // The store sells gems and coins; an id such as moons comes back as invalid.
        StoreScript::shared().setProducts({{"gems", "Gems", "6.00"}, {"coins", "Coins", "1.00"}});
        PaymentQueue::resetForTesting();
        recorder = std::make_shared<Recorder>();
    }
    void TearDown() override
    {
        // Cancelling requests first lets go of any still waiting, such as one the store never
        // answers.
        ProductsRequest::cancelAll();
        PaymentQueue::resetForTesting();
        MainLoop::main().reset();
    }
    PaymentQueue& queue() { return PaymentQueue::defaultQueue(); }

    e2d::test::TempDir temp;
    std::shared_ptr<Recorder> recorder;
};

TEST_F(PaymentQueueTest, APaymentIsPurchasedWithItsReceiptAfterTheStoresDelay)
{
    queue().addTransactionObserver(recorder);
    queue().addPayment({"gems", "order=1", 1});
    EXPECT_TRUE(recorder->heard.empty()); // changes come on the main loop
    // runPending delivers the purchasing state at once; the purchased state needs the store's
    // delay, which 0.5 seconds of loop time covers.
    MainLoop::main().runPending();
    EXPECT_EQ(recorder->heard, std::vector<std::string>{"gems:0"});
    MainLoop::main().advance(0.5);
    EXPECT_EQ(recorder->heard, (std::vector<std::string>{"gems:0", "gems:1"}));
    ASSERT_NE(recorder->last, nullptr);
    EXPECT_NE(recorder->last->transactionReceipt().find("gems"), std::string::npos);
    EXPECT_EQ(recorder->last->payment().applicationUsername, "order=1");
    // Finished, it leaves the queue, and a completed purchase can be restored.
    queue().finishTransaction(recorder->last);
    EXPECT_TRUE(queue().transactions().empty());
    ASSERT_EQ(StoreScript::shared().pastPurchases().size(), 1u);

    // A declined payment; a deferred one; one that never leaves purchasing,
    // and cannot be finished.
    struct Case {
        PaymentOutcome outcome;
        const char* heard;
    } cases[] = {{PaymentOutcome::Failed, "coins:2"}, {PaymentOutcome::Deferred, "coins:4"},
                 {PaymentOutcome::Purchasing, "coins:0"}};
    for (const Case& c : cases) {
        // Each outcome arrives after 0.1 s, so advancing 0.2 delivers it; a Purchasing outcome
        // leaves the state at 0.
        StoreScript::shared().setPaymentOutcome(c.outcome, 0.1);
        queue().addPayment({"coins", "", 1});
        MainLoop::main().advance(0.2);
        EXPECT_EQ(recorder->heard.back(), c.heard);
    }
    auto purchasing = queue().transactions().back();
    // Finishing a transaction that is still purchasing is refused, so it stays last in the queue,
    // and with no purchase it has no receipt.
    queue().finishTransaction(purchasing);
    EXPECT_EQ(queue().transactions().back(), purchasing);
    EXPECT_TRUE(recorder->last->transactionReceipt().empty());
}

TEST_F(PaymentQueueTest, UnfinishedTransactionsOutliveARestart)
{
    queue().addTransactionObserver(recorder);
    queue().addPayment({"gems", "order=7", 1});
    // Purchased but never finished, so it is saved and has to reappear after the restart.
    MainLoop::main().advance(0.6);
    ASSERT_EQ(queue().transactions().size(), 1u);
    std::string id = queue().transactions()[0]->transactionIdentifier();

    PaymentQueue::restartForTesting();
    ASSERT_EQ(queue().transactions().size(), 1u);
    EXPECT_EQ(queue().transactions()[0]->transactionIdentifier(), id);
    EXPECT_EQ(queue().transactions()[0]->transactionState(), TransactionState::Purchased);
    EXPECT_EQ(queue().transactions()[0]->payment().applicationUsername, "order=7");
    // A new observer hears of it again; new transactions get new ids.
    auto next = std::make_shared<Recorder>();
    queue().addTransactionObserver(next);
    // The replay to a new observer comes on the main loop, like any other change.
    MainLoop::main().runPending();
    EXPECT_EQ(next->heard, std::vector<std::string>{"gems:1"});
    queue().addPayment({"coins", "", 1});
    // Identifiers are strings and compare as such, so a newer one sorts after the older.
    EXPECT_GT(queue().transactions().back()->transactionIdentifier(), id);
    // A damaged file is no transactions at all.
    ASSERT_TRUE(temp.write("caches/StoreTransactions.plist", "<plist><dict><key>transactions"));
    PaymentQueue::restartForTesting();
    EXPECT_TRUE(queue().transactions().empty());
}

TEST_F(PaymentQueueTest, RestoresAndObserversRegisteredTwice)
{
    StoreScript::shared().setPastPurchases({{"gems", "a"}, {"coins", "b"}});
    queue().addTransactionObserver(recorder);
    // Both registrations are kept, so each callback below arrives twice.
    queue().addTransactionObserver(recorder);
    EXPECT_EQ(queue().observerCount(recorder.get()), 2u);
    queue().restoreCompletedTransactions();
    MainLoop::main().advance(0.3);
    // Each change twice, once per registration, then the end of the restore.
    EXPECT_EQ(recorder->heard, (std::vector<std::string>{"gems:3", "coins:3", "gems:3", "coins:3", "restored",
                                                         "restored"}));
    // Removing by pointer drops every registration of that observer at once.
    queue().removeTransactionObserver(recorder.get());
    EXPECT_EQ(queue().observerCount(recorder.get()), 0u);
}

TEST_F(PaymentQueueTest, ProductsRequestsAnswerWhatTheStoreSells)
{
    // moons is not among the store's products, so it comes back as invalid.
    auto request = std::make_shared<ProductsRequest>(std::set<std::string>{"gems", "moons"});
    request->setDelegate(recorder);
    request->start();
    EXPECT_EQ(ProductsRequest::requestsInFlight(), 1);
    // kDefaultAnswerDelay of loop time brings the answer, after which the request no longer counts
    // as in flight.
    MainLoop::main().advance(StoreScript::kDefaultAnswerDelay);
    EXPECT_EQ(recorder->heard, std::vector<std::string>{"gems,|moons,"});
    EXPECT_EQ(ProductsRequest::requestsInFlight(), 0);

    // A store that never answers keeps the request until it is cancelled.
    StoreScript::shared().setAnswerDelay(-1);
    std::weak_ptr<ProductsRequest> waiting;
    {
        auto silent = std::make_shared<ProductsRequest>(std::set<std::string>{"gems"});
        silent->setDelegate(recorder);
        silent->start();
        // Only a weak pointer stays with the test; once silent goes out of scope the request is
        // still alive while in flight, and cancelAll is what releases it.
        waiting = silent;
    }
    MainLoop::main().advance(60);
    // A minute passes with no new entry: heard still holds only the first answer.
    EXPECT_EQ(recorder->heard.size(), 1u);
    EXPECT_FALSE(waiting.expired());
    ProductsRequest::cancelAll();
    EXPECT_TRUE(waiting.expired());
}

} // namespace
} // namespace host::store
