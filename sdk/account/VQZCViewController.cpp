/*
 * Runs the login screen. viewDidLoad builds the panel, buttons and fields, then restoreSavedLogin
 * reads the defaults and starts an automatic login when both fields end up filled. A saved
 * password is never shown: the field holds a mask, and login compares the typed text with that
 * mask to choose between sending the stored digest (pwdText) and hashing what was typed. Quick
 * registration posts to endpoint 16, stores the offered name in the defaults and the password in
 * VQItools, then switches to screen 2. Forgot password switches to screen 3, and a successful
 * login closes through onClick(5). The drop-down lists the VQItools accounts in a table, and
 * picking one fills both fields and the remember box.
 */
#include "sdk/account/VQZCViewController.h"

#include "host/runtime/Json.h"
#include "host/runtime/Log.h"
#include "host/runtime/MainLoop.h"
#include "host/runtime/UserDefaults.h"
#include "host/ui/ProgressHUD.h"
#include "sdk/account/VQAccount.h"
#include "sdk/account/VQItools.h"

#include <cmath>

using e2d::Value;
using e2d::ValueMap;
using e2d::ValueVector;
using namespace host::ui;

namespace {

constexpr int kLoginEndpoint = 1;
constexpr int kQuickRegisterEndpoint = 16;
// The indicator time for an automatic login, and the delay before its second dismissal and the
// closing of the screens.
constexpr double kAutoLoginBusySeconds = 3;
constexpr double kAutoLoginSecondDismiss = 2;
constexpr double kArrowSeconds = 0.5;
const char* const kCheckedImage = "选中状态.png";
const char* const kUncheckedImage = "未选中状态.png";
const char* const kCellIdentifier = "VQCell";

// Reply callbacks hold only this weak handle. Through enable, a button destroyed before the reply
// arrives is skipped.
std::weak_ptr<View> weakView(View& view)
{
    return view.handle();
}

void enable(const std::weak_ptr<View>& view)
{
    if (std::shared_ptr<View> held = view.lock()) {
        held->setUserInteractionEnabled(true);
    }
}

} // namespace

void VQZCViewController::viewDidLoad()
{
    // Cleared before restoreSavedLogin, which sets it to true only when it starts a login.
    isAutoLogin = false;
    // (No navigation bar to hide: the container shows the screen bare.)
    buju();
    // Must follow buju: it writes into _account and _pwd and logs in through _loginBtn, all
    // created there.
    restoreSavedLogin();
}

void VQZCViewController::buju()
{
    buildPanel("登录", 131, 50);
    addPanel();
    createButtons();
    createTextFields();
}

void VQZCViewController::createButtons()
{
    Color white = Color::whiteColor();
    Color grey = Color::grayColor();
    Font big = Font::system(19);
    Font small = Font::system(14);
    _registerBtn = createButtonFrame(Rect(10, 190, 145, 45), "按钮1.png", "快速注册", &white, &big,
                                     [this](Button& sender) { zhuce(sender); });
    // x = 145 + 20 = 165, which leaves a 10-point gap to the right of the register button at x =
    // 10.
    auto loginButton = createButtonFrame(Rect(_registerBtn->frame().width() + 20, 190, 145, 45), "按钮2.png", "登录",
                                         &white, &big, [this](Button& sender) { login(sender); });
    loginButton->setBackgroundColor(vqaccount::orange());
    loginButton->setCornerRadius(5);
    // Read later with lock(), so the panel's subview list is what keeps the button alive.
    _loginBtn = loginButton;
    // Placed 30 points above the login button: y = 190 − 30 = 160.
    _forgotBtn = createButtonFrame(Rect(235, loginButton->frame().y() - 30, 70, 30), std::string(), "忘记密码?",
                                   &grey, &small, [this](Button&) { fogetPwd(); });
    panel()->addSubview(loginButton);
    panel()->addSubview(_registerBtn);
    panel()->addSubview(_forgotBtn);
}

