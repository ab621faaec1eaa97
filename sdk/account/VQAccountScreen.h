#pragma once
// VQAccountScreen: what the four login-flow screens share: the controller
// they appear over and the app key their requests carry. The container
// (VQItools) makes the screens, tags their views 1-4 and switches between
// them. Main thread only.

#include "host/ui/ViewController.h"

#include <memory>
#include <string>

class VQAccountScreen : public host::ui::ViewController {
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
