// Platform pay end to end: the start that names the platform channel, the
// pay channel sheet under the finger, both payment apps with their order
// requests and their result URLs, the order status box with its 10-second
// and 20-second looks, and result URLs that must not count.

#include "PayFixture.h"

#include "host/ui/NavigationController.h"
#include "host/ui/TouchInjector.h"

namespace core_test {
namespace {

using host::payment::PaymentClient;
using host::payment::SocialPaymentClient;
using host::ui::Button;

// The app id that the getWxParam reply hands out. SetUp waits for "init:" followed by it, and the
// tests compare it with the registered app id and the social app's result URL.
constexpr const char* kSocialAppId = "wxe2d0001";

// Every test starts with platform pay already started. The switch is on, the getWxParam reply
// carries kSocialAppId, and the init callback has been heard and then cleared, so each test sees
// only its own callbacks.
class VQPayPlatformTest : public PayFixture {
protected:
    void SetUp() override
    {
        PayFixture::SetUp();
        // With the switch at 1 the start takes the platform channel. The first test checks that no
        // /vq/online/app/init request goes out and that the saved record is named "VQ".
        servers.script(MakerServer::Open, "/vq/app/getCfgparam", switchReply(1));
        servers.script(MakerServer::Open, "/vq/online/init/getWxParam",
                       MakerReply::json(Value(ValueMap{{"payInfo", Value(ValueMap{{"appId", Value(kSocialAppId)}})}})));
        startPay();
        // If this assertion fails, gtest skips the test body, so no test runs against a payment
        // side that never started.
        ASSERT_TRUE(waitFor(std::string("init:") + kSocialAppId)) << ::testing::PrintToString(recorder->calls);
        // Clearing the calls here lets tests compare the whole list, for example exactly
        // {"success:3:0"}, without the init entry.
        recorder->calls.clear();
    }

    // dynamic_pointer_cast gives null when the current platform is not the platform adapter.
    // PlatformPayStartsThePlatformChannel asserts against that.
    std::shared_ptr<VQPayPlatformAdapterVQApi> channel()
    {
        return std::dynamic_pointer_cast<VQPayPlatformAdapterVQApi>(VQPay::sharedPay().currePlatform);
    }
    // payVc is weak. Once nothing else holds the sheet, lock gives null, and statusButton and
    // sheetOnScreen treat that as no sheet.
    std::shared_ptr<VQPayPlatformViewController> sheet() { return VQPay::sharedPay().payVc.lock(); }
    // All three links must hold. A sheet that is still alive but no longer presented counts as off
    // screen, which is how the tests check that it closed.
    bool sheetOnScreen()
    {
        auto s = sheet();
        return s && s->navigationController() && s->navigationController()->presentingViewController();
    }
    // Buys and lets the sheet come up.
    void buy()
    {
        VQPay::sharedPay().payWithProduct(purchase());
        settle();
        ASSERT_TRUE(sheetOnScreen());
    }
    // Checking for null before tapping turns a missing row or button into a plain failure, and
    // describe() names the view that could not be tapped.
    void tap(const host::ui::View* view)
    {
        ASSERT_NE(view, nullptr);
        ASSERT_TRUE(finger.tapView(view)) << view->describe();
    }
    // Section 1 holds the payment app rows and section 0 holds the product cell. The cast gives
    // null for any other cell type, and tap then reports it.
    VQPayPlatformCell* row(int index)
    {
        return dynamic_cast<VQPayPlatformCell*>(sheet()->tableView()->cellForRow({1, index}));
    }
    // Chooses the payment app's row and taps the pay button.
    void payWith(int rowIndex)
    {
        tap(row(rowIndex));
        tap(sheet()->payBtn());
        settle();
    }
    // check is weak, so the box is null when there is no sheet or it was never shown. status()
    // then gives "<no box>", so a comparison fails with a readable value instead of crashing.
    Button* statusButton() { return sheet() ? sheet()->check.lock().get() : nullptr; }
    std::string status() { return statusButton() ? statusButton()->currentTitle() : std::string("<no box>"); }
    // The order string goes under result.payInfo, and that is what the payment client receives.
    static MakerReply paymentOrder(const std::string& order)
    {
        return MakerReply::json(Value(ValueMap{{"resultCode", Value(0)},
                                               {"result", Value(ValueMap{{"payInfo", Value(order)}})}}));
    }
    // The default fields are what the social pay request reads. A resultCode other than 0, such as
    // 7, is a refusal.
    static MakerReply socialOrder(int resultCode = 0, ValueMap extra = ValueMap())
    {
        ValueMap result{{"partnerid", Value("p-1")}, {"prepayid", Value("pre-2")}, {"noncestr", Value("n-3")},
                        {"timestamp", Value(1700000000)}, {"package", Value("Sign=WXPay")}, {"sign", Value("s-4")}};
        // operator[] replaces a default that has the same key and adds any new key, for example
        // "retmsg" or "appid".
        for (auto& member : extra) {
            result[member.first] = member.second;
        }
        return MakerReply::json(Value(ValueMap{{"resultCode", Value(resultCode)}, {"result", Value(result)}}));
    }

