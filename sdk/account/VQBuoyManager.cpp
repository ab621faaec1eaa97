/*
 * Keeps one process-wide floating account button. showBannerMenuView puts a VQBuoyView on the
 * given controller's view at the stored position, registers once for orientation and button-move
 * notices, and starts the tuck timer. StartTime posts hideBuoy on the main loop with this manager
 * as owner, so a later move notice can cancel it. hideBuoy pushes the button's centre onto the
 * nearer screen edge and dims it. dismissBuoyView removes the button, its tagged parts and any
 * companions, then tells the account delegate; an orientation change closes an open menu, re-snaps
 * the button to the new area and reopens the menu.
 */
#include "sdk/account/VQBuoyManager.h"

#include "host/device/DeviceInfo.h"
#include "host/runtime/Json.h"
#include "host/runtime/Log.h"
#include "host/runtime/MainLoop.h"
#include "host/ui/NavigationController.h"
#include "host/ui/Window.h"
#include "sdk/account/VQAccount.h"
#include "sdk/account/VQAccountCenterViewController.h"
#include "sdk/account/VQBuoyView.h"

#include <vector>

using namespace host::ui;
using host::DeviceOrientation;

namespace {

constexpr double kPhoneSide = 40;
constexpr double kTabletSide = 50;
constexpr float kPhoneMenuWidth = 117;
constexpr float kTabletMenuWidth = 137;

} // namespace

VQBuoyManager& VQBuoyManager::sharedManager()
{
    // Created once and never deleted, so the returned reference stays valid for the whole process,
    // exit included.
    static VQBuoyManager* manager = new VQBuoyManager();
    return *manager;
}

void VQBuoyManager::setBuoyPosition(Point point)
{
    // Stored even with no button shown; the next showBannerMenuView uses it as the button's
    // origin.
    _buoyPosition = point;
    if (_bannerMV) {
        Rect f = _bannerMV->frame();
        _bannerMV->setFrame(Rect(point, f.size));
        _bannerMV->selfPoint = point;
    }
}

void VQBuoyManager::showBannerMenuView(const std::shared_ptr<ViewController>& controller)
{
    // A second show while one is open is ignored, so this path never makes more than one button at
    // a time.
    if (_isOpen) {
        return;
    }
    if (!controller) {
        host::systemLog("the floating button needs a view controller to show on");
        return;
    }
    _rootVc = controller;
    // The two registrations are made once: a second one would only deliver
    // the same notice twice.
    host::NotificationCenter& centre = host::NotificationCenter::defaultCenter();
    if (!_observing) {
        centre.addObserver(this, host::kOrientationDidChangeNotification,
                           [this](const host::Notification& n) { deviceOrientationDidChange(n); });
        centre.addObserver(this, kVQBuoyViewMoveNotification, [this](const host::Notification& n) { StartTime(&n); });
        _observing = true;
    }
    bool tablet = host::device::idiom() == host::InterfaceIdiom::Pad;
    double side = tablet ? kTabletSide : kPhoneSide;
    _bannerMV = std::make_shared<VQBuoyView>(Rect(_buoyPosition, Size(side, side)),
                                             tablet ? kTabletMenuWidth : kPhoneMenuWidth, controller);
    // w and h give the area the button is clamped and snapped within; _rootVc is the same
    // controller as `controller` here.
    Rect area = _rootVc->view()->frame();
    _bannerMV->w = static_cast<float>(area.width());
    _bannerMV->h = static_cast<float>(area.height());
    controller->view()->addSubview(_bannerMV);
    _isOpen = true;
    // Null starts the timer without cancelling anything: shown at t = 0, the button tucks at t = 5
    // unless moved first.
    StartTime(nullptr);
}

void VQBuoyManager::StartTime(const host::Notification* notification)
{
    host::MainLoop& loop = host::MainLoop::main();
    if (notification) {
        // Removes every block posted with this manager as owner, which is the pending tuck.
        loop.cancelAll(this);
        auto found = notification->userInfo.find("bShowMenu");
        // A missing key counts as a closed menu; postMove sends "1" or "0".
        int menuOpen = found == notification->userInfo.end() ? 0 : host::intValue(found->second);
        if (menuOpen != 0) {
            return; // the button stays in full view while its menu is open
        }
    }
    loop.postAfter(kTuckDelay, [this] { hideBuoy(); }, this);
}

