/*
 * Shared account-SDK singleton plus static helpers. It builds service URLs from the base address
 * in the bundle's account.json, posts JSON and reads reply codes, turns codes into texts, and
 * shows messages on the key window. It also stores signed-in accounts in the caches folder and the
 * defaults. It runs a four-screen container under the root view controller: login builds screens 1
 * to 4 as children and shows screen 1, onClick cross-fades between them or tears them all down
 * (5), and an orientation change rebuilds the container. _mutex guards appid, the offered password
 * and the accounts cache.
 */
#include "sdk/account/VQItools.h"

#include "host/device/DeviceInfo.h"
#include "host/runtime/Json.h"
#include "host/runtime/Log.h"
#include "host/runtime/MainLoop.h"
#include "host/runtime/Paths.h"
#include "host/runtime/UserDefaults.h"
#include "host/ui/ImageView.h"
#include "host/ui/ProgressHUD.h"
#include "host/ui/Window.h"
#include "sdk/account/VQForgetPassWardViewController.h"
#include "sdk/account/VQNewPassWardViewController.h"
#include "sdk/account/VQZCHMViewController.h"
#include "sdk/account/VQZCViewController.h"
#include "sdk/core/Md5.h"
#include "sdk/core/SdkFiles.h"
#include "sdk/core/SdkRequests.h"
#include "sdk/core/SdkServers.h"

#include <cstring>

using e2d::Value;
using e2d::ValueMap;
using e2d::ValueVector;
using namespace host::ui;

const char* const VQItools::kNetworkFailureText = "您的网络好像不太给力哦";
const char* const VQItools::kAccountVersion = "1.2.0";

namespace {

// account.json is read from this resource folder. The accounts and user files sit in the caches
// folder, each under a single key.
const char* const kBundleFolder = "VQAccount.bundle";
const char* const kConfigFile = "account.json";
const char* const kAccountsFile = "/account.dat";
const char* const kAccountsKey = "accounts";
const char* const kUserFile = "/user.dat";
constexpr double kMessageSeconds = 2.0;
constexpr double kSwitchSeconds = 0.1;
constexpr int kPasswordMin = 6;
constexpr int kPasswordMax = 16;

// Screen numbers of the container.
enum Screen { kLogin = 1, kRegistration = 2, kForgotten = 3, kNewPassword = 4, kTearDown = 5 };

struct CodeText {
    int code;
    const char* text;
};

// Searched by textForCode. A code not listed gives kNetworkFailureText.
const CodeText kCodeTexts[] = {
    {2001, "登陆失败"},
    {2002, "获取邮箱校验码失败"},
    {2003, "必要参数缺失"},
    {2004, "不存在用户"},
    {2005, "用户未登录"},
    {2006, "用户名或密码错误"},
    {2007, "内部错误"},
    {2008, "校验码验证失败"},
    {2009, "校验码发送次数超限"},
    {2010, "手机号码或游箱已绑定，无法绑定"},
    {2011, "param is null"},
    {2012, "未绑定邮箱"},
    {2013, "账号错误，请输入正确账号"},
    {2014, "邮箱格式错误，请输入正确邮箱"},
    {2015, "手机格式错误，请输入正确手机号"},
    {2016, "验证码错误"},
};

// The message box's steps run one at a time, as under the class's lock.
std::mutex& messageBoxLock()
{
    // The mutex is allocated once and never freed, so it stays usable during static destruction.
    // itmsUserWithCode holds it while it builds each message box.
    static std::mutex* lock = new std::mutex();
    return *lock;
}

// The account service's base address from the bundle file; false when the
// file cannot be read or holds no address. A plain-http address is used but
// logged.
bool accountBaseURL(std::string& base)
{
    Value config;
    bool exists = false;
    // A missing file returns false without a log line. Only a file that exists but cannot be read
    // is logged.
    if (!sdk::readJsonFile(VQItools::getFilePath(kConfigFile), config, &exists)) {
        if (exists) {
            host::systemLog("%s cannot be used; the account service has no address", kConfigFile);
        }
        return false;
    }
    const Value& url = host::member(config, "account", "url");
    if (!host::isString(url) || url.asString().empty()) {
        host::systemLog("%s holds no account.url; the account service has no address", kConfigFile);
        return false;
    }
    base = url.asString();
    sdk::servers::checkSecure(base, "account service");
    return true;
}

Window* keyWindow()
{
    return Application::shared().keyWindow();
}

} // namespace

VQItools& VQItools::sharedItools()
{
    // The instance is never freed either, so every caller shares one object for the whole process.
    static VQItools* tools = new VQItools();
    return *tools;
}

