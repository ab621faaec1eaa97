// The login screen, its saved accounts and automatic login, and the one-tap
// registration with the registration screen, played through touches and
// typing against the loopback account service.

#include "ScreensFixture.h"

#include "host/device/PhotoAlbum.h"
#include "host/ui/TableView.h"
#include "sdk/account/VQZCHMViewController.h"
#include "sdk/account/VQZCViewController.h"
#include "tests/support/PngWriter.h"

#include <sys/stat.h>

#include <cmath>
#include <fstream>
#include <iterator>

namespace account_test {
namespace {

using host::ui::Rect;

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class LoginScreensTest : public ScreensFixture {
protected:
    VQZCViewController* login() { return shown<VQZCViewController>(); }
    // A saved login, as a successful login leaves it.
    void saveLogin(const std::string& name, const std::string& password, bool remember)
    {
        // Builds the saved record directly and stores it with saveSignedInAccount, so saved
        // accounts exist without a login round trip. The digest is the md5 of the password, which
        // is what the login request carries.
        VQItools::SignedIn account;
        account.accountName = name;
        account.userName = name;
        account.passwordDigest = VQItools::md5(password);
        // The session is a map holding the token under "a". The token comes from openSession on
        // the loopback servers, so it is a live session there.
        account.session = Value(ValueMap{{"a", Value(servers.openSession(name))}});
        account.remember = remember;
        VQItools::saveSignedInAccount(account);
    }
    // True once the delegate has recorded any call at all; drive runs the main loop until the
    // predicate holds and reports whether it did.
    bool waitForLogin() { return drive([&] { return !delegate->calls().empty(); }); }
    // Every file the account screens keep, and the defaults' file.
    std::string keptFiles()
    {
        // Flushes the defaults first, so the file read below holds every value set so far.
        defaults().synchronize();
        // Joins both caches files and the defaults file, so that a single find() checks all of
        // them for a plaintext password.
        return readFile(VQItools::cachesPath("/account.dat")) + readFile(VQItools::cachesPath("/user.dat")) +
               readFile(defaults().path());
    }
};

TEST_F(LoginScreensTest, LoginWithoutRememberKeepsOnlyTheNameAndWithRememberTheDigest)
{
    servers.addAccount("player1", VQItools::md5("secret12"));
    openScreens();
    ASSERT_NE(login(), nullptr);
    // With nothing saved, the screen opens with an empty name field.
    EXPECT_EQ(login()->account()->text(), "");
    EXPECT_EQ(login()->accountBg()->frame(), Rect(10, 70, 300, 40));
    EXPECT_EQ(login()->passwordBg()->frame(), Rect(10, 120, 300, 40));
    EXPECT_EQ(login()->forgotBtn()->frame(), Rect(235, 160, 70, 30));

    type(login()->account(), "player1");
    type(login()->pwd(), "secret12");
    // "secret12" has 8 characters, and each one is displayed as a three-byte mark, which gives 24
    // bytes.
    EXPECT_EQ(login()->pwd()->displayedText().size(), 8u * 3); // bullets
    host::ui::Button* button = login()->loginBtn();
    tap(button);
    EXPECT_FALSE(button->isUserInteractionEnabled()); // until the reply
    ASSERT_TRUE(waitForLogin());
    EXPECT_EQ(delegate->calls(), std::vector<std::string>{"login"});
    EXPECT_TRUE(delegate->allOnMainThread());
    EXPECT_EQ(VQItools::sharedItools().currentVC(), nullptr); // the screens closed

    // The login went to endpoint 1, with the name under "a" and the md5 digest under "b", never
    // the password itself.
    MakerRequest sent = lastRequestTo(1);
    EXPECT_EQ(host::json::write(sent.json),
              host::json::write(Value(ValueMap{{"user", Value(ValueMap{{"a", Value("player1")},
                                                                        {"b", Value(VQItools::md5("secret12"))},
                                                                        {"c", Value(0)}})},
                                               {"version", Value(ValueMap{{"a", Value("1.2.0")}})}})));
    // Without the remember box, only the name reaches the defaults. The single saved entry has no
    // string under "b", so no digest is kept.
    EXPECT_EQ(defaults().stringForKey("userName"), "player1");
    EXPECT_FALSE(defaults().hasKey("userPwd"));
    EXPECT_FALSE(defaults().boolForKey("userAotoLogin"));
    EXPECT_FALSE(defaults().hasKey("Pwd"));
    ASSERT_EQ(savedAccounts().size(), 1u);
    EXPECT_FALSE(host::isString(host::member(savedAccounts()[0], "b")));

    // Again, with the box ticked: the digest is kept, the password nowhere.
    openScreens();
    EXPECT_EQ(login()->account()->text(), ""); // a second login request of the process
    // Ticking the box sets the screen's flag and the aotoLogin default at once. userAotoLogin
    // changes only when a login succeeds.
    tap(login()->gouBtn());
    EXPECT_TRUE(login()->aotoLogin);
    EXPECT_TRUE(defaults().boolForKey("aotoLogin"));
    EXPECT_FALSE(defaults().boolForKey("userAotoLogin")); // until the next login
    type(login()->account(), "player1");
    type(login()->pwd(), "secret12");
    tap(login()->loginBtn());
    // The second successful login makes the delegate's second call.
    ASSERT_TRUE(drive([&] { return delegate->calls().size() == 2; }));
    EXPECT_EQ(defaults().stringForKey("userPwd"), VQItools::md5("secret12"));
    EXPECT_TRUE(defaults().boolForKey("userAotoLogin"));
    ASSERT_EQ(savedAccounts().size(), 1u); // one entry per name
    EXPECT_EQ(host::stringValue(host::member(savedAccounts()[0], "b")), VQItools::md5("secret12"));
    // The plaintext password is in none of the kept files; only its digest is.
    EXPECT_EQ(keptFiles().find("secret12"), std::string::npos);
}

TEST_F(LoginScreensTest, BadInputIsRefusedAndAFailedLoginStoresNothing)
{
    servers.addAccount("player1", VQItools::md5("secret12"));
    openScreens();
    // With an empty name, the name notice comes before any password check.
    tap(login()->loginBtn());
    EXPECT_TRUE(hudShown("账户名不能为空"));
    letNoticesGo();
    type(login()->account(), "player1");
    // Each of these fails the 6–16 letters-or-digits rule: too short, contains a space, has
    // non-ASCII characters, or has 17 characters.
    for (const char* bad : {"abc", "secret 12", "秘密密码secret", "a234567890123456x"}) {
        retype(login()->pwd(), bad);
        // Clearing the notice history makes hudShown see only this tap's notice.
        host::ui::ProgressHUD::clearHistory();
        tap(login()->loginBtn());
        EXPECT_TRUE(hudShown("请输入6-16位字母数字或组合密码")) << bad;
        // A refused input leaves the button usable, since no request went out.
        EXPECT_TRUE(login()->loginBtn()->isUserInteractionEnabled());
        letNoticesGo();
    }
    // None of the refused inputs reached the login endpoint.
    EXPECT_EQ(requestsTo(1), 0u);

    // A well-formed wrong password does reach the service. Its refusal makes no delegate call and
    // stores neither the name nor a saved account.
    retype(login()->pwd(), "wrong123");
    tap(login()->loginBtn());
    ASSERT_TRUE(waitForHud("用户名或密码错误"));
    EXPECT_TRUE(login()->loginBtn()->isUserInteractionEnabled());
    EXPECT_TRUE(delegate->calls().empty());
    EXPECT_FALSE(defaults().hasKey("userName"));
    EXPECT_TRUE(savedAccounts().empty());
    letNoticesGo();

    // A line feed closes the keyboard and is not typed.
    tap(login()->account());
    login()->account()->insertText("\n");
    EXPECT_FALSE(login()->account()->isFirstResponder());
    // The name stays exactly as typed; no line feed is added.
    EXPECT_EQ(login()->account()->text(), "player1");
}

TEST_F(LoginScreensTest, SavedAccountsDropDownFillsTheMaskedDigest)
{
    struct Case {
        int accounts;
        double height;
    } cases[] = {{0, 0}, {1, 44}, {2, 88}, {3, 132}, {5, 132}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.accounts);
        // Deleting the saved-accounts file makes each case start with exactly c.accounts entries.
        std::remove(VQItools::cachesPath("/account.dat").c_str());
        for (int i = 0; i < c.accounts; ++i) {
            saveLogin("user" + std::to_string(i), "secret12", false);
        }
        openScreens();
        // The arrow button toggles the list: the first tap puts it on the panel, the second takes
        // it off.
        tap(login()->xialaButton());
        ASSERT_NE(login()->xlview(), nullptr);
        // The list sits at y 110 in panel coordinates, just under the name row (70 + 40), where it
        // covers the password row.
        EXPECT_EQ(login()->xlview()->frame(), Rect(10, 110, 300, c.height));
        EXPECT_EQ(login()->xlview()->superview(), login()->panel());
        EXPECT_EQ(login()->panel()->subviews().back().get(), login()->xlview()); // over the password row
        tap(login()->xialaButton());
        EXPECT_EQ(login()->xlview()->superview(), nullptr);
    }

