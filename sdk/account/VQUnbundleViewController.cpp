/*
 * One controller class serves four account forms, chosen by `type` in viewDidLoad: binding an
 * e-mail, confirming the password before unbinding, unbinding with a code, and changing the
 * password. viewWillAppear reloads the stored login from "/user.dat" into _userResult; user() and
 * session() read its nested "user" and "session" entries, and request bodies are built from them.
 * Code requests go through sendCode (endpoint 4), which starts a 60-second countdown on the send
 * button. Confirm actions go through post, which disables the tapped button until the reply and
 * adds the version record. post calls its completion only for code 2000 and shows failureMessage
 * otherwise. A successful bind, unbind or password change pops the navigation stack to its root.
 */
#include "sdk/account/VQUnbundleViewController.h"

#include "host/runtime/Json.h"
#include "host/runtime/Log.h"
#include "host/runtime/UserDefaults.h"
#include "host/ui/NavigationController.h"
#include "host/ui/ProgressHUD.h"
#include "sdk/account/VQItools.h"
#include "sdk/core/SdkFiles.h"

using e2d::Value;
using e2d::ValueMap;
using namespace host::ui;

namespace {

constexpr int kSendCodeEndpoint = 4;
constexpr int kChangePasswordEndpoint = 6;
constexpr int kBindEndpoint = 8;
constexpr int kUnbindEndpoint = 9;
constexpr int64_t kCountdownSeconds = 60;

// The verify record pairs the typed code under "a" with the value 2 under "b"; bind and unbind
// both send it.
Value verifyRecord(const std::string& code)
{
    return Value(ValueMap{{"a", Value(code)}, {"b", Value(2)}});
}

} // namespace

VQUnbundleViewController::~VQUnbundleViewController()
{
    if (_timer) {
        _timer->invalidate();
    }
}

std::string VQUnbundleViewController::failureMessage(const Value& reply)
{
    // A reply of NONE, meaning no data or data that is not JSON, gets the network-failure text.
    if (reply.getType() == Value::Type::NONE) {
        return VQItools::kNetworkFailureText;
    }
    int code = VQItools::replyCode(reply);
    // Only codes 2001 to 2015 get a text; 2003 gives textForCode(2003). A dictionary without a
    // code, or any other code, answers an empty string, and 2014 is also logged.
    if (code >= 2001 && code <= 2015) {
        std::string text = VQItools::textForCode(code);
        if (code == 2014) {
            host::systemLog("%s", text.c_str());
        }
        return text;
    }
    return std::string();
}

void VQUnbundleViewController::viewDidLoad()
{
    if (NavigationController* navigation = navigationController()) {
        navigation->setNavigationBarHidden(false);
    }
    view()->setBackgroundColor(Color::rgb255(227, 227, 227));
    // The type doubles as the screen's title. A type matching none of the four builds no form.
    if (type == kBind) {
        setTitle(type);
        banding();
    } else if (type == kUnbind) {
        setTitle(type);
        jieban();
    } else if (type == kUnbindCode) {
        setTitle(type);
        view()->endEditing(true);
        userEmail = host::UserDefaults::standard().stringForKey("bangdingEmail");
        jiebanyouxiang();
    } else if (type == kChangePassword) {
        setTitle(type);
        xiugai();
    }
}

void VQUnbundleViewController::viewWillAppear(bool)
{
    ProgressHUD::hideAllHUDsForView(view(), true);
    // Cleared first, so the map holds only what this read brings.
    _userResult.clear();
    sdk::readPlistDictionary(VQItools::cachesPath("/user.dat"), _userResult);
    userEmail = host::UserDefaults::standard().stringForKey("bangdingEmail");
}

Value VQUnbundleViewController::user() const
{
    auto found = _userResult.find("user");
    // Expects "/user.dat" to hold {"user": {"user": ..., "session": ...}}; when the outer key is
    // missing the answer is NONE.
    return found == _userResult.end() ? Value() : host::member(found->second, "user");
}

Value VQUnbundleViewController::session() const
{
    auto found = _userResult.find("user");
    return found == _userResult.end() ? Value() : host::member(found->second, "session");
}

void VQUnbundleViewController::setUserAddress(const std::string& address)
{
    // Changes only the in-memory record, never "/user.dat". Later user() calls carry the address
    // under "d", and nothing happens unless both levels are dictionaries.
    auto found = _userResult.find("user");
    if (found == _userResult.end() || !host::isDictionary(found->second)) {
        return;
    }
    ValueMap& record = found->second.asValueMap();
    auto inner = record.find("user");
    if (inner != record.end() && host::isDictionary(inner->second)) {
        inner->second.asValueMap()["d"] = address;
    }
}

