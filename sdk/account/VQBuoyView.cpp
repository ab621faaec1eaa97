/*
 * Draws the floating button: a logo image view plus a clipped menu strip holding an account item
 * and a customer-service item, each given an icon every time the menu opens. A drag moves the
 * button within its parent's w x h, a tap toggles the menu, and releasing after a move snaps it to
 * the nearer side edge. Every release posts kVQBuoyViewMoveNotification with the menu state, which
 * the manager uses to reschedule the tuck. Opening grows the frame to nMenuWidth on the side the
 * button sits, and the strip widens toward the screen's middle; a tap on either item presents the
 * account centre. User interaction stays off while a menu animation runs.
 */
#include "sdk/account/VQBuoyView.h"

#include "host/device/DeviceInfo.h"
#include "host/runtime/Log.h"
#include "host/ui/NavigationController.h"
#include "host/ui/Window.h"
#include "sdk/account/VQAccount.h"
#include "sdk/account/VQAccountCenterViewController.h"
#include "sdk/account/VQAccountScreen.h"
#include "sdk/account/VQItools.h"
#include "host/runtime/NotificationCenter.h"

#include <algorithm>

using namespace host::ui;

// The notice the manager observes to cancel and restart its tuck timer.
const char* const kVQBuoyViewMoveNotification = "VQBuoyViewMoveNotificationKey";

namespace {

constexpr float kDefaultMenuWidth = 200;
constexpr double kKefuItemWidth = 30;
constexpr double kIconWidth = 20;
constexpr double kIconHeight = 25;
constexpr double kSnapSeconds = 0.1;

using vqaccount::bundleImage;

// Stretchable with caps of half the image's size on every side.
std::shared_ptr<Image> stretched(const char* name)
{
    std::shared_ptr<Image> image = bundleImage(name);
    // A missing image gives null here, and the caller sets null in turn.
    if (!image) {
        return nullptr;
    }
    Size s = image->size();
    // Caps of half the size on each side leave only the middle line to stretch: a 40 x 40 image
    // gets caps of 20.
    return image->resizableImage(EdgeInsets(s.height / 2, s.width / 2, s.height / 2, s.width / 2),
                                 ImageResizingMode::Stretch);
}

// A 20 x 25 icon centred over a menu item.
std::shared_ptr<ImageView> addIcon(ImageView& item, float stripHeight, const char* name)
{
    // With an item 30 wide and a 40-point strip, the icon sits at (5, 7.5).
    auto icon = std::make_shared<ImageView>(
        Rect((item.frame().width() - kIconWidth) / 2, (stripHeight - kIconHeight) / 2, kIconWidth, kIconHeight));
    icon->setImage(bundleImage(name));
    item.addSubview(icon);
    return icon;
}

} // namespace

VQBuoyView::VQBuoyView(const Rect& frame, float menuWidth, const std::shared_ptr<ViewController>& rootVc)
    : View(frame), _rootVc(rootVc)
{
    initV(menuWidth);
}

VQBuoyView::VQBuoyView(const Rect& frame, float menuWidth) : View(frame)
{
    initV(menuWidth);
}

VQBuoyView::VQBuoyView(const Rect& frame) : View(frame)
{
    initV(kDefaultMenuWidth);
}