    // Alice remembered her password, Bob did not; Bob logged in last.
    std::remove(VQItools::cachesPath("/account.dat").c_str());
    servers.addAccount("alice", VQItools::md5("alicepw1"));
    saveLogin("alice", "alicepw1", true);
    saveLogin("bob", "bobpass1", false);
    // newProcess makes the next screen the first of a process, the case in which a remembered last
    // account logs in by itself. Here the last account saved has no remember, so nothing is sent.
    newProcess();
    openScreens();
    EXPECT_EQ(requestsTo(1), 0u); // nothing remembered for Bob: no automatic login
    // The most recently saved account fills the name field.
    EXPECT_EQ(login()->account()->text(), "bob");
    tap(login()->xialaButton());
    auto* table = dynamic_cast<host::ui::TableView*>(login()->xlview()->subviews().front().get());
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->numberOfRows(0), 2);
    // Rows run most recent first, so the account saved last is row 0.
    EXPECT_EQ(table->cellForRow({0, 0})->textLabel()->text(), "bob");
    host::ui::TableViewCell* alice = table->cellForRow({0, 1});
    EXPECT_EQ(alice->textLabel()->text(), "alice");
    EXPECT_FLOAT_EQ(alice->alpha(), 0.2f);
    // `flag` is true while the list is open. The check after advance(0.5) shows it stays true
    // until half a second after a row is picked.
    EXPECT_TRUE(login()->flag);
    // Picking the remembered row fills the name, puts a masked password in the password field,
    // sets the automatic-login flag, closes the list and leaves the arrow at a quarter turn (π/2).
    tap(alice);
    EXPECT_EQ(login()->account()->text(), "alice");
    EXPECT_EQ(login()->pwd()->text(), "\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2");
    EXPECT_TRUE(login()->aotoLogin);
    EXPECT_EQ(login()->xlview()->superview(), nullptr);
    EXPECT_NEAR(login()->jiantou()->transform().rotationAngle(), M_PI / 2, 1e-9);
    host::MainLoop::main().advance(0.5);
    EXPECT_FALSE(login()->flag);