void VQZCViewController::createTextFields()
{
    // flag records which way the arrow was last turned, and didSelectRow flips it after each
    // animation. It starts true.
    flag = true;
    const double rowY = 70;
    _accountBg = std::make_shared<View>(Rect(10, rowY, 300, kRowHeight));
    _accountBg->setBackgroundColor(Color::whiteColor());
    _accountBg->setCornerRadius(3);
    _xiala = std::make_shared<Button>(ButtonType::Custom, Rect(260, 0, 40, kRowHeight));
    _xiala->setCornerRadius(5);
    _xiala->addTarget(this, TouchUpInside, [this](Control& sender) { xiala(static_cast<Button&>(sender)); });
    _jiantou = std::make_shared<ImageView>(Rect(0, 0, 40, kRowHeight));
    _jiantou->setImage(vqaccount::bundleImage("goback_back_orange_on.png"));
    _jiantou->setTransform(AffineTransform::rotation(-M_PI / 2));
    _xiala->addSubview(_jiantou);
    _account = createTextFielfFrame(Rect(40, 0, 220, kRowHeight), Font::system(15), "  账号");
    // restoreSavedLogin overwrites this text straight after the layout.
    _account->setText(accountText);
    _account->setTag(1);
    _account->setBackground(vqaccount::stretchableImage("输入框.png"));
    _account->setKeyboardType(KeyboardType::NumbersAndPunctuation);
    _accountBg->addSubview(_xiala);
    _accountBg->addSubview(vqaccount::makeLabel(Rect(5, 0, 35, kRowHeight), "账号", Font::system(14, 3)));
    _accountBg->addSubview(_account);

    _passwordBg = std::make_shared<View>(Rect(10, rowY + kRowHeight + 10, 300, kRowHeight));
    _passwordBg->setBackgroundColor(Color::whiteColor());
    _passwordBg->setCornerRadius(3);
    _pwd = createTextFielfFrame(Rect(40, 0, 260, kRowHeight), Font::system(15), "  密码");
    // A saved digest shows only as the mask. Without one the field starts empty.
    _pwd->setText(host::UserDefaults::standard().stringForKey("userPwd").empty() ? std::string()
                                                                                 : vqaccount::kMaskedPassword);
    _pwd->setTag(2);
    _pwd->setBackground(vqaccount::stretchableImage("输入框.png"));
    _pwd->setKeyboardType(KeyboardType::NumbersAndPunctuation);
    _pwd->setReturnKeyType(ReturnKeyType::Done);
    _pwd->setClearButtonMode(TextFieldViewMode::WhileEditing);
    _pwd->setSecureTextEntry(true);
    _passwordBg->addSubview(vqaccount::makeLabel(Rect(5, 0, 35, kRowHeight), "密码", Font::system(14, 2)));
    _passwordBg->addSubview(_pwd);

    double belowPassword = _passwordBg->frame().y() + kRowHeight;
    // The box sits 7.5 points below the password row: 70 + kRowHeight + 10 + kRowHeight + 7.5.
    _gouBtn = std::make_shared<Button>(ButtonType::Custom, Rect(15, belowPassword + 7.5, 15, 15));
    // restoreSavedLogin resets this image at once from whether a digest is saved.
    _gouBtn->setImage(vqaccount::bundleImage(aotoLogin ? kCheckedImage : kUncheckedImage));
    _gouBtn->addTarget(this, TouchUpInside, [this](Control& sender) { gxClick(static_cast<Button&>(sender)); });
    auto remember = vqaccount::makeLabel(Rect(35, belowPassword + 5, 150, 20), "记住密码", Font::system(15, 3),
                                         Color::whiteColor());
    panel()->addSubview(_gouBtn);
    panel()->addSubview(remember);
    panel()->addSubview(_accountBg);
    panel()->addSubview(_passwordBg);
}

void VQZCViewController::showRemembered(bool on)
{
    _gouBtn->setImage(vqaccount::bundleImage(on ? kCheckedImage : kUncheckedImage));
}