    host::ui::TouchInjector finger;
};

TEST_F(VQPayPlatformTest, PlatformPayStartsThePlatformChannel)
{
    auto wx = openRequests("/vq/online/init/getWxParam");
    ASSERT_EQ(wx.size(), 1u);
    EXPECT_EQ(wx[0].method, "GET");
    // 1001 and 200 match the vqAppId and vqChannelId sent elsewhere, and 121 matches the payType
    // the social row sends.
    EXPECT_EQ(wx[0].query, "a=1001&b=200&c=121");
    EXPECT_TRUE(openRequests("/vq/online/app/init").empty());
    ValueMap saved;
    ASSERT_TRUE(sdk::readPlistDictionary(sdk::cachesFilePath("/PayParam.plist"), saved));
    EXPECT_EQ(host::json::write(saved["PayParam"]), R"({"appId":"wxe2d0001","name":"VQ"})");
    ASSERT_NE(channel(), nullptr);
    EXPECT_TRUE(channel()->isInit);
    EXPECT_EQ(channel()->gameOnline, std::optional<std::string>("0"));
    EXPECT_EQ(SocialPaymentClient::shared().registeredAppId(), kSocialAppId);
    EXPECT_EQ(SocialPaymentClient::shared().registeredDescription(), "Star Garden");
    // 0 means no order yet. The tests later see 3 while an app is paying, 1 after a success and 2
    // after a failure.
    EXPECT_EQ(channel()->checkOrder(), 0);
    EXPECT_EQ(VQPayPlatformAdapterVQApi::appScheme(), std::optional<std::string>("e2dgame"));
    // With empty bundle info there is no URL scheme to find, so appScheme gives nullopt.
    host::bundle::setInfo(host::BundleInfo());
    EXPECT_EQ(VQPayPlatformAdapterVQApi::appScheme(), std::nullopt);
}

TEST_F(VQPayPlatformTest, TheSheetShowsTheProductAndTakesAChoiceBeforeItPays)
{
    buy();
    // A purchase under platform pay asks neither the store nor the order server yet.
    EXPECT_TRUE(openRequests("/vq/online/app/pay").empty());
    EXPECT_TRUE(host::ui::NavigationBar::appearance().hasBarTintColor);
    auto* product = dynamic_cast<VQProductDesCell*>(sheet()->tableView()->cellForRow({0, 0}));
    ASSERT_NE(product, nullptr);
    EXPECT_EQ(product->productPrice()->text(), "￥6.00 ");
    EXPECT_EQ(product->productName()->text(), "Gems");
    EXPECT_EQ(row(0)->platformName()->text(), "微信支付");
    EXPECT_EQ(row(1)->platformName()->text(), "支付宝");
    ASSERT_NE(sheet()->navigationController()->navigationBar()->leftButton(), nullptr);

    // The pay button is inert until a row is chosen.
    finger.tapView(sheet()->payBtn());
    settle();
    EXPECT_EQ(statusButton(), nullptr);
    // Row 1, then row 0: only row 0's radio button is on, and its name is sent.
    tap(row(1));
    tap(row(0));
    // The radio state can only be read from the path of the button's image.
    auto radio = [&](int i) { return row(i)->selectBtn()->currentImage()->path(); };
    EXPECT_NE(radio(0).find("icon_radio_on.png"), std::string::npos);
    EXPECT_EQ(radio(1).find("icon_radio_on.png"), std::string::npos);
    EXPECT_EQ(sheet()->payBtn()->backgroundColor(), host::ui::Color::rgb255(59, 190, 179));
    servers.scriptOnce(MakerServer::Open, "/vq/online/app/pay", socialOrder());
    tap(sheet()->payBtn());
    settle();
    // 121 here is the social row's pay type. The payment app's row sends 122, as the next test
    // shows.
    EXPECT_EQ(host::stringValue(host::member(openRequests("/vq/online/app/pay").back().json, "payType")), "121");
    // The status box covers the sheet, which can no longer be closed.
    EXPECT_EQ(status(), "正在支付...");
    // With the left button gone, the sheet cannot be closed while the order is in flight.
    EXPECT_EQ(sheet()->navigationController()->navigationBar()->leftButton(), nullptr);
    ASSERT_NE(VQPay::sharedPay().shadowView.lock(), nullptr);
    EXPECT_EQ(VQPay::sharedPay().shadowView.lock()->frame(), host::ui::Screen::main().bounds());
}

TEST_F(VQPayPlatformTest, ThePaymentAppPaysAndComesBackWithItsResult)
{
    buy();
    // The order string is written with backslash-escaped quotes, and the client is expected to
    // receive the quotes bare.
    servers.scriptOnce(MakerServer::Open, "/vq/online/app/pay", paymentOrder("partner=\\\"2088\\\"&sign=\\\"ab\\\""));
    payWith(1);
    auto order = openRequests("/vq/online/app/pay").back().json;
    // The whole request body is compared. Unset user and callback values are sent as "unknow".
    EXPECT_EQ(host::json::write(order),
              R"({"callBackUrl":"unknow","extension":"player-7","gameOnline":"0","payType":"122","price":"600",)"
              R"("productId":"3","userId":"unknow","version":"10001","vqAppId":"1001","vqChannelId":"200"})");
    ASSERT_EQ(PaymentClient::defaultService().orders().size(), 1u);
    EXPECT_EQ(PaymentClient::defaultService().orders()[0].orderString, "partner=\"2088\"&sign=\"ab\"");
    EXPECT_EQ(PaymentClient::defaultService().orders()[0].scheme, "e2dgame");
    EXPECT_EQ(channel()->checkOrder(), 3);
    EXPECT_TRUE(recorder->calls.empty()); // the channel waits for the app

    // Back before the 10 seconds: the box turns into the order query at once.
    host::NotificationCenter::defaultCenter().post(host::ui::kApplicationWillEnterForegroundNotification);
    settle();
    EXPECT_EQ(status(), "查询订单状态");
    tap(statusButton());
    EXPECT_EQ(status(), "订单状态未知，返回游戏等待");

    // The payment app reports the order paid: success, the shade goes, the sheet stays.
    EXPECT_FALSE(PaymentClient::defaultService().finishPayment("9000")); // the social client does not handle it
    EXPECT_EQ(recorder->calls, std::vector<std::string>{"success:3:0"});
    EXPECT_EQ(channel()->checkOrder(), 1);
    EXPECT_EQ(VQPay::sharedPay().shadowView.lock(), nullptr);
    EXPECT_TRUE(sheetOnScreen());
    // A second result for the same order changes nothing.
    PaymentClient::defaultService().finishPayment("4000");
    EXPECT_EQ(recorder->calls.size(), 1u);
    EXPECT_EQ(channel()->checkOrder(), 1);
    EXPECT_TRUE(logged("no order of that app waiting"));
}

TEST_F(VQPayPlatformTest, AResultCountsOnlyFromTheAppTheOrderWentTo)
{
    // No order yet: nothing counts.
    EXPECT_FALSE(host::urls::openApplication(PaymentClient::resultURL("e2dgame", "9000"), PaymentClient::kAppIdentifier));
    EXPECT_EQ(channel()->checkOrder(), 0);

    buy();
    servers.scriptOnce(MakerServer::Open, "/vq/online/app/pay", paymentOrder("order-1"));
    payWith(1);
    struct Case {
        const char* name;
        std::string url;
        const char* source;
    } ignored[] = {
        {"another app", PaymentClient::resultURL("e2dgame", "9000"), "org.example.other"},
        {"no source", PaymentClient::resultURL("e2dgame", "9000"), ""},
        {"the social app's result", SocialPaymentClient::resultURL(kSocialAppId, 0),
         SocialPaymentClient::kAppIdentifier},
    };
    for (const Case& c : ignored) {
        SCOPED_TRACE(c.name);
        host::urls::openApplication(c.url, c.source);
        EXPECT_EQ(channel()->checkOrder(), 3);
        EXPECT_TRUE(recorder->calls.empty());
    }
    // The payment app's own answer settles it; a status other than 9000 fails.
    PaymentClient::defaultService().finishPayment("6001");
    EXPECT_EQ(channel()->checkOrder(), 2);
    EXPECT_EQ(recorder->calls, std::vector<std::string>{"failure:3:0:"});
    // The sheet closes only after the main loop runs, so settle comes before the check.
    settle();
    EXPECT_FALSE(sheetOnScreen()); // a failure closes the sheet
}

TEST_F(VQPayPlatformTest, TheSocialAppPaysThroughAPayRequest)
{
    buy();
    servers.scriptOnce(MakerServer::Open, "/vq/online/app/pay", socialOrder());
    payWith(0);
    ASSERT_EQ(SocialPaymentClient::shared().requests().size(), 1u);
    const auto& request = SocialPaymentClient::shared().requests()[0];
    EXPECT_EQ(request.partnerId, "p-1");
    EXPECT_EQ(request.prepayId, "pre-2");
    EXPECT_EQ(request.timeStamp, 1700000000u);
    EXPECT_EQ(request.sign, "s-4");
    EXPECT_EQ(channel()->checkOrder(), 3);
    // A social result of 0 is handled and counts as paid.
    EXPECT_TRUE(SocialPaymentClient::shared().finishPayment(0)); // handled
    EXPECT_EQ(recorder->calls, std::vector<std::string>{"success:3:0"});
    EXPECT_EQ(channel()->checkOrder(), 1);
}

TEST_F(VQPayPlatformTest, ASocialPaymentThatCannotStartFailsAtOnce)
{
    struct Case {
        const char* name;
        MakerReply reply;
        std::function<void()> arrange;
    } cases[] = {
        {"no answer", MakerReply::dropped(), [] {}},
        {"not JSON", MakerReply::notJson(), [] {}},
        {"refused without a reason", socialOrder(7), [] {}},
        {"refused with a reason", socialOrder(7, ValueMap{{"retmsg", Value("余额不足")}}), [] {}},
        {"the social app is missing", socialOrder(), [] { SocialPaymentClient::shared().setAppInstalled(false); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        recorder->calls.clear();
        // The last case turns the app off, so each round turns it back on before its own arrange
        // runs.
        SocialPaymentClient::shared().setAppInstalled(true);
        c.arrange();
        // A purchase makes no /pay request until a row is chosen, so scripting the reply after buy
        // is still in time.
        buy();
        servers.scriptOnce(MakerServer::Open, "/vq/online/app/pay", c.reply);
        payWith(0);
        EXPECT_EQ(recorder->calls, std::vector<std::string>{"failure:3:0:"});
        EXPECT_EQ(channel()->checkOrder(), 2);
        advance(0.5);
        EXPECT_FALSE(sheetOnScreen());
    }
    // A refusal's retmsg goes to the log.
    EXPECT_TRUE(logged("余额不足"));
}

TEST_F(VQPayPlatformTest, ALateRegistrationUsesTheServersAppId)
{
    // The start could not register the social app.
    SocialPaymentClient::shared().reset();
    channel()->isInit = false;
    buy();
    servers.scriptOnce(MakerServer::Open, "/vq/online/app/pay",
                       socialOrder(0, ValueMap{{"appid", Value("wxlate")}}));
    payWith(0);
    EXPECT_EQ(SocialPaymentClient::shared().registeredAppId(), "wxlate");
    EXPECT_EQ(SocialPaymentClient::shared().requests().size(), 1u);
    // Registering from the order reply is reported as an init with that app id, but the channel
    // still counts as not started.
    EXPECT_EQ(recorder->calls, std::vector<std::string>{"init:wxlate"});
    EXPECT_FALSE(channel()->isInit);
}

TEST_F(VQPayPlatformTest, TheStatusBoxLooksAfter10SecondsAndAgain20SecondsLater)
{
    buy();
    servers.scriptOnce(MakerServer::Open, "/vq/online/app/pay", paymentOrder("order-2"));
    payWith(1);
    // At 9.9 seconds the box still says paying. Another 0.2 seconds crosses the 10-second look.
    advance(9.9);
    EXPECT_EQ(status(), "正在支付...");
    advance(0.2);
    EXPECT_EQ(status(), "查询订单状态");
    tap(statusButton());
    EXPECT_EQ(status(), "订单状态未知，返回游戏等待");
    // Still undecided 20 seconds on: nothing is reported.
    advance(20.1);
    EXPECT_TRUE(recorder->calls.empty());
    // A further tap closes the sheet (asking once more on the way).
    tap(statusButton());
    advance(0.5);
    EXPECT_FALSE(sheetOnScreen());
    EXPECT_TRUE(recorder->calls.empty());

    // Decided by the second look: the failure is reported then.
    buy();
    servers.scriptOnce(MakerServer::Open, "/vq/online/app/pay", paymentOrder("order-3"));
    payWith(1);
    advance(10.1);
    tap(statusButton());
    // Setting the channel's result to failed before the second look makes that look report it and
    // close the sheet.
    channel()->isPay = VQPayPlatformAdapterVQApi::kFailed;
    advance(20.1);
    EXPECT_EQ(recorder->calls, std::vector<std::string>{"failure:3:0:"});
    EXPECT_FALSE(sheetOnScreen());
}

TEST_F(VQPayPlatformTest, ClosingTheSheetDropsThePurchase)
{
    buy();
    // The left button closes the sheet. Dropping the purchase is reported as a failure with code 0
    // and clears isPay.
    tap(sheet()->navigationController()->navigationBar()->leftButton());
    advance(0.5);
    EXPECT_EQ(recorder->calls, std::vector<std::string>{"failure:3:0:"});
    EXPECT_FALSE(sheetOnScreen());
    EXPECT_FALSE(VQPay::sharedPay().isPay);
}

} // namespace
} // namespace core_test
