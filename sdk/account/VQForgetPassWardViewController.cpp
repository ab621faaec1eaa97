/*
 * Runs the forgotten-password screen: it builds a panel with an account field and a picture-code
 * field, loads a picture code from the server onto the code button, and on confirm checks that
 * code and looks up the account's bound e-mail. getyanz and wanji each hand a blocking request to
 * inBackground, whose second lambda gets the first one's result on the main thread. A Recovery
 * carries both reply codes and the looked-up user record back from the worker. wanji turns its
 * button back on in each outcome.
 */
#include "sdk/account/VQForgetPassWardViewController.h"

#include "host/http/HttpClient.h"
#include "host/runtime/Json.h"
#include "host/runtime/Log.h"
#include "host/runtime/MainLoop.h"
#include "host/runtime/UserDefaults.h"
#include "host/ui/ProgressHUD.h"
#include "sdk/account/VQItools.h"

#include <ctime>

using e2d::Value;
using e2d::ValueMap;
using namespace host::ui;

namespace {

// These endpoint numbers become request paths through VQItools::getUserCenterPathWithIndex, and
// each blocking request is allowed ten seconds.
constexpr int kCheckEndpoint = 14;
constexpr int kLookupEndpoint = 13;
constexpr double kTimeout = 10.0;

// The check's failure message: the tools' text, but 2010 spelt right.
std::string checkMessage(int code)
{
    // Code 2010 gets its own wording here instead of the table's. Code 2014 is also logged. Any
    // code missing from the table yields the network-failure text.
    if (code == 2010) {
        return "手机号码或邮箱已绑定，无法绑定";
    }
    if (code == 2014) {
        host::systemLog("%s", VQItools::textForCode(code).c_str());
    }
    return VQItools::textForCode(code);
}

std::string localTime()
{
    // Gives the local time as "YYYY-MM-DD HH:MM:SS". That is 19 characters, so the 32-byte buffer
    // always holds it. localtime_r fills a local tm instead of the shared static one.
    std::time_t now = std::time(nullptr);
    std::tm parts{};
    localtime_r(&now, &parts);
    char text[32];
    std::strftime(text, sizeof(text), "%Y-%m-%d %H:%M:%S", &parts);
    return text;
}

// When the check fails, the look-up is never sent, so lookupCode stays 0 and lookupUser stays
// null.
struct Recovery {
    int checkCode = 0;
    int lookupCode = 0;
    Value lookupUser;
};

} // namespace

void VQForgetPassWardViewController::viewDidLoad()
{
    createTextFields();
    // Until a field is edited, the code row counts as the edited row. Its top in the view is the
    // panel's y plus the row's y: a panel at 200 and the row at 125 give 325.
    _currenty = panel()->frame().y() + _code->frame().y();
    _currentFrame = view()->frame();
}

void VQForgetPassWardViewController::createTextFields()
{
    buildPanel("找回密码", 130, 100);
    Color white = Color::whiteColor();
    Font buttonFont = Font::system(17);
    _account = createTextFielfFrame(Rect(10, 75, kPanelWidth - 20, kRowHeight), Font::system(15), "  账号");
    _account->setText(accountText);
    _account->setTag(1);
    _account->setBackground(vqaccount::stretchableImage("输入框.png"));
    _account->setKeyboardType(KeyboardType::NumbersAndPunctuation);
    _account->setClearButtonMode(TextFieldViewMode::WhileEditing);
    // The code field and its button share the second row. The field takes half the width left
    // after three 10-point gaps, and the button ends 20 points from the right edge.
    _code = createTextFielfFrame(Rect(10, 125, (kPanelWidth - 30) * 0.5, kRowHeight), Font::system(15), "  验证码");
    _code->setTag(2);
    _code->setBackground(vqaccount::stretchableImage("输入框.png"));
    _code->setClearButtonMode(TextFieldViewMode::WhileEditing);
    _code->setSecureTextEntry(true);
    _yzButton = std::make_shared<Button>(ButtonType::Custom, Rect(kPanelWidth - 100 - 20, 125, 100, 45));
    _yzButton->setTitle("获取验证码");
    _yzButton->setTitleColor(white);
    _yzButton->titleLabel()->setFont(Font::system(18));
    _yzButton->addTarget(this, TouchUpInside, [this](Control& sender) { getyanz(static_cast<Button*>(&sender)); });
    // The first picture code loads as the screen is built, for an empty name.
    getyanz(nullptr);
    // The two bottom buttons split the width around three 10-point gaps. On a 330-wide panel each
    // is 150 wide, at x 10 and x 170.
    double buttonY = kPanelHeight - 37 - 10 - 18.5;
    double buttonWidth = (kPanelWidth - 30) * 0.5;
    _backButton = createButtonFrame(Rect(10, buttonY, buttonWidth, 45), "按钮1.png", "返回登录", &white, &buttonFont,
                                    [this](Button&) { fanhui(); });
    _backButton->setCornerRadius(5);
    _confirmButton = createButtonFrame(Rect(buttonWidth + 20, buttonY, buttonWidth, 45), "按钮2.png", "确定", &white,
                                       &buttonFont, [this](Button& sender) { wanji(sender); });
    _confirmButton->setBackgroundColor(vqaccount::orange());
    _confirmButton->setCornerRadius(5);
    for (const std::shared_ptr<View>& element :
         {std::shared_ptr<View>(_account), std::shared_ptr<View>(_code), std::shared_ptr<View>(_yzButton),
          std::shared_ptr<View>(_backButton), std::shared_ptr<View>(_confirmButton)}) {
        panel()->addSubview(element);
    }
    addPanel();
}