void VQBuoyView::initV(float menuWidth)
{
    // Turns on orientation notices, which the manager's orientation observer depends on.
    host::device::beginGeneratingOrientationNotifications();
    _isMove = false;
    bShowMenu = false;
    bMoving = false;
    locationTag = kEdgeNone;
    lastOrientation = static_cast<int64_t>(host::device::orientation());
    // w and h are taken from a parent only when one exists; otherwise the manager or touchesMoved
    // sets them.
    if (View* parent = superview()) {
        w = static_cast<float>(parent->frame().width());
        h = static_cast<float>(parent->frame().height());
    }
    // The logo and strip height follow the initial frame: 40 on a phone and 50 on a tablet.
    nLogoWidth = static_cast<float>(frame().width());
    nLogoHeight = static_cast<float>(frame().height());
    nMenuHeight = static_cast<float>(frame().height());
    nMenuWidth = menuWidth;
    _isOpenBanner = true;

    // The strip starts at the logo's right edge with zero height and is hidden; clipping shows its
    // items only as it widens.
    _bannerMenuV = std::make_shared<View>(Rect(nLogoWidth, 0, nMenuWidth, 0));
    _bannerMenuV->setClipsToBounds(true);
    _kefuV = std::make_shared<ImageView>(Rect(0, 0, kKefuItemWidth, nMenuHeight));
    _kefuV->setImage(bundleImage("kefuB.png"));
    _kefuV->setTag(kKefuTag);
    _kefuV->setUserInteractionEnabled(true);
    // Saved so the left-side layout can restore the item frames each time the menu opens.
    kefuFrame = _kefuV->frame();
    // The account item fills the rest of the menu: on a phone 117 - 40 - 30 = 47 points, from x
    // 30.
    _accountV = std::make_shared<ImageView>(Rect(kKefuItemWidth, 0, nMenuWidth - nLogoWidth - kKefuItemWidth, nMenuHeight));
    _accountV->setTag(kAccountTag);
    _accountV->setUserInteractionEnabled(true);
    accountFrame = _accountV->frame();
    _bannerMenuV->addSubview(_accountV);
    _bannerMenuV->addSubview(_kefuV);
    _bannerMenuV->setHidden(true);
    // Both items share one handler; showUserCenter tells them apart by tag.
    for (ImageView* item : {_accountV.get(), _kefuV.get()}) {
        item->addGestureRecognizer(std::make_shared<GestureRecognizer>(
            [this](GestureRecognizer& recognizer) { showUserCenter(recognizer); }, this));
    }
    _bannerIV = std::make_shared<ImageView>(Rect(0, 0, nLogoWidth, nLogoHeight));
    setBannerImageView(false);
    addSubview(_bannerIV);
    addSubview(_bannerMenuV);
    setUserInteractionEnabled(true);
    _bannerMenuV->setTag(kMenuTag);
    _bannerIV->setTag(kLogoTag);
    selfPoint = frame().origin;
}

void VQBuoyView::setBannerImageView(bool)
{
    _bannerIV->setImage(bundleImage("b.png"));
}

void VQBuoyView::removeIcons()
{
    // The icons are held weakly; their items own them, so removing them from their items frees
    // them.
    if (auto icon = _zhImg.lock()) {
        icon->removeFromSuperview();
    }
    if (auto icon = _kefuImg.lock()) {
        icon->removeFromSuperview();
    }
}

