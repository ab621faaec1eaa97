#pragma once
// VQItools: the account SDK's shared tools and its screen container.
//
// Class operations: the one way every account screen talks to the account
// service (a blocking JSON POST to the URL of an endpoint number), the
// message box that turns a reply code into its text, MD5 and the password
// rule, the account bundle's files and the one-key property-list save.
// The instance (sharedItools) holds the container that shows the four
// login-flow screens (login, registration, forgotten password, new password)
// as children of the game's root view controller and switches between them.
//
// The account service's address is "url" of "account" in
// VQAccount.bundle/account.json, read on every request. Its replies carry
// their code in "result" → "a", 2000 meaning success; a reply that is not
// JSON, has no code or has a code not in the table counts as a network
// failure.
//
// requstWithUrl blocks, so it runs on worker threads (never the main loop);
// the message box and the container work on the main loop. Files:
// "/account.dat" (saved accounts) and "/user.dat" (the signed-in account) in
// the caches folder, owner-only.

#include "engine/core/Value.h"
#include "host/http/HttpTypes.h"
#include "host/runtime/NotificationCenter.h"
#include "host/ui/Geometry.h"
#include "host/ui/Image.h"
#include "host/ui/ViewController.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>

class VQZCViewController;
class VQZCHMViewController;
class VQNewPassWardViewController;
class VQForgetPassWardViewController;

namespace host {
namespace ui {
class ProgressHUD;
}
} // namespace host

class VQItools {
public:
    // Reply code of success.
    static constexpr int kSuccessCode = 2000;
    // Seconds an account request may take.
    static constexpr double kRequestTimeout = 30.0;
    // The text of every failure without a text of its own.
    static const char* const kNetworkFailureText;
    // Version record sent in every account request.
    static const char* const kAccountVersion;

    static VQItools& sharedItools();
    // Takes the container down and forgets the root, app id and the
    // orientation registration: the state of a new process (tests).
    static void resetForTesting();

    // --- Requests ---------------------------------------------------------
    // POSTs `param` as pretty-printed JSON (header "Content-Type: text/html",
    // 30 s) and answers the parsed reply, NONE when no data came back (logged)
    // or the data is not JSON. Blocks the calling thread.
    static e2d::Value requstWithUrl(const std::string& url, const e2d::ValueMap& param);
    // The same with a time-out of the sender's own.
    static e2d::Value requstWithUrl(const std::string& url, const e2d::ValueMap& param, double timeoutSeconds);
    // The body of account endpoint n's request and its parsed reply, as
    // requstWithUrl sends it (a time-out of `timeoutSeconds`).
    static e2d::Value requestEndpoint(int n, const e2d::ValueMap& param, double timeoutSeconds = kRequestTimeout);
    // The request requstWithUrl sends (also used by senders that post with a
    // time-out of their own).
    static host::http::Request accountRequest(const std::string& url, const e2d::ValueMap& param,
                                              double timeoutSeconds);
    // "<base>/vq/user/app/<n>/0/0"; "" when the bundle file cannot be read.
    static std::string getUserCenterPathWithIndex(int n);
    // The reply's code ("result" → "a" read as an integer); 0 for a reply
    // that is NONE, not a dictionary or has no code.
    static int replyCode(const e2d::Value& reply);
    // {"a": "1.2.0"}: the version record of every account request.
    static e2d::Value versionRecord();
    // The text shown for a reply code (the network-failure text for 0 and
    // every code the table lacks).
    static std::string textForCode(int code);

    // --- Tools --------------------------------------------------------------
    // MD5 of the text (up to its first NUL byte) as 32 lower-case hex digits.
    static std::string md5(const std::string& text);
    // 6 to 16 ASCII letters or digits, nothing else.
    static bool checkPassword(const std::string& password);
    // Shows the code's text (or, for code 0, `message` beside a spinner when
    // one is given) in a progress HUD over the key window for 2 s, after
    // hiding the HUD shown there last (for codes other than 0). Runs on the
    // main loop; `successed` is accepted and not called.
    static void itmsUserWithCode(int code, const std::string& message = std::string(),
                                 std::function<void()> successed = nullptr);
    // Hides, on the main loop, the key window's most recent progress HUD.
    static void dismissHUDView();
    // {key: result} as the whole new content of `path` (owner-only, atomic);
    // false and nothing written for a NONE result.
    static bool savaConfigWithResustl(const e2d::Value& result, const std::string& path, const std::string& key);
    // resources/VQAccount.bundle/<name>; the file need not exist.
    static std::string getFilePath(const std::string& name);
    // Null for a null image.
    static std::shared_ptr<host::ui::Image> resizableImage(const std::shared_ptr<host::ui::Image>& image);
    // A dimmed 100 x 100 box with a spinner over the root view controller's
    // view, and its removal.
    static void showloadingView();
    static void dismissLoadingView();
    // The caches-folder path of one of the account files ("/user.dat").
    static std::string cachesPath(const std::string& fileName);

