/*
 * Tests the VQAccount facade directly, without touch input. It checks how login sets the isLogout
 * flag and counter, and how the login-state and logout requests are built and how their replies,
 * including failures, are handled. It also checks which thread callbacks run on, that logs never
 * contain the session or password, how the floating button's position and showing work, and what
 * showSDKCenter and showLoginView present. Each test uses the AccountFixture's root controller,
 * loopback servers and captured logs. storeLogin writes an account and session as a previous login
 * would leave them.
 */
#include "AccountFixture.h"

#include "host/http/HttpTransport.h"
#include "host/ui/NavigationController.h"
#include "sdk/account/VQAccountCenterViewController.h"
#include "sdk/account/VQBuoyView.h"
#include "sdk/account/VQZCViewController.h"
#include "sdk/core/SdkFiles.h"

#include <atomic>

namespace account_test {
namespace {

class VQAccountTest : public AccountFixture {};

TEST_F(VQAccountTest, FirstLoginOfAProcessClearsIsLogoutLaterOnesSetIt)
{
    VQAccount& account = VQAccount::sharedAccount();
    account.setRootVc(root);
    account.setupWithAppKey("app-7");
    host::UserDefaults& defaults = host::UserDefaults::standard();

    // The first login of a process writes isLogout as false and synchronises the defaults to disk.
    // Rereading the file at defaults.path() proves the write reached it.
    account.login();
    EXPECT_FALSE(defaults.boolForKey("isLogout"));
    EXPECT_TRUE(defaults.hasKey("isLogout"));
    host::UserDefaults reread(defaults.path()); // synchronised to the file
    EXPECT_TRUE(reread.hasKey("isLogout"));
    // The login screen appears only after queued main-loop work runs.
    host::MainLoop::main().runPending();
    EXPECT_NE(VQItools::sharedItools().currentVC(), nullptr);
    EXPECT_EQ(VQItools::sharedItools().appid(), "app-7");

    // Every later login in the same process sets isLogout to true, and loginCount counts all three
    // calls.
    account.login();
    EXPECT_TRUE(defaults.boolForKey("isLogout"));
    account.login();
    EXPECT_TRUE(defaults.boolForKey("isLogout"));
    EXPECT_EQ(VQAccount::loginCount(), 3);

    // Destroying the facade clears it again.
    VQAccount::resetForTesting();
    EXPECT_FALSE(host::UserDefaults::standard().boolForKey("isLogout"));
}

TEST_F(VQAccountTest, LoginDoesNothingWhileTheHostSaysLoggedIn)
{
    VQAccount& account = VQAccount::sharedAccount();
    account.setRootVc(root);
    // A nonzero isLogin makes login only log "==login". Defaults, the counter and screens are left
    // untouched.
    account.isLogin = 1;
    account.login();
    host::MainLoop::main().runPending();
    EXPECT_EQ(logs(), std::vector<std::string>{"==login"});
    EXPECT_FALSE(host::UserDefaults::standard().hasKey("isLogout"));
    EXPECT_EQ(VQAccount::loginCount(), 0);
    EXPECT_EQ(VQItools::sharedItools().currentVC(), nullptr);
}

TEST_F(VQAccountTest, LoginStateAsksTheServiceOffTheMainLoopAndAnswersOnIt)
{
    VQAccount& account = VQAccount::sharedAccount();
    account.setupWithAppKey("app-7");
    servers.addAccount("vq1", VQItools::md5("secret1"));
    std::string token = servers.openSession("vq1");
    storeLogin("vq1", token);

    int answer = -1;
    bool onMain = false;
    account.loginState([&](int valid) {
        answer = valid;
        onMain = host::MainLoop::main().isMainThread();
    });
    // The callback has not run yet, so the answer arrives asynchronously. drive runs the loop
    // until the callback fires on the main thread.
    EXPECT_EQ(answer, -1);
    ASSERT_TRUE(drive([&] { return answer != -1; }));
    EXPECT_EQ(answer, 1);
    EXPECT_TRUE(onMain);
    EXPECT_TRUE(logged("用户登录成功"));

    std::vector<MakerRequest> seen = servers.requests(MakerServer::Account, MakerServers::accountPath(12));
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "POST");
    // The body is JSON even though the content type is text/html. It carries user.a, session.a and
    // version.a.
    EXPECT_EQ(seen[0].header("Content-Type"), "text/html");
    EXPECT_EQ(host::member(seen[0].json, "user", "a").asString(), "vq1");
    EXPECT_EQ(host::member(seen[0].json, "session", "a").asString(), token);
    EXPECT_EQ(host::member(seen[0].json, "version", "a").asString(), "1.2.0");
    EXPECT_EQ(account.user().getType(), Value::Type::MAP); // loaded from "/user.dat"