void VQBuoyView::showMenu(bool show, float seconds, Completion complete)
{
    setUserInteractionEnabled(false);
    setAlpha(1.0f);
    // A centre x of 0 means hideBuoy tucked the button at the left; moving the frame to x 0 (from
    // -20 for a 40-point button) lets the menu open fully on screen.
    if (center().x == 0) {
        // Tucked at the left edge: pull the frame in first.
        setFrame(Rect(0, frame().y(), frame().width(), frame().height()));
    }
    // The side is decided after that pull-in.
    bool leftSide = center().x < Screen::main().bounds().width() / 2;
    Rect f = frame();
    if (show) {
        _bannerMenuV->setHidden(false);
        // On the left the frame grows rightward and the strip widens from zero at the logo's edge
        // to nMenuWidth - nLogoWidth.
        if (leftSide) {
            _accountV->setImage(stretched("c_02.png"));
            setFrame(Rect(f.x(), f.y(), nMenuWidth, nMenuHeight));
            _bannerIV->setFrame(Rect(0, 0, nLogoWidth, nLogoHeight));
            _bannerMenuV->setFrame(Rect(nLogoWidth, 0, 0, nMenuHeight));
            _accountV->setFrame(accountFrame);
            _kefuV->setFrame(kefuFrame);
        } else {
            _accountV->setImage(stretched("a_01.png"));
            // On the right the frame is aligned to w: on a 375-point phone it starts at 258, the
            // logo moves to x 77, and the strip widens from 0 to 117 - 40 = 77 points.
            setFrame(Rect(w - nMenuWidth, f.y(), nMenuWidth, nMenuHeight));
            _bannerIV->setFrame(Rect(nMenuWidth - nLogoWidth, 0, nLogoWidth, nLogoHeight));
            _bannerMenuV->setFrame(Rect(nMenuWidth - 40, 0, 0, nMenuHeight));
            _accountV->setFrame(Rect(Point(), accountFrame.size));
            _kefuV->setFrame(Rect(accountFrame.width(), 0, kKefuItemWidth, nMenuHeight));
        }
        double buttonWidth = frame().width();
        // The completion holds this shared pointer, so the view outlives the animation even if
        // removed meanwhile.
        auto self = std::static_pointer_cast<VQBuoyView>(shared_from_this());
        View::animate(
            seconds,
            [&] {
                if (leftSide) {
                    _bannerMenuV->setFrame(Rect(nLogoWidth, 0, nMenuWidth - nLogoWidth, nMenuHeight));
                } else {
                    _bannerMenuV->setHidden(false);
                    _bannerMenuV->setFrame(Rect(0, 0, buttonWidth - nLogoWidth, nMenuHeight));
                }
            },
            [self, complete](bool) {
                // Each opening makes its icons anew.
                self->_zhImg = addIcon(*self->_accountV, self->nMenuHeight, "d.png");
                self->_kefuImg = addIcon(*self->_kefuV, self->nMenuHeight, "kefu.png");
                self->setUserInteractionEnabled(true);
                if (complete) {
                    complete();
                }
            });
        // The logo's image changes at once, not animated.
        _bannerIV->setImage(stretched(leftSide ? "c_01.png" : "a_02.png"));
        bShowMenu = true;
    } else {
        if (leftSide) {
            // Closing shrinks the frame back to the logo's width, right-aligned to w on the right
            // side.
            setFrame(Rect(f.x(), f.y(), nLogoWidth, nMenuHeight));
        } else {
            setFrame(Rect(w - nLogoWidth, f.y(), nLogoWidth, nMenuHeight));
        }
        _bannerIV->setFrame(Rect(0, 0, nLogoWidth, nLogoHeight));
        auto self = std::static_pointer_cast<VQBuoyView>(shared_from_this());
        View::animate(
            seconds,
            [&] {
                if (leftSide) {
                    _bannerMenuV->setFrame(Rect(nLogoWidth, 0, 0, nLogoHeight));
                } else {
                    _bannerMenuV->setFrame(Rect(nMenuWidth, 0, 0, nMenuHeight));
                }
                // The icons go on every close, so the next open's completion makes them anew.
                removeIcons();
                _bannerIV->setImage(stretched("b.png"));
                _bannerMenuV->setHidden(true);
            },
            [self, complete](bool) {
                self->setUserInteractionEnabled(true);
                if (complete) {
                    complete();
                }
            });
        bShowMenu = false;
    }
    // Taken from the frame as set before the animation completes.
    selfPoint = frame().origin;
}

void VQBuoyView::computeOfLocation(Completion complete)
{
    float x = static_cast<float>(center().x);
    float y = static_cast<float>(center().y);
    float lw = static_cast<float>(_bannerIV->frame().width());
    float lh = static_cast<float>(_bannerIV->frame().height());
    // Snaps to the nearer side, then clamps inside w x h. With w 375, h 667, a 40 x 40 logo and
    // centre (300, 700), the centre becomes (355, 647). The left side uses half the logo height,
    // which equals half its width for the square logos the manager makes.
    if (x < w / 2) {
        locationTag = kEdgeLeft;
        x = lh / 2;
    } else {
        locationTag = kEdgeRight;
        x = w - lw / 2;
    }
    x = std::min(x, w - lw / 2);
    y = std::min(y, h - lh / 2);
    x = std::max(x, lw / 2);
    y = std::max(y, lh / 2);
    auto self = shared_from_this();
    // A 0.1-second slide; the completion runs after it.
    View::animate(
        kSnapSeconds, [&] { setCenter(Point(x, y)); },
        [self, complete](bool) {
            if (complete) {
                complete();
            }
        });
}

bool VQBuoyView::isMove(double dx, double dy)
{
    // With positive dx a move is more than 5 points right or down, otherwise more than 5 left or
    // up: dx 3, dy 8 counts, while dx -3, dy 8 does not.
    if (dx > 0) {
        return dx > 5 || dy > 5;
    }
    return dx < -5 || dy < -5;
}

