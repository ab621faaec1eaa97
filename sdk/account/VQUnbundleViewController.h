#pragma once
// VQUnbundleViewController: the user centre's form screens, one class for
// four modes chosen by `type` before the view loads:
//   "绑定邮箱"  bind an e-mail address with an e-mail code (endpoints 4, 8);
//   "邮箱解绑"  unbind, step 1: the account password, checked here against
//              the stored digest; pushes step 2;
//   "解绑邮箱"  unbind, step 2: an e-mail code (endpoints 4, 9);
//   "修改密码"  change the password (endpoint 6): the current password is
//              typed (never shown), the new one must pass the password rule.
// Each request runs on the worker pool while its button waits; its outcome
// shows in a 2-second text notice, and success returns to the user centre.
// The records come from "/user.dat" at every appearance; the file is never
// written here. Main thread only.

#include "host/runtime/Timer.h"
#include "sdk/account/VQAccountScreen.h"

#include "engine/core/Value.h"

class VQUnbundleViewController : public VQFormScreen {
public:
    static constexpr const char* kBind = "绑定邮箱";
    static constexpr const char* kUnbind = "邮箱解绑";
    static constexpr const char* kUnbindCode = "解绑邮箱";
    static constexpr const char* kChangePassword = "修改密码";

    ~VQUnbundleViewController() override;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    // The failure text of a reply: the account error text for 2001-2015,
    // the network text when nothing could be read, else "".
    static std::string failureMessage(const e2d::Value& reply);

    // Actions.
    void bangdingyanz(host::ui::Button& sender);
    void jbGetValidCode(host::ui::Button& sender);
    void reduceTime(host::Timer& timer);
    void okClick(host::ui::Button& sender);
    void jiebanqueding();
    void jiechu(host::ui::Button& sender);
    void xiugaimima(host::ui::Button& sender);

    // The user record and the session of the last login ("/user.dat").
    e2d::Value user() const;
    e2d::Value session() const;

    std::string type;
    std::string userEmail;
    int64_t timeCount = 0;

    host::ui::TextField* email() const { return _email.get(); }
    host::ui::TextField* jym() const { return _jym.get(); }
    host::ui::TextField* pwd() const { return _pwd.get(); }
    host::ui::TextField* passwordOld() const { return _passwordOld.get(); }
    host::ui::TextField* passwordNew() const { return _passwordNew.get(); }
    host::ui::Button* yzButton() const { return _yzButton.get(); }
    host::ui::Button* actionButton() const { return _actionButton.get(); }
    host::ui::Label* accountLabel() const { return _accountLabel.get(); }
    host::ui::Label* emailLabel() const { return _emailLabel.get(); }

private:
    void banding();
    void jieban();
    void jiebanyouxiang();
    void xiugai();
    void addCodeBox(const host::ui::Rect& frame, std::function<void(host::ui::Button&)> action);
    void addActionButton(const host::ui::Rect& frame, const std::string& title, double fontSize,
                         std::function<void(host::ui::Button&)> action);
    std::shared_ptr<host::ui::TextField> addField(const host::ui::Rect& frame, double fontSize,
                                                  const std::string& placeholder);
    // Sets "d" on the user record (kept until the next appearance).
    void setUserAddress(const std::string& address);
    void sendCode(host::ui::Button& sender, const std::string& address, bool binding);
    // Posts `body` to endpoint n while `sender` waits; `done` gets the reply
    // on success, the failure text shows otherwise.
    void post(int endpoint, e2d::ValueMap body, host::ui::Button& sender, std::function<void(const e2d::Value&)> done);
    void setCodeButtonReady(bool ready);
    void backToCentre();

    e2d::ValueMap _userResult;
    std::shared_ptr<host::ui::TextField> _email;
    std::shared_ptr<host::ui::TextField> _jym;
    std::shared_ptr<host::ui::TextField> _pwd;
    std::shared_ptr<host::ui::TextField> _passwordOld;
    std::shared_ptr<host::ui::TextField> _passwordNew;
    std::shared_ptr<host::ui::Button> _yzButton;
    std::shared_ptr<host::ui::Button> _actionButton;
    std::shared_ptr<host::ui::Label> _accountLabel;
    std::shared_ptr<host::ui::Label> _emailLabel;
    std::shared_ptr<host::Timer> _timer;
};
