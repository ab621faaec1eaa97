#pragma once
// VQAccountCenterViewController: the user centre, a table screen shown inside
// a navigation controller over the game, with an account page and a
// customer-service page (helpV). Its pages and flows come with the account
// screens; this much lets the floating button and the facade present it.
// whiteNavigationBars() gives every navigation bar made from now on a white
// bar tint, as the account SDK's presenters do.
// Main thread only.

#include "host/ui/TableView.h"

#include <memory>

class VQKefuView;

void whiteNavigationBars();

class VQAccountCenterViewController : public host::ui::TableViewController {
public:
    // Makes a centre for `root`, wraps it in a navigation controller with
    // white bars and presents that on `root`; answers the centre.
    static std::shared_ptr<VQAccountCenterViewController> presentOver(
        const std::shared_ptr<host::ui::ViewController>& root, bool animated, bool showKefu = false);

    // The controller the centre was presented over (not held).
    std::shared_ptr<host::ui::ViewController> rootViewController() const { return _rootViewController.lock(); }
    void setRootViewController(const std::shared_ptr<host::ui::ViewController>& root) { _rootViewController = root; }
    // Open on the customer-service page.
    bool isShowKefu = false;
    std::shared_ptr<VQKefuView> helpV;

private:
    std::weak_ptr<host::ui::ViewController> _rootViewController;
};
