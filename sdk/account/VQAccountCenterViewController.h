#pragma once
// VQAccountCenterViewController: the user centre, a table screen shown as the
// root of a navigation controller presented over the game. The bar holds a
// two-segment control (customer service, account) and a close button; the
// account page shows the account name and three rows: bind or unbind an
// e-mail address (whichever applies, looked up on the server each time the
// centre comes on screen), change the password, and log out. The binding and
// password rows push the form screens (VQUnbundleViewController); the
// log-out row asks the server and, on success, ends the login, takes the
// floating button away and closes the centre.
// whiteNavigationBars() gives every navigation bar made from now on a white
// bar tint, as the account SDK's presenters do.
// Main thread only.

#include "host/runtime/NotificationCenter.h"
#include "host/ui/SegmentedControl.h"
#include "host/ui/TableView.h"

#include "engine/core/Value.h"

#include <memory>
#include <string>
#include <vector>

class VQKefuView;

void whiteNavigationBars();

class VQAccountCenterViewController : public host::ui::TableViewController {
public:
    // Makes a centre for `root`, wraps it in a navigation controller with
    // white bars and presents that on `root`; answers the centre.
    static std::shared_ptr<VQAccountCenterViewController> presentOver(
        const std::shared_ptr<host::ui::ViewController>& root, bool animated, bool showKefu = false);

    ~VQAccountCenterViewController() override;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    void setNacigation();
    void setAccount();
    void addKefu();
    void myAction();
    void GetUserBanding();
    void clickaddBtn();
    void logout();
    void deviceOrientationDidChange(const host::Notification& notification);

    int numberOfRows(host::ui::TableView& table, int section) override;
    std::shared_ptr<host::ui::TableViewCell> cellForRow(host::ui::TableView& table,
                                                        const host::ui::IndexPath& indexPath) override;
    void didSelectRow(host::ui::TableView& table, const host::ui::IndexPath& indexPath) override;

    // The controller the centre was presented over (not held).
    std::shared_ptr<host::ui::ViewController> rootViewController() const { return _rootViewController.lock(); }
    void setRootViewController(const std::shared_ptr<host::ui::ViewController>& root) { _rootViewController = root; }
    host::ui::SegmentedControl* segControl() const { return _segControl.get(); }
    host::ui::Label* userLabel() const { return _userLabel.get(); }
    const std::vector<std::string>& cellName() const { return _cellName; }

    // Open on the customer-service page.
    bool isShowKefu = false;
    std::shared_ptr<VQKefuView> helpV;
    e2d::Value user;
    e2d::Value session;

private:
    void showKefuBySegment();
    // The binding row for a looked-up address.
    void setBindingRow(bool bound);

    std::weak_ptr<host::ui::ViewController> _rootViewController;
    std::shared_ptr<host::ui::SegmentedControl> _segControl;
    std::shared_ptr<host::ui::Label> _userLabel;
    std::vector<std::string> _cellName{"修改密码", "注销"};
    bool _loggingOut = false;
};
