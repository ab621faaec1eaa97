/*
 * Builds and runs the registration screen. zccreateTextFields lays out the name and password rows,
 * the terms box, the two buttons and a tip on the shared panel, and viewWillAppear refills the
 * fields from the "zhuCeUserName" default and the password VQItools holds in memory. zhuce checks
 * the terms flag xz, the name rule and the password rule on the main thread, then posts the name,
 * its MD5 digest and the appid to the register endpoint in the worker closure. On success the
 * main-thread callback saves a screenshot and builds a SignedIn record. The record is saved in a
 * second background step, and only after that are onClick(5) and the delegate's login callback
 * run.
 */
#include "sdk/account/VQZCHMViewController.h"

#include "host/device/PhotoAlbum.h"
#include "host/runtime/Json.h"
#include "host/runtime/Log.h"
#include "host/runtime/UserDefaults.h"
#include "host/ui/ProgressHUD.h"
#include "host/ui/Snapshot.h"
#include "host/ui/Window.h"
#include "sdk/account/VQAccount.h"
#include "sdk/account/VQItools.h"

using e2d::Value;
using e2d::ValueMap;
using namespace host::ui;

namespace {

// Index handed to getUserCenterPathWithIndex to build the registration URL.
constexpr int kRegisterEndpoint = 17;
// Both length bounds are inclusive: a 6- or 50-character name passes, while 5 or 51 characters
// fail.
constexpr size_t kNameMin = 6;
constexpr size_t kNameMax = 50;
const char* const kCheckedImage = "选中状态.png";
const char* const kUncheckedImage = "未选中状态.png";

// ASCII ranges only. Every byte of a multi-byte UTF-8 character falls outside them, so a name with
// Chinese characters is rejected.
bool isLetterOrDigit(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

} // namespace

bool VQZCHMViewController::checkAccountName(const std::string& name)
{
    // The length test runs first, so an empty name returns false before name[0] is read. "_abc123"
    // fails here on its first character, even though '_' is allowed later in the name.
    if (name.size() < kNameMin || name.size() > kNameMax || !isLetterOrDigit(name[0])) {
        return false;
    }
    for (char c : name) {
        if (!isLetterOrDigit(c) && c != '-' && c != '@' && c != '.' && c != '_') {
            return false;
        }
    }
    return true;
}

void VQZCHMViewController::viewDidLoad()
{
    zccreateTextFields();
    // Must follow zccreateTextFields, which creates _passwordBg. The panel's y plus the row's y
    // gives the password row's position in the view.
    _currenty = panel()->frame().y() + _passwordBg->frame().y();
    _currentFrame = view()->frame();
}

void VQZCHMViewController::zccreateTextFields()
{
    buildPanel("快速注册", 131, 100);
    Color white = Color::whiteColor();
    Font buttonFont = Font::system(17);

    _accountBg = std::make_shared<View>(Rect(10, 70, kPanelWidth - 20, kRowHeight));
    _accountBg->setBackgroundColor(white);
    _accountBg->setCornerRadius(3);
    _account = createTextFielfFrame(Rect(40, 0, 260, kRowHeight), Font::system(15), "  账号");
    _account->setTag(1);
    _account->setBackground(vqaccount::stretchableImage("输入框.png"));
    _account->setKeyboardType(KeyboardType::NumbersAndPunctuation);
    _passwordBg = std::make_shared<View>(Rect(10, 120, 300, kRowHeight));
    _passwordBg->setBackgroundColor(white);
    _passwordBg->setCornerRadius(3);
    _pwd = createTextFielfFrame(Rect(40, 0, 260, kRowHeight), Font::system(15), "请输入6-16位字母数字或组合密码");
    _pwd->setBackgroundColor(white);
    _pwd->setKeyboardType(KeyboardType::NumbersAndPunctuation);
    // Not masked, so the password offered by the one-tap registration is readable in the field.
    _pwd->setSecureTextEntry(false);

    double rowWidth = _passwordBg->frame().width();
    _termsBox = std::make_shared<Button>(ButtonType::Custom,
                                         Rect(rowWidth * 0.5 - 10, _passwordBg->frame().maxY() + 10, 20, 20));
    _termsBox->setImage(vqaccount::bundleImage(kCheckedImage));
    // Starts ticked, matching the checked image set just above. gxClick flips the flag and the
    // image together.
    xz = true;
    _termsBox->addTarget(this, TouchUpInside, [this](Control& sender) { gxClick(static_cast<Button&>(sender)); });
    Rect box = _termsBox->frame();
    auto terms = vqaccount::makeLabel(Rect(box.maxX() + 5, box.y(), 150, 20), "同意《VQ服务条款》",
                                      Font::system(15, 3), white);
    _accountBg->addSubview(vqaccount::makeLabel(Rect(5, 0, 35, kRowHeight), "账号", Font::system(14, 3)));
    _accountBg->addSubview(_account);
    _passwordBg->addSubview(vqaccount::makeLabel(Rect(5, 0, 35, kRowHeight), "密码", Font::system(14, 2)));
    _passwordBg->addSubview(_pwd);

    // The buttons' top sits 65.5 points (37 + 10 + 18.5) above the panel's bottom.
    double buttonY = kPanelHeight - 37 - 10 - 18.5;
    // Two equal buttons with 10-point margins: 10 + w + 10 + w + 10 fills the panel width, so the
    // second button starts at w + 20.
    double buttonWidth = (kPanelWidth - 30) * 0.5;
    _fhBtn = createButtonFrame(Rect(10, buttonY, buttonWidth, 45), "按钮1.png", "返回登录", &white, &buttonFont,
                               [this](Button&) { buzhuce(); });
    _fhBtn->setCornerRadius(5);
    _landBtn = createButtonFrame(Rect(buttonWidth + 20, buttonY, buttonWidth, 45), "按钮2.png", "确定注册", &white,
                                 &buttonFont, [this](Button& sender) { zhuce(sender); });
    _landBtn->setCornerRadius(5);
    auto tip = vqaccount::makeLabel(Rect(0, _landBtn->frame().maxY(), kPanelWidth, 20),
                                    "温馨提示：账号可自定义 / 注册成功后会截图保存到您的相册中", Font::system(10), white);
    tip->setTextAlignment(TextAlignment::Center);

    // Each element is converted to shared_ptr<View> so one initializer list can hold the mixed
    // types. They are added in this order, so later ones draw above earlier ones. addPanel follows
    // once the panel is filled.
    for (const std::shared_ptr<View>& element :
         {std::shared_ptr<View>(_termsBox), std::shared_ptr<View>(terms), _accountBg, _passwordBg,
          std::shared_ptr<View>(_fhBtn), std::shared_ptr<View>(_landBtn), std::shared_ptr<View>(tip)}) {
        panel()->addSubview(element);
    }
    addPanel();
}

void VQZCHMViewController::viewWillAppear(bool)
{
    ProgressHUD::hideAllHUDsForView(view(), true);
    // Refilled on every appearance, so a new one-tap result shows. The password comes from memory,
    // not from the defaults.
    _account->setText(host::UserDefaults::standard().stringForKey("zhuCeUserName"));
    _pwd->setText(VQItools::sharedItools().offeredPassword());
}

// Returns the password row whichever field is being edited.
double VQZCHMViewController::editedRowY() const
{
    return _passwordBg->frame().y();
}

void VQZCHMViewController::gxClick(Button& sender)
{
    xz = !xz;
    sender.setImage(vqaccount::bundleImage(xz ? kCheckedImage : kUncheckedImage));
}

void VQZCHMViewController::buzhuce()
{
    VQItools::sharedItools().onClick(1);
}

bool VQZCHMViewController::saveScreenshot()
{
    // Returns false without a key window, without a root controller or when its view is not
    // loaded. An empty result from saveImage counts as a failed write.
    Window* window = Application::shared().keyWindow();
    ViewController* root = window ? window->rootViewController() : nullptr;
    if (!root || !root->isViewLoaded()) {
        host::systemLog("no screen to take a picture of");
        return false;
    }
    // The whole screen, at the screen's own scale.
    Bitmap picture = snapshotView(root->view(), Screen::main().scale());
    return !host::photos::saveImage(picture).empty();
}

void VQZCHMViewController::zhuce(Button& sender)
{
    host::systemLog("==点击注册");
    // The button stays disabled for the whole request. Each early return re-enables it, and the
    // reply callback does so through a weak pointer.
    sender.setUserInteractionEnabled(false);
    if (!xz) {
        notice("请遵守相关条款");
        sender.setUserInteractionEnabled(true);
        host::systemLog("==请遵守相关条款");
        return;
    }
    std::string name = _account->text();
    std::string password = _pwd->text();
    if (!checkAccountName(name)) {
        host::systemLog("请输入合法用户名");
        notice("请输入6-18位字母数字或组合用户名");
        sender.setUserInteractionEnabled(true);
        return;
    }
    if (!VQItools::checkPassword(password)) {
        notice("请输入6-16位字母数字或组合密码");
        sender.setUserInteractionEnabled(true);
        host::systemLog("==密码格式不对");
        return;
    }
    vqaccount::showBusy();
    // The digest and the appid are read here, and the worker closure gets copies, so it never
    // touches the fields.
    std::string digest = VQItools::md5(password);
    std::string appid = VQItools::sharedItools().appid();
    std::weak_ptr<View> button = sender.handle();
    inBackground<Value>(
        [name, digest, appid] {
            ValueMap user{{"a", Value(name)}, {"b", Value(digest)}, {"f", Value("5")}, {"h", Value(appid)}};
            ValueMap body{{"user", Value(user)},
                          {"version", VQItools::versionRecord()}};
            Value reply = VQItools::requstWithUrl(VQItools::getUserCenterPathWithIndex(kRegisterEndpoint), body);
            // On success, RegisterSuccess and the dismissal run inside the worker closure, before
            // the reply reaches the main-thread callback.
            if (VQItools::replyCode(reply) == VQItools::kSuccessCode) {
                host::systemLog("==注册成功");
                if (std::shared_ptr<VQAccountDelegate> delegate = VQAccount::sharedAccount().delegate()) {
                    delegate->RegisterSuccess(reply);
                }
                VQItools::dismissHUDView();
            }
            return reply;
        },
        [this, button, name, digest](Value reply) {
            int code = VQItools::replyCode(reply);
            if (std::shared_ptr<View> held = button.lock()) {
                held->setUserInteractionEnabled(true);
            }
            if (code != VQItools::kSuccessCode) {
                // On failure the screen stays open for another try, and the indicator goes in
                // itmsUserWithCode's completion.
                VQItools::itmsUserWithCode(code, std::string(), [] { VQItools::dismissHUDView(); });
                return;
            }
            // The picture shows the fields as they are: the name and the
            // password in plain text. A failed write goes unreported.
            saveScreenshot();
            // The server's name ("user" → "a") may differ from the typed one. The record keeps the
            // typed name as accountName and the returned one as userName.
            UserName = host::stringValue(host::member(reply, "user", "a"));
            VQItools::SignedIn account;
            account.accountName = name;
            account.userName = UserName;
            account.passwordDigest = digest;
            account.session = host::member(reply, "session");
            account.remember = true;
            // The second callback runs only after the record is saved, so a login handler reading
            // it sees the new account.
            inBackground<bool>(
                [account] {
                    VQItools::saveSignedInAccount(account);
                    return true;
                },
                [reply](bool) {
                    VQItools::sharedItools().onClick(5);
                    if (std::shared_ptr<VQAccountDelegate> delegate = VQAccount::sharedAccount().delegate()) {
                        delegate->LoginSuccessCallBack(reply);
                    }
                });
        });
}
