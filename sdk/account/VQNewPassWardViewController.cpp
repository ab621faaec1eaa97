/*
 * Implements the second step of password recovery on one panel. createTextFields lays out the
 * masked address, a code field with its send button, a new-password field and the back and confirm
 * buttons. getValidCode asks endpoint 4 on a worker for a code, and on success starts a one-second
 * repeating timer; reduceTime counts it down from kCountdownSeconds while the send button stays
 * grey and untouchable. xinmima checks the code length and the password rule, then posts endpoint
 * 7 with the password's digest. On success it stores the name and digest as the auto-login
 * defaults and switches the container to screen 1. Both requests take the account name from the
 * "newpassName" default and the address from userEmail, which viewWillAppear reloads from
 * "userEmail".
 */
#include "sdk/account/VQNewPassWardViewController.h"

#include "host/runtime/Json.h"
#include "host/runtime/Log.h"
#include "host/runtime/MainLoop.h"
#include "host/runtime/UserDefaults.h"
#include "host/ui/ProgressHUD.h"
#include "sdk/account/VQItools.h"

using e2d::Value;
using e2d::ValueMap;
using namespace host::ui;

namespace {

constexpr int kSendCodeEndpoint = 4;
constexpr int kNewPasswordEndpoint = 7;
constexpr double kNewPasswordTimeout = 10.0;
constexpr size_t kMinCodeCharacters = 4;

// The first `count` UTF-8 characters of `text`.
std::string leadingCharacters(const std::string& text, size_t count)
{
    // Steps whole UTF-8 characters and stops at the end of the text, so a count larger than the
    // text answers the whole text; the first 2 characters of "张三@x" are its first 6 bytes.
    size_t end = 0;
    for (size_t taken = 0; taken < count && end < text.size(); ++taken) {
        end += utf8CharacterLength(text, end);
    }
    return text.substr(0, end);
}

size_t characterCount(const std::string& text)
{
    size_t count = 0;
    // Counts characters, not bytes, so a 4-character code passes the minimum even when each
    // character takes 3 bytes.
    for (size_t i = 0; i < text.size(); i += utf8CharacterLength(text, i)) {
        ++count;
    }
    return count;
}

} // namespace

VQNewPassWardViewController::~VQNewPassWardViewController()
{
    // The timer's callback holds only a weak reference; invalidating here also stops the timer
    // from firing after the screen is gone.
    if (_timer) {
        _timer->invalidate();
    }
}

void VQNewPassWardViewController::viewDidLoad()
{
    createTextFields();
    // The password field's top comes to lie 40 points above the keyboard,
    // once the keyboard reaches the field's top.
    _keyboardReach = 0;
    // The password field's top in the view's coordinates: the panel's y plus the field's y inside
    // the panel.
    _currenty = panel()->frame().y() + _passward->frame().y();
    _currentFrame = view()->frame();
}

