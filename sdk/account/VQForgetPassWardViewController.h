#pragma once
// VQForgetPassWardViewController: the forgotten-password screen (screen 3 of
// the container), titled "找回密码": the account name and the characters of
// a picture code (a server-made image on the picture-code button). The
// server checks the picture code (endpoint 14), then looks up the account's
// bound e-mail address (endpoint 13); with one, the address and the account
// name go to the defaults "userEmail" and "newpassName" and the new-password
// screen comes (screen 4). Requests run on the worker pool.
// Main thread only.

#include "sdk/account/VQAccountScreen.h"

#include "engine/core/Value.h"

class VQForgetPassWardViewController : public VQAccountScreen {
public:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    // Loads a picture code; `sender` is the picture-code button when tapped.
    void getyanz(host::ui::Button* sender);
    // The picture-code check, then the look-up.
    void wanji(host::ui::Button& sender);
    void fanhui();
    std::string versionName() const { return "1.2.0"; }

    void textFieldDidBeginEditing(host::ui::TextField& field) override;

    host::ui::TextField* account() const { return _account.get(); }
    host::ui::TextField* code() const { return _code.get(); }
    host::ui::Button* yzButton() const { return _yzButton.get(); }
    host::ui::Button* backButton() const { return _backButton.get(); }
    host::ui::Button* confirmButton() const { return _confirmButton.get(); }

    int currentTextField = 0;
    std::string accountText;
    // The records of the running recovery.
    e2d::Value user;
    e2d::Value verify;

protected:
    double editedRowY() const override;

private:
    void createTextFields();

    std::shared_ptr<host::ui::TextField> _account;
    std::shared_ptr<host::ui::TextField> _code;
    std::shared_ptr<host::ui::Button> _yzButton;
    std::shared_ptr<host::ui::Button> _backButton;
    std::shared_ptr<host::ui::Button> _confirmButton;
};