    // A successful login or registration, as the account screens keep it.
    struct SignedIn {
        std::string accountName; // the name as typed: the saved-accounts entry and the user record
        std::string userName;    // the "userName" default (a registration keeps the server's name)
        std::string passwordDigest; // md5 of the password: what login sends; never the typed password
        e2d::Value session;      // the reply's "session"
        bool remember = false;   // keep the digest for the next login
    };
    // Moves the account to the front of the saved accounts ("/account.dat"),
    // writes the user record ("/user.dat"), and sets the user defaults
    // "userName", "userPwd" (the digest, or removed when not remembered) and
    // "userAotoLogin", synchronised. Files are owner-only and replaced whole;
    // nothing but the digest of a password is kept. Any thread (one at a time).
    static void saveSignedInAccount(const SignedIn& account);

    // --- Instance -------------------------------------------------------------
    // "<base>/vq/user/app/vcImage"; "" when the bundle file cannot be read.
    std::string UserCodeImg() const;
    // The saved accounts, read again from "/account.dat" on every call (an
    // empty list when the file or key is missing). The copy is the caller's:
    // changes reach the disk only through a save of the list.
    e2d::ValueVector Accounts();

    // Builds the container on the root view controller and shows the login
    // screen (posted to the main loop).
    void login();
    // 1-4: switch to that screen (0.1 s cross-dissolve); 5: take all four
    // screens off; anything else: nothing.
    void onClick(int screen);
    void deviceOrientationDidChange(const host::Notification& notification);

    // Properties.
    const std::shared_ptr<VQZCViewController>& firstVC() const { return _firstVC; }
    const std::shared_ptr<VQZCHMViewController>& secondVC() const { return _secondVC; }
    const std::shared_ptr<VQForgetPassWardViewController>& thirdVC() const { return _thirdVC; }
    const std::shared_ptr<VQNewPassWardViewController>& passVC() const { return _passVC; }
    host::ui::ViewController* currentVC() const { return _currentVC.get(); }
    bool isAddObserver() const { return _isAddObserver; }
    const std::shared_ptr<host::ui::ViewController>& rootVc() const { return _rootVc; }
    void setRootVc(const std::shared_ptr<host::ui::ViewController>& root) { _rootVc = root; }
    std::string appid() const;
    void setAppid(const std::string& appid);
    // The password the one-tap registration offered, for the registration
    // screen: kept in memory only, never in the defaults or a file.
    std::string offeredPassword() const;
    void setOfferedPassword(const std::string& password);
    const std::string& ImgData() const { return _imgData; }
    void setImgData(const std::string& data) { _imgData = data; }
    // The loading view while it is shown.
    host::ui::View* view() const { return _view.lock().get(); }

    // Stored only.
    bool isOpen = false;
    bool isOpenLog = false;
    int index = 0;
    std::shared_ptr<host::ui::View> contentView;
    std::shared_ptr<host::ui::ViewController> oldVC;
    std::shared_ptr<host::ui::ProgressHUD> HUD;

private:
    VQItools() = default;
    std::shared_ptr<host::ui::ViewController> screen(int number) const;

    std::shared_ptr<VQZCViewController> _firstVC;
    std::shared_ptr<VQZCHMViewController> _secondVC;
    std::shared_ptr<VQNewPassWardViewController> _passVC;
    std::shared_ptr<VQForgetPassWardViewController> _thirdVC;
    bool _isAddObserver = false;
    std::shared_ptr<host::ui::ViewController> _rootVc;
    mutable std::mutex _mutex; // guards _appid, _offeredPassword and _accounts (worker threads use them)
    std::string _appid;
    std::string _offeredPassword;
    e2d::ValueVector _accounts;
    std::string _imgData;
    std::shared_ptr<host::ui::ViewController> _currentVC;
    std::weak_ptr<host::ui::View> _view;
};