Point VQBuoyView::locationInSuperview(const Touches& touches) const
{
    // No touches gives the origin.
    return touches.empty() ? Point() : touches.front()->locationInView(superview());
}

void VQBuoyView::postMove()
{
    // Sent as the string "1" or "0"; the manager reads it as an integer.
    e2d::ValueMap info{{"bShowMenu", e2d::Value(bShowMenu ? "1" : "0")}};
    host::NotificationCenter::defaultCenter().post(kVQBuoyViewMoveNotification, this, info);
}

void VQBuoyView::touchesBegan(const Touches& touches)
{
    // Start point for the tap-or-drag decision in touchesEnded.
    _bengenCenter = locationInSuperview(touches);
    bMoving = false;
    if (!bShowMenu) {
        _bannerIV->setImage(bundleImage("b.png"));
    }
}

void VQBuoyView::touchesMoved(const Touches& touches)
{
    selfPoint = center();
    // No dragging while the menu is open or the strip is still visible.
    if (bShowMenu || !_bannerMenuV->isHidden()) {
        return;
    }
    bMoving = true;
    Point p = locationInSuperview(touches);
    // Measured from the button's centre, so a finger within 5 points of it leaves the button
    // still.
    if (!isMove(p.x - selfPoint.x, p.y - selfPoint.y)) {
        _isOpenBanner = true;
        bMoving = false;
        return;
    }
    _isOpenBanner = false;
    if (View* parent = superview()) {
        // Refreshed from the parent, so the clamp below uses its current size.
        w = static_cast<float>(parent->frame().width());
        h = static_cast<float>(parent->frame().height());
    }
    double half = _bannerIV->frame().width() / 2;
    // With half 20 and w 375, a touch at x 370 puts the centre at 355.
    double x = std::max(half, std::min(p.x, w - half));
    double y = std::max(half, std::min(p.y, h - half));
    setCenter(Point(x, y));
    bMoving = true;
}

void VQBuoyView::snapAfterTouch()
{
    auto self = std::static_pointer_cast<VQBuoyView>(shared_from_this());
    // After the snap, restores the logo image and clears the drag flag.
    computeOfLocation([self] {
        self->setBannerImageView(true);
        self->bMoving = false;
    });
}

void VQBuoyView::touchesEnded(const Touches& touches)
{
    _endCenter = locationInSuperview(touches);
    // Net movement from touch start to touch end.
    bool moved = isMove(_endCenter.x - _bengenCenter.x, _endCenter.y - _bengenCenter.y);
    if (moved) {
        _isOpenBanner = false;
    } else {
        _isOpenBanner = true;
        bMoving = false;
    }
    // A move with the menu closed snaps; no move and no drag toggles the menu over 0.3 seconds;
    // anything else snaps. Every branch posts the move notice.
    if (moved && !bShowMenu) {
        snapAfterTouch();
        bShowMenu = false;
        postMove();
    } else if (!bMoving) {
        // Posted after showMenu has flipped bShowMenu, so opening sends "1" and the tuck stays
        // cancelled, while closing sends "0" and restarts it.
        showMenu(!bShowMenu, 0.3f, [] {});
        postMove();
    } else {
        snapAfterTouch();
        postMove();
    }
}

void VQBuoyView::showUserCenter(GestureRecognizer& recognizer)
{
    std::shared_ptr<ViewController> root = rootVc();
    if (!root) {
        host::systemLog("the floating button has no root view controller to present the user centre on");
        return;
    }
    View* tapped = recognizer.view();
    // A tap on the customer-service item presents the centre on that page; any other tap shows the
    // default page.
    bool showKefu = tapped && tapped->tag() == kKefuTag;
    // The centre's view is not loaded yet, so it has no segment selected.
    host::systemLog("=== %ld", 0L);
    VQAccountCenterViewController::presentOver(root, false, showKefu);
    if (std::shared_ptr<VQAccountDelegate> delegate = VQAccount::sharedAccount().delegate()) {
        delegate->CenterDidShowCallBack();
    }
}