void VQNewPassWardViewController::createTextFields()
{
    buildPanel("获取校验码", 130, 100);
    Color white = Color::whiteColor();
    Font buttonFont = Font::system(17);
    // Two half-width columns: the caption at x 20 and the masked address at half + 30.
    double half = kPanelWidth / 2 - 20;
    auto caption = vqaccount::makeLabel(Rect(20, 62, half, 30), "邮箱", Font::system(18), white);
    _phoneLabel = vqaccount::makeLabel(Rect(half + 30, 62, half, 30), getPhoneNumber(), Font::system(15), white);
    _bgView = std::make_shared<View>(Rect(10, 95, kPanelWidth - 20, kRowHeight));
    _bgView->setBackgroundColor(white);
    _bgView->setCornerRadius(3);
    // The field leaves 110 points at the right of the white row: a 5-point gap, then the 100-point
    // send button, which ends 5 points before the row's edge.
    _jym = createTextFielfFrame(Rect(5, 0, _bgView->frame().width() - 115, kRowHeight), Font::system(14), "验证码");
    _jym->setSecureTextEntry(true);
    _jym->setClearButtonMode(TextFieldViewMode::WhileEditing);
    _jym->setBackground(vqaccount::stretchableImage("输入框.png"));
    _yzButton = std::make_shared<Button>(ButtonType::Custom, Rect(_jym->frame().maxX() + 5, 2.5, 100, 35));
    _yzButton->setTitle("获取验证码");
    _yzButton->setTitleColor(white);
    _yzButton->titleLabel()->setFont(Font::system(16));
    _yzButton->setAlpha(0.5f);
    _yzButton->setCornerRadius(3);
    // The button starts black and touchable; setCodeButtonReady is the only thing that toggles its
    // touchability during the countdown.
    setCodeButtonReady(true);
    _yzButton->addTarget(this, TouchUpInside, [this](Control& sender) { getValidCode(static_cast<Button&>(sender)); });
    _bgView->addSubview(_jym);
    _bgView->addSubview(_yzButton);
    _passward = createTextFielfFrame(Rect(10, 140, kPanelWidth - 20, kRowHeight), Font::system(14), "请设置新的密码");
    _passward->setSecureTextEntry(true);
    _passward->setClearButtonMode(TextFieldViewMode::WhileEditing);
    _passward->setBackground(vqaccount::stretchableImage("输入框.png"));
    // Two buttons side by side with 10-point margins and gap: at a 300-point panel width each is
    // 135 wide, at x 10 and x 155.
    double buttonY = kPanelHeight - 65.5;
    double buttonWidth = (kPanelWidth - 30) / 2;
    _backButton = createButtonFrame(Rect(10, buttonY, buttonWidth, 45), "按钮1.png", "返回登录", &white, &buttonFont,
                                    [this](Button&) { fanhuidenlu(); });
    _backButton->setCornerRadius(5);
    _okButton = createButtonFrame(Rect(buttonWidth + 20, buttonY, buttonWidth, 45), "按钮2.png", "确定", &white,
                                  &buttonFont, [this](Button& sender) { xinmima(sender); });
    _okButton->setBackgroundColor(vqaccount::orange());
    _okButton->setCornerRadius(5);
    for (const std::shared_ptr<View>& element :
         {std::shared_ptr<View>(caption), std::shared_ptr<View>(_phoneLabel), _bgView,
          std::shared_ptr<View>(_passward), std::shared_ptr<View>(_backButton), std::shared_ptr<View>(_okButton)}) {
        panel()->addSubview(element);
    }
    addPanel();
}

void VQNewPassWardViewController::viewWillAppear(bool)
{
    // Clears HUDs left on this view. The address is re-read on every appearance, so the label
    // follows a change made since the screen loaded.
    ProgressHUD::hideAllHUDsForView(view(), true);
    userEmail = host::UserDefaults::standard().stringForKey("userEmail");
    _phoneLabel->setText(getPhoneNumber());
}

double VQNewPassWardViewController::editedRowY() const
{
    return _passward->frame().y();
}

std::string VQNewPassWardViewController::getPhoneNumber()
{
    if (userEmail.empty()) {
        notice("此账号没有绑定邮箱");
        return std::string();
    }
    // Never more of the name than four characters, even for a short address.
    size_t count = characterCount(userEmail);
    size_t shown = count > 4 ? 4 : count / 2;
    std::string masked = leadingCharacters(userEmail, shown) + "****";
    size_t at = userEmail.find('@');
    // Without an at sign the result is only the prefix and the stars.
    if (at != std::string::npos) {
        masked += userEmail.substr(at);
    }
    return masked;
}

void VQNewPassWardViewController::setCodeButtonReady(bool ready)
{
    _yzButton->setBackgroundColor(ready ? Color::blackColor() : Color::grayColor());
    _yzButton->setUserInteractionEnabled(ready);
}

void VQNewPassWardViewController::getValidCode(Button&)
{
    std::string name = host::UserDefaults::standard().stringForKey("newpassName");
    // Both a name and a bound address are needed; nothing is sent otherwise.
    if (name.empty() || userEmail.empty()) {
        notice("此账号没有绑定邮箱");
        return;
    }
    vqaccount::showBusy();
    // The button is greyed and untouchable before the request, so repeated taps send nothing
    // further while the reply is pending.
    setCodeButtonReady(false);
    ValueMap user{{"a", Value(name)}, {"f", Value(2)}, {"d", Value(userEmail)}};
    ValueMap body{{"user", Value(user)}, {"version", VQItools::versionRecord()}};
    // The worker part captures only the request body, so it touches no controller state; the
    // second part receives the reply code.
    inBackground<int>([body] { return VQItools::replyCode(VQItools::requestEndpoint(kSendCodeEndpoint, body)); },
                      [this](int code) {
                          VQItools::dismissHUDView();
                          // On failure the code's text is shown; code 0 and codes missing from the
                          // table give the network-failure text. The button becomes ready again.
                          if (code != VQItools::kSuccessCode) {
                              VQItools::itmsUserWithCode(code, std::string(), [] { VQItools::dismissHUDView(); });
                              setCodeButtonReady(true);
                              return;
                          }
                          host::systemLog("忘记密码邮箱验证码发送成功");
                          notice("忘记密码邮箱验证码发送成功");
                          // The button waits for the countdown: a second
                          // request would start a second countdown.
                          timeCount = kCountdownSeconds;
                          // A countdown already running is stopped, so only one timer ever
                          // decrements timeCount.
                          if (_timer) {
                              _timer->invalidate();
                          }
                          // The timer holds only a weak handle, so it does not keep the screen
                          // alive, and it stops itself once the screen is gone.
                          std::weak_ptr<ViewController> weak = handle();
                          _timer = host::Timer::scheduled(1.0, true, [weak](host::Timer& timer) {
                              if (auto self = std::static_pointer_cast<VQNewPassWardViewController>(weak.lock())) {
                                  self->reduceTime(timer);
                              } else {
                                  timer.invalidate();
                              }
                          });
                      });
}

