/*
 * Exercises the shared account helper against the fixture's fake servers, resource bundle and
 * temporary caches folder. Endpoint URLs are read from the bundle's account.json on every call.
 * Requests are pretty-printed JSON POSTs, and their replies reduce to a numeric code that maps to
 * a message shown in a two-second HUD. The screen container builds four tagged login screens on
 * the root controller, then switches, tears down or rebuilds them. Saved-account files and user
 * defaults keep only the password digest, with owner-only permissions.
 */
#include "AccountFixture.h"

#include "host/ui/ImageView.h"
#include "host/ui/Window.h"
#include "sdk/account/VQZCHMViewController.h"
#include "sdk/account/VQZCViewController.h"

#include <fstream>

namespace account_test {
namespace {

using host::ui::ProgressHUD;

// Adds nothing of its own: servers, resources, temp, window, root, delegate and logged() all come
// from AccountFixture.
class VQItoolsTest : public AccountFixture {};

TEST_F(VQItoolsTest, EndpointUrlsComeFromTheBundleFileEveryTime)
{
    // The URL is the bundle file's account base followed by /vq/user/app/<index>/0/0, so index 12
    // gives base + "/vq/user/app/12/0/0".
    EXPECT_EQ(VQItools::getUserCenterPathWithIndex(12), servers.accountBase() + "/vq/user/app/12/0/0");
    EXPECT_EQ(VQItools::sharedItools().UserCodeImg(), servers.accountBase() + "/vq/user/app/vcImage");
    // A plain-http address works but is warned about (once).
    EXPECT_TRUE(logged("is not https"));

    // Read again on every call: a changed file is seen at once.
    std::ofstream(resources + "VQAccount.bundle/account.json") << R"({"account":{"url":"https://acct.maker.test"}})";
    // Nothing is cached: the URL built one line after the file is rewritten already uses the new
    // host.
    EXPECT_EQ(VQItools::getUserCenterPathWithIndex(1), "https://acct.maker.test/vq/user/app/1/0/0");

    // Each text breaks a different step: an empty file, text that is not JSON, an account object
    // without url, a url that is not a string, and a top-level array. Every one yields an empty
    // string for both URL getters.
    const char* unusable[] = {"", "not json", R"({"account":{}})", R"({"account":{"url":5}})", "[1]"};
    for (const char* text : unusable) {
        std::ofstream(resources + "VQAccount.bundle/account.json", std::ios::trunc) << text;
        EXPECT_EQ(VQItools::getUserCenterPathWithIndex(12), "") << text;
        EXPECT_EQ(VQItools::sharedItools().UserCodeImg(), "") << text;
    }
    // With the file gone the base is missing too, and the result is the same empty string.
    std::remove((resources + "VQAccount.bundle/account.json").c_str());
    EXPECT_EQ(VQItools::getUserCenterPathWithIndex(12), "");
}

TEST_F(VQItoolsTest, RequestsArePrettyJsonPostsWithTheirHeaderAndParsedReplies)
{
    // The request body puts the login name under user.a and the MD5 of the password under user.b.
    // addAccount registers the same digest, so the fake server accepts the login with code 2000.
    ValueMap body{{"user", Value(ValueMap{{"a", Value("vq1")}, {"b", Value(VQItools::md5("secret1"))},
                                          {"c", Value(0)}})},
                  {"version", Value(ValueMap{{"a", Value("1.2.0")}})}};
    servers.addAccount("vq1", VQItools::md5("secret1"));
    Value reply = VQItools::requstWithUrl(VQItools::getUserCenterPathWithIndex(1), body);
    EXPECT_EQ(VQItools::replyCode(reply), 2000);
    EXPECT_TRUE(host::isString(host::member(reply, "session", "a")));

    // Exactly one POST reached the account server's path for index 1.
    std::vector<MakerRequest> seen = servers.requests(MakerServer::Account, MakerServers::accountPath(1));
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "POST");
    EXPECT_EQ(seen[0].header("Content-Type"), "text/html");
    EXPECT_NE(seen[0].body.find("\n  \""), std::string::npos); // pretty-printed
    ASSERT_TRUE(seen[0].bodyIsJson);
    // Both sides are written out by the same JSON writer, so this compares content and ignores the
    // indentation the request was sent with.
    EXPECT_EQ(host::json::write(seen[0].json), host::json::write(Value(body)));
}

TEST_F(VQItoolsTest, NoReplyTimeOutAndNonJsonRepliesAreNetworkFailures)
{
    // The URL and the path the fake server matches on both come from index 12.
    const std::string url = VQItools::getUserCenterPathWithIndex(12);
    const std::string path = MakerServers::accountPath(12);
    // The client's timeout cap is lowered so that the reply delayed by after(3000) in the "timed
    // out" case arrives too late.
    host::http::setMaximumTimeout(0.5);
    struct Case {
        const char* name;
        MakerReply reply;
    } cases[] = {
        {"dropped", MakerReply::dropped()},
        {"timed out", MakerReply::code(2000).after(3000)},
        {"not json", MakerReply::notJson()},
        {"empty body", MakerReply::empty()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // scriptOnce makes the fake server answer only the next request to this path this way.
        servers.scriptOnce(MakerServer::Account, path, c.reply);
        Value reply = VQItools::requstWithUrl(url, ValueMap{{"a", Value(1)}});
        // Every failure kind yields an empty Value, and replyCode of that value is 0.
        EXPECT_EQ(reply.getType(), Value::Type::NONE);
        EXPECT_EQ(VQItools::replyCode(reply), 0);
    }
    EXPECT_TRUE(logged(VQItools::kNetworkFailureText));
    // No address at all: nothing is sent.
    size_t before = servers.requestCount();
    // An empty URL returns an empty Value before any request is sent, so the server's count stays
    // the same.
    EXPECT_EQ(VQItools::requstWithUrl("", ValueMap()).getType(), Value::Type::NONE);
    EXPECT_EQ(servers.requestCount(), before);

    // Replies without a code, or with a code of the wrong kind, read as 0.
    const char* codeless[] = {R"({"result":{}})", R"({"result":null})", R"({"result":{"a":"x"}})", R"([2000])",
                              R"("2000")"};
    // In turn these have an empty result, a null result, a non-numeric result.a, a top-level array
    // and a bare string. None gives a usable code.
    for (const char* text : codeless) {
        Value reply;
        ASSERT_TRUE(host::json::parse(text, reply)) << text;
        EXPECT_EQ(VQItools::replyCode(reply), 0) << text;
    }
    Value textCode;
    host::json::parse(R"({"result":{"a":"2006"}})", textCode);
    // The code is read from result.a, and a numeric string there is converted: "2006" gives 2006.
    EXPECT_EQ(VQItools::replyCode(textCode), 2006);
}

TEST_F(VQItoolsTest, CodesMapToTheirTextsAndEverythingElseToTheNetworkText)
{
    // The entry for code n sits at texts[n - 2001], so 2006 reads texts[5].
    const char* texts[] = {"登陆失败",         "获取邮箱校验码失败",
                           "必要参数缺失",     "不存在用户",
                           "用户未登录",       "用户名或密码错误",
                           "内部错误",         "校验码验证失败",
                           "校验码发送次数超限", "手机号码或游箱已绑定，无法绑定",
                           "param is null",    "未绑定邮箱",
                           "账号错误，请输入正确账号", "邮箱格式错误，请输入正确邮箱",
                           "手机格式错误，请输入正确手机号", "验证码错误"};
    for (int code = 2001; code <= 2016; ++code) {
        EXPECT_EQ(VQItools::textForCode(code), texts[code - 2001]) << code;
    }
    // Covers zero, just below the table, 2000 (the success code), just above the table and a
    // negative number.
    for (int code : {0, 1999, 2000, 2017, -1}) {
        EXPECT_EQ(VQItools::textForCode(code), VQItools::kNetworkFailureText) << code;
    }
}

TEST_F(VQItoolsTest, MessageBoxShowsTheCodesTextOverTheKeyWindowForTwoSeconds)
{
    // A loading indicator a screen showed goes away for a code other than 0.
    std::shared_ptr<ProgressHUD> loading = ProgressHUD::showHUDAddedTo(window.get(), true);
    // A screen's own loading HUD is put up first, to show the message box replacing it.
    loading->setLabelText("正在努力加载中...");
    bool called = false;
    // The completion callback is still not called by the end of the two seconds checked below.
    VQItools::itmsUserWithCode(2006, "", [&] { called = true; });
    EXPECT_EQ(ProgressHUD::visible().size(), 1u); // nothing until the main loop runs
    host::MainLoop::main().runPending();
    // Still exactly one HUD after runPending: the loading one is gone and the message for 2006
    // stands in its place as text only.
    std::vector<ProgressHUD::Record> shown = ProgressHUD::visible();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, "用户名或密码错误");
    EXPECT_EQ(shown[0].mode, ProgressHUD::Mode::Text);
    // Two seconds of main-loop time are enough for the message to disappear.
    host::MainLoop::main().advance(2.0);
    EXPECT_TRUE(ProgressHUD::visible().empty());
    EXPECT_FALSE(called);

    // Code 0 with a message shows that message with a spinner. Code 0 with an empty message falls
    // back to the network text. Codes outside the table ignore the message, and table codes show
    // their text.
    struct Case {
        int code;
        const char* message;
        const char* text;
        ProgressHUD::Mode mode;
    } cases[] = {
        {0, "正在登录...", "正在登录...", ProgressHUD::Mode::Indeterminate},
        {0, "", VQItools::kNetworkFailureText, ProgressHUD::Mode::Text},
        {1999, "ignored", VQItools::kNetworkFailureText, ProgressHUD::Mode::Text},
        {2014, "", "邮箱格式错误，请输入正确邮箱", ProgressHUD::Mode::Text},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // The history is cleared so that it holds only the record made by this row's call.
        ProgressHUD::clearHistory();
        VQItools::itmsUserWithCode(c.code, c.message);
        host::MainLoop::main().runPending();
        std::vector<ProgressHUD::Record> records = ProgressHUD::history();
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].text, c.text);
        EXPECT_EQ(records[0].mode, c.mode);
        // Lets the previous box expire before the next row.
        host::MainLoop::main().advance(2.0);
    }
    EXPECT_TRUE(logged("邮箱格式错误，请输入正确邮箱")); // 2014 is also logged

    // dismissHUDView hides the most recent one, on the main loop.
    ProgressHUD::showHUDAddedTo(window.get(), true);
    // The dismissal is deferred like the showing: the HUD is still visible until the main loop
    // runs.
    VQItools::dismissHUDView();
    EXPECT_EQ(ProgressHUD::visible().size(), 1u);
    host::MainLoop::main().runPending();
    EXPECT_TRUE(ProgressHUD::visible().empty());
}