    // The masked field sends the stored digest as it is.
    tap(login()->loginBtn());
    ASSERT_TRUE(waitForLogin());
    EXPECT_EQ(host::stringValue(host::member(lastRequestTo(1).json, "user", "b")), VQItools::md5("alicepw1"));
    // After this login the picked account is first in the saved list, so a successful login moves
    // its entry to the front.
    EXPECT_EQ(host::stringValue(host::member(savedAccounts()[0], "a")), "alice");
}

TEST_F(LoginScreensTest, TheFirstLoginScreenOfAProcessLogsInByItselfWithARememberedDigest)
{
    servers.addAccount("alice", VQItools::md5("alicepw1"));
    saveLogin("alice", "alicepw1", true);
    openScreens();
    // With a remembered digest for the last account, the first screen sends a login request
    // without any typing.
    ASSERT_TRUE(waitForRequest(1));
    EXPECT_TRUE(login()->isAutoLogin);
    EXPECT_EQ(host::stringValue(host::member(lastRequestTo(1).json, "user", "b")), VQItools::md5("alicepw1"));
    ASSERT_TRUE(waitForLogin());
    // The screens close two seconds on, after the second dismissal; the
    // remembered digest stays remembered.
    EXPECT_NE(VQItools::sharedItools().currentVC(), nullptr);
    host::MainLoop::main().advance(2);
    EXPECT_EQ(VQItools::sharedItools().currentVC(), nullptr);
    EXPECT_EQ(defaults().stringForKey("userPwd"), VQItools::md5("alicepw1"));
    EXPECT_TRUE(defaults().boolForKey("userAotoLogin"));

    // The next login request of the process shows empty fields and waits.
    openScreens();
    // After settle, the login request count is still 1, which shows that a later screen in the
    // same process does not log in by itself.
    settle();
    EXPECT_EQ(requestsTo(1), 1u);
    EXPECT_EQ(login()->account()->text(), "");
    EXPECT_EQ(login()->pwd()->text(), "");
}