void VQNewPassWardViewController::reduceTime(host::Timer& timer)
{
    // The first tick after a successful send turns 60 into 59 and titles the button "59秒后重新获取".
    // The sixtieth tick reaches 0, restores the button and stops the timer.
    --timeCount;
    if (timeCount != 0) {
        setCodeButtonReady(false);
        _yzButton->setTitle(std::to_string(timeCount) + "秒后重新获取");
        return;
    }
    _yzButton->setTitle("重新获取验证码");
    _yzButton->setTitleColor(vqaccount::orange());
    _yzButton->setEnabled(true);
    setCodeButtonReady(true);
    timer.invalidate();
}

void VQNewPassWardViewController::xinmima(Button& sender)
{
    // The tapped button is disabled first; each early return below re-enables it, and the reply
    // handler re-enables it after a request.
    sender.setUserInteractionEnabled(false);
    std::string code = _jym->text();
    std::string password = _passward->text();
    // The code must have at least 4 characters; it is not otherwise checked before sending.
    if (characterCount(code) < kMinCodeCharacters) {
        notice("请输入正确验证码");
        sender.setUserInteractionEnabled(true);
        return;
    }
    if (!VQItools::checkPassword(password)) {
        notice("请输入6-16位字母数字或组合密码");
        sender.setUserInteractionEnabled(true);
        host::systemLog("==密码格式不对");
        return;
    }
    vqaccount::showWindowNotice(vqaccount::kBusyText);
    std::string name = host::UserDefaults::standard().stringForKey("newpassName");
    // Only the digest is sent and later saved; the typed password goes no further than this
    // method.
    std::string digest = VQItools::md5(password);
    ValueMap user{{"a", Value(name)}, {"f", Value(2)}, {"d", Value(userEmail)}, {"b", Value(digest)}};
    ValueMap body{{"user", Value(user)},
                  {"verify", Value(ValueMap{{"a", Value(code)}, {"b", Value(2)}})},
                  {"version", VQItools::versionRecord()}};
    // A weak handle to the button: a reply that arrives after the button is gone changes nothing.
    // The reply handler does not capture the controller.
    std::weak_ptr<View> button = sender.handle();
    // Off the main loop; the button waits for the reply.
    inBackground<int>(
        [body] {
            return VQItools::replyCode(VQItools::requestEndpoint(kNewPasswordEndpoint, body, kNewPasswordTimeout));
        },
        [button, name, digest](int code) {
            auto enableButton = [button] {
                if (std::shared_ptr<View> held = button.lock()) {
                    held->setUserInteractionEnabled(true);
                }
            };
            if (code != VQItools::kSuccessCode) {
                VQItools::itmsUserWithCode(code, std::string(), [] { VQItools::dismissHUDView(); });
                enableButton();
                return;
            }
            VQItools::dismissHUDView();
            // The defaults and the screen switch run on the main loop. "userAotoLogin" is set so
            // the next login can use the new digest.
            host::MainLoop::main().post([enableButton, name, digest] {
                vqaccount::showWindowNotice("修改密码成功");
                host::systemLog("修改密码成功");
                host::UserDefaults& defaults = host::UserDefaults::standard();
                defaults.setString("userName", name);
                defaults.setString("userPwd", digest);
                defaults.setBool("userAotoLogin", true);
                defaults.synchronize();
                enableButton();
                VQItools::sharedItools().onClick(1);
            });
        });
}

void VQNewPassWardViewController::fanhuidenlu()
{
    // Switches the container to screen 3 through the shared container.
    VQItools::sharedItools().onClick(3);
}
