#pragma once
// VQAccount: the account SDK's entry point for its host (the payment
// channels). It keeps the app key, the root view controller the account
// screens appear over and the delegate that hears about logins, log-outs and
// the user centre; it starts the login flow, asks the service whether the
// stored login is still valid, logs out there, and shows or hides the
// floating account button.
//
// Requests never block the main loop: loginState and logout run on the
// worker pool and report on the main loop. The signed-in account and its
// session come from "/user.dat" (getUserParam); nothing here logs them.
// Main thread, except loginStateBlocking (worker threads only).

#include "engine/core/Value.h"
#include "host/ui/Geometry.h"
#include "host/ui/ViewController.h"
#include "sdk/account/VQAccountDelegate.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>

class VQAccount {
public:
    // The account SDK's version, sent as {"a": version} in every request.
    static const char* const kVersion;

    static VQAccount& sharedAccount();
    // Destroys the instance (which clears "isLogout") and the login counter;
    // the next sharedAccount() makes a fresh one (tests).
    static void resetForTesting();

    void setupWithAppKey(const std::string& appKey);
    void setRootVc(const std::shared_ptr<host::ui::ViewController>& root);
    const std::shared_ptr<host::ui::ViewController>& rootVc() const { return _rootVc; }
    void setDelegate(const std::shared_ptr<VQAccountDelegate>& delegate);
    std::shared_ptr<VQAccountDelegate> delegate() const;

    // The floating account button.
    void showBuoyView(host::ui::Point point);
    void setBuoyPosition(host::ui::Point point);
    host::ui::Point buoyPosition() const { return _buoyPosition; }
    void showMenuView(const std::shared_ptr<host::ui::ViewController>& controller);
    void dismissBuoyView();

    // Starts the login flow unless isLogin is set: counts the call, sets the
    // user default "isLogout" (false on the first call of the process, true
    // on later ones) and builds the account screens.
    void login();
    // Asks the service whether the stored login is still valid; `completion`
    // gets 1 (valid) or 0 on the main loop.
    void loginState(std::function<void(int valid)> completion);
    // The same, blocking the calling thread for up to 30 s; answers 0 at once
    // (with a log line) when called on the main loop.
    int loginStateBlocking();
    // Logs out at the service; when it confirms, the delegate hears
    // LogOffCallBack on the main loop. Local state is left as it is.
    void logout();
    // Loads userResult, user and session from "/user.dat" (kept when missing).
    void getUserParam();
    // The user centre when the stored login is valid, else the login flow.
    void showSDKCenter();
    // The login screen alone, in a navigation controller over the root.
    void showLoginView();
    std::string version() const { return kVersion; }

    const std::string& appid() const { return _appid; }
    e2d::ValueMap versionDic() const;
    e2d::Value user() const;
    e2d::Value session() const;
    e2d::Value userResult() const;
    // Calls of login that passed its first test in this process.
    static int loginCount();

    // When non-zero, login does nothing; nothing in the SDK sets it.
    int isLogin = 0;
    // Stored only.
    e2d::Value verify;
    std::shared_ptr<host::ui::View> overlayView;
    std::shared_ptr<host::ui::View> buoy;

private:
    VQAccount() = default;
    ~VQAccount();
    // The body of a login-state or log-out request; false (logged) when no
    // login is stored.
    bool requestBody(const e2d::Value& version, e2d::ValueMap& body);
    void presentUserCenter();

    std::shared_ptr<host::ui::ViewController> _rootVc;
    mutable std::mutex _mutex; // guards what worker threads read: the delegate, the user fields, versionDic
    std::shared_ptr<VQAccountDelegate> _delegate;
    e2d::Value _user;
    e2d::Value _session;
    e2d::Value _userResult;
    e2d::ValueMap _versionDic;
    std::string _appid;
    host::ui::Point _buoyPosition;
};
