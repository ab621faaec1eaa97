#pragma once
// VQZCViewController: the account SDK's login screen (screen 1 of the
// container): a dark 320 x 260 panel with the account row (and its drop-down
// of saved accounts), the password row, the "记住密码" box and the buttons
// "快速注册" (one-tap registration), "登录" and "忘记密码?".
//
// What it remembers: the last account name, and, when the player chose to
// remember it, the digest of the password (never the password itself), shown
// as six bullets; a login made while the field still shows them sends the
// stored digest. A screen built with a name and a remembered digest, on the
// first login request of the process, logs in by itself.
//
// Requests run on the worker pool; the login button stays disabled until
// the reply. Main thread only.

#include "host/ui/TableView.h"
#include "sdk/account/VQAccountScreen.h"

#include "engine/core/Value.h"

class VQZCViewController : public VQAccountScreen,
                           public host::ui::TableViewDataSource,
                           public host::ui::TableViewDelegate {
public:
    // Row heights of the saved-accounts list for 1, 2 and 3 or more entries.
    static constexpr double kListRowHeight = 44;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    // Button actions.
    void login(host::ui::Button& sender);
    void zhuce(host::ui::Button& sender);
    void fogetPwd();
    // The remember box, the drop-down button and the list's closing.
    void gxClick(host::ui::Button& sender);
    void xiala(host::ui::Button& sender);
    void remove();

    // The saved accounts (read from the accounts file on every call).
    e2d::ValueVector Accounts() const;

    // The saved-accounts table.
    int numberOfRows(host::ui::TableView& table, int section) override;
    std::shared_ptr<host::ui::TableViewCell> cellForRow(host::ui::TableView& table,
                                                        const host::ui::IndexPath& indexPath) override;
    void didSelectRow(host::ui::TableView& table, const host::ui::IndexPath& indexPath) override;

    void textFieldDidBeginEditing(host::ui::TextField& field) override;

    // Elements.
    host::ui::TextField* account() const { return _account.get(); }
    host::ui::TextField* pwd() const { return _pwd.get(); }
    host::ui::Button* gouBtn() const { return _gouBtn.get(); }
    host::ui::Button* xialaButton() const { return _xiala.get(); }
    host::ui::Button* loginBtn() const { return _loginBtn.lock().get(); }
    host::ui::Button* registerBtn() const { return _registerBtn.get(); }
    host::ui::Button* forgotBtn() const { return _forgotBtn.get(); }
    host::ui::View* accountBg() const { return _accountBg.get(); }
    host::ui::View* passwordBg() const { return _passwordBg.get(); }
    host::ui::View* xlview() const { return _xlview.get(); }
    host::ui::ImageView* jiantou() const { return _jiantou.get(); }

    // State.
    bool flag = true;
    bool aotoLogin = false;
    bool isLogout = false;
    bool isAutoLogin = false;
    int currentTextField = 0;
    std::string accountText;
    // The stored password digest of the shown account ("" when none).
    std::string pwdText;
    // What the password field shows in its place (six bullets; "" when none).
    std::string pwdCode;

protected:
    double editedRowY() const override;

private:
    void buju();
    void createButtons();
    void createTextFields();
    void restoreSavedLogin();
    void showRemembered(bool on);
    void loginFailed(host::ui::Button& sender, int code);

    std::shared_ptr<host::ui::View> _accountBg;
    std::shared_ptr<host::ui::View> _passwordBg;
    std::shared_ptr<host::ui::Button> _gouBtn;
    std::shared_ptr<host::ui::View> _xlview;
    std::shared_ptr<host::ui::ImageView> _jiantou;
    std::shared_ptr<host::ui::Button> _xiala;
    std::shared_ptr<host::ui::TextField> _account;
    std::shared_ptr<host::ui::TextField> _pwd;
    std::shared_ptr<host::ui::Button> _registerBtn;
    std::shared_ptr<host::ui::Button> _forgotBtn;
    std::weak_ptr<host::ui::Button> _loginBtn;
};