void VQZCViewController::restoreSavedLogin()
{
    host::UserDefaults& defaults = host::UserDefaults::standard();
    // After a logout both fields are cleared. The auto-login test below then fails, and no request
    // starts.
    isLogout = defaults.boolForKey("isLogout");
    accountText = defaults.stringForKey("userName");
    pwdText = defaults.stringForKey("userPwd");
    // The saved digest stands behind six bullets.
    pwdCode = pwdText.empty() ? std::string() : vqaccount::kMaskedPassword;
    _account->setText(accountText);
    _pwd->setText(pwdCode);
    if (isLogout) {
        _account->setText(std::string());
        _pwd->setText(std::string());
    }
    // The box shows whether a password is remembered, and the next login
    // records what the box shows.
    aotoLogin = !pwdText.empty();
    showRemembered(aotoLogin);
    // Both fields filled (a name and the mask) starts the automatic login. It goes through the
    // login button, so that button's interaction is switched off and back on the usual way.
    if (!_pwd->text().empty() && !_account->text().empty()) {
        vqaccount::showBusy(kAutoLoginBusySeconds);
        isAutoLogin = true;
        if (std::shared_ptr<Button> button = _loginBtn.lock()) {
            login(*button);
        }
    } else {
        isAutoLogin = false;
    }
}

void VQZCViewController::viewWillAppear(bool)
{
    ProgressHUD::hideHUDForView(view(), true);
    host::UserDefaults& defaults = host::UserDefaults::standard();
    // Every appearance rereads the state. A logout clears both fields and the box and stops there.
    aotoLogin = defaults.boolForKey("userAotoLogin");
    accountText = defaults.stringForKey("userName");
    pwdText = defaults.stringForKey("userPwd");
    isLogout = defaults.boolForKey("isLogout");
    if (isLogout) {
        _account->setText(std::string());
        _pwd->setText(std::string());
        showRemembered(false);
        return;
    }
    _account->setText(accountText);
    // The mask is written only when aotoLogin is set. Otherwise the password field keeps its text,
    // while the box still follows whether a digest is saved.
    if (aotoLogin) {
        pwdCode = pwdText.empty() ? std::string() : vqaccount::kMaskedPassword;
        _pwd->setText(pwdCode);
    }
    showRemembered(!pwdText.empty());
}

// -1 when neither tracked field was the last to begin editing.
double VQZCViewController::editedRowY() const
{
    switch (currentTextField) {
    case 1:
        return _accountBg->frame().y();
    case 2:
        return _passwordBg->frame().y();
    default:
        return -1;
    }
}

void VQZCViewController::textFieldDidBeginEditing(TextField& field)
{
    // Only the account (tag 1) and password (tag 2) fields are tracked.
    if (field.tag() == 1 || field.tag() == 2) {
        currentTextField = field.tag();
    }
}

// Each call asks VQItools again, and the table methods call it for every row.
ValueVector VQZCViewController::Accounts() const
{
    return VQItools::sharedItools().Accounts();
}

// --- Logging in ------------------------------------------------------------------------

