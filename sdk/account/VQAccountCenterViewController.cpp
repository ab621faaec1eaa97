#include "sdk/account/VQAccountCenterViewController.h"

#include "host/ui/NavigationController.h"

using namespace host::ui;

void whiteNavigationBars()
{
    NavigationBar::appearance().hasBarTintColor = true;
    NavigationBar::appearance().barTintColor = Color::whiteColor();
}

std::shared_ptr<VQAccountCenterViewController> VQAccountCenterViewController::presentOver(
    const std::shared_ptr<ViewController>& root, bool animated, bool showKefu)
{
    whiteNavigationBars();
    auto centre = std::make_shared<VQAccountCenterViewController>();
    centre->isShowKefu = showKefu;
    centre->setRootViewController(root);
    root->presentViewController(std::make_shared<NavigationController>(centre), animated);
    return centre;
}