void VQItools::resetForTesting()
{
    VQItools& tools = sharedItools();
    // The container is torn down first, so the screens leave the root view controller before their
    // pointers are dropped.
    tools.onClick(kTearDown);
    host::NotificationCenter::defaultCenter().removeObserver(&tools);
    tools._isAddObserver = false;
    tools._firstVC.reset();
    tools._secondVC.reset();
    tools._thirdVC.reset();
    tools._passVC.reset();
    tools._rootVc.reset();
    tools._view.reset();
    tools.setAppid(std::string());
    tools.setOfferedPassword(std::string());
    std::lock_guard<std::mutex> lock(tools._mutex);
    tools._accounts.clear();
}

// --- Requests -------------------------------------------------------------

host::http::Request VQItools::accountRequest(const std::string& url, const ValueMap& param, double timeoutSeconds)
{
    return sdk::jsonPost(url, Value(param), timeoutSeconds);
}

Value VQItools::requstWithUrl(const std::string& url, const ValueMap& param)
{
    return requstWithUrl(url, param, kRequestTimeout);
}

Value VQItools::requestEndpoint(int n, const ValueMap& param, double timeoutSeconds)
{
    return requstWithUrl(getUserCenterPathWithIndex(n), param, timeoutSeconds);
}

Value VQItools::requstWithUrl(const std::string& url, const ValueMap& param, double timeoutSeconds)
{
    // Both failures, no answer or a body that is not JSON, are logged and return a null Value.
    // replyCode then reads from that null Value.
    sdk::Reply reply = sdk::sendAndRead(accountRequest(url, param, timeoutSeconds), url);
    if (!reply.answered) {
        host::systemLog("%s", kNetworkFailureText);
        return Value();
    }
    if (!reply.parsed) {
        host::systemLog("the account service's reply is not JSON");
        return Value();
    }
    return reply.json;
}

std::string VQItools::getUserCenterPathWithIndex(int n)
{
    std::string base;
    if (!accountBaseURL(base)) {
        return std::string();
    }
    // A base of "<base>" and n 14 give "<base>/vq/user/app/14/0/0". Without a usable base the path
    // is empty.
    return base + "/vq/user/app/" + std::to_string(n) + "/0/0";
}

int VQItools::replyCode(const Value& reply)
{
    // The reply code sits at result.a.
    return host::intValue(host::member(reply, "result", "a"));
}

Value VQItools::versionRecord()
{
    return Value(ValueMap{{"a", Value(kAccountVersion)}});
}

std::string VQItools::textForCode(int code)
{
    for (const CodeText& entry : kCodeTexts) {
        if (entry.code == code) {
            return entry.text;
        }
    }
    return kNetworkFailureText;
}

// --- Tools -----------------------------------------------------------------

std::string VQItools::md5(const std::string& text)
{
    return sdk::md5Hex(text.data(), std::strlen(text.c_str()));
}

bool VQItools::checkPassword(const std::string& password)
{
    // Only 6 to 16 ASCII letters or digits pass. "abc12" fails on length, "abc_123" fails on the
    // underscore, and "abc123" passes.
    if (password.size() < kPasswordMin || password.size() > kPasswordMax) {
        return false;
    }
    for (char c : password) {
        bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        bool digit = c >= '0' && c <= '9';
        if (!letter && !digit) {
            return false;
        }
    }
    return true;
}

void VQItools::itmsUserWithCode(int code, const std::string& message, std::function<void()> successed)
{
    // The box is built later on the main loop, so workers may call this. A nonzero code first
    // hides the indicator already on the window.
    host::MainLoop::main().post([code, message] {
        std::lock_guard<std::mutex> lock(messageBoxLock());
        Window* window = keyWindow();
        if (!window) {
            host::systemLog("no key window to show the account message on");
            return;
        }
        if (code != 0) {
            // A loading indicator the screen showed goes away first.
            ProgressHUD::hideHUDForView(window, true);
        }
        std::string text = textForCode(code);
        if (code == 2014) {
            host::systemLog("%s", text.c_str());
        }
        std::shared_ptr<ProgressHUD> hud = ProgressHUD::showHUDAddedTo(window, true);
        hud->setMode(ProgressHUD::Mode::Text);
        // Only code 0 with a non-empty message shows that message beside a spinner. Every other
        // call shows the code's text alone. Either box hides after two seconds.
        if (code == 0 && !message.empty()) {
            text = message;
            hud->setMode(ProgressHUD::Mode::Indeterminate);
        }
        hud->setLabelText(text);
        hud->hide(true, kMessageSeconds);
    });
}

