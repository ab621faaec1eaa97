#pragma once
// VQBuoyManager: owns the floating account button. It shows the button over a
// view controller at a stored position, sized for the device (40 x 40 on a
// phone, 50 x 50 on a tablet), removes it again, tucks it half behind the
// nearer side edge and dims it five seconds after the player last let go of
// it (unless its menu is open), re-lays it out when the device turns, and
// can present the user centre.
// The five seconds run on the main loop's clock. Main thread only.

#include "host/runtime/NotificationCenter.h"
#include "host/ui/GestureRecognizer.h"
#include "host/ui/ViewController.h"

#include <memory>

class VQBuoyView;

class VQBuoyManager {
public:
    // Seconds after the last touch before the button tucks itself away.
    static constexpr double kTuckDelay = 5.0;
    // Alpha of the tucked button.
    static constexpr float kTuckedAlpha = 0.7f;
    // Tag of views on the root view that go with the button.
    static constexpr int kCompanionTag = 88888;

    static VQBuoyManager& sharedManager();

    void setBuoyPosition(host::ui::Point point);
    host::ui::Point buoyPosition() const { return _buoyPosition; }
    void showBannerMenuView(const std::shared_ptr<host::ui::ViewController>& controller);
    void dismissBuoyView();
    // Null: (re)starts the five-second timer. A move notification first
    // cancels the pending tuck, then restarts the timer only while the
    // button's menu is closed ("bShowMenu" 0).
    void StartTime(const host::Notification* notification);
    void hideBuoy();
    void deviceOrientationDidChange(const host::Notification& notification);
    void showUserCenter();

    bool isOpen() const { return _isOpen; }
    // When set, the tuck does nothing; nothing in the SDK sets it.
    bool isTouch = false;
    VQBuoyView* bannerMV() const { return _bannerMV.get(); }
    const std::shared_ptr<host::ui::ViewController>& rootVc() const { return _rootVc; }
    const std::shared_ptr<host::ui::GestureRecognizer>& accountTap() const { return _accountTap; }
    void setAccountTap(const std::shared_ptr<host::ui::GestureRecognizer>& tap) { _accountTap = tap; }

    // Stored only.
    std::shared_ptr<host::ui::GestureRecognizer> kefuTap;
    host::ui::Point bannerMVCenter;
    host::ui::Rect bannerMVFrame;

    // Back to the state of a new process: no button, no position, no
    // registrations (tests).
    void resetForTesting();

private:
    VQBuoyManager() = default;

    bool _isOpen = false;
    bool _observing = false;
    std::shared_ptr<VQBuoyView> _bannerMV;
    std::shared_ptr<host::ui::ViewController> _rootVc;
    std::shared_ptr<host::ui::GestureRecognizer> _accountTap;
    host::ui::Point _buoyPosition;
};
