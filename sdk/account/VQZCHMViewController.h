#pragma once
// VQZCHMViewController: the account SDK's registration screen (screen 2 of
// the container), titled "快速注册". It shows the account name and password
// that the one-tap registration got from the server (the name from the
// defaults, the password from memory), lets the player keep or change them,
// and registers them (endpoint 17). After a successful registration it saves
// a picture of the screen, on which the name and password can be read, to
// the photo album (an owner-only folder), records the account as the last
// login (the password's digest only), tells the delegate of the registration
// and then of a login, and closes the account screens.
// Main thread only.

#include "sdk/account/VQAccountScreen.h"

class VQZCHMViewController : public VQAccountScreen {
public:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    // 6 to 50 characters: a letter or digit, then letters, digits, '-', '@',
    // '.' or '_'.
    static bool checkAccountName(const std::string& name);

    void gxClick(host::ui::Button& sender);
    void buzhuce();
    void zhuce(host::ui::Button& sender);
    // Renders the key window's root view into the photo album; false when
    // there is nothing to render or the image could not be written.
    bool saveScreenshot();

    host::ui::TextField* account() const { return _account.get(); }
    host::ui::TextField* pwd() const { return _pwd.get(); }
    host::ui::Button* termsBox() const { return _termsBox.get(); }
    host::ui::Button* fhBtn() const { return _fhBtn.get(); }
    host::ui::Button* landBtn() const { return _landBtn.get(); }
    host::ui::View* accountBg() const { return _accountBg.get(); }
    host::ui::View* passwordBg() const { return _passwordBg.get(); }

    // The terms box is ticked.
    bool xz = true;
    // The name the registration reply returned.
    std::string UserName;

protected:
    double editedRowY() const override;

private:
    void zccreateTextFields();

    std::shared_ptr<host::ui::View> _accountBg;
    std::shared_ptr<host::ui::View> _passwordBg;
    std::shared_ptr<host::ui::TextField> _account;
    std::shared_ptr<host::ui::TextField> _pwd;
    std::shared_ptr<host::ui::Button> _termsBox;
    std::shared_ptr<host::ui::Button> _fhBtn;
    std::shared_ptr<host::ui::Button> _landBtn;
};