void VQItools::dismissHUDView()
{
    // Because the hide is posted, it runs after any message boxes posted before it.
    host::MainLoop::main().post([] {
        if (Window* window = keyWindow()) {
            ProgressHUD::hideHUDForView(window, true);
        }
    });
}

bool VQItools::savaConfigWithResustl(const Value& result, const std::string& path, const std::string& key)
{
    return sdk::saveOneKeyPlist(result, path, key);
}

std::string VQItools::getFilePath(const std::string& name)
{
    return host::paths::resourceFile(kBundleFolder, name);
}

std::shared_ptr<Image> VQItools::resizableImage(const std::shared_ptr<Image>& image)
{
    // The 25-point top and bottom caps and 10-point side caps keep their size while the middle
    // stretches. A null image gives null.
    return image ? image->resizableImage(EdgeInsets(25, 10, 25, 10), ImageResizingMode::Stretch) : nullptr;
}

void VQItools::showloadingView()
{
    VQItools& tools = sharedItools();
    // With no root view controller set, no box is shown.
    if (!tools._rootVc) {
        host::systemLog("no root view controller to show the loading view over");
        return;
    }
    auto box = std::make_shared<View>(Rect(0, 0, 100, 100));
    box->setBackgroundColor(Color::blackColor());
    box->setAlpha(0.3f);
    auto spinner = std::make_shared<ActivityIndicatorView>(ActivityIndicatorView::Style::WhiteLarge);
    spinner->setFrame(Rect(0, 0, 50, 50));
    spinner->setColor(Color::grayColor());
    spinner->setCenter(Point(50, 50));
    spinner->startAnimating();
    box->addSubview(spinner);
    View* rootView = tools._rootVc->view();
    box->setCenter(rootView->center());
    // Flexible margins keep the box centred when the root view resizes. Only the latest box is
    // kept in _view, so dismissLoadingView removes that one.
    box->setAutoresizingMask(FlexibleLeftMargin | FlexibleRightMargin | FlexibleTopMargin | FlexibleBottomMargin);
    rootView->addSubview(box);
    tools._view = box;
}

void VQItools::dismissLoadingView()
{
    if (std::shared_ptr<View> box = sharedItools()._view.lock()) {
        box->removeFromSuperview();
    }
}

std::string VQItools::cachesPath(const std::string& fileName)
{
    return sdk::cachesFilePath(fileName);
}

void VQItools::saveSignedInAccount(const SignedIn& account)
{
    // Two logins finishing together must not lose one's saved-accounts entry.
    static std::mutex* saving = new std::mutex();
    std::lock_guard<std::mutex> lock(*saving);

    ValueMap record{{"a", Value(account.accountName)}};
    // The password digest is stored only when the account is remembered. The "userPwd" default is
    // set or removed to match.
    if (account.remember) {
        record["b"] = account.passwordDigest;
    }
    ValueMap user{{"session", account.session}, {"user", Value(record)}};

    // Moves the account to the front of the list. Signing in B with [A, B, C] saved gives [B, A,
    // C]. A new name goes first, and only the first entry with that name is removed.
    ValueVector accounts = sharedItools().Accounts();
    for (auto it = accounts.begin(); it != accounts.end(); ++it) {
        const Value& name = host::member(*it, "a");
        if (host::isString(name) && name.asString() == account.accountName) {
            accounts.erase(it);
            break;
        }
    }
    accounts.insert(accounts.begin(), Value(record));
    savaConfigWithResustl(Value(accounts), cachesPath(kAccountsFile), kAccountsKey);
    savaConfigWithResustl(Value(user), cachesPath(kUserFile), "user");

    host::UserDefaults& defaults = host::UserDefaults::standard();
    defaults.setString("userName", account.userName);
    if (account.remember) {
        defaults.setString("userPwd", account.passwordDigest);
    } else {
        defaults.removeObject("userPwd");
    }
    defaults.setBool("userAotoLogin", account.remember);
    defaults.synchronize();
}

// --- Instance ----------------------------------------------------------------

std::string VQItools::UserCodeImg() const
{
    std::string base;
    if (!accountBaseURL(base)) {
        return std::string();
    }
    return base + "/vq/user/app/vcImage";
}

ValueVector VQItools::Accounts()
{
    ValueMap file;
    // A missing file, or a key that is not a list, gives an empty list. The result also refreshes
    // _accounts under _mutex.
    sdk::readPlistDictionary(cachesPath(kAccountsFile), file);
    ValueVector accounts;
    auto found = file.find(kAccountsKey);
    if (found != file.end() && found->second.getType() == Value::Type::VECTOR) {
        accounts = found->second.asValueVector();
    }
    std::lock_guard<std::mutex> lock(_mutex);
    _accounts = accounts;
    return accounts;
}