void VQZCViewController::login(Button& sender)
{
    host::systemLog("==登录");
    sender.setUserInteractionEnabled(false);
    std::weak_ptr<View> button = weakView(sender);
    std::string name = _account->text();
    std::string typed = _pwd->text();
    if (name.empty()) {
        notice("账户名不能为空");
        sender.setUserInteractionEnabled(true);
        return;
    }
    // The field still shows the remembered password: its digest is sent as
    // it is. Anything typed must pass the password rule.
    bool saved = !pwdCode.empty() && !pwdText.empty() && typed == pwdCode;
    if (!saved && !VQItools::checkPassword(typed)) {
        notice("请输入6-16位字母数字或组合密码");
        sender.setUserInteractionEnabled(true);
        return;
    }
    std::string digest = saved ? pwdText : VQItools::md5(typed);
    vqaccount::showBusy();
    // Copied at tap time, so the reply handling is unaffected if the box or the auto state changes
    // meanwhile.
    bool remember = aotoLogin;
    bool automatic = isAutoLogin;
    inBackground<Value>(
        [name, digest, remember] {
            ValueMap user{{"a", Value(name)}, {"b", Value(digest)}, {"c", Value(0)}};
            ValueMap body{{"user", Value(user)}, {"version", VQItools::versionRecord()}};
            Value reply = VQItools::requstWithUrl(VQItools::getUserCenterPathWithIndex(kLoginEndpoint), body);
            if (VQItools::replyCode(reply) == VQItools::kSuccessCode) {
                VQItools::SignedIn account;
                account.accountName = name;
                account.userName = name;
                account.passwordDigest = digest;
                account.session = host::member(reply, "session");
                // The record stores whether the box was ticked at tap time.
                account.remember = remember;
                VQItools::saveSignedInAccount(account);
                // What the field showed is no business of the defaults.
                host::UserDefaults::standard().removeObject("Pwd");
                host::UserDefaults::standard().synchronize();
            }
            return reply;
        },
        [button, automatic](Value reply) {
            int code = VQItools::replyCode(reply);
            if (code != VQItools::kSuccessCode) {
                // Only a failure re-enables the button. On success the screens close.
                VQItools::itmsUserWithCode(code, std::string(), [] { VQItools::dismissHUDView(); });
                enable(button);
                return;
            }
            if (std::shared_ptr<VQAccountDelegate> delegate = VQAccount::sharedAccount().delegate()) {
                delegate->LoginSuccessCallBack(reply);
            }
            VQItools::dismissHUDView();
            // An automatic login dismisses the indicator now and again two seconds later, and
            // closes only after that second dismissal.
            if (automatic) {
                // The automatic login's own indicator goes too, two seconds
                // on; the screens close then.
                host::MainLoop::main().postAfter(kAutoLoginSecondDismiss, [] {
                    VQItools::dismissHUDView();
                    VQItools::sharedItools().onClick(5);
                });
                return;
            }
            VQItools::sharedItools().onClick(5);
        });
}

void VQZCViewController::zhuce(Button& sender)
{
    // The sender is not disabled here. The reply callback re-enables it whatever the outcome.
    vqaccount::showBusy();
    std::weak_ptr<View> button = weakView(sender);
    std::string appid = VQItools::sharedItools().appid();
    inBackground<Value>(
        [appid] {
            ValueMap user{{"f", Value("5")}, {"h", Value(appid)}};
            ValueMap body{{"user", Value(user)}, {"version", VQItools::versionRecord()}};
            Value reply = VQItools::requstWithUrl(VQItools::getUserCenterPathWithIndex(kQuickRegisterEndpoint), body);
            if (VQItools::replyCode(reply) == VQItools::kSuccessCode) {
                const Value& offered = host::member(reply, "user");
                host::UserDefaults& defaults = host::UserDefaults::standard();
                defaults.setString("zhuCeUserName", host::stringValue(host::member(offered, "a")));
                // The offered password stays in memory only.
                VQItools::sharedItools().setOfferedPassword(host::stringValue(host::member(offered, "b")));
                // Clears any "zhuCeUserPwd" left in the defaults, so the offered password exists
                // only in VQItools.
                defaults.removeObject("zhuCeUserPwd");
                defaults.setBool("userAotoLogin", true);
                defaults.synchronize();
            }
            return reply;
        },
        [button](Value reply) {
            int code = VQItools::replyCode(reply);
            enable(button);
            if (code != VQItools::kSuccessCode) {
                VQItools::itmsUserWithCode(code, std::string(), [] { VQItools::dismissHUDView(); });
                return;
            }
            VQItools::dismissHUDView();
            // The screen opened here reads "zhuCeUserName" and the offered password when it
            // appears.
            VQItools::sharedItools().onClick(2);
        });
}

void VQZCViewController::fogetPwd()
{
    VQItools::sharedItools().onClick(3);
}

// --- Remembering ---------------------------------------------------------------------------

