#pragma once
// VQBuoyView: the floating account button: the SDK logo, and beside it a
// menu strip (customer service, account) that slides out towards the middle
// of the screen. The manager (VQBuoyManager) makes it, tells it the area it
// may move in (w x h), opens and closes its menu and snaps it to the nearer
// side edge. After each touch sequence it posts
// kVQBuoyViewMoveNotification with {"bShowMenu": "1" or "0"}.
// Subview tags: the strip 9, the logo 10; inside the strip the account item
// 9 and the customer-service item 8.
// A touch that moves five points or more (in the way the horizontal change
// goes) drags the button, which then glides to the nearer side edge; one
// that does not is a tap and opens or closes the menu. A tap on a menu item
// opens the user centre on that item's page.
// Main thread only.

#include "host/ui/GestureRecognizer.h"
#include "host/ui/ImageView.h"
#include "host/ui/ViewController.h"

#include <cstdint>
#include <functional>
#include <memory>

extern const char* const kVQBuoyViewMoveNotification;

class VQBuoyView : public host::ui::View {
public:
    using Completion = std::function<void()>;

    static constexpr int kKefuTag = 8;
    static constexpr int kMenuTag = 9;
    static constexpr int kAccountTag = 9;
    static constexpr int kLogoTag = 10;
    // Edges of the last snap.
    static constexpr uint64_t kEdgeNone = 3;
    static constexpr uint64_t kEdgeLeft = 2;
    static constexpr uint64_t kEdgeRight = 4;

    // `frame` is the logo's frame at the button's place; the menu width is
    // the button's width with the menu open.
    VQBuoyView(const host::ui::Rect& frame, float menuWidth, const std::shared_ptr<host::ui::ViewController>& rootVc);
    VQBuoyView(const host::ui::Rect& frame, float menuWidth);
    explicit VQBuoyView(const host::ui::Rect& frame);

    // Opens (true) or closes the menu over `seconds`; `complete` runs when
    // the animation ends. The button takes no touches meanwhile.
    void showMenu(bool show, float seconds, Completion complete);
    // Glides to the nearer side edge of the w x h area in 0.1 s, then `complete`.
    void computeOfLocation(Completion complete);
    // The closed logo ("b.png"), whatever the flag.
    void setBannerImageView(bool flag);
    // Presents the user centre on the page of the tapped item.
    void showUserCenter(host::ui::GestureRecognizer& recognizer);

    // Whether a movement of (dx, dy) counts as a move: past five points,
    // looking at the vertical change only in the horizontal one's direction.
    static bool isMove(double dx, double dy);

    void touchesBegan(const host::ui::Touches& touches) override;
    void touchesMoved(const host::ui::Touches& touches) override;
    void touchesEnded(const host::ui::Touches& touches) override;
    void touchesCancelled(const host::ui::Touches& touches) override {}

    // Properties.
    host::ui::View* bannerMenuV() const { return _bannerMenuV.get(); }
    host::ui::ImageView* bannerIV() const { return _bannerIV.get(); }
    host::ui::ImageView* kefuV() const { return _kefuV.get(); }
    host::ui::ImageView* accountV() const { return _accountV.get(); }
    host::ui::ImageView* kefuImg() const { return _kefuImg.lock().get(); }
    host::ui::ImageView* zhImg() const { return _zhImg.lock().get(); }
    bool bMoving = false;
    bool bShowMenu = false;
    float w = 0;
    float h = 0;
    float nLogoWidth = 0;
    float nLogoHeight = 0;
    float nMenuWidth = 0;
    float nMenuHeight = 0;
    uint64_t locationTag = kEdgeNone;
    int64_t lastOrientation = 0;
    host::ui::Point selfPoint;
    host::ui::Rect accountFrame;
    host::ui::Rect kefuFrame;
    std::shared_ptr<host::ui::ViewController> rootVc() const { return _rootVc.lock(); }

private:
    void initV(float menuWidth);
    void removeIcons();
    // The snap after a drag, then the move notification.
    void snapAfterTouch();
    void postMove();
    host::ui::Point locationInSuperview(const host::ui::Touches& touches) const;

    std::weak_ptr<host::ui::ViewController> _rootVc;
    std::shared_ptr<host::ui::View> _bannerMenuV;
    std::shared_ptr<host::ui::ImageView> _bannerIV;
    std::shared_ptr<host::ui::ImageView> _kefuV;
    std::shared_ptr<host::ui::ImageView> _accountV;
    std::weak_ptr<host::ui::ImageView> _kefuImg;
    std::weak_ptr<host::ui::ImageView> _zhImg;
    bool _isOpenBanner = true;
    bool _isMove = false;
    host::ui::Point _bengenCenter;
    host::ui::Point _endCenter;
};
