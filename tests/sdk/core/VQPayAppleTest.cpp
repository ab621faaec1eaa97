// The in-app purchase channel over the store stand-in and the loopback pay
// server: its start and its failures, the order string, the store's and the
// pay server's outcomes, transactions kept for a later check, restores, and
// each transaction handled once. Also the channel records and the account
// relays both channels share.

#include "PayFixture.h"

namespace core_test {
namespace {

using host::store::PaymentQueue;
using host::store::PaymentOutcome;
using host::store::StoreScript;
using host::store::TransactionState;

class VQPayAppleTest : public PayFixture {
protected:
    std::shared_ptr<VQPayApple> channel()
    {
        return std::dynamic_pointer_cast<VQPayApple>(VQPay::sharedPay().currePlatform);
    }
    void buy(const char* orderId = "ORD-1", const char* storeId = kGems)
    {
        servers.scriptOnce(MakerServer::Open, "/vq/online/app/pay", orderReply(orderId, storeId));
        VQPay::sharedPay().payWithProduct(purchase());
    }
    size_t checks() const { return servers.requests(MakerServer::Open, VQPayApple::kVerifyPath).size(); }
};

TEST_F(VQPayAppleTest, StartFailures)
{
    struct Case {
        const char* name;
        std::function<void(MakerServers&)> arrange;
        double wait;
        const char* reported;
        const char* domain;
    } cases[] = {
        {"payments not allowed", [](MakerServers&) { StoreScript::shared().setCanMakePayments(false); }, 0,
         "initFailed:-4", "== user not open iap"},
        {"no product ids",
         [](MakerServers& servers) {
             servers.script(MakerServer::Open, "/vq/online/app/init", initReply(0, Value(ValueVector())));
         },
         0, "initFailed:-1", "== get init config fail"},
        {"the store sells none of them", [](MakerServers&) { StoreScript::shared().setProducts({}); }, 1,
         "initFailed:-2", "== Init billing list is nil "},
        {"the store never answers", [](MakerServers&) { StoreScript::shared().setAnswerDelay(-1); }, 15.1,
         "initFailed:-6", "== Init Overtime, please check network"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        newPaymentSide();
        servers.script(MakerServer::Open, "/vq/online/app/init", initReply());
        c.arrange(servers);
        VQPay::sharedPay().payInitFailCount = VQPay::kQuietRetries; // reported at once
        startPay();
        // The init reply is read off the main loop, in real time: its clock
        // stands still until the reply is taken in (the start refused, or
        // the store asked), so the store's time is counted from there.
        ASSERT_TRUE(waitUntil([&] { return called(c.reported) || (channel() && !channel()->ids.empty()); }, 0))
            << ::testing::PrintToString(recorder->calls);
        EXPECT_TRUE(waitFor(c.reported, c.wait)) << ::testing::PrintToString(recorder->calls);
        ASSERT_FALSE(recorder->errors.empty());
        EXPECT_EQ(recorder->errors[0].domain, c.domain);
    }
}

TEST_F(VQPayAppleTest, TheStoreAnswersWithWhatItSells)
{
    // Four ids listed, three sold: the start reports the three.
    Value four = productList();
    ValueVector list = four.asValueVector();
    list.push_back(Value(ValueMap{{"payCode", Value("org.e2d.stars")}, {"productid", Value(5)}}));
    list.push_back(Value(ValueMap{{"payCode", Value("org.e2d.moons")}, {"productid", Value(6)}}));
    list.push_back(Value(ValueMap{{"productid", Value(7)}})); // no store id: skipped
    servers.script(MakerServer::Open, "/vq/online/app/init", initReply(0, Value(list)));
    startPay();
    ASSERT_TRUE(waitFor("init:org.e2d.gems,org.e2d.coins,org.e2d.stars")) << ::testing::PrintToString(recorder->calls);
    EXPECT_EQ(channel()->ids.size(), 4u);

    // The one not sold cannot be bought; the store sees no payment.
    buy("ORD-2", "org.e2d.moons");
    settle();
    EXPECT_EQ(recorder->calls.back(), "failure:3:0:ORD-2");
    // Without a store id the record goes back unchanged.
    auto record = purchase();
    channel()->payWithProduct(record);
    EXPECT_EQ(recorder->calls.back(), "failure:3:0:");
    EXPECT_TRUE(PaymentQueue::defaultQueue().transactions().empty());

    // A later answer without products reports nothing: the earlier ones stand.
    StoreScript::shared().setProducts({});
    recorder->calls.clear();
    host::store::ProductsResponse none;
    host::store::ProductsRequest request({kGems});
    channel()->productsRequestDidReceiveResponse(request, none);
    EXPECT_TRUE(recorder->calls.empty());
}

TEST_F(VQPayAppleTest, APurchaseBeforeTheProductsLoadedFails)
{
    servers.script(MakerServer::Open, "/vq/online/app/init", initReply());
    StoreScript::shared().setAnswerDelay(-1);
    startPay();
    settle();
    ASSERT_NE(channel(), nullptr);
    VQPay::sharedPay().isInit = true; // as if started
    buy();
    settle();
    EXPECT_EQ(recorder->calls, std::vector<std::string>{"failure:3:-4:ORD-1"});
}

TEST_F(VQPayAppleTest, TheOrderStringCarriesEveryValueSafely)
{
    startInAppPurchase();
    auto record = purchase();
    record->productName = "Gems & more=7%";
    record->uid = "player 7";
    servers.scriptOnce(MakerServer::Open, "/vq/online/app/pay", orderReply("ORD-3", kGems));
    StoreScript::shared().setPaymentOutcome(PaymentOutcome::Purchasing);
    VQPay::sharedPay().payWithProduct(record);
    settle();
    ASSERT_EQ(PaymentQueue::defaultQueue().transactions().size(), 1u);
    const std::string text = PaymentQueue::defaultQueue().transactions()[0]->payment().applicationUsername;
    EXPECT_EQ(text, "vqappid=1001&productId=org.e2d.gems&amount=600&orderId=ORD-3&appVersion=1.0&uid=player%207&"
                    "pid=3&extension=player-7&productName=Gems%20%26%20more%3D7%25&channelOrderId=(null)&"
                    "productDesc=A%20pouch%20of%20gems&callBackUrl=(null)");
    auto fields = VQPayApple::parseOrderString(text);
    ASSERT_TRUE(fields);
    EXPECT_EQ((*fields)["productName"], "Gems & more=7%");
    auto refilled = VQPayApple::verifyProduct(fields, nullptr);
    EXPECT_EQ(refilled->productId, 3);
    EXPECT_EQ(refilled->payId, std::optional<std::string>(kGems));
    EXPECT_EQ(refilled->price, std::optional<std::string>("600"));
    EXPECT_EQ(refilled->channelOrderId, std::nullopt);
    EXPECT_EQ(refilled->uid, std::optional<std::string>("player 7"));
    EXPECT_EQ(refilled->callBackUrl, std::nullopt);

    // Strings of earlier versions were written unescaped, and still read.
    auto old = VQPayApple::parseOrderString("vqappid=1001&productId=org.e2d.gems&amount=600&orderId=O-1&"
                                            "appVersion=1.0&uid=(null)&pid=3&extension=x&productName=Gems 50%");
    ASSERT_TRUE(old);
    EXPECT_EQ((*old)["productName"], "Gems 50%");
    EXPECT_EQ(VQPayApple::verifyProduct(old, nullptr)->uid, std::nullopt);
    // Fewer than four parts is no order string; a part without "=" is skipped.
    EXPECT_FALSE(VQPayApple::parseOrderString("a=1&b=2&c=3"));
    EXPECT_EQ(VQPayApple::parseOrderString("a=1&b&c=3&d=4")->count("b"), 0u);
}

TEST_F(VQPayAppleTest, TheStoreAndThePayServerDecideTheOutcome)
{
    startInAppPurchase();
    // The store declines: -3, the transaction finished.
    StoreScript::shared().setPaymentOutcome(PaymentOutcome::Failed);
    buy("ORD-1");
    ASSERT_TRUE(waitFor("failure:3:-3:ORD-1"));
    EXPECT_TRUE(PaymentQueue::defaultQueue().transactions().empty());
    EXPECT_EQ(checks(), 0u);

    // The pay server refuses the receipt: -2, finished.
    StoreScript::shared().setPaymentOutcome(PaymentOutcome::Purchased);
    servers.scriptOnce(MakerServer::Open, VQPayApple::kVerifyPath,
                       MakerReply::json(Value(ValueMap{{"resultCode", Value(1)}})));
    buy("ORD-2");
    ASSERT_TRUE(waitFor("failure:3:-2:ORD-2"));
    EXPECT_TRUE(PaymentQueue::defaultQueue().transactions().empty());

    // No answer: -1, and the transaction stays for a later check.
    servers.scriptOnce(MakerServer::Open, VQPayApple::kVerifyPath, MakerReply::dropped());
    buy("ORD-3");
    ASSERT_TRUE(waitFor("failure:3:-1:ORD-3"));
    ASSERT_EQ(PaymentQueue::defaultQueue().transactions().size(), 1u);
    EXPECT_TRUE(logged("== ORD-3 验证错误,网络不太给力"));

    // The next run checks it at start, before it asks the store, and reports it.
    host::store::PaymentQueue::restartForTesting();
    VQPay::resetForTesting();
    VQPayApple::resetForTesting();
    recorder->calls.clear();
    recorder->records.clear();
    size_t checksBefore = checks();
    servers.script(MakerServer::Open, "/vq/online/app/init", initReply());
    startPay();
    ASSERT_TRUE(waitFor("success:3:0")) << ::testing::PrintToString(recorder->calls);
    EXPECT_EQ(checks(), checksBefore + 1); // once, although the queue told the channel too
    EXPECT_TRUE(logged("上一次支付未完成"));
    EXPECT_TRUE(PaymentQueue::defaultQueue().transactions().empty());
    // A record of the earlier run's order, not a purchase in hand.
    EXPECT_EQ(recorder->records.front()->orderId, std::optional<std::string>("ORD-3"));
    EXPECT_EQ(recorder->records.front()->productName, std::optional<std::string>("Gems"));
}

TEST_F(VQPayAppleTest, APurchaseWithoutAReceiptIsReportedOnceAndKept)
{
    startInAppPurchase();
    StoreScript::shared().setReceiptsAttached(false);
    buy("ORD-4");
    ASSERT_TRUE(waitFor("failure:3:-1:ORD-4"));
    EXPECT_EQ(checks(), 0u);
    ASSERT_EQ(PaymentQueue::defaultQueue().transactions().size(), 1u);
    // Told again (a second observer, as after a start): nothing more.
    auto transactions = PaymentQueue::defaultQueue().transactions();
    channel()->paymentQueueUpdatedTransactions(PaymentQueue::defaultQueue(), transactions);
    settle();
    EXPECT_EQ(std::count(recorder->calls.begin(), recorder->calls.end(), "failure:3:-1:ORD-4"), 1);
}

TEST_F(VQPayAppleTest, EachTransactionIsHandledOnce)
{
    startInAppPurchase();
    // A queue that tells the channel twice about every change.
    PaymentQueue::defaultQueue().addTransactionObserver(channel());
    servers.script(MakerServer::Open, VQPayApple::kVerifyPath,
                   MakerReply::json(Value(ValueMap{{"resultCode", Value(0)}})).after(200));
    buy("ORD-5");
    ASSERT_TRUE(waitFor("success:3:0", 2));
    advance(1);
    EXPECT_EQ(checks(), 1u);
    EXPECT_EQ(recorder->calls, std::vector<std::string>{"success:3:0"});
    // The channel's own starts and restores watch the queue once.
    channel()->restoreCompleted(std::make_shared<VQPayParams>());
    channel()->restoreCompleted(std::make_shared<VQPayParams>());
    EXPECT_EQ(PaymentQueue::defaultQueue().observerCount(channel().get()), 2u); // ours plus the test's
}

TEST_F(VQPayAppleTest, RestoresReportEachPurchaseOrOneFailureAfter20Seconds)
{
    startInAppPurchase();
    // Nothing to restore: one failure with productId -1 after 20 seconds.
    auto extra = std::make_shared<VQPayParams>();
    extra->extension = "restore-x";
    VQPay::sharedPay().restoreCompleted(extra);
    advance(19.9);
    EXPECT_TRUE(recorder->calls.empty());
    advance(0.2);
    EXPECT_EQ(recorder->calls, std::vector<std::string>{"failure:-1:0:"});

    // Two past purchases: two successes with state 1. The second was bought
    // by an earlier version, whose order string lacks "pid": the product list
    // maps it.
    recorder->calls.clear();
    recorder->records.clear();
    StoreScript::shared().setPastPurchases(
        {{kGems, "vqappid=1001&productId=org.e2d.gems&amount=600&orderId=O-1&pid=3&extension=old"},
         {kCoins, "vqappid=1001&productId=org.e2d.coins&amount=100&orderId=O-2"}});
    VQPay::sharedPay().restoreCompleted(extra);
    ASSERT_TRUE(waitUntil([&] { return recorder->calls.size() >= 2; }));
    advance(21);
    EXPECT_EQ(recorder->calls, (std::vector<std::string>{"success:3:1", "success:4:1"}));
    EXPECT_EQ(recorder->records[0]->extension, std::optional<std::string>("old"));
    EXPECT_EQ(recorder->records[1]->price, std::optional<std::string>("100"));
    EXPECT_EQ(recorder->records[1]->payId, std::optional<std::string>(kCoins));
    EXPECT_EQ(recorder->records[1]->extension, std::optional<std::string>("restore-x"));
    EXPECT_TRUE(PaymentQueue::defaultQueue().transactions().empty());
}

TEST_F(VQPayAppleTest, ChannelRecordsPickTheirClassByName)
{
    auto apple = VQPayChannelParam::initWithDic(
        Value(ValueMap{{"name", Value("Apple")}, {"appkey", Value("k-9")}, {"colour", Value("blue")}}));
    EXPECT_EQ(apple->name, std::optional<std::string>("Apple"));
    EXPECT_EQ(apple->appkey, std::optional<std::string>("k-9"));
    ASSERT_NE(apple->curreClass, nullptr);
    EXPECT_EQ(apple->curreClass->name(), "VQPayApple");
    EXPECT_EQ(apple->description().find("k-9"), std::string::npos); // the key is never written out
    EXPECT_EQ(VQPayChannelParam::initWithDic(Value(ValueMap{{"name", Value("VQ")}}))->curreClass->name(),
              "VQPayPlatformAdapterVQApi");
    for (const char* name : {"XY", "AS", "PP", ""}) {
        EXPECT_EQ(VQPayChannelParam::initWithDic(Value(ValueMap{{"name", Value(name)}}))->curreClass, nullptr)
            << name;
    }
    EXPECT_EQ(VQPayChannelParam::initWithDic(Value(ValueMap()))->curreClass, nullptr);
    EXPECT_TRUE(VQPayChannelParam::PayParams(ValueVector()).empty());
    EXPECT_EQ(VQPayChannelParam::PayParams({Value(ValueMap()), Value(1)}).size(), 2u);
}

TEST_F(VQPayAppleTest, BothChannelsRelayTheAccountMessages)
{
    VQAccount::sharedAccount().setRootVc(root);
    auto apple = std::make_shared<VQPayApple>();
    auto platform = std::make_shared<VQPayPlatformAdapterVQApi>();
    for (const std::shared_ptr<VQPayPlatformAdapter>& channel :
         std::vector<std::shared_ptr<VQPayPlatformAdapter>>{apple, platform}) {
        recorder->calls.clear();
        channel->initWithPayParam(std::make_shared<VQPayChannelParam>(), nullptr, recorder);
        channel->LogOffCallBack();
        channel->CenterDidShowCallBack();
        channel->CenterDidCloseCallBack();
        channel->RegisterSuccess(Value(ValueMap()));
        channel->LoginSuccessCallBack(Value(ValueMap()));
        std::vector<std::string> expected{"logout", "centerShow", "centerClose"};
        if (channel == apple) {
            expected.push_back("register");
        }
        expected.push_back("login");
        EXPECT_EQ(recorder->calls, expected);
    }
    // The login shows the floating account button at (0, 80).
    EXPECT_EQ(VQBuoyManager::sharedManager().buoyPosition(), host::ui::Point(0, 80));
    EXPECT_NE(VQBuoyManager::sharedManager().bannerMV(), nullptr);
}

} // namespace
} // namespace core_test
