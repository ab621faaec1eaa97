#pragma once
// VQAccountCenterViewController: the user centre, a table screen shown inside
// a navigation controller over the game, with an account page and a
// customer-service page (helpV). Its pages and flows come with the account
// screens; this much lets the floating button and the facade present it.
// Main thread only.

#include "host/ui/TableView.h"

#include <memory>

class VQKefuView;

class VQAccountCenterViewController : public host::ui::TableViewController {
public:
    // The controller the centre was presented over (not held).
    std::shared_ptr<host::ui::ViewController> rootViewController() const { return _rootViewController.lock(); }
    void setRootViewController(const std::shared_ptr<host::ui::ViewController>& root) { _rootViewController = root; }
    // Open on the customer-service page.
    bool isShowKefu = false;
    std::shared_ptr<VQKefuView> helpV;

private:
    std::weak_ptr<host::ui::ViewController> _rootViewController;
};