TEST_F(LoginScreensTest, OneTapRegistrationRegistersAndSavesAPictureOfTheCredentials)
{
    // The servers will offer this name and password in reply to the next request to endpoint 16.
    servers.setOfferedAccount("vq777777", "pw123456");
    openScreens();
    tap(login()->registerBtn());
    ASSERT_TRUE(drive([&] { return shown<VQZCHMViewController>() != nullptr; }));
    // The offer request carries only "f" and "h", with no name or password.
    EXPECT_EQ(host::json::write(lastRequestTo(16).json),
              host::json::write(Value(ValueMap{{"user", Value(ValueMap{{"f", Value("5")}, {"h", Value("app-7")}})},
                                               {"version", Value(ValueMap{{"a", Value("1.2.0")}})}})));
    auto* screen = shown<VQZCHMViewController>();
    EXPECT_EQ(screen->account()->text(), "vq777777");
    EXPECT_EQ(screen->pwd()->text(), "pw123456");
    EXPECT_FALSE(screen->pwd()->isSecureTextEntry());
    EXPECT_EQ(defaults().stringForKey("zhuCeUserName"), "vq777777");
    EXPECT_FALSE(defaults().hasKey("zhuCeUserPwd")); // the offered password stays in memory
    EXPECT_EQ(screen->termsBox()->frame(), Rect(140, 170, 20, 20));
    EXPECT_EQ(screen->landBtn()->frame(), Rect(165, 194.5, 145, 45));

    // The terms box first, then the name, then the password.
    tap(screen->termsBox());
    retype(screen->account(), "bad name");
    tap(screen->landBtn());
    EXPECT_EQ(hudTexts().back(), "请遵守相关条款");
    letNoticesGo();
    // Once the box is ticked again, the bad name is refused next. After that, a valid name with a
    // 4-character password meets the password rule.
    tap(screen->termsBox());
    tap(screen->landBtn());
    EXPECT_EQ(hudTexts().back(), "请输入6-18位字母数字或组合用户名");
    letNoticesGo();
    retype(screen->account(), "vq777777");
    retype(screen->pwd(), "pw12");
    tap(screen->landBtn());
    EXPECT_EQ(hudTexts().back(), "请输入6-16位字母数字或组合密码");
    // No registration request goes out while the local checks fail.
    EXPECT_EQ(requestsTo(17), 0u);
    letNoticesGo();

    retype(screen->pwd(), "pw123456");
    // Where the password shows while the picture is taken (the keyboard is up).
    Rect field = screen->pwd()->convertRectTo(screen->pwd()->bounds(), nullptr);
    tap(screen->landBtn());
    ASSERT_TRUE(drive([&] { return delegate->calls().size() == 2; }));
    // A successful registration is followed by a login, and both are reported to the delegate in
    // that order.
    EXPECT_EQ(delegate->calls(), (std::vector<std::string>{"register", "login"}));
    EXPECT_EQ(VQItools::sharedItools().currentVC(), nullptr);
    Value user = host::member(lastRequestTo(17).json, "user");
    EXPECT_EQ(host::stringValue(host::member(user, "a")), "vq777777");
    // Registration sends the md5 digest just as login does. The plain password is in no kept file,
    // as the check below shows.
    EXPECT_EQ(host::stringValue(host::member(user, "b")), VQItools::md5("pw123456"));
    EXPECT_EQ(host::stringValue(host::member(user, "f")), "5");
    EXPECT_EQ(host::stringValue(host::member(user, "h")), "app-7");
    EXPECT_EQ(defaults().stringForKey("userPwd"), VQItools::md5("pw123456"));
    EXPECT_TRUE(defaults().boolForKey("userAotoLogin"));
    EXPECT_EQ(keptFiles().find("pw123456"), std::string::npos);

    // One picture in the owner-only album: the whole screen at scale 2, the
    // password field holding dark text on white.
    std::vector<std::string> pictures = host::photos::savedImages();
    ASSERT_EQ(pictures.size(), 1u);
    // Masking st_mode with 0777 keeps only the permission bits. 0600 is owner read/write for the
    // picture; 0700 is an owner-only directory for the album.
    struct stat info {};
    ASSERT_EQ(stat(pictures[0].c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(stat(host::photos::albumDirectory().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    std::vector<uint8_t> rgba;
    int width = 0;
    int height = 0;
    ASSERT_TRUE(e2d::test::readPng(pictures[0], rgba, width, height));
    // 1136 by 640 is a 568 by 320 screen rendered at scale 2.
    EXPECT_EQ(width, 1136);
    EXPECT_EQ(height, 640);
    int dark = 0;
    int light = 0;
    // The field's rectangle in points, doubled, gives the pixel rows and columns to scan.
    for (int y = static_cast<int>(field.minY() * 2); y < static_cast<int>(field.maxY() * 2); ++y) {
        for (int x = static_cast<int>(field.minX() * 2); x < static_cast<int>(field.maxX() * 2); ++x) {
            // Pixels take four bytes each, in rows of `width` pixels; p[0] is the red channel.
            const uint8_t* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
            // Red below 200 counts as dark text and above 240 as white. Values from 200 to 240
            // count as neither.
            dark += p[0] < 200;
            light += p[0] > 240;
        }
    }
    EXPECT_GT(dark, 50) << "the password's text";
    // More light than dark pixels means the dark text is drawn on the field's white background.
    EXPECT_GT(light, dark) << "on the field's white";
}

TEST_F(LoginScreensTest, RegistrationNamesFollowTheRule)
{
    struct Case {
        std::string name;
        bool valid;
    } cases[] = {
        {"abcde", false},          {"abcdef", true},         {"-abcdef", false},     {"@abcdef", false},
        {".abcdef", false},        {"_abcdef", false},       {"a-b@c.d_e", true},    {std::string(50, 'a'), true},
        {std::string(51, 'a'), false}, {"abc def", false},   {"abc用户def", false},  {"9abcdef", true},
    };
    for (const Case& c : cases) {
        // The cases show the rule: 6 to 50 characters, a first character that is a letter or
        // digit, then only letters, digits and - @ . _. Spaces and non-ASCII characters fail.
        EXPECT_EQ(VQZCHMViewController::checkAccountName(c.name), c.valid) << c.name;
    }
}

TEST_F(LoginScreensTest, TheKeyboardLiftsTheViewUntilTheEditedRowClearsIt)
{
    // A 568 by 320 screen, so a keyboard of height k leaves 320 − k points visible above it.
    host::ui::Screen::main().setBounds(Rect(0, 0, 568, 320));
    openScreens();
    // Panel at y 30: the password row's bottom is at 30 + 120 + 40 = 190.
    struct Case {
        double keyboard;
        double y;
    } cases[] = {{100, 0}, {130, 0}, {162, -32}, {200, -70}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keyboard);
        host::ui::keyboard::setHeight(c.keyboard);
        tap(login()->pwd());
        EXPECT_DOUBLE_EQ(login()->view()->frame().y(), c.y);
        login()->pwd()->resignFirstResponder();
        // Dismissing the keyboard always puts the view back at 0, whatever the lift was.
        EXPECT_DOUBLE_EQ(login()->view()->frame().y(), 0);
    }
    // Moving from field to field repeats the keyboard's notices: the lift
    // follows the edited row and never adds up.
    host::ui::keyboard::setHeight(200);
    for (int round = 0; round < 2; ++round) {
        tap(login()->account());
        EXPECT_DOUBLE_EQ(login()->view()->frame().y(), -20); // 30 + 70 + 40 - 120
        tap(login()->pwd());
        EXPECT_DOUBLE_EQ(login()->view()->frame().y(), -70);
    }
}

} // namespace
} // namespace account_test