void VQForgetPassWardViewController::viewWillAppear(bool)
{
    // Each time the screen shows, the name is reread from the "userName" default, which
    // VQItools::saveSignedInAccount writes on sign-in.
    accountText = host::UserDefaults::standard().stringForKey("userName");
    ProgressHUD::hideAllHUDsForView(view(), true);
    _account->setText(accountText);
}

double VQForgetPassWardViewController::editedRowY() const
{
    // Maps the tag recorded by textFieldDidBeginEditing to that row's y in the panel. -1 means no
    // tracked field is being edited.
    switch (currentTextField) {
    case 1:
        return _account->frame().y();
    case 2:
        return _code->frame().y();
    default:
        return -1;
    }
}

void VQForgetPassWardViewController::textFieldDidBeginEditing(TextField& field)
{
    if (field.tag() == 1 || field.tag() == 2) {
        currentTextField = field.tag();
        _currenty = panel()->frame().y() + field.frame().y();
    }
}

void VQForgetPassWardViewController::fanhui()
{
    VQItools::sharedItools().onClick(1);
}

void VQForgetPassWardViewController::getyanz(Button* sender)
{
    // The button stays disabled until a picture arrives. A failed load that no tap started leaves
    // it disabled and shows no notice.
    _yzButton->setUserInteractionEnabled(false);
    bool tapped = sender != nullptr;
    if (tapped) {
        vqaccount::showBusy();
    }
    ValueMap body{{"uesr", Value(ValueMap{{"a", Value(_account->text())}})}, {"time", Value(localTime())}};
    std::string url = VQItools::sharedItools().UserCodeImg();
    inBackground<std::string>(
        [url, body] {
            // A missing base address gives an empty URL, which is handled like a failed request
            // with empty bytes.
            if (url.empty()) {
                return std::string();
            }
            host::http::Response response =
                host::http::sendSynchronously(VQItools::accountRequest(url, body, kTimeout));
            return response.hasData() ? response.body : std::string();
        },
        [this, tapped](std::string picture) {
            if (picture.empty()) {
                if (tapped) {
                    VQItools::dismissHUDView();
                    notice(VQItools::kNetworkFailureText);
                    _yzButton->setUserInteractionEnabled(true);
                }
                return;
            }
            VQItools::dismissHUDView();
            // Bytes that are not an image leave the button bare.
            _yzButton->setBackgroundImage(Image::imageWithData(picture));
            _yzButton->setTitle(std::string());
            _yzButton->setUserInteractionEnabled(true);
        });
}

void VQForgetPassWardViewController::wanji(Button& sender)
{
    // The two empty-field checks below also turn the button back on before returning.
    sender.setUserInteractionEnabled(false);
    std::string name = _account->text();
    std::string picture = _code->text();
    if (name.empty()) {
        notice("请输入账号");
        sender.setUserInteractionEnabled(true);
        return;
    }
    if (picture.empty()) {
        notice("请输入验证码");
        sender.setUserInteractionEnabled(true);
        return;
    }
    vqaccount::showBusy();
    user = Value(ValueMap{{"a", Value(name)}});
    verify = Value(ValueMap{{"a", Value(picture)}, {"b", Value(3)}});
    // The worker gets its own copies of the records rather than reading the members.
    Value userRecord = user;
    Value verifyRecord = verify;
    // The weak handle lets the reply turn the button back on only if the button still exists.
    std::weak_ptr<View> button = sender.handle();
    inBackground<Recovery>(
        [userRecord, verifyRecord] {
            Recovery outcome;
            ValueMap check{{"verify", verifyRecord}, {"version", VQItools::versionRecord()}, {"user", userRecord}};
            outcome.checkCode = VQItools::replyCode(VQItools::requestEndpoint(kCheckEndpoint, check, kTimeout));
            if (outcome.checkCode != VQItools::kSuccessCode) {
                return outcome;
            }
            host::systemLog("图片验证码校验成功");
            ValueMap lookup{{"user", userRecord}, {"verify", verifyRecord}, {"version", VQItools::versionRecord()}};
            Value reply = VQItools::requestEndpoint(kLookupEndpoint, lookup, kTimeout);
            outcome.lookupCode = VQItools::replyCode(reply);
            outcome.lookupUser = host::member(reply, "user");
            return outcome;
        },
        [this, button](Recovery outcome) {
            auto enableButton = [button] {
                if (std::shared_ptr<View> held = button.lock()) {
                    held->setUserInteractionEnabled(true);
                }
            };
            if (outcome.checkCode != VQItools::kSuccessCode) {
                std::string message = checkMessage(outcome.checkCode);
                VQItools::dismissHUDView();
                notice(message);
                enableButton();
                return;
            }
            if (outcome.lookupCode != VQItools::kSuccessCode) {
                // A failed look-up shows its code's text through itmsUserWithCode, with no extra
                // message.
                VQItools::itmsUserWithCode(outcome.lookupCode, std::string(), [] { VQItools::dismissHUDView(); });
                enableButton();
                return;
            }
            host::systemLog("获取用户绑定信息成功");
            const Value& email = host::member(outcome.lookupUser, "d");
            VQItools::dismissHUDView();
            // A non-empty string at "d" is the bound address. It and the account name at "a" are
            // saved, and then screen 4, the new-password screen, comes. Without one, the user is
            // told no e-mail is bound.
            if (host::isString(email) && !email.asString().empty()) {
                host::UserDefaults& defaults = host::UserDefaults::standard();
                defaults.setString("userEmail", email.asString());
                defaults.setString("newpassName", host::stringValue(host::member(outcome.lookupUser, "a")));
                defaults.synchronize();
                VQItools::sharedItools().onClick(4);
            } else {
                notice("此账户没有绑定邮箱");
            }
            enableButton();
        });
}