std::string VQItools::appid() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _appid;
}

void VQItools::setAppid(const std::string& appid)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _appid = appid;
}

std::string VQItools::offeredPassword() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _offeredPassword;
}

void VQItools::setOfferedPassword(const std::string& password)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _offeredPassword = password;
}

std::shared_ptr<ViewController> VQItools::screen(int number) const
{
    switch (number) {
    case kLogin:
        return _firstVC;
    case kRegistration:
        return _secondVC;
    case kForgotten:
        return _thirdVC;
    case kNewPassword:
        return _passVC;
    default:
        return nullptr;
    }
}

void VQItools::login()
{
    // The work is posted to the main loop, and the orientation observer is added only once. If no
    // root view controller is set yet, nothing is built.
    host::MainLoop::main().post([this] {
        if (!_isAddObserver) {
            host::NotificationCenter::defaultCenter().addObserver(
                this, host::kOrientationDidChangeNotification,
                [this](const host::Notification& notification) { deviceOrientationDidChange(notification); });
            _isAddObserver = true;
        }
        if (!_rootVc) {
            host::systemLog("the account screens need a root view controller (setRootVc) first");
            return;
        }
        // A container still up (a second login) is taken down first, so the
        // old screens do not stay behind the new ones.
        if (_currentVC) {
            onClick(kTearDown);
        }
        // Asking for each view builds it before the next assignments.
        _firstVC = std::make_shared<VQZCViewController>();
        _firstVC->view()->setTag(kLogin);
        _firstVC->setRootViewController(_rootVc);
        _firstVC->setAppid(appid());
        _secondVC = std::make_shared<VQZCHMViewController>();
        _secondVC->view()->setTag(kRegistration);
        _thirdVC = std::make_shared<VQForgetPassWardViewController>();
        _thirdVC->view()->setTag(kForgotten);
        _passVC = std::make_shared<VQNewPassWardViewController>();
        _passVC->view()->setTag(kNewPassword);
        // All four screens become children in order 1 to 4. Only screen 1's view goes onto the
        // root view, and onClick brings the others in with transitions.
        for (int number = kLogin; number <= kNewPassword; ++number) {
            _rootVc->addChildViewController(screen(number));
        }
        _rootVc->view()->addSubview(_firstVC->viewHandle());
        _currentVC = _firstVC;
    });
}

void VQItools::onClick(int number)
{
    if (number == kTearDown) {
        // Each screen leaves its parent. Its view is removed only if it was loaded, so no view is
        // built just to be removed. The screens stay in their members, but with no current screen
        // onClick then only logs and ignores switches.
        for (int n = kLogin; n <= kNewPassword; ++n) {
            if (std::shared_ptr<ViewController> s = screen(n)) {
                s->willMoveToParentViewController(nullptr);
                if (s->isViewLoaded()) {
                    s->view()->removeFromSuperview();
                }
                s->removeFromParentViewController();
            }
        }
        _currentVC.reset();
        return;
    }
    std::shared_ptr<ViewController> target = screen(number);
    // An unknown number, or the screen already shown, changes nothing.
    if (!target || target == _currentVC) {
        return;
    }
    if (!_currentVC || !_rootVc) {
        host::systemLog("no account screen is shown; switch to screen %d ignored", number);
        return;
    }
    std::shared_ptr<ViewController> from = _currentVC;
    // The new screen counts as current from the start of the transition, so
    // that a switch or a tear-down during its 0.1 s acts on the screen shown.
    _currentVC = target;
    _rootVc->transitionFromViewController(from.get(), target.get(), kSwitchSeconds, TransitionCrossDissolve,
                                          nullptr, nullptr);
}

void VQItools::deviceOrientationDidChange(const host::Notification&)
{
    // Only portrait and the two landscape orientations rebuild, and only when the whole container
    // exists and is shown. The teardown happens now, and the new screens come on a later turn of
    // the main loop because login posts its work.
    switch (host::device::orientation()) {
    case host::DeviceOrientation::Portrait:
    case host::DeviceOrientation::LandscapeLeft:
    case host::DeviceOrientation::LandscapeRight:
        break;
    default:
        return; // face up or down, upside down, unknown
    }
    if (_currentVC && _firstVC && _secondVC && _thirdVC && _passVC) {
        onClick(kTearDown);
        login();
    }
}