TEST_F(VQItoolsTest, PasswordRuleAndDigests)
{
    // The cases accept 6 to 16 letters and digits: "abc12" (5) is too short, 16 characters pass
    // and 17 fail. A space, an underscore or non-ASCII text is rejected. "ABCdef" passes, so no
    // digit is required.
    struct Case {
        const char* password;
        bool ok;
    } cases[] = {{"abc12", false},           {"abc123", true},  {"abcdefgh12345678", true},
                 {"abcdefgh123456789", false}, {"abc 123", false}, {"abc_123", false},
                 {"密码abcdef", false},       {"", false},       {"ABCdef", true}};
    for (const Case& c : cases) {
        EXPECT_EQ(VQItools::checkPassword(c.password), c.ok) << c.password;
    }
    std::string digest = VQItools::md5("abc");
    // The digest is 32 lowercase hex characters.
    EXPECT_EQ(digest, "900150983cd24fb0d6963f7d28e17f72");
    // Up to the first NUL byte, as the text's C string.
    EXPECT_EQ(VQItools::md5(std::string("abc\0def", 7)), digest);
}

TEST_F(VQItoolsTest, SavedAccountsAreReadAgainEachTimeAndSavesReplaceFilesOwnerOnly)
{
    EXPECT_TRUE(VQItools::sharedItools().Accounts().empty()); // no file yet
    // cachesPath appends its argument to the caches folder under the fixture's temporary
    // directory.
    std::string path = VQItools::cachesPath("/account.dat");
    ValueVector list{Value(ValueMap{{"a", Value("vq2")}}), Value(ValueMap{{"a", Value("vq1")}})};
    // Writes the value under the "accounts" key, and Accounts() reads that key back in the saved
    // order.
    ASSERT_TRUE(VQItools::savaConfigWithResustl(Value(list), path, "accounts"));
    ValueVector read = VQItools::sharedItools().Accounts();
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(host::member(read[0], "a").asString(), "vq2");

    // The returned list is the caller's copy.
    read.clear();
    EXPECT_EQ(VQItools::sharedItools().Accounts().size(), 2u);

    // An empty Value is refused with false and leaves the file as it was.
    EXPECT_FALSE(VQItools::savaConfigWithResustl(Value(), path, "accounts"));
    EXPECT_EQ(VQItools::sharedItools().Accounts().size(), 2u);
    // A save writes a whole new file holding only its own key, so "accounts" disappears.
    ASSERT_TRUE(VQItools::savaConfigWithResustl(Value("x"), path, "other"));
    EXPECT_TRUE(VQItools::sharedItools().Accounts().empty()); // the key is gone with the old file
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // The file is readable and writable by its owner only (0600), and the caches folder (0700) is
    // only open to its owner.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(stat(temp.file("caches").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(VQItoolsTest, ContainerShowsTheLoginScreenAndSwitchesScreens)
{
    VQItools& tools = VQItools::sharedItools();
    // The root controller and appid must be set before login(), which passes them on to the first
    // screen it builds.
    tools.setRootVc(root);
    tools.setAppid("app-7");
    tools.login();
    EXPECT_EQ(tools.currentVC(), nullptr); // built on the main loop
    host::MainLoop::main().runPending();

    ASSERT_NE(tools.firstVC(), nullptr);
    EXPECT_EQ(tools.currentVC(), tools.firstVC().get());
    EXPECT_EQ(tools.firstVC()->appid(), "app-7");
    EXPECT_EQ(tools.firstVC()->rootViewController(), root);
    const auto& children = root->childViewControllers();
    // The four screens are added as children in order, with their views tagged 1 to 4.
    ASSERT_EQ(children.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(children[i]->view()->tag(), i + 1);
    }
    // The screens' views (tagged 1-4) lie on the root view while shown.
    auto shown = [&](int tag) {
        // Returns the root view's subview carrying the tag, or null when no such view is on
        // screen.
        for (auto& subview : root->view()->subviews()) {
            if (subview->tag() == tag) {
                return subview.get();
            }
        }
        return static_cast<host::ui::View*>(nullptr);
    };
    EXPECT_EQ(shown(1), tools.firstVC()->view());
    EXPECT_EQ(shown(2), nullptr);
    EXPECT_TRUE(tools.isAddObserver());

    // Clicking the screen already shown changes nothing.
    tools.onClick(1); // already shown
    EXPECT_EQ(shown(1), tools.firstVC()->view());
    // A switch adds the new screen's view to the root view and removes the old one.
    tools.onClick(2);
    EXPECT_EQ(tools.currentVC(), tools.secondVC().get());
    EXPECT_EQ(shown(2), tools.secondVC()->view());
    EXPECT_EQ(shown(1), nullptr);
    // The selection survives a short run of the main loop.
    host::MainLoop::main().advance(0.1);
    EXPECT_EQ(tools.currentVC(), tools.secondVC().get());

    // Values outside 1 to 5 are ignored.
    for (int ignored : {0, 6, -1}) {
        tools.onClick(ignored);
        EXPECT_EQ(tools.currentVC(), tools.secondVC().get());
    }
    // Tag 5 tears everything down: no current screen, no children and no tagged views left.
    tools.onClick(5);
    EXPECT_EQ(tools.currentVC(), nullptr);
    EXPECT_TRUE(root->childViewControllers().empty());
    for (int tag = 1; tag <= 4; ++tag) {
        EXPECT_EQ(shown(tag), nullptr) << tag;
    }
    // After the teardown there is no container, so even a valid tag does nothing.
    tools.onClick(3); // nothing is shown: ignored
    EXPECT_EQ(tools.currentVC(), nullptr);
}

TEST_F(VQItoolsTest, RotationRebuildsTheContainerOnTheLoginScreenExceptFaceUpAndDown)
{
    VQItools& tools = VQItools::sharedItools();
    tools.setRootVc(root);
    tools.login();
    host::MainLoop::main().runPending();
    tools.onClick(2);
    // The old login screen is kept so the rebuild can be shown to create a new one.
    std::shared_ptr<VQZCViewController> oldLogin = tools.firstVC();

    // Face-up, like face-down, leaves the container and its current screen alone.
    host::device::setOrientation(host::DeviceOrientation::FaceUp);
    host::MainLoop::main().runPending();
    EXPECT_EQ(tools.currentVC(), tools.secondVC().get());

    // Any other orientation drops the container at once and rebuilds it on the login screen, even
    // though screen 2 was shown.
    host::device::setOrientation(host::DeviceOrientation::LandscapeLeft);
    EXPECT_EQ(tools.currentVC(), nullptr); // torn down at once, rebuilt on the main loop
    host::MainLoop::main().runPending();
    ASSERT_NE(tools.firstVC(), nullptr);
    EXPECT_NE(tools.firstVC(), oldLogin);
    EXPECT_EQ(tools.currentVC(), tools.firstVC().get());
    EXPECT_EQ(root->childViewControllers().size(), 4u);
    EXPECT_EQ(root->view()->viewWithTag(1), tools.firstVC()->view());
}

TEST_F(VQItoolsTest, ASecondLoginReplacesTheScreensInsteadOfStackingThem)
{
    VQItools& tools = VQItools::sharedItools();
    tools.setRootVc(root);
    // Two logins queued before the main loop runs still leave a single set of four screens and
    // only one tag-1 view.
    tools.login();
    tools.login();
    host::MainLoop::main().runPending();
    EXPECT_EQ(root->childViewControllers().size(), 4u);
    int loginViews = 0;
    for (auto& subview : root->view()->subviews()) {
        loginViews += subview->tag() == 1;
    }
    EXPECT_EQ(loginViews, 1);
}

TEST_F(VQItoolsTest, LoadingViewSitsDimmedAtTheRootViewsCentre)
{
    VQItools& tools = VQItools::sharedItools();
    tools.setRootVc(root);
    // showloadingView centres a 100x100 box on the root view: (568 - 100) / 2 = 234 and (320 -
    // 100) / 2 = 110.
    VQItools::showloadingView();
    host::ui::View* box = tools.view();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->frame(), host::ui::Rect(234, 110, 100, 100));
    EXPECT_FLOAT_EQ(box->alpha(), 0.3f);
    ASSERT_EQ(box->subviews().size(), 1u);
    // The 50x50 indicator is centred in the box: (100 - 50) / 2 = 25 on each axis.
    EXPECT_EQ(box->subviews()[0]->frame(), host::ui::Rect(25, 25, 50, 50));
    EXPECT_TRUE(static_cast<host::ui::ActivityIndicatorView*>(box->subviews()[0].get())->isAnimating());
    VQItools::dismissLoadingView();
    EXPECT_EQ(tools.view(), nullptr);

    // resizableImage gives the image cap insets of 25 at top and bottom and 10 at the sides, in
    // stretch mode. A null image gives null back.
    std::shared_ptr<host::ui::Image> image = VQItools::resizableImage(
        host::ui::Image::imageWithData(MakerServers::pictureCodeImage()));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->capInsets(), host::ui::EdgeInsets(25, 10, 25, 10));
    EXPECT_EQ(image->resizingMode(), host::ui::ImageResizingMode::Stretch);
    EXPECT_EQ(VQItools::resizableImage(nullptr), nullptr);
    // Bundle files resolve to the fixture's resources folder plus "VQAccount.bundle/".
    EXPECT_EQ(VQItools::getFilePath("logo.png"), resources + "VQAccount.bundle/logo.png");
}

} // namespace
} // namespace account_test

