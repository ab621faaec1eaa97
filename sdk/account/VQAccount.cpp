/*
 * Implements the account singleton, which is created lazily behind a process-wide mutex. Its
 * setters also pass the app key and root controller on to VQItools, and its buoy calls go to
 * VQBuoyManager. The login-state and log-out requests share requestBody, which reloads user and
 * session from the cached "/user.dat" before each request. loginState runs the blocking check on
 * the global queue and posts the answer to the main loop. logout reads the service reply off the
 * frame and tells the delegate only when the service confirms it. Fields that worker threads read
 * are copied out under _mutex, not handed out by reference.
 */
#include "sdk/account/VQAccount.h"

#include "host/http/HttpClient.h"
#include "host/runtime/DispatchQueue.h"
#include "host/runtime/Json.h"
#include "host/runtime/Log.h"
#include "host/runtime/MainLoop.h"
#include "host/runtime/UserDefaults.h"
#include "host/ui/NavigationController.h"
#include "sdk/account/VQAccountCenterViewController.h"
#include "sdk/account/VQBuoyManager.h"
#include "sdk/account/VQItools.h"
#include "sdk/account/VQZCViewController.h"
#include "sdk/core/SdkFiles.h"
#include "sdk/core/SdkRequests.h"

#include <atomic>

using e2d::Value;
using e2d::ValueMap;
using namespace host::ui;

// Goes out as the "a" entry of the version record; versionRecord and setupWithAppKey both build
// {"a": kVersion} from it.
const char* const VQAccount::kVersion = "1.2.0";

namespace {

const char* const kUserFile = "/user.dat";
const char* const kIsLogoutKey = "isLogout";
// Indexes passed to getUserCenterPathWithIndex to choose the service path; the log-out index is
// the same one the user centre's log-out uses.
constexpr int kLoginStateEndpoint = 12;
constexpr int kLogoutEndpoint = 11;
// Seconds handed to accountRequest for the log-out request.
constexpr double kLogoutTimeout = 10.0;

// Process-wide and reset only by resetForTesting; login turns the incremented value into
// "isLogout": the first counted call gives 1 (false), the second gives 2 (true).
std::atomic<int> g_loginCount{0};
// Made by the first sharedAccount call and deleted only by resetForTesting; always read and
// written under instanceMutex.
VQAccount* g_account = nullptr;

// Used by loginStateBlocking until setupWithAppKey has stored a record, and by logout every time.
Value versionRecord()
{
    ValueMap version;
    version["a"] = VQAccount::kVersion;
    return Value(std::move(version));
}

std::mutex& instanceMutex()
{
    // Never destroyed, so it stays usable while other statics are torn down at exit; the
    // function-local static makes its first creation thread-safe.
    static std::mutex* m = new std::mutex();
    return *m;
}

} // namespace

VQAccount& VQAccount::sharedAccount()
{
    // Holding the lock means concurrent first calls still create only one instance.
    std::lock_guard<std::mutex> lock(instanceMutex());
    if (!g_account) {
        g_account = new VQAccount();
    }
    return *g_account;
}

void VQAccount::resetForTesting()
{
    std::lock_guard<std::mutex> lock(instanceMutex());
    // Runs the destructor, which writes "isLogout" = false to user defaults.
    delete g_account;
    g_account = nullptr;
    g_loginCount = 0;
}

int VQAccount::loginCount()
{
    return g_loginCount;
}

VQAccount::~VQAccount()
{
    host::UserDefaults& defaults = host::UserDefaults::standard();
    // Destroying the instance, as resetForTesting does, leaves "isLogout" false.
    defaults.setBool(kIsLogoutKey, false);
    defaults.synchronize();
}

void VQAccount::setupWithAppKey(const std::string& appKey)
{
    _appid = appKey;
    VQItools::sharedItools().setAppid(appKey);
    ValueMap version;
    // version() returns kVersion, so this record matches versionRecord(); it is stored under the
    // lock because loginStateBlocking reads it on a worker.
    version["a"] = this->version();
    std::lock_guard<std::mutex> lock(_mutex);
    _versionDic = version;
}

ValueMap VQAccount::versionDic() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _versionDic;
}

void VQAccount::setRootVc(const std::shared_ptr<ViewController>& root)
{
    // _rootVc is not guarded by _mutex: it is set and read on the main thread only.
    _rootVc = root;
    VQItools::sharedItools().setRootVc(root);
}

void VQAccount::setDelegate(const std::shared_ptr<VQAccountDelegate>& delegate)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _delegate = delegate;
}

std::shared_ptr<VQAccountDelegate> VQAccount::delegate() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _delegate;
}

void VQAccount::showBuoyView(Point point)
{
    VQBuoyManager& manager = VQBuoyManager::sharedManager();
    manager.setBuoyPosition(point);
    manager.showBannerMenuView(VQItools::sharedItools().rootVc());
}

void VQAccount::setBuoyPosition(Point point)
{
    _buoyPosition = point;
    VQBuoyManager::sharedManager().setBuoyPosition(point);
}

void VQAccount::showMenuView(const std::shared_ptr<ViewController>& controller)
{
    setRootVc(controller);
    VQBuoyManager::sharedManager().showBannerMenuView(controller);
}

void VQAccount::dismissBuoyView()
{
    VQBuoyManager::sharedManager().dismissBuoyView();
}