// --- Forms ------------------------------------------------------------------------------

std::shared_ptr<TextField> VQUnbundleViewController::addField(const Rect& frame, double fontSize,
                                                              const std::string& placeholder)
{
    auto field = createTextFielfFrame(frame, Font::system(fontSize), placeholder);
    field->setBackground(vqaccount::stretchableImage("输入框.png"));
    field->setClearButtonMode(TextFieldViewMode::WhileEditing);
    view()->addSubview(field);
    return field;
}

void VQUnbundleViewController::addCodeBox(const Rect& frame, std::function<void(Button&)> action)
{
    auto box = std::make_shared<View>(frame);
    box->setBackgroundColor(Color::whiteColor());
    box->setCornerRadius(3);
    // Each form has at most one code box, so one pair of members serves it: the field leaves 110
    // points for a 5-point gap and the 100-point button.
    _jym = createTextFielfFrame(Rect(5, 0, frame.width() - 115, 40), Font::system(14), "验证码");
    _jym->setBackground(vqaccount::stretchableImage("输入框.png"));
    _jym->setClearButtonMode(TextFieldViewMode::WhileEditing);
    _jym->setSecureTextEntry(true);
    _yzButton = std::make_shared<Button>(ButtonType::Custom, Rect(_jym->frame().maxX() + 5, 2.5, 100, 35));
    _yzButton->setCornerRadius(3);
    _yzButton->setAlpha(0.5f);
    _yzButton->setTitle("获取验证码");
    _yzButton->setTitleColor(Color::whiteColor());
    _yzButton->titleLabel()->setFont(Font::system(16));
    setCodeButtonReady(true);
    _yzButton->addTarget(this, TouchUpInside,
                         [action = std::move(action)](Control& sender) { action(static_cast<Button&>(sender)); });
    box->addSubview(_jym);
    box->addSubview(_yzButton);
    view()->addSubview(box);
}

void VQUnbundleViewController::addActionButton(const Rect& frame, const std::string& title, double fontSize,
                                               std::function<void(Button&)> action)
{
    Color white = Color::whiteColor();
    Font font = Font::system(fontSize);
    // Each form has one action button; building a second would replace this member.
    _actionButton = createButtonFrame(frame, "按钮2.png", title, &white, &font, std::move(action));
    _actionButton->setBackgroundColor(vqaccount::orange());
    _actionButton->setCornerRadius(5);
    view()->addSubview(_actionButton);
}

void VQUnbundleViewController::banding()
{
    double w = view()->frame().width();
    std::string name = host::UserDefaults::standard().stringForKey("userName");
    _accountLabel = vqaccount::makeLabel(Rect(10, 71, w, 30), "账号：" + name, Font::system(18));
    view()->addSubview(_accountLabel);
    _email = addField(Rect(10, 111, w - 20, 40), 14, "请输入邮箱");
    addCodeBox(Rect(10, 161, w - 20, 40), [this](Button& sender) { bangdingyanz(sender); });
    addActionButton(Rect(10, 231, w - 20, 45), "确定", 17, [this](Button& sender) { okClick(sender); });
}

void VQUnbundleViewController::jieban()
{
    double w = view()->frame().width();
    std::string name = host::UserDefaults::standard().stringForKey("userName");
    _accountLabel = vqaccount::makeLabel(Rect(15, 71, w, 31), "账号：" + name, Font::system(17));
    view()->addSubview(_accountLabel);
    // The placeholder keeps its leading space as padding inside the field.
    _pwd = addField(Rect(10, 112, w - 20, 40), 15, " 当前密码");
    _pwd->setKeyboardType(KeyboardType::NumbersAndPunctuation);
    _pwd->setSecureTextEntry(true);
    addActionButton(Rect(10, 182, w - 20, 45), "确定", 19, [this](Button&) { jiebanqueding(); });
}

void VQUnbundleViewController::jiebanyouxiang()
{
    double w = view()->frame().width();
    std::string bound = host::UserDefaults::standard().stringForKey("bangdingEmail");
    _accountLabel = vqaccount::makeLabel(Rect(15, 71, w, 31), "账号：" + bound, Font::system(17));
    view()->addSubview(_accountLabel);
    _emailLabel = vqaccount::makeLabel(Rect(10, 112, w - 20, 40), userEmail, Font::system(17));
    view()->addSubview(_emailLabel);
    addCodeBox(Rect(10, 162, w - 20, 40), [this](Button& sender) { jbGetValidCode(sender); });
    addActionButton(Rect(10, 232, w - 20, 45), "解除绑定", 19, [this](Button& sender) { jiechu(sender); });
}

