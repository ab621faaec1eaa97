// The two payment client stand-ins: orders and pay requests open their apps,
// the apps come back through the application's open-URL hook with the
// identifier of the app, and the result URLs read back as the clients say.

#include "host/device/URLOpener.h"
#include "host/payment/PaymentClient.h"
#include "host/payment/SocialPaymentClient.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace host::payment {
namespace {

class PaymentClientsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        urls::reset();
        // Stands in for the application's open-URL hook: it records "source url" and answers with
        // `answer`.
        urls::setOpenHandler([this](const std::string& url, const std::string& source) {
            opened.push_back(source + " " + url);
            return answer;
        });
        // Both clients are singletons, so orders and registrations from earlier tests are cleared.
        PaymentClient::defaultService().reset();
        SocialPaymentClient::shared().reset();
    }
    void TearDown() override
    {
        // The handler captures `this`, so it is cleared before the fixture goes away.
        urls::setOpenHandler(nullptr);
        urls::reset();
    }

    std::vector<std::string> opened;
    bool answer = true;
};

TEST_F(PaymentClientsTest, ThePaymentAppTakesAnOrderAndReturnsItsResult)
{
    PaymentClient& client = PaymentClient::defaultService();
    EXPECT_FALSE(client.finishPayment("9000")); // no order yet
    client.payOrder("partner=\"2088\"&sign=\"x y\"", "e2dgame", [](const e2d::ValueMap&) { FAIL(); });
    ASSERT_EQ(urls::openedURLs().size(), 1u);
    // rfind(..., 0) == 0 is a prefix test; the order is percent-encoded into the query ('=' as
    // %3D, '"' as %22, '&' as %26).
    EXPECT_EQ(urls::openedURLs()[0].rfind("e2dpayapp://pay?order=partner%3D%222088%22%26sign", 0), 0u);

    // Finishing reports back through the open handler, with the pay app's identifier as the source
    // and the memo percent-encoded.
    EXPECT_TRUE(client.finishPayment("9000", "paid & done"));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], "org.e2d.payapp e2dgame://payresult?resultStatus=9000&memo=paid%20%26%20done");
    e2d::ValueMap result;
    // Takes what follows the first space, which drops the source and leaves the result URL.
    client.processOrderWithPaymentResult(opened[0].substr(opened[0].find(' ') + 1),
                                         [&](const e2d::ValueMap& r) { result = r; });
    EXPECT_EQ(result["resultStatus"].asString(), "9000");
    EXPECT_EQ(result["memo"].asString(), "paid & done");
    // A result URL with no query gives an empty resultStatus.
    client.processOrderWithPaymentResult("e2dgame://payresult", [&](const e2d::ValueMap& r) { result = r; });
    EXPECT_EQ(result["resultStatus"].asString(), "");
}

TEST_F(PaymentClientsTest, TheSocialAppNeedsARegistrationAndAnswersThroughItsDelegate)
{
    struct Delegate : SocialPaymentDelegate {
        void onSocialResponse(const SocialResponse& response) override { codes.push_back(response.errCode); }
        std::vector<int> codes;
    } delegate;
    SocialPaymentClient& client = SocialPaymentClient::shared();
    SocialPayRequest request{"p", "pre", "n", 1700000000u, "Sign=WXPay", "s"};
    // A send needs, in this order, a registration, a non-empty app id, registration working and
    // the app installed; requests() then counts only the send that was accepted.
    EXPECT_FALSE(client.sendPayRequest(request)); // not registered
    EXPECT_FALSE(client.registerApp("", "Game"));
    client.setRegistrationWorks(false);
    EXPECT_FALSE(client.registerApp("wx01", "Game"));
    client.setRegistrationWorks(true);
    ASSERT_TRUE(client.registerApp("wx01", "Game"));
    client.setAppInstalled(false);
    EXPECT_FALSE(client.sendPayRequest(request));
    client.setAppInstalled(true);
    ASSERT_TRUE(client.sendPayRequest(request));
    EXPECT_EQ(client.requests().size(), 1u);

    EXPECT_TRUE(client.finishPayment(-2));
    ASSERT_EQ(opened.size(), 1u);
    // The answer's scheme is the registered app id.
    EXPECT_EQ(opened[0], "org.e2d.socialapp wx01://pay/?errCode=-2&returnKey=");
    struct Url {
        const char* url;
        bool handled;
        int code; // heard, or 99 for nothing
    } urlsSeen[] = {
        {"wx01://pay/?errCode=0&returnKey=", true, 0},
        {"WX01://pay/?errCode=-2", true, -2},
        {"wx01://pay/", true, -1},               // no code: no success
        {"wx01://pay/?errCode=1e9", true, -1},   // not a code
        {"wx01://oauth/?code=5", false, 99},     // not a pay answer
        {"wx02://pay/?errCode=0", false, 99},    // another app id
        {"e2dgame://payresult?resultStatus=9000", false, 99},
    };
    for (const Url& u : urlsSeen) {
        delegate.codes.clear();
        // A URL is handled when its scheme matches the app id regardless of case and its host is
        // "pay"; an errCode that is missing or not an integer reaches the delegate as -1, and
        // unhandled URLs reach it not at all.
        EXPECT_EQ(client.handleOpenURL(u.url, &delegate), u.handled) << u.url;
        EXPECT_EQ(delegate.codes.empty() ? 99 : delegate.codes[0], u.code) << u.url;
    }
}

TEST_F(PaymentClientsTest, OpeningTheApplicationNeedsItsHandler)
{
    // openApplication succeeds only while a handler is set, yet both URLs are recorded as
    // delivered.
    EXPECT_TRUE(urls::openApplication("e2dgame://x", "org.example"));
    urls::setOpenHandler(nullptr);
    EXPECT_FALSE(urls::openApplication("e2dgame://y", "org.example"));
    EXPECT_EQ(urls::deliveredURLs(), (std::vector<std::string>{"e2dgame://x", "e2dgame://y"}));
    struct Parts {
        const char* url;
        const char* host;
        const char* query;
    } cases[] = {{"e2dgame://payresult?a=1#f", "payresult", "a=1"},
                 {"https://user@example.test:8443/p?q", "example.test", "q"},
                 {"wx01://pay/", "pay", ""},
                 {"no scheme", "", ""}};
    // hostOf leaves out the user and port, queryOf stops at '#', and a URL without a scheme gives
    // empty strings for both.
    for (const Parts& c : cases) {
        EXPECT_EQ(urls::hostOf(c.url), c.host) << c.url;
        EXPECT_EQ(urls::queryOf(c.url), c.query) << c.url;
    }
}

} // namespace
} // namespace host::payment
