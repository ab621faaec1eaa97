#pragma once
// VQNewPassWardViewController: the new-password screen (screen 4 of the
// container), titled "获取校验码", the second step of password recovery. It
// shows the bound e-mail address (from the default "userEmail") masked, asks
// the server to send a code there (endpoint 4; a 60-second countdown on the
// button follows), and sets the new password with the typed code (endpoint
// 7). On success the account name and the new password's digest become the
// saved login and the login screen comes back. Requests run on the worker
// pool; the tapped button stays disabled until the reply.
// Main thread only.

#include "host/runtime/Timer.h"
#include "sdk/account/VQAccountScreen.h"

class VQNewPassWardViewController : public VQAccountScreen {
public:
    static constexpr int64_t kCountdownSeconds = 60;

    ~VQNewPassWardViewController() override;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    // The masked address: its first four characters, "****", then the
    // address from its first at sign on; "" (with a notice) when none is bound.
    std::string getPhoneNumber();
    void getValidCode(host::ui::Button& sender);
    void reduceTime(host::Timer& timer);
    void xinmima(host::ui::Button& sender);
    void fanhuidenlu();

    host::ui::TextField* jym() const { return _jym.get(); }
    host::ui::TextField* passward() const { return _passward.get(); }
    host::ui::Button* yzButton() const { return _yzButton.get(); }
    host::ui::Button* okButton() const { return _okButton.get(); }
    host::ui::Button* backButton() const { return _backButton.get(); }
    host::ui::Label* phoneLabel() const { return _phoneLabel.get(); }
    host::Timer* timer() const { return _timer.get(); }

    std::string userEmail;
    int64_t timeCount = 0;

protected:
    double editedRowY() const override;

private:
    void createTextFields();
    // The send-code button's looks: ready (black) or waiting (grey).
    void setCodeButtonReady(bool ready);

    std::shared_ptr<host::ui::View> _bgView;
    std::shared_ptr<host::ui::TextField> _jym;
    std::shared_ptr<host::ui::Button> _yzButton;
    std::shared_ptr<host::ui::TextField> _passward;
    std::shared_ptr<host::ui::Label> _phoneLabel;
    std::shared_ptr<host::ui::Button> _okButton;
    std::shared_ptr<host::ui::Button> _backButton;
    std::shared_ptr<host::Timer> _timer;
};