    // 2005 and every failure are "not logged in".
    struct Case {
        const char* name;
        MakerReply reply;
    } cases[] = {{"2005", MakerReply::code(2005)},
                 {"unknown code", MakerReply::code(1234)},
                 {"no code", MakerReply::json(Value(ValueMap{{"result", Value(ValueMap())}}))},
                 {"not json", MakerReply::notJson()},
                 {"dropped", MakerReply::dropped()}};
    // SCOPED_TRACE names the failing case. Each scripted reply applies to exactly one request.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        servers.scriptOnce(MakerServer::Account, MakerServers::accountPath(12), c.reply);
        answer = -1;
        account.loginState([&](int valid) { answer = valid; });
        ASSERT_TRUE(drive([&] { return answer != -1; }));
        EXPECT_EQ(answer, 0);
    }

    // The blocking form refuses the main loop.
    EXPECT_EQ(account.loginStateBlocking(), 0);
    EXPECT_TRUE(logged("must not block the main loop"));
}

TEST_F(VQAccountTest, LoginStateWithoutAStoredLoginAsksNothing)
{
    int answer = -1;
    VQAccount::sharedAccount().loginState([&](int valid) { answer = valid; });
    ASSERT_TRUE(drive([&] { return answer != -1; }));
    EXPECT_EQ(answer, 0);
    // With no stored login, the answer is 0 and no request is sent.
    EXPECT_EQ(servers.requestCount(), 0u);
}

TEST_F(VQAccountTest, LogoutReportsOnlyAConfirmedLogOffOnceOnTheMainLoop)
{
    VQAccount& account = VQAccount::sharedAccount();
    auto delegate = std::make_shared<RecordingDelegate>();
    account.setDelegate(delegate);
    servers.addAccount("vq1", VQItools::md5("secret1"));
    std::string token = servers.openSession("vq1");
    storeLogin("vq1", token);

    account.logout();
    ASSERT_TRUE(drive([&] { return !delegate->calls().empty(); }));
    // settle gives any further callback time to arrive before the exact comparison.
    settle();
    EXPECT_EQ(delegate->calls(), std::vector<std::string>{"logoff"});
    EXPECT_TRUE(delegate->allOnMainThread());
    EXPECT_TRUE(logged("注销成功"));
    EXPECT_FALSE(servers.isSessionValid(token));
    std::vector<MakerRequest> seen = servers.requests(MakerServer::Account, MakerServers::accountPath(11));
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(host::member(seen[0].json, "version", "a").asString(), "1.2.0");
    EXPECT_EQ(host::member(seen[0].json, "session", "a").asString(), token);
    // Local state stays: the user file is still there.
    ValueMap userFile;
    EXPECT_TRUE(sdk::readPlistDictionary(VQItools::cachesPath("/user.dat"), userFile));

    // A refused, codeless or missing reply: nothing at all.
    for (const MakerReply& reply : {MakerReply::code(2005), MakerReply::notJson(), MakerReply::dropped()}) {
        servers.scriptOnce(MakerServer::Account, MakerServers::accountPath(11), reply);
        size_t before = servers.requestCount();
        account.logout();
        ASSERT_TRUE(servers.waitForRequests(before + 1, 5000));
        settle();
    }
    EXPECT_EQ(delegate->calls(), std::vector<std::string>{"logoff"});
}

TEST_F(VQAccountTest, LogoutAsksWithATenSecondTimeOut)
{
    // A recording transport replaces the loopback service and answers once with code 2000. It is
    // removed again before the expectations run.
    auto recording = std::make_shared<host::http::RecordingTransport>();
    recording->enqueue(host::http::RecordingTransport::reply(R"({"result":{"a":2000}})"));
    host::http::setTransport(recording);
    storeLogin("vq1", "token-1");
    VQAccount::sharedAccount().logout();
    ASSERT_TRUE(recording->waitForRequests(1));
    settle();
    host::http::Request sent = recording->requests()[0];
    host::http::setTransport(nullptr);
    EXPECT_EQ(sent.url, servers.accountBase() + "/vq/user/app/11/0/0");
    // The logout request uses a 10-second timeout and the endpoint-11 path under the account base
    // URL.
    EXPECT_DOUBLE_EQ(sent.timeoutSeconds, 10.0);
    EXPECT_EQ(sent.header("Content-Type"), "text/html");
}

TEST_F(VQAccountTest, NothingLogsTheSessionOrPasswordDigest)
{
    VQAccount& account = VQAccount::sharedAccount();
    account.setupWithAppKey("app-7");
    const std::string digest = VQItools::md5("secret1");
    servers.addAccount("vq1", digest);
    std::string token = servers.openSession("vq1");
    storeLogin("vq1", token);
    int answer = -1;
    account.loginState([&](int valid) { answer = valid; });
    ASSERT_TRUE(drive([&] { return answer != -1; }));
    account.logout();
    settle();
    // A direct request to user-centre path 1 also carries the digest in its body. The log lines
    // are then scanned for the token, the digest and the plain password.
    VQItools::requstWithUrl(VQItools::getUserCenterPathWithIndex(1),
                            ValueMap{{"user", Value(ValueMap{{"a", Value("vq1")}, {"b", Value(digest)}})}});
    for (const std::string& line : logs()) {
        EXPECT_EQ(line.find(token), std::string::npos) << line;
        EXPECT_EQ(line.find(digest), std::string::npos) << line;
        EXPECT_EQ(line.find("secret1"), std::string::npos) << line;
    }
}

