// The payment facade over the loopback pay server and the store stand-in: a
// whole in-app purchase, the purchase throttle, a purchase that waits for a
// start, the order id the pay server must give, the start's retries, the
// configuration reply's codes, https only, and the pay events.

#include "PayFixture.h"

#include "engine/core/Base64.h"

#include <cstdlib>

namespace core_test {
namespace {

using host::store::PaymentQueue;
using host::store::StoreScript;

class VQPayTest : public PayFixture {};

std::string decodeBase64(const std::string& text)
{
    unsigned char* bytes = nullptr;
    int length = e2d::base64Decode(reinterpret_cast<const unsigned char*>(text.data()),
                                   static_cast<unsigned int>(text.size()), &bytes);
    std::string out = bytes ? std::string(reinterpret_cast<char*>(bytes), static_cast<size_t>(length)) : "";
    std::free(bytes);
    return out;
}

TEST_F(VQPayTest, AWholeInAppPurchaseIsOrderedPaidCheckedAndReported)
{
    startInAppPurchase();
    // The start: the platform-pay switch, then the channel record and the product list.
    auto switches = openRequests("/vq/app/getCfgparam");
    ASSERT_EQ(switches.size(), 1u);
    EXPECT_EQ(host::stringValue(host::member(switches[0].json, "rqType")), "vqPlatformPaySwitch");
    EXPECT_EQ(host::stringValue(host::member(switches[0].json, "vqChannelId")), "200");
    auto inits = openRequests("/vq/online/app/init");
    ASSERT_EQ(inits.size(), 1u);
    EXPECT_EQ(host::json::write(inits[0].json),
              R"({"isPayCode":"1","payType":"141","vqAppId":"1001","vqChannelId":"200"})");
    ValueMap saved;
    ASSERT_TRUE(sdk::readPlistDictionary(sdk::cachesFilePath("/PayParam.plist"), saved));
    EXPECT_EQ(host::stringValue(host::member(Value(saved), "PayParam", "name")), "Apple");
    EXPECT_EQ(host::stringValue(host::member(Value(saved), "PayParam", "appkey")), "k-123");
    ASSERT_TRUE(sdk::readPlistDictionary(sdk::cachesFilePath("/ProductIds.plist"), saved));
    EXPECT_EQ(host::member(Value(saved), "ProductIds").asValueVector().size(), 2u);
    ASSERT_NE(std::dynamic_pointer_cast<VQPayApple>(VQPay::sharedPay().currePlatform), nullptr);

    servers.scriptOnce(MakerServer::Open, "/vq/online/app/pay", orderReply("ORD-77", kGems));
    VQPay::sharedPay().payWithProduct(purchase());
    ASSERT_TRUE(waitFor("success:3:0")) << ::testing::PrintToString(recorder->calls);

    // The order request.
    auto orders = openRequests("/vq/online/app/pay");
    ASSERT_EQ(orders.size(), 1u);
    EXPECT_EQ(host::json::write(orders[0].json),
              R"({"extension":"player-7","gameOnline":"0","payNotifyUrl":"","payType":"141","price":"600",)"
              R"("productId":"3","sdkType":"1","userId":"unknow","version":"1.1.0","vqAppId":"1001",)"
              R"("vqChannelId":"200"})");
    // The store payment carries the order; the receipt went to the pay server.
    auto checks = openRequests("/vq/online/channel/payCallBack/appstore");
    ASSERT_EQ(checks.size(), 1u);
    EXPECT_EQ(checks[0].query, "vqappid=1001&channelid=200");
    EXPECT_EQ(host::stringValue(host::member(checks[0].json, "orderId")), "ORD-77");
    EXPECT_EQ(host::stringValue(host::member(checks[0].json, "productId")), kGems);
    EXPECT_EQ(host::stringValue(host::member(checks[0].json, "amount")), "600");
    EXPECT_EQ(host::stringValue(host::member(checks[0].json, "vqappid")), "1001");
    std::string receipt = decodeBase64(host::stringValue(host::member(checks[0].json, "receipt")));
    EXPECT_NE(receipt.find(kGems), std::string::npos) << receipt;

    // The success carries the record refilled from the order string.
    const VQPayParamsPtr& reported = recorder->records.back();
    EXPECT_EQ(reported->productId, 3);
    EXPECT_EQ(reported->payId, std::optional<std::string>(kGems));
    EXPECT_EQ(reported->orderId, std::optional<std::string>("ORD-77"));
    EXPECT_EQ(reported->productName, std::optional<std::string>("Gems"));
    EXPECT_EQ(reported->extension, std::optional<std::string>("player-7"));
    EXPECT_TRUE(PaymentQueue::defaultQueue().transactions().empty()); // finished
    EXPECT_FALSE(VQPay::sharedPay().isPay);
    EXPECT_TRUE(VQPay::sharedPay().isPayFinished);
    // Pay events: handed on ("3"), then paid ("4"), each with the product and the counter.
    auto handedOn = eventsOfType("3");
    auto paid = eventsOfType("4");
    ASSERT_EQ(handedOn.size(), 1u);
    ASSERT_EQ(paid.size(), 1u);
    EXPECT_EQ(handedOn[0]["pay_code"].asString(), "3");
    EXPECT_EQ(handedOn[0]["pay_number"].asString(), "1");
    EXPECT_EQ(handedOn[0]["sid_index"].asString(), "2");
    EXPECT_EQ(paid[0]["sid_index"].asString(), "3");
    EXPECT_EQ(paid[0]["occur_time"].asString(), std::to_string(kNow));
}

TEST_F(VQPayTest, OnePurchaseIn15SecondsUnlessAnOutcomeCameFirst)
{
    startInAppPurchase();
    StoreScript::shared().setPaymentOutcome(host::store::PaymentOutcome::Purchasing);
    servers.script(MakerServer::Open, "/vq/online/app/pay", orderReply("ORD-1", kGems));
    VQPay& pay = VQPay::sharedPay();
    pay.payWithProduct(purchase());
    settle();
    EXPECT_EQ(PaymentQueue::defaultQueue().transactions().size(), 1u);

    pay.payWithProduct(purchase());
    ASSERT_EQ(host::ui::AlertView::history().size(), 1u);
    EXPECT_EQ(host::ui::AlertView::history()[0]->message(), "您的操作太频繁，请稍后再试");
    EXPECT_EQ(host::ui::AlertView::history()[0]->buttons(), std::vector<std::string>{"确定"});
    EXPECT_EQ(PaymentQueue::defaultQueue().transactions().size(), 1u);
    EXPECT_EQ(openRequests("/vq/online/app/pay").size(), 1u);

    // 15 seconds on, the next goes through.
    advance(15);
    pay.payWithProduct(purchase());
    settle();
    EXPECT_EQ(PaymentQueue::defaultQueue().transactions().size(), 2u);

    // An outcome opens the throttle at once.
    PaymentQueue::defaultQueue().settle(PaymentQueue::defaultQueue().transactions().back()->transactionIdentifier(),
                                        host::store::TransactionState::Failed);
    ASSERT_TRUE(waitFor("failure:3:-3:ORD-1"));
    pay.payWithProduct(purchase());
    settle();
    EXPECT_EQ(PaymentQueue::defaultQueue().transactions().size(), 2u); // the failed one finished, a new one added
    EXPECT_EQ(host::ui::AlertView::history().size(), 1u);
}

TEST_F(VQPayTest, APurchaseBeforeTheStartFinishedStartsAgainAndResumesOnce)
{
    // The first start gets no configuration: the payment side is not started.
    servers.scriptOnce(MakerServer::Open, "/vq/online/app/init", initReply(1));
    startPay();
    settle();
    EXPECT_EQ(VQPay::sharedPay().currePlatform, nullptr);
    EXPECT_TRUE(recorder->calls.empty());

    servers.script(MakerServer::Open, "/vq/online/app/init", initReply());
    servers.script(MakerServer::Open, "/vq/online/app/pay", orderReply("ORD-9", kGems));
    VQPay::sharedPay().payWithProduct(purchase());
    ASSERT_TRUE(waitFor("success:3:0")) << ::testing::PrintToString(recorder->calls);
    // The delegate heard of the purchase, not of the start it waited for.
    EXPECT_EQ(recorder->calls, std::vector<std::string>{"success:3:0"});
    EXPECT_FALSE(VQPay::sharedPay().isPayInitAgain);

    // A later start (a retry, say) does not buy again.
    startPay();
    ASSERT_TRUE(waitFor(std::string("init:") + kGems + "," + kCoins));
    EXPECT_EQ(openRequests("/vq/online/app/pay").size(), 1u);
    EXPECT_TRUE(PaymentQueue::defaultQueue().transactions().empty());
}

TEST_F(VQPayTest, WithoutAFreshOrderIdNothingIsPaid)
{
    startInAppPurchase();
    struct Case {
        const char* name;
        MakerReply reply;
        const char* outcome;
    } cases[] = {
        {"refused", orderReply("ORD-5", kGems, 1), "failure:3:-2:"},
        {"dropped", MakerReply::dropped(), "failure:3:-1:"},
        {"not JSON", MakerReply::notJson(), "failure:3:-1:"},
        {"no order id", orderReply("", kGems), "failure:3:-1:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        recorder->calls.clear();
        servers.scriptOnce(MakerServer::Open, "/vq/online/app/pay", c.reply);
        VQPay::sharedPay().payWithProduct(purchase());
        settle();
        EXPECT_EQ(recorder->calls, std::vector<std::string>{c.outcome});
        EXPECT_TRUE(PaymentQueue::defaultQueue().transactions().empty());
        EXPECT_TRUE(eventsOfType("3").empty());
        EXPECT_TRUE(VQPay::sharedPay().isPayFinished); // the throttle stays open
    }
}

TEST_F(VQPayTest, FailedStartsAreRetriedQuietlyThreeTimesThenReportedEvery300Seconds)
{
    servers.script(MakerServer::Open, "/vq/online/app/init", MakerReply::dropped());
    startPay();
    settle();
    auto inits = [&] { return openRequests("/vq/online/app/init").size(); };
    EXPECT_EQ(inits(), 1u);
    for (size_t retry = 2; retry <= 3; ++retry) {
        advance(10);
        EXPECT_EQ(inits(), retry);
        EXPECT_TRUE(recorder->calls.empty()); // quiet
    }
    // The fourth failure is reported, with the code of a missing configuration.
    advance(10);
    EXPECT_EQ(inits(), 4u);
    EXPECT_EQ(recorder->calls, std::vector<std::string>{"initFailed:-1"});
    ASSERT_EQ(recorder->errors.size(), 1u);
    EXPECT_EQ(recorder->errors[0].domain, "== get init config fail");
    advance(299);
    EXPECT_EQ(inits(), 4u);
    advance(1);
    EXPECT_EQ(inits(), 5u);
    EXPECT_EQ(recorder->calls.size(), 2u);
    EXPECT_EQ(VQPay::sharedPay().payInitFailCount, 3);
}

TEST_F(VQPayTest, TheConfigurationReplyDecidesWhatIsSavedAndStarted)
{
    // Code 1: the channel record is saved, the product list is not, no channel, no callback.
    servers.scriptOnce(MakerServer::Open, "/vq/online/app/init", initReply(1));
    startPay();
    settle();
    ValueMap saved;
    EXPECT_TRUE(sdk::readPlistDictionary(sdk::cachesFilePath("/PayParam.plist"), saved));
    EXPECT_FALSE(sdk::readPlistDictionary(sdk::cachesFilePath("/ProductIds.plist"), saved));
    EXPECT_EQ(VQPay::sharedPay().currePlatform, nullptr);
    EXPECT_TRUE(recorder->calls.empty());

    // A "payInfo" without "appid": the record is the channel name alone.
    servers.scriptOnce(MakerServer::Open, "/vq/online/app/init",
                       MakerReply::json(Value(ValueMap{{"result", Value(ValueMap{{"code", Value(0)}})},
                                                       {"payCode", productList()},
                                                       {"payInfo", Value(ValueMap{{"appkey", Value("x")}})}})));
    startPay();
    settle();
    ASSERT_TRUE(sdk::readPlistDictionary(sdk::cachesFilePath("/PayParam.plist"), saved));
    EXPECT_EQ(host::json::write(saved["PayParam"]), R"({"name":"Apple"})");

    // Another pay type has no channel class: nothing is created.
    servers.scriptOnce(MakerServer::Open, "/vq/online/app/init", initReply());
    startPay(153);
    settle();
    EXPECT_EQ(VQPay::sharedPay().currePlatform, nullptr);
    EXPECT_EQ(host::stringValue(host::member(openRequests("/vq/online/app/init").back().json, "vqChannelId")), "153");
}

TEST_F(VQPayTest, PayRequestsAreRefusedOverPlainHttp)
{
    MakerServers plain;
    ASSERT_TRUE(plain.start());
    sdk::servers::setOpenServer(plain.openBase());
    startPay();
    settle();
    // The switch is a configuration request and still goes; the pay server's do not.
    EXPECT_EQ(plain.requests(MakerServer::Open, "/vq/app/getCfgparam").size(), 1u);
    EXPECT_TRUE(plain.requests(MakerServer::Open, "/vq/online/app/init").empty());
    EXPECT_TRUE(logged("pay requests go over https only")) << ::testing::PrintToString(logCapture.lines());
    EXPECT_EQ(VQPay::sharedPay().currePlatform, nullptr);
}

TEST_F(VQPayTest, NoDataNetworkIsAStartFailureOfItsOwn)
{
    host::device::setNetworkType(0);
    servers.script(MakerServer::Open, "/vq/online/app/init", initReply());
    VQPay::sharedPay().payInitFailCount = VQPay::kQuietRetries; // past the quiet retries
    startPay();
    settle();
    // The channel is made, and the start is reported failed for want of a network.
    EXPECT_NE(VQPay::sharedPay().currePlatform, nullptr);
    ASSERT_FALSE(recorder->calls.empty());
    EXPECT_EQ(recorder->calls.front(), "initFailed:-5");
    EXPECT_EQ(recorder->errors.front().domain, "Not Network");
}

TEST_F(VQPayTest, LogoutRecordsItsEventAndRestoreNeedsTheStoreChannel)
{
    startInAppPurchase();
    VQPay::sharedPay().logout();
    auto logouts = eventsOfType("2");
    ASSERT_EQ(logouts.size(), 1u);
    EXPECT_EQ(logouts[0]["exit_type"].asString(), "0");

    // Pay type 153 keeps restores away from the store.
    VQPay::sharedPay().payType = 153;
    VQPay::sharedPay().restoreCompleted(std::make_shared<VQPayParams>());
    advance(21);
    EXPECT_TRUE(recorder->calls.empty());
    EXPECT_FALSE(VQPay::sharedPay().payResult("e2dgame://payresult?resultStatus=9000", "org.e2d.payapp"));
}

} // namespace
} // namespace core_test
