#pragma once
// VQNewPassWardViewController: the new-password screen reached with an e-mail code (screen 4 of the container).
// The screen's layout and flows come with the account screens; this much
// lets the screen container build, tag and switch it. Main thread only.

#include "host/ui/ViewController.h"

#include <memory>
#include <string>

class VQNewPassWardViewController : public host::ui::ViewController {
public:
    // The controller the screen appears over (not held).
    std::shared_ptr<host::ui::ViewController> rootViewController() const { return _rootViewController.lock(); }
    void setRootViewController(const std::shared_ptr<host::ui::ViewController>& root) { _rootViewController = root; }
    const std::string& appid() const { return _appid; }
    void setAppid(const std::string& appid) { _appid = appid; }

private:
    std::weak_ptr<host::ui::ViewController> _rootViewController;
    std::string _appid;
};