TEST_F(VQAccountTest, ButtonPositionAndShowing)
{
    VQAccount& account = VQAccount::sharedAccount();
    account.setRootVc(root);
    // Setting the position before any show updates both the facade and the manager.
    account.setBuoyPosition(host::ui::Point(10, 100));
    EXPECT_EQ(account.buoyPosition(), host::ui::Point(10, 100));
    EXPECT_EQ(VQBuoyManager::sharedManager().buoyPosition(), host::ui::Point(10, 100));

    // showBuoyView puts a 40x40 button at the given point in the root view.
    account.showBuoyView(host::ui::Point(20, 200));
    VQBuoyView* button = VQBuoyManager::sharedManager().bannerMV();
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->frame(), host::ui::Rect(20, 200, 40, 40));
    EXPECT_EQ(button->superview(), root->view());
    EXPECT_EQ(account.buoyPosition(), host::ui::Point(10, 100)); // the facade's own is kept

    // Once the button is shown, setting the position moves the button and its selfPoint.
    account.setBuoyPosition(host::ui::Point(30, 50));
    EXPECT_EQ(button->frame().origin, host::ui::Point(30, 50));
    EXPECT_EQ(button->selfPoint, host::ui::Point(30, 50));

    auto delegate = std::make_shared<RecordingDelegate>();
    account.setDelegate(delegate);
    account.dismissBuoyView();
    EXPECT_EQ(VQBuoyManager::sharedManager().bannerMV(), nullptr);
    EXPECT_EQ(delegate->calls(), std::vector<std::string>{"centerClose"});

    // showMenuView makes the controller the root of the facade and the tools.
    auto other = std::make_shared<host::ui::ViewController>();
    // The other controller's view is put under the root view before the menu is shown on it.
    root->view()->addSubview(other->viewHandle());
    account.showMenuView(other);
    EXPECT_EQ(account.rootVc(), other);
    EXPECT_EQ(VQItools::sharedItools().rootVc(), other);
    EXPECT_EQ(VQBuoyManager::sharedManager().bannerMV()->superview(), other->view());
}

TEST_F(VQAccountTest, UserCentreOpensOnlyForAValidLoginElseTheLoginFlow)
{
    VQAccount& account = VQAccount::sharedAccount();
    account.setRootVc(root);
    account.setupWithAppKey("app-7");
    storeLogin("vq1", "stale-session");
    // With a stale session, showSDKCenter starts the login flow instead: a current screen appears,
    // nothing is presented, and loginCount becomes 1.
    account.showSDKCenter();
    ASSERT_TRUE(drive([&] { return VQItools::sharedItools().currentVC() != nullptr; }));
    EXPECT_EQ(root->presentedViewController(), nullptr);
    EXPECT_EQ(VQAccount::loginCount(), 1);

    VQItools::sharedItools().onClick(5);
    servers.addAccount("vq1", VQItools::md5("secret1"));
    storeLogin("vq1", servers.openSession("vq1"));
    // With a valid session the centre is presented inside a navigation controller with a white
    // bar, and loginCount stays at 1.
    account.showSDKCenter();
    ASSERT_TRUE(drive([&] { return root->presentedViewController() != nullptr; }));
    auto* navigation = dynamic_cast<host::ui::NavigationController*>(root->presentedViewController());
    ASSERT_NE(navigation, nullptr);
    auto* centre = dynamic_cast<VQAccountCenterViewController*>(navigation->topViewController());
    ASSERT_NE(centre, nullptr);
    EXPECT_EQ(centre->rootViewController(), root);
    EXPECT_EQ(navigation->navigationBar()->barTintColor(), host::ui::Color::whiteColor());
    EXPECT_EQ(VQAccount::loginCount(), 1);
}

TEST_F(VQAccountTest, LoginViewIsPresentedAloneInAnOrangeTitledNavigationController)
{
    VQAccount& account = VQAccount::sharedAccount();
    // Without a root controller, showLoginView only logs.
    account.showLoginView(); // no root yet: logged, nothing shown
    EXPECT_TRUE(logged("root view controller"));
    account.setRootVc(root);
    account.showLoginView();
    auto* navigation = dynamic_cast<host::ui::NavigationController*>(root->presentedViewController());
    ASSERT_NE(navigation, nullptr);
    auto* screen = dynamic_cast<VQZCViewController*>(navigation->topViewController());
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->rootViewController(), root);
    // The title colour is RGB (248, 144, 34). currentVC is not set to the presented navigation
    // controller.
    EXPECT_EQ(navigation->navigationBar()->titleColor(), host::ui::Color::rgb255(248, 144, 34));
    EXPECT_EQ(VQItools::sharedItools().currentVC(), nullptr); // not the container
}

} // namespace
} // namespace account_test