void VQZCViewController::gxClick(Button& sender)
{
    // The toggle is stored under "aotoLogin", and the next login records the new state as the
    // account's remember flag.
    aotoLogin = !aotoLogin;
    sender.setImage(vqaccount::bundleImage(aotoLogin ? kCheckedImage : kUncheckedImage));
    host::UserDefaults& defaults = host::UserDefaults::standard();
    defaults.setBool("aotoLogin", aotoLogin);
    defaults.synchronize();
}

void VQZCViewController::xiala(Button& sender)
{
    // Each tap flips the selection: the first tap opens the list, and the next tap removes it.
    sender.setSelected(!sender.isSelected());
    if (!sender.isSelected()) {
        if (_xlview) {
            _xlview->removeFromSuperview();
        }
        return;
    }
    size_t count = Accounts().size();
    // The list is capped at three rows: 5 accounts give 3 × kListRowHeight and the rest scroll,
    // while 0 accounts give height 0.
    double height = kListRowHeight * static_cast<double>(count < 3 ? count : 3);
    // A new container is built on each opening. The previous one was removed from the panel when
    // the list closed.
    _xlview = std::make_shared<View>(
        Rect(10, _accountBg->frame().y() + kRowHeight, _accountBg->frame().width(), height));
    _xlview->setCornerRadius(5);
    auto table = std::make_shared<TableView>(Rect(0, 0, _xlview->frame().width(), height));
    table->setCornerRadius(5);
    table->setDataSource(this);
    table->setDelegate(this);
    _xlview->addSubview(table);
    table->reloadData();
    panel()->addSubview(_xlview);
}

void VQZCViewController::remove()
{
    _xiala->setSelected(false);
    if (_xlview) {
        _xlview->removeFromSuperview();
    }
}

int VQZCViewController::numberOfRows(TableView&, int)
{
    return static_cast<int>(Accounts().size());
}

std::shared_ptr<TableViewCell> VQZCViewController::cellForRow(TableView& table, const IndexPath& indexPath)
{
    std::shared_ptr<TableViewCell> cell = table.dequeueReusableCell(kCellIdentifier);
    if (!cell) {
        cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, kCellIdentifier);
    }
    cell->setAlpha(0.2f);
    ValueVector accounts = Accounts();
    // Accounts() is read again here, so the row is checked against the current count before
    // indexing.
    if (indexPath.row >= 0 && indexPath.row < static_cast<int>(accounts.size())) {
        cell->textLabel()->setText(host::stringValue(host::member(accounts[indexPath.row], "a")));
    }
    return cell;
}

void VQZCViewController::didSelectRow(TableView&, const IndexPath& indexPath)
{
    ValueVector accounts = Accounts();
    if (indexPath.row < 0 || indexPath.row >= static_cast<int>(accounts.size())) {
        return;
    }
    const Value& entry = accounts[indexPath.row];
    _account->setText(host::stringValue(host::member(entry, "a")));
    // The entry's stored digest ("b") becomes pwdText and the field shows the mask, so the next
    // login sends that digest unhashed.
    pwdText = host::stringValue(host::member(entry, "b"));
    pwdCode = pwdText.empty() ? std::string() : vqaccount::kMaskedPassword;
    _pwd->setText(pwdCode);

    std::weak_ptr<ViewController> weak = handle();
    // With flag true the arrow turns to π/2 and flag becomes false. The next pick turns it back to
    // identity and sets flag to true.
    bool turnBack = !flag;
    View::animate(
        kArrowSeconds,
        [this, turnBack] {
            _jiantou->setTransform(turnBack ? AffineTransform::identity() : AffineTransform::rotation(M_PI / 2));
        },
        [weak, turnBack](bool) {
            // Through the weak handle, flag is left alone if the controller is gone before the
            // animation ends.
            if (auto self = std::static_pointer_cast<VQZCViewController>(weak.lock())) {
                self->flag = turnBack;
            }
        });
    // Deselects the drop-down button along with removing the list, so the next tap opens the list
    // again.
    remove();
    // The box follows whether the chosen entry has a saved digest.
    aotoLogin = !pwdText.empty();
    showRemembered(aotoLogin);
}