void VQUnbundleViewController::xiugai()
{
    double w = view()->frame().width();
    std::string name = host::UserDefaults::standard().stringForKey("userName");
    _accountLabel = vqaccount::makeLabel(Rect(10, 71, w, 30), "账号：" + name, Font::system(18));
    view()->addSubview(_accountLabel);
    // The current password is typed, never shown: the defaults hold only
    // its digest.
    _passwordOld = addField(Rect(10, 111, w - 20, 40), 14, "  当前密码");
    _passwordOld->setSecureTextEntry(true);
    _passwordNew = addField(Rect(10, 161, w - 20, 40), 14, "  设置新的密码");
    _passwordNew->setSecureTextEntry(true);
    addActionButton(Rect(10, 231, w - 20, 45), "确定", 17, [this](Button& sender) { xiugaimima(sender); });
}

// --- Requests ----------------------------------------------------------------------------

void VQUnbundleViewController::post(int endpoint, ValueMap body, Button& sender, std::function<void(const Value&)> done)
{
    // The button is re-enabled on every reply, success or failure, before the code is checked; the
    // weak handle skips this once the button is gone.
    sender.setUserInteractionEnabled(false);
    std::weak_ptr<View> button = sender.handle();
    // `body` is this call's own copy, so the version record is added only to the request being
    // sent.
    body["version"] = VQItools::versionRecord();
    inBackground<Value>([endpoint, body] { return VQItools::requestEndpoint(endpoint, body); },
                        [this, button, done = std::move(done)](Value reply) {
                            if (std::shared_ptr<View> held = button.lock()) {
                                held->setUserInteractionEnabled(true);
                            }
                            if (VQItools::replyCode(reply) != VQItools::kSuccessCode) {
                                notice(failureMessage(reply));
                                return;
                            }
                            done(reply);
                        });
}

void VQUnbundleViewController::setCodeButtonReady(bool ready)
{
    _yzButton->setBackgroundColor(ready ? Color::blackColor() : Color::grayColor());
    _yzButton->setUserInteractionEnabled(ready);
}

void VQUnbundleViewController::backToCentre()
{
    if (NavigationController* navigation = navigationController()) {
        navigation->popToRootViewController(true);
    }
}

void VQUnbundleViewController::sendCode(Button& sender, const std::string& address, bool binding)
{
    view()->endEditing(true);
    // The button is greyed before the login check and made ready again when no stored login
    // exists.
    setCodeButtonReady(false);
    if (!host::isDictionary(user())) {
        host::systemLog("no stored login; the code is not asked for");
        notice(VQItools::kNetworkFailureText);
        setCodeButtonReady(true);
        return;
    }
    // The address is written into the stored record first, so the request carries it under "d":
    // the typed address when binding, the "bangdingEmail" default when unbinding.
    setUserAddress(address);
    ValueMap body{{"user", user()}, {"version", VQItools::versionRecord()}};
    inBackground<Value>([body] { return VQItools::requestEndpoint(kSendCodeEndpoint, body); },
                        [this, binding](Value reply) {
                            if (VQItools::replyCode(reply) != VQItools::kSuccessCode) {
                                notice(failureMessage(reply));
                                setCodeButtonReady(true);
                                return;
                            }
                            if (binding) {
                                view()->endEditing(true);
                                host::systemLog("绑定邮箱验证码发送成功");
                            }
                            notice("验证码发送成功");
                            timeCount = kCountdownSeconds;
                            // A running countdown is stopped, so only one timer ever decrements
                            // timeCount.
                            if (_timer) {
                                _timer->invalidate();
                            }
                            std::weak_ptr<ViewController> weak = handle();
                            // The timer holds only a weak handle, so it cannot keep the controller
                            // alive, and it stops itself once the controller is gone.
                            _timer = host::Timer::scheduled(1.0, true, [weak](host::Timer& timer) {
                                if (auto self = std::static_pointer_cast<VQUnbundleViewController>(weak.lock())) {
                                    self->reduceTime(timer);
                                } else {
                                    timer.invalidate();
                                }
                            });
                        });
    (void)sender;
}

void VQUnbundleViewController::bangdingyanz(Button& sender)
{
    if (_email->text().empty()) {
        setCodeButtonReady(false);
        notice("请输入邮箱");
        setCodeButtonReady(true);
        return;
    }
    sendCode(sender, _email->text(), true);
}