void VQBuoyManager::hideBuoy()
{
    if (isTouch || !_bannerMV) {
        return;
    }
    double screenWidth = Screen::main().bounds().width();
    Point c = _bannerMV->center();
    // Goes by the frame's left edge, not the centre. With a 375-point screen, x 100 puts the
    // centre at 0 (half the button past the left edge) and x 200 puts it at 375.
    c.x = _bannerMV->frame().x() < screenWidth / 2 ? 0 : screenWidth;
    _bannerMV->setCenter(c);
    _bannerMV->setAlpha(kTuckedAlpha);
}

void VQBuoyManager::dismissBuoyView()
{
    if (!_isOpen) {
        return;
    }
    if (_bannerMV) {
        // The views are gathered first and removed afterwards, so no subview list changes while it
        // is being walked.
        std::vector<std::shared_ptr<View>> doomed;
        for (auto& subview : _bannerMV->subviews()) {
            if (subview->tag() == VQBuoyView::kMenuTag || subview->tag() == VQBuoyView::kLogoTag) {
                doomed.push_back(subview);
            }
        }
        // Looks at the root view only when it is already loaded.
        if (_rootVc && _rootVc->isViewLoaded()) {
            for (auto& subview : _rootVc->view()->subviews()) {
                if (subview->tag() == kCompanionTag) {
                    doomed.push_back(subview);
                }
            }
        }
        for (auto& view : doomed) {
            view->removeFromSuperview();
        }
        _bannerMV->removeFromSuperview();
        _bannerMV.reset();
    }
    if (_accountTap) {
        _accountTap->removeTarget(this);
        _accountTap.reset();
    }
    // The delegate hears of the close even when no button existed but the open flag was set.
    if (std::shared_ptr<VQAccountDelegate> delegate = VQAccount::sharedAccount().delegate()) {
        delegate->CenterDidCloseCallBack();
    }
    _isOpen = false;
}

void VQBuoyManager::deviceOrientationDidChange(const host::Notification&)
{
    DeviceOrientation o = host::device::orientation();
    if (!_bannerMV || o == DeviceOrientation::PortraitUpsideDown || o == DeviceOrientation::FaceUp ||
        o == DeviceOrientation::FaceDown || o == DeviceOrientation::Unknown) {
        return;
    }
    // Repeated notices for an orientation already handled do nothing.
    if (static_cast<int64_t>(o) == _bannerMV->lastOrientation) {
        return;
    }
    // The copies keep the button and root alive inside the animation completions even if the
    // manager drops them meanwhile.
    std::shared_ptr<VQBuoyView> button = _bannerMV;
    std::shared_ptr<ViewController> root = _rootVc;
    auto relayout = [button, root](bool menuWasOpen) {
        // The root view's frame already follows the orientation here, so the
        // area is its width and height as they are (swapping them for the
        // landscape orientations would snap the button into a square band).
        Rect area = root ? root->view()->frame() : Rect();
        button->w = static_cast<float>(area.width());
        button->h = static_cast<float>(area.height());
        button->computeOfLocation([button, menuWasOpen] {
            if (menuWasOpen) {
                button->bShowMenu = true;
                button->showMenu(true, 0, [button] { button->bMoving = false; });
            }
        });
    };
    // An open menu is closed in 0 seconds first; the relayout runs when that finishes, then the
    // menu reopens and bMoving is cleared.
    if (button->bShowMenu) {
        button->bShowMenu = false;
        button->showMenu(false, 0, [relayout] { relayout(true); });
    } else {
        relayout(false);
    }
    // Recorded at once, before the close and snap animations finish.
    button->lastOrientation = static_cast<int64_t>(o);
}

void VQBuoyManager::showUserCenter()
{
    if (!_rootVc) {
        host::systemLog("the user centre needs the floating button's view controller");
        return;
    }
    VQAccountCenterViewController::presentOver(_rootVc, false);
    if (std::shared_ptr<VQAccountDelegate> delegate = VQAccount::sharedAccount().delegate()) {
        delegate->CenterDidShowCallBack();
    }
}

void VQBuoyManager::resetForTesting()
{
    // Cancelling and unregistering here lets the next show register again, since _observing is
    // cleared below.
    host::MainLoop::main().cancelAll(this);
    host::NotificationCenter::defaultCenter().removeObserver(this);
    if (_bannerMV) {
        _bannerMV->removeFromSuperview();
    }
    _bannerMV.reset();
    _rootVc.reset();
    _accountTap.reset();
    _isOpen = false;
    _observing = false;
    isTouch = false;
    _buoyPosition = Point();
}