namespace account_test {
namespace {

// Checks saveSignedInAccount, which updates the saved-account list, the stored user and session,
// and the user defaults in one call.
class SignedInTest : public AccountFixture {};

TEST_F(SignedInTest, ALoginKeepsOnlyTheDigestMostRecentFirstOwnerOnly)
{
    const std::string digest = VQItools::md5("secret1");
    // accountName and userName both name the account. The session is stored as given, and remember
    // decides whether the digest is kept.
    VQItools::SignedIn first;
    first.accountName = "vq1";
    first.userName = "vq1";
    first.passwordDigest = digest;
    first.session = Value(ValueMap{{"a", Value("s1")}});
    first.remember = true;
    // Saving vq1, vq2, then vq1 again leaves [vq1, vq2]: a repeated name moves to the front
    // instead of being listed twice.
    VQItools::saveSignedInAccount(first);
    VQItools::SignedIn second = first;
    second.accountName = second.userName = "vq2";
    second.remember = false;
    VQItools::saveSignedInAccount(second);
    VQItools::saveSignedInAccount(first); // vq1 again: moves to the front, once

    ValueVector accounts = VQItools::sharedItools().Accounts();
    ASSERT_EQ(accounts.size(), 2u);
    EXPECT_EQ(host::member(accounts[0], "a").asString(), "vq1");
    EXPECT_EQ(host::member(accounts[0], "b").asString(), digest);
    EXPECT_EQ(host::member(accounts[1], "a").asString(), "vq2");
    // vq2 was saved with remember false, so its entry has no digest under "b".
    EXPECT_EQ(host::member(accounts[1], "b").getType(), Value::Type::NONE); // not remembered

    // getUserParam loads the most recently saved user and session into the shared account.
    VQAccount::sharedAccount().getUserParam();
    EXPECT_EQ(host::member(VQAccount::sharedAccount().user(), "a").asString(), "vq1");
    EXPECT_EQ(host::member(VQAccount::sharedAccount().session(), "a").asString(), "s1");

    // A fresh reader on the same path shows that the values reached the file. The remembered login
    // stores its digest under userPwd and turns on auto-login.
    host::UserDefaults reread(host::UserDefaults::standard().path());
    EXPECT_EQ(reread.stringForKey("userName"), "vq1");
    EXPECT_EQ(reread.stringForKey("userPwd"), digest);
    EXPECT_TRUE(reread.boolForKey("userAotoLogin"));
    EXPECT_FALSE(reread.hasKey("Pwd"));

    // A login that is not remembered removes userPwd and turns auto-login off.
    VQItools::saveSignedInAccount(second);
    EXPECT_FALSE(host::UserDefaults::standard().hasKey("userPwd"));
    EXPECT_FALSE(host::UserDefaults::standard().boolForKey("userAotoLogin"));

    // No file holds the typed password; each is owner-only.
    for (const char* name : {"account.dat", "user.dat", "UserDefaults.plist"}) {
        // Each of the three cache files is searched for the typed password and checked for mode
        // 0600.
        std::string path = temp.file(std::string("caches/") + name);
        std::ifstream in(path, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(bytes.find("secret1"), std::string::npos) << name;
        struct stat st {};
        ASSERT_EQ(stat(path.c_str(), &st), 0) << name;
        EXPECT_EQ(st.st_mode & 0777, 0600u) << name;
    }
}

} // namespace
} // namespace account_test
