// Password recovery: the forgotten-password screen with its picture code,
// then the new-password screen with its e-mail code and 60-second
// countdown, against the loopback account service.

#include "ScreensFixture.h"

#include "sdk/account/VQForgetPassWardViewController.h"
#include "sdk/account/VQNewPassWardViewController.h"
#include "sdk/account/VQZCViewController.h"

namespace account_test {
namespace {

class RecoveryScreensTest : public ScreensFixture {
protected:
    void SetUp() override
    {
        ScreensFixture::SetUp();
        // One account has a bound address and the other has none; the recovery test needs both
        // cases.
        servers.addAccount("carol", VQItools::md5("oldpass1"), "carol.smith@example.com");
        servers.addAccount("dan", VQItools::md5("danpass1"));
        openScreens();
        // The forgotten-password screen is reached from the login screen's link, just as a user
        // would reach it.
        tap(shown<VQZCViewController>()->forgotBtn());
        forgot = shown<VQForgetPassWardViewController>();
        ASSERT_NE(forgot, nullptr);
    }
    // Types the name and the picture code and confirms.
    void recover(const std::string& name, const std::string& code)
    {
        retype(forgot->account(), name);
        retype(forgot->code(), code);
        tap(forgot->confirmButton());
    }
    VQForgetPassWardViewController* forgot = nullptr;
};

TEST_F(RecoveryScreensTest, APictureCodeLoadsWhenTheScreensOpenAndOnATap)
{
    // The first load went out as the screens were built, with an empty name.
    ASSERT_TRUE(drive([&] { return forgot->yzButton()->isUserInteractionEnabled(); }));
    auto first = servers.requests(MakerServer::Account, "/vq/user/app/vcImage");
    ASSERT_EQ(first.size(), 1u);
    // The name is sent under the key "uesr", spelled as it stands.
    EXPECT_EQ(host::stringValue(host::member(first[0].json, "uesr", "a")), "");
    // The timestamp has 19 characters, which matches the format in the comment.
    EXPECT_EQ(host::stringValue(host::member(first[0].json, "time")).size(), 19u); // yyyy-MM-dd HH:mm:ss
    EXPECT_NE(forgot->yzButton()->currentBackgroundImage(), nullptr);
    EXPECT_EQ(forgot->yzButton()->currentTitle(), "");

    // A tap loads another for the typed name; bytes that are no image leave
    // the button bare and usable.
    servers.scriptOnce(MakerServer::Account, "/vq/user/app/vcImage", MakerReply::notJson());
    retype(forgot->account(), "carol");
    tap(forgot->yzButton());
    EXPECT_FALSE(forgot->yzButton()->isUserInteractionEnabled());
    ASSERT_TRUE(drive([&] { return forgot->yzButton()->isUserInteractionEnabled(); }));
    EXPECT_EQ(forgot->yzButton()->currentBackgroundImage(), nullptr);
    EXPECT_EQ(host::stringValue(host::member(servers.requests(MakerServer::Account, "/vq/user/app/vcImage")
                                                 .back()
                                                 .json,
                                             "uesr", "a")),
              "carol");

    // No answer after a tap: the network notice, and the button usable again.
    servers.scriptOnce(MakerServer::Account, "/vq/user/app/vcImage", MakerReply::dropped());
    tap(forgot->yzButton());
    ASSERT_TRUE(waitForHud(VQItools::kNetworkFailureText));
    EXPECT_TRUE(forgot->yzButton()->isUserInteractionEnabled());
}

TEST_F(RecoveryScreensTest, RecoveryGoesFromThePictureCodeToANewPasswordAndBackToLogin)
{
    // settle lets the initial picture load finish before any confirmation is tapped.
    settle();
    // Refused locally, then by the service.
    tap(forgot->confirmButton());
    EXPECT_EQ(hudTexts().back(), "请输入账号");
    letNoticesGo();
    retype(forgot->account(), "carol");
    tap(forgot->confirmButton());
    EXPECT_EQ(hudTexts().back(), "请输入验证码");
    letNoticesGo();
    // A wrong picture code is refused by the service, and the confirm button is usable again.
    recover("carol", "0000");
    ASSERT_TRUE(waitForHud("验证码错误"));
    EXPECT_TRUE(forgot->confirmButton()->isUserInteractionEnabled());
    letNoticesGo();
    // With the code that succeeds for the other account, an account without a bound address is
    // refused and no address is stored.
    recover("dan", "7364");
    ASSERT_TRUE(waitForHud("此账户没有绑定邮箱"));
    EXPECT_FALSE(defaults().hasKey("userEmail"));
    letNoticesGo();

    recover("carol", "7364");
    ASSERT_TRUE(drive([&] { return shown<VQNewPassWardViewController>() != nullptr; }));
    Value check = lastRequestTo(14).json;
    EXPECT_EQ(host::json::write(check),
              host::json::write(Value(ValueMap{{"user", Value(ValueMap{{"a", Value("carol")}})},
                                               {"verify", Value(ValueMap{{"a", Value("7364")}, {"b", Value(3)}})},
                                               {"version", Value(ValueMap{{"a", Value("1.2.0")}})}})));
    // Endpoint 13 is sent the same body that passed endpoint 14.
    EXPECT_EQ(host::json::write(lastRequestTo(13).json), host::json::write(check));
    EXPECT_EQ(defaults().stringForKey("userEmail"), "carol.smith@example.com");
    EXPECT_EQ(defaults().stringForKey("newpassName"), "carol");

    auto* fresh = shown<VQNewPassWardViewController>();
    // The first four characters are kept, followed by four asterisks and the part from the at sign
    // onward.
    EXPECT_EQ(fresh->phoneLabel()->text(), "caro****@example.com");

    // The code goes to the bound address; the button counts down 60 s.
    tap(fresh->yzButton());
    EXPECT_FALSE(fresh->yzButton()->isUserInteractionEnabled());
    ASSERT_TRUE(waitForHud("忘记密码邮箱验证码发送成功"));
    EXPECT_EQ(servers.codeAddresses(), std::vector<std::string>{"carol.smith@example.com"});
    Value sent = lastRequestTo(4).json;
    EXPECT_EQ(host::json::write(host::member(sent, "user")),
              host::json::write(Value(ValueMap{{"a", Value("carol")},
                                               {"d", Value("carol.smith@example.com")},
                                               {"f", Value(2)}})));
    // The countdown starts right after success, so the button stays disabled.
    EXPECT_FALSE(fresh->yzButton()->isUserInteractionEnabled()); // no second countdown
    host::MainLoop::main().advance(1);
    // The title counts down once a second from 60. At 60 seconds it resets, turns orange, becomes
    // usable again, and the timer stops.
    EXPECT_EQ(fresh->yzButton()->currentTitle(), "59秒后重新获取");
    host::MainLoop::main().advance(58);
    EXPECT_EQ(fresh->yzButton()->currentTitle(), "1秒后重新获取");
    EXPECT_FALSE(fresh->yzButton()->isUserInteractionEnabled());
    host::MainLoop::main().advance(1);
    EXPECT_EQ(fresh->yzButton()->currentTitle(), "重新获取验证码");
    EXPECT_EQ(fresh->yzButton()->currentTitleColor(), vqaccount::orange());
    EXPECT_TRUE(fresh->yzButton()->isUserInteractionEnabled());
    EXPECT_FALSE(fresh->timer()->isValid());

    // The code and the new password: refused locally, by the service, then set.
    type(fresh->jym(), "258");
    type(fresh->passward(), "newpass9");
    tap(fresh->okButton());
    // A three-digit code is refused before any request is sent.
    EXPECT_EQ(hudTexts().back(), "请输入正确验证码");
    letNoticesGo();
    retype(fresh->jym(), "2581");
    retype(fresh->passward(), "new");
    tap(fresh->okButton());
    EXPECT_EQ(hudTexts().back(), "请输入6-16位字母数字或组合密码");
    letNoticesGo();
    // Neither local refusal reached the reset endpoint.
    EXPECT_EQ(requestsTo(7), 0u);
    retype(fresh->passward(), "newpass9");
    tap(fresh->okButton());
    EXPECT_FALSE(fresh->okButton()->isUserInteractionEnabled()); // until the reply
    // The service refuses this code. The button comes back, and no password is stored.
    ASSERT_TRUE(waitForHud("校验码验证失败"));
    EXPECT_TRUE(fresh->okButton()->isUserInteractionEnabled());
    EXPECT_FALSE(defaults().hasKey("userPwd"));
    letNoticesGo();

    retype(fresh->jym(), "2580");
    tap(fresh->okButton());
    // A successful reset returns to the login screen, with the new digest stored on the service
    // and in the defaults, ready for automatic login.
    ASSERT_TRUE(drive([&] { return shown<VQZCViewController>() != nullptr; }));
    EXPECT_TRUE(hudShown("修改密码成功"));
    Value reset = lastRequestTo(7).json;
    EXPECT_EQ(host::stringValue(host::member(reset, "user", "b")), VQItools::md5("newpass9"));
    EXPECT_EQ(host::json::write(host::member(reset, "verify")),
              host::json::write(Value(ValueMap{{"a", Value("2580")}, {"b", Value(2)}})));
    EXPECT_EQ(servers.account("carol").passwordDigest, VQItools::md5("newpass9"));
    EXPECT_EQ(defaults().stringForKey("userName"), "carol");
    EXPECT_EQ(defaults().stringForKey("userPwd"), VQItools::md5("newpass9"));
    EXPECT_TRUE(defaults().boolForKey("userAotoLogin"));
}

TEST_F(RecoveryScreensTest, TheBoundAddressShowsMasked)
{
    struct Case {
        const char* address;
        const char* masked;
    } cases[] = {
        {"abcdef@x.org", "abcd****@x.org"},
        {"ab@xy.org", "ab@x****@xy.org"}, // the at sign among the first four: shown twice
        {"名字很长的@例子.cn", "名字很长****@例子.cn"},
        {"abc", "a****"},
        {"", ""},
    };
    auto screen = std::make_shared<VQNewPassWardViewController>();
    // Loading the view first lets getPhoneNumber run outside the normal screen flow.
    screen->view();
    for (const Case& c : cases) {
        screen->userEmail = c.address;
        EXPECT_EQ(screen->getPhoneNumber(), c.masked) << c.address;
    }
    // The empty address, checked last, raises the notice that no e-mail is bound.
    EXPECT_EQ(hudTexts().back(), "此账号没有绑定邮箱");
}

} // namespace
} // namespace account_test