void VQAccount::login()
{
    host::systemLog("==login");
    // Any non-zero isLogin makes login a no-op, and that call is not counted.
    if (isLogin != 0) {
        return;
    }
    int count = ++g_loginCount;
    host::UserDefaults& defaults = host::UserDefaults::standard();
    // The first counted call writes false and every later one writes true; for example, the third
    // call has count 3, so "isLogout" becomes true.
    defaults.setBool(kIsLogoutKey, count > 1);
    defaults.synchronize();
    VQItools::sharedItools().login();
}

void VQAccount::getUserParam()
{
    ValueMap file;
    // A missing or unreadable file keeps the earlier user, session and userResult as they were.
    if (!sdk::readPlistDictionary(VQItools::cachesPath(kUserFile), file)) {
        return;
    }
    auto found = file.find("user");
    // A file without "user" gives an empty Value, and user and session are then read from that
    // empty record.
    Value userResult = found == file.end() ? Value() : found->second;
    // The lock is taken only after the file read, so disk work never holds it.
    std::lock_guard<std::mutex> lock(_mutex);
    _userResult = userResult;
    _user = host::member(userResult, "user");
    _session = host::member(userResult, "session");
}

Value VQAccount::user() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _user;
}

Value VQAccount::session() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _session;
}

Value VQAccount::userResult() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _userResult;
}

bool VQAccount::requestBody(const Value& version, ValueMap& body)
{
    // Re-reads the cache on every request, so a login written to "/user.dat" since the last
    // request is picked up.
    getUserParam();
    Value storedUser = user();
    Value storedSession = session();
    // Both must be dictionaries; otherwise no request is made and body is left untouched.
    if (!host::isDictionary(storedUser) || !host::isDictionary(storedSession)) {
        host::systemLog("no stored login; the account service is not asked");
        return false;
    }
    body["user"] = storedUser;
    body["session"] = storedSession;
    body["version"] = version;
    return true;
}

int VQAccount::loginStateBlocking()
{
    // Answers 0, as for an invalid login, when called on the main thread, because the request
    // below waits for its reply.
    if (host::MainLoop::main().isMainThread()) {
        host::systemLog("loginState must not block the main loop; use the asynchronous form");
        return 0;
    }
    // The version record comes from setupWithAppKey; before it, the SDK's own.
    ValueMap recorded = versionDic();
    // An empty record means setupWithAppKey has not run yet, so the SDK's own record is used.
    Value version = recorded.empty() ? versionRecord() : Value(recorded);
    ValueMap body;
    if (!requestBody(version, body)) {
        return 0;
    }
    Value reply = VQItools::requstWithUrl(VQItools::getUserCenterPathWithIndex(kLoginStateEndpoint), body);
    // Only the success code counts as valid; a failed or unanswered request gives 0, the same as
    // an invalid login.
    if (VQItools::replyCode(reply) == VQItools::kSuccessCode) {
        host::systemLog("用户登录成功");
        return 1;
    }
    return 0;
}

void VQAccount::loginState(std::function<void(int)> completion)
{
    // Running on the global queue passes loginStateBlocking's main-thread test; the answer is then
    // posted back to the main loop.
    host::dispatchGlobal([this, completion = std::move(completion)]() mutable {
        int valid = loginStateBlocking();
        host::MainLoop::main().post([valid, completion = std::move(completion)] {
            // A null completion is allowed; the check still runs and its answer is dropped.
            if (completion) {
                completion(valid);
            }
        });
    });
}

void VQAccount::logout()
{
    // The request is built on a worker: reading "/user.dat" is file work.
    host::dispatchGlobal([this] {
        ValueMap body;
        // Without a stored login the log-out ends silently and the delegate hears nothing.
        if (!requestBody(versionRecord(), body)) {
            return;
        }
        host::http::Request request = VQItools::accountRequest(
            VQItools::getUserCenterPathWithIndex(kLogoutEndpoint), body, kLogoutTimeout);
        // An empty URL from accountRequest means no request could be built, so nothing is sent.
        if (request.url.empty()) {
            return;
        }
        sdk::sendReadingOffTheFrame(
            request, request.url,
            [](const sdk::Reply& reply) {
                // Only an answered reply carrying the success code counts as logged off.
                return reply.answered && VQItools::replyCode(reply.json) == VQItools::kSuccessCode;
            },
            [this](bool loggedOff) {
                // A failure is silent; neither outcome touches "/user.dat" or the user defaults.
                if (!loggedOff) {
                    return;
                }
                host::systemLog("注销成功");
                if (std::shared_ptr<VQAccountDelegate> listener = delegate()) {
                    listener->LogOffCallBack();
                }
            });
    });
}

void VQAccount::presentUserCenter()
{
    // Without a root controller there is nothing to present the centre over.
    if (!_rootVc) {
        host::systemLog("the user centre needs a root view controller (setRootVc) first");
        return;
    }
    VQAccountCenterViewController::presentOver(_rootVc, true);
}

void VQAccount::showSDKCenter()
{
    // A valid login (1) opens the user centre; anything else starts login, which does nothing
    // while isLogin is set.
    loginState([this](int valid) {
        if (valid == 0) {
            login();
            return;
        }
        presentUserCenter();
    });
}

void VQAccount::showLoginView()
{
    if (!_rootVc) {
        host::systemLog("the login screen needs a root view controller (setRootVc) first");
        return;
    }
    // Called before the navigation controller is made, so its bar gets the white tint.
    whiteNavigationBars();
    auto screen = std::make_shared<VQZCViewController>();
    screen->setRootViewController(_rootVc);
    auto navigation = std::make_shared<NavigationController>(screen);
    // The same orange that vqaccount::orange() gives.
    navigation->navigationBar()->setTitleColor(Color::rgb255(248, 144, 34, 1));
    _rootVc->presentViewController(navigation, false);
}