void VQUnbundleViewController::jbGetValidCode(Button& sender)
{
    sendCode(sender, userEmail, false);
}

void VQUnbundleViewController::reduceTime(host::Timer& timer)
{
    // Counts 60 down to 0 at one tick per second. The button stays grey, with the seconds left in
    // its title, until the last tick restores it and stops the timer.
    --timeCount;
    if (timeCount == 0) {
        _yzButton->setTitle("重新获取验证码");
        _yzButton->setEnabled(true);
        setCodeButtonReady(true);
        timer.invalidate();
        return;
    }
    setCodeButtonReady(false);
    _yzButton->setTitle(std::to_string(timeCount) + "秒后重新获取");
}

void VQUnbundleViewController::okClick(Button& sender)
{
    view()->endEditing(true);
    if (!host::isDictionary(user())) {
        notice(VQItools::kNetworkFailureText);
        return;
    }
    // The typed address goes into the record unchecked; an empty field is sent as it stands.
    setUserAddress(_email->text());
    ValueMap body{{"user", user()}, {"verify", verifyRecord(_jym->text())}, {"session", session()}};
    post(kBindEndpoint, body, sender, [this](const Value&) {
        notice("绑定邮箱成功");
        backToCentre();
    });
}

void VQUnbundleViewController::jiebanqueding()
{
    view()->endEditing(true);
    std::string stored = host::UserDefaults::standard().stringForKey("userPwd");
    // The check is local and the password is never sent. With no stored digest the check always
    // fails, so unbinding cannot start.
    if (stored.empty() || VQItools::md5(_pwd->text()) != stored) {
        notice("密码错误，请输入正确密码");
        return;
    }
    // Step two is a new controller of the unbind-with-code type; without a navigation controller
    // the tap does nothing further.
    auto step2 = std::make_shared<VQUnbundleViewController>();
    step2->type = kUnbindCode;
    if (NavigationController* navigation = navigationController()) {
        navigation->pushViewController(step2, true);
    }
}

void VQUnbundleViewController::jiechu(Button& sender)
{
    view()->endEditing(true);
    if (!host::isDictionary(user())) {
        notice(VQItools::kNetworkFailureText);
        return;
    }
    ValueMap body{{"user", user()}, {"session", session()}, {"verify", verifyRecord(_jym->text())}};
    post(kUnbindEndpoint, body, sender, [this](const Value&) {
        host::systemLog("解除绑定成功");
        notice("解除绑定成功");
        backToCentre();
    });
}

void VQUnbundleViewController::xiugaimima(Button& sender)
{
    view()->endEditing(true);
    std::string current = _passwordOld->text();
    std::string replacement = _passwordNew->text();
    // The checks run in this order: the new password's format, then that it differs, then the
    // stored digest, then the stored login. A form that fails any of them sends nothing.
    if (!VQItools::checkPassword(replacement)) {
        notice("请输入6-16位字母数字或组合密码");
        return;
    }
    if (replacement == current) {
        notice("新密码不能与当前密码相同");
        return;
    }
    // Where a digest is stored, the typed password must match it.
    std::string stored = host::UserDefaults::standard().stringForKey("userPwd");
    // Without a stored digest the current password is not checked here and goes to the server only
    // as its digest under "g".
    if (!stored.empty() && VQItools::md5(current) != stored) {
        notice("密码错误，请输入正确密码");
        return;
    }
    Value record = user();
    if (!host::isDictionary(record)) {
        notice(VQItools::kNetworkFailureText);
        return;
    }
    // A copy of the stored record: _userResult and "/user.dat" keep their old values after the
    // change.
    ValueMap changed = record.asValueMap();
    changed["f"] = 2;
    changed["g"] = VQItools::md5(current);
    std::string digest = VQItools::md5(replacement);
    changed["b"] = digest;
    ValueMap body{{"user", Value(changed)}, {"session", session()}};
    // The name saved on success is the record's "a" entry, not the "userName" default shown in the
    // label.
    std::string name = host::stringValue(host::member(Value(changed), "a"));
    post(kChangePasswordEndpoint, body, sender, [this, name, digest](const Value&) {
        host::systemLog("修改密码成功");
        view()->endEditing(true);
        notice("修改密码成功");
        // Only the name and the new digest are updated; "userAotoLogin" keeps whatever value it
        // had.
        host::UserDefaults& defaults = host::UserDefaults::standard();
        defaults.setString("userName", name);
        defaults.setString("userPwd", digest);
        defaults.synchronize();
        backToCentre();
    });
}
