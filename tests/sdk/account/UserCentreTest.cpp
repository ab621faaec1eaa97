// The user centre and its form screens: segments, the binding lookup,
// binding and unbinding an e-mail address, the password change and logging
// out, against the loopback account service.

#include "ScreensFixture.h"

#include "host/ui/NavigationController.h"
#include "sdk/account/VQAccountCenterViewController.h"
#include "sdk/account/VQBuoyView.h"
#include "sdk/account/VQKefuView.h"
#include "sdk/account/VQUnbundleViewController.h"

namespace account_test {
namespace {

// Adds to ScreensFixture a signed-in account and helpers that look into the presented centre: its
// row titles, the visible cell for a title, and the form on top of its navigation stack.
class UserCentreTest : public ScreensFixture {
protected:
    // Registers "dave" with the loopback service under the digest of "davepw12" and saves the same
    // account as the remembered signed-in one, so the centre opens for a user who is already
    // logged in.
    void SetUp() override
    {
        ScreensFixture::SetUp();
        servers.addAccount("dave", VQItools::md5("davepw12"));
        VQItools::SignedIn account;
        account.accountName = "dave";
        account.userName = "dave";
        account.passwordDigest = VQItools::md5("davepw12");
        // The session is a map holding the freshly opened token under "a". The lookup test checks
        // that this map is sent as a dictionary.
        account.session = Value(ValueMap{{"a", Value(servers.openSession("dave"))}});
        account.remember = true;
        VQItools::saveSignedInAccount(account);
    }
    VQAccountCenterViewController* open(bool kefu = false)
    {
        // The returned shared pointer is kept in centre so the controller stays alive after this
        // call. runPending lets work queued on the main loop run before the test inspects the
        // screen.
        centre = VQAccountCenterViewController::presentOver(root, false, kefu);
        host::MainLoop::main().runPending();
        return centre.get();
    }
    host::ui::NavigationController* navigation() { return centre->navigationController(); }
    std::vector<std::string> rows() const { return centre->cellName(); }
    // The rows change when the binding lookup answers, so tests drive the loop until the count
    // matches rather than reading the rows at once.
    bool waitForRows(size_t count)
    {
        return drive([&] { return centre->cellName().size() == count; });
    }
    // Searches only visible cells and returns null for a title not shown. tap() then fails the
    // test through its ASSERT_NE.
    host::ui::TableViewCell* row(const std::string& title)
    {
        for (host::ui::TableViewCell* cell : centre->tableView()->visibleCells()) {
            if (cell->textLabel()->text() == title) {
                return cell;
            }
        }
        return nullptr;
    }
    // Null while the centre itself, or any controller of another type, is on top.
    VQUnbundleViewController* form()
    {
        return dynamic_cast<VQUnbundleViewController*>(navigation()->topViewController());
    }
    std::shared_ptr<VQAccountCenterViewController> centre;
};

TEST_F(UserCentreTest, SegmentsShowTheAccountPageOrTheHelpPage)
{
    open();
    EXPECT_EQ(centre->segControl()->selectedSegmentIndex(), 1);
    EXPECT_EQ(centre->segControl()->titleForSegment(0), "  客服   ");
    EXPECT_EQ(centre->segControl()->titleForSegment(1), "  账户   ");
    EXPECT_TRUE(centre->helpV->isHidden());
    EXPECT_EQ(centre->userLabel()->text(), "账号：dave");
    EXPECT_EQ(rows(), (std::vector<std::string>{"修改密码", "注销"}));
    EXPECT_EQ(navigation()->navigationBar()->barTintColor(), host::ui::Color::whiteColor());
    tap(centre->segControl());
    // The point (10, 10) is given in the control's own coordinates and converted out of them for
    // the injector. It lands inside segment 0.
    finger.tap(centre->segControl()->convertPointTo(host::ui::Point(10, 10), nullptr));
    EXPECT_EQ(centre->segControl()->selectedSegmentIndex(), 0);
    EXPECT_FALSE(centre->helpV->isHidden());
    // The help page is the table view's last subview, so it is drawn above the rows rather than
    // replacing them.
    EXPECT_EQ(centre->tableView()->subviews().back().get(), centre->helpV.get()); // over the rows

    // Turning the device rebuilds the page at the new size, face up does not.
    VQKefuView* page = centre->helpV.get();
    // Pointer identity of helpV shows whether the page was rebuilt.
    host::device::setOrientation(host::DeviceOrientation::FaceUp);
    EXPECT_EQ(centre->helpV.get(), page);
    host::device::setOrientation(host::DeviceOrientation::LandscapeLeft);
    EXPECT_NE(centre->helpV.get(), page);
    EXPECT_FALSE(centre->helpV->isHidden());

    centre->navigationItem().rightBarButtonItem->trigger(); // the close button
    EXPECT_EQ(root->presentedViewController(), nullptr);
    EXPECT_EQ(delegate->calls(), std::vector<std::string>{"centerClose"});

    // With kefu true the centre starts on the help segment instead of the account segment.
    open(true);
    EXPECT_EQ(centre->segControl()->selectedSegmentIndex(), 0);
    EXPECT_FALSE(centre->helpV->isHidden());
}

TEST_F(UserCentreTest, BindingAndUnbindingAnAddressWithECodes)
{
    open();
    // The third row appears only after the lookup request (endpoint 15) has been answered.
    ASSERT_TRUE(waitForRows(3));
    EXPECT_EQ(rows(), (std::vector<std::string>{"绑定邮箱", "修改密码", "注销"}));
    Value lookup = lastRequestTo(15).json;
    EXPECT_EQ(host::stringValue(host::member(lookup, "user", "a")), "dave");
    EXPECT_TRUE(host::isDictionary(host::member(lookup, "session")));

    tap(row("绑定邮箱"));
    ASSERT_NE(form(), nullptr);
    EXPECT_EQ(form()->type, "绑定邮箱");
    EXPECT_EQ(form()->title(), "绑定邮箱");
    EXPECT_EQ(form()->accountLabel()->text(), "账号：dave");
    // With an empty address the code button shows a notice and stays enabled. With an address it
    // is disabled while the code request (endpoint 4) is in flight.
    tap(form()->yzButton());
    EXPECT_EQ(hudTexts().back(), "请输入邮箱");
    EXPECT_TRUE(form()->yzButton()->isUserInteractionEnabled());
    letNoticesGo();
    type(form()->email(), "dave@example.com");
    tap(form()->yzButton());
    EXPECT_FALSE(form()->yzButton()->isUserInteractionEnabled());
    ASSERT_TRUE(waitForHud("验证码发送成功"));
    EXPECT_EQ(servers.codeAddresses(), std::vector<std::string>{"dave@example.com"});
    EXPECT_FALSE(host::isDictionary(host::member(lastRequestTo(4).json, "session")));
    // One second after the code is sent, the button title counts down from 59.
    host::MainLoop::main().advance(1);
    EXPECT_EQ(form()->yzButton()->currentTitle(), "59秒后重新获取");
    // Notices lie over the form, so one left showing would take the next tap.
    letNoticesGo();
    type(form()->jym(), "2580");
    // Submitting sends the bind request (endpoint 8) with user.d set to the address and verify set
    // to {a: code, b: 2}. On success the form pops back to the centre.
    tap(form()->actionButton());
    ASSERT_TRUE(drive([&] { return navigation()->topViewController() == centre.get(); }));
    EXPECT_TRUE(hudShown("绑定邮箱成功"));
    EXPECT_EQ(servers.account("dave").email, "dave@example.com");
    Value bind = lastRequestTo(8).json;
    EXPECT_EQ(host::stringValue(host::member(bind, "user", "d")), "dave@example.com");
    // Both sides are compared as written JSON, so a string "2" would not match the number 2.
    EXPECT_EQ(host::json::write(host::member(bind, "verify")),
              host::json::write(Value(ValueMap{{"a", Value("2580")}, {"b", Value(2)}})));
    // Back on the centre the lookup finds the address.
    ASSERT_TRUE(drive([&] { return !rows().empty() && rows()[0] == "邮箱解绑"; }));
    EXPECT_EQ(rows().size(), 3u);
    EXPECT_EQ(defaults().stringForKey("bangdingEmail"), "dave@example.com");

    // Unbinding: the password first, checked against the stored digest.
    letNoticesGo();
    // Unbinding has two forms. A wrong password leaves the first form on top with a notice; the
    // right one pushes a second form showing the bound address.
    tap(row("邮箱解绑"));
    VQUnbundleViewController* step1 = form();
    ASSERT_NE(step1, nullptr);
    type(step1->pwd(), "wrongpw1");
    tap(step1->actionButton());
    EXPECT_EQ(hudTexts().back(), "密码错误，请输入正确密码");
    EXPECT_EQ(form(), step1);
    letNoticesGo();
    retype(step1->pwd(), "davepw12");
    tap(step1->actionButton());
    VQUnbundleViewController* step2 = form();
    ASSERT_NE(step2, step1);
    EXPECT_EQ(step2->type, "解绑邮箱");
    EXPECT_EQ(step2->accountLabel()->text(), "账号：dave@example.com");
    EXPECT_EQ(step2->emailLabel()->text(), "dave@example.com");
    tap(step2->yzButton());
    // The second code goes to the same address, which makes two entries in codeAddresses.
    ASSERT_TRUE(drive([&] { return servers.codeAddresses().size() == 2 && hudTexts().back() == "验证码发送成功"; }));
    letNoticesGo();
    type(step2->jym(), "2580");
    tap(step2->actionButton());
    ASSERT_TRUE(drive([&] { return navigation()->topViewController() == centre.get(); }));
    EXPECT_EQ(host::stringValue(host::member(lastRequestTo(9).json, "user", "d")), "dave@example.com");
    EXPECT_EQ(servers.account("dave").email, "");
    ASSERT_TRUE(drive([&] { return !rows().empty() && rows()[0] == "绑定邮箱"; }));
    EXPECT_EQ(rows().size(), 3u);
    EXPECT_EQ(defaults().stringForKey("bangdingEmail"), "dave@example.com"); // left as it was
}

TEST_F(UserCentreTest, PasswordChangeTypesTheCurrentPasswordAndKeepsTheNewDigest)
{
    open();
    settle();
    tap(row("修改密码"));
    VQUnbundleViewController* change = form();
    ASSERT_NE(change, nullptr);
    // The current-password field starts empty and secure, and the user must type it.
    EXPECT_EQ(change->passwordOld()->text(), ""); // never shown
    EXPECT_TRUE(change->passwordOld()->isSecureTextEntry());
    EXPECT_TRUE(change->passwordOld()->isEnabled());

    // Each case fails a local check before any request is made: the new password too short, the
    // new password equal to the current one, or the current password not matching the stored
    // digest.
    struct Case {
        const char* current;
        const char* fresh;
        const char* notice;
    } cases[] = {
        {"davepw12", "short", "请输入6-16位字母数字或组合密码"},
        {"davepw12", "davepw12", "新密码不能与当前密码相同"},
        {"wrongpw1", "newdave9", "密码错误，请输入正确密码"},
    };
    for (const Case& c : cases) {
        // retype clears the field first, so text from the previous case is not appended.
        retype(change->passwordOld(), c.current);
        retype(change->passwordNew(), c.fresh);
        tap(change->actionButton());
        EXPECT_EQ(hudTexts().back(), c.notice);
        letNoticesGo();
    }
    // No password-change request (endpoint 6) reached the service in any of the three cases.
    EXPECT_EQ(requestsTo(6), 0u);

    // The service refuses: the reply's text; nothing is kept.
    servers.scriptOnce(MakerServer::Account, MakerServers::accountPath(6), MakerReply::code(2016));
    retype(change->passwordOld(), "davepw12");
    retype(change->passwordNew(), "newdave9");
    tap(change->actionButton());
    EXPECT_FALSE(change->actionButton()->isUserInteractionEnabled());
    // The button is disabled while the request is in flight and enabled again once the reply
    // arrives.
    ASSERT_TRUE(drive([&] { return change->actionButton()->isUserInteractionEnabled(); }));
    EXPECT_EQ(hudTexts().back(), ""); // 2016: an empty notice
    EXPECT_EQ(defaults().stringForKey("userPwd"), VQItools::md5("davepw12"));
    letNoticesGo();

    // The fields still hold the same passwords, so this tap retries the same change, which is now
    // accepted.
    tap(change->actionButton());
    ASSERT_TRUE(drive([&] { return navigation()->topViewController() == centre.get(); }));
    Value sent = host::member(lastRequestTo(6).json, "user");
    // The request carries f = 2, g = the old digest and b = the new digest.
    EXPECT_EQ(host::intValue(host::member(sent, "f")), 2);
    EXPECT_EQ(host::stringValue(host::member(sent, "g")), VQItools::md5("davepw12"));
    EXPECT_EQ(host::stringValue(host::member(sent, "b")), VQItools::md5("newdave9"));
    EXPECT_EQ(servers.account("dave").passwordDigest, VQItools::md5("newdave9"));
    EXPECT_EQ(defaults().stringForKey("userPwd"), VQItools::md5("newdave9"));
    EXPECT_TRUE(hudShown("修改密码成功"));
}

TEST_F(UserCentreTest, LogoutEndsTheLoginAndClosesTheCentre)
{
    // The floating button is shown so the test can check that a successful logout closes it.
    VQBuoyManager::sharedManager().showBannerMenuView(root);
    open();
    settle();
    // Refused: the reply's text, the centre stays.
    servers.scriptOnce(MakerServer::Account, MakerServers::accountPath(11), MakerReply::code(2006));
    tap(row("注销"));
    ASSERT_TRUE(waitForHud("用户名或密码错误"));
    EXPECT_NE(root->presentedViewController(), nullptr);
    // A dropped reply shows the network-failure text instead of a reply message.
    servers.scriptOnce(MakerServer::Account, MakerServers::accountPath(11), MakerReply::dropped());
    letNoticesGo();
    tap(row("注销"));
    ASSERT_TRUE(drive([&] { return hudTexts().back() == VQItools::kNetworkFailureText; }));
    letNoticesGo();

    tap(row("注销"));
    tap(row("注销")); // a second tap while the first waits sends nothing
    ASSERT_TRUE(drive([&] { return root->presentedViewController() == nullptr; }));
    // Three requests in all (refused, dropped, accepted) prove that the doubled tap sent nothing
    // extra.
    EXPECT_EQ(requestsTo(11), 3u);
    EXPECT_TRUE(hudShown("注销成功"));
    // Logging out sets isLogout but keeps the stored user name and password digest.
    EXPECT_TRUE(defaults().boolForKey("isLogout"));
    EXPECT_EQ(defaults().stringForKey("userName"), "dave");
    EXPECT_EQ(defaults().stringForKey("userPwd"), VQItools::md5("davepw12"));
    // The delegate hears logoff before centerClose.
    EXPECT_EQ(delegate->calls(), (std::vector<std::string>{"logoff", "centerClose"}));
    EXPECT_FALSE(VQBuoyManager::sharedManager().isOpen());
}

// failureMessage reads the code at result.a. A missing reply gives the network-failure text; 2016
// and unlisted codes such as 1999 give an empty message.
TEST_F(UserCentreTest, FailureMessagesFollowTheReplyCodes)
{
    struct Case {
        Value reply;
        const char* message;
    } cases[] = {
        {Value(), VQItools::kNetworkFailureText},
        {Value(ValueMap{{"result", Value(ValueMap{{"a", Value(2006)}})}}), "用户名或密码错误"},
        {Value(ValueMap{{"result", Value(ValueMap{{"a", Value(2009)}})}}), "校验码发送次数超限"},
        {Value(ValueMap{{"result", Value(ValueMap{{"a", Value(2016)}})}}), ""},
        {Value(ValueMap{{"result", Value(ValueMap{{"a", Value(1999)}})}}), ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(VQUnbundleViewController::failureMessage(c.reply), c.message);
    }
}

} // namespace
} // namespace account_test
