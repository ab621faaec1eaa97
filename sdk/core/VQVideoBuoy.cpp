/*
 * Implements the draggable video button as a View that handles its own touches. initV builds the
 * icon and a hidden, clipped panel. touchesBegan records where the finger went down. touchesMoved
 * drags the view, clamped inside w x h, once VQBuoyView::isMove says the finger left the dead
 * zone. touchesEnded either treats the touch as a tap, which toggles bShowMenu and calls showMenu,
 * or ends a drag with snapAndSettle.
 */
#include "sdk/core/VQVideoBuoy.h"

#include "host/device/DeviceInfo.h"
#include "host/runtime/Paths.h"
#include "host/ui/AlertView.h"
#include "sdk/account/VQBuoyView.h"
#include "sdk/core/VQSdk.h"

#include <algorithm>

using namespace host::ui;

const char* const VQVideoBuoy::kNotLoadedMessage = "视频还没加载好，请稍后再试一下哈";

namespace {

const char* const kBundleFolder = "VQSDK.bundle";
const char* const kIconFile = "videoBuoy.png";

} // namespace

VQVideoBuoy::VQVideoBuoy(const Rect& frame) : View(frame)
{
    initV(kDefaultPanelWidth);
}

VQVideoBuoy::VQVideoBuoy(const Rect& frame, float menuWidth) : View(frame)
{
    initV(menuWidth);
}

VQVideoBuoy::VQVideoBuoy(const Rect& frame, float menuWidth, const std::shared_ptr<ViewController>& rootVc)
    : View(frame), _rootVc(rootVc)
{
    initV(menuWidth);
}

std::string VQVideoBuoy::getFilepath(const std::string& name)
{
    return host::paths::resourceFile(kBundleFolder, name);
}

void VQVideoBuoy::initV(float menuWidth)
{
    host::device::beginGeneratingOrientationNotifications();
    bShowMenu = false;
    bMoving = false;
    locationTag = kSideNone;
    lastOrientation = static_cast<int64_t>(host::device::orientation());
    // w and h stay 0 when there is no parent yet; touchesMoved refreshes them on every drag.
    if (View* parent = superview()) {
        w = static_cast<float>(parent->frame().width());
        h = static_cast<float>(parent->frame().height());
    }
    const Rect f = frame();
    nLogoWidth = static_cast<float>(f.width());
    nLogoHeight = static_cast<float>(f.height());
    nMenuHeight = nLogoHeight;
    nMenuWidth = menuWidth;
    _isOpenBanner = true;

    // Starts at the icon's right edge with zero size and hidden, so nothing of it shows.
    _bannerMenuV = std::make_shared<View>(Rect(f.width(), 0, 0, 0));
    _bannerMenuV->setClipsToBounds(true);
    _bannerMenuV->setHidden(true);
    _bannerMenuV->setTag(kPanelTag);
    // Fills the rest of the menu width: menuWidth 200 with a 50-point icon gives a 150-point
    // image.
    auto panelImage = std::make_shared<ImageView>(Rect(0, 0, menuWidth - f.width(), f.height()));
    panelImage->setTag(kPanelImageTag);
    _bannerMenuV->addSubview(panelImage);
    _bannerIV = std::make_shared<ImageView>(Rect(0, 0, f.width(), f.height()));
    _bannerIV->setTag(kIconTag);
    setBannerImageView(true);
    addSubview(_bannerIV);
    addSubview(_bannerMenuV);
    setUserInteractionEnabled(true);
    selfPoint = f.origin;
}

void VQVideoBuoy::setBannerImageView(bool)
{
    _bannerIV->setImage(Image::imageWithContentsOfFile(getFilepath(kIconFile)));
}

void VQVideoBuoy::showMenu(bool, float, Completion)
{
    VQSdk& sdk = VQSdk::sharedSdk();
    if (!sdk.videoIsReady()) {
        std::make_shared<AlertView>("", kNotLoadedMessage, std::vector<std::string>{"确定"})->show();
    }
    sdk.showAdVideo();
}

void VQVideoBuoy::computeOfLocation(Completion complete)
{
    double side = _bannerIV->frame().width(); // the icon is square
    Point c = center();
    double x;
    // Picks the nearer edge by the center. With w 320 and a 50-point icon, center x 100 snaps to x
    // 25 and center x 200 snaps to x 295.
    if (c.x < w / 2) {
        locationTag = kSideLeft;
        x = side / 2;
    } else {
        locationTag = kSideRight;
        x = w - side / 2;
    }
    double y = c.y;
    x = std::max(std::min(x, w - side / 2), side / 2);
    y = std::max(std::min(y, h - side / 2), side / 2);
    // Keeps the view alive until the animation's completion runs.
    auto self = shared_from_this();
    View::animate(
        kSnapSeconds, [&] { setCenter(Point(x, y)); },
        [self, complete](bool) {
            if (complete) {
                complete();
            }
        });
}

Point VQVideoBuoy::locationInSuperview(const Touches& touches) const
{
    // An empty touch set gives the zero point instead of reading front().
    return touches.empty() ? Point() : touches.front()->locationInView(superview());
}

void VQVideoBuoy::touchesBegan(const Touches& touches)
{
    _bengenCenter = locationInSuperview(touches);
    bMoving = false;
}

void VQVideoBuoy::touchesMoved(const Touches& touches)
{
    // Updated before the early return so the dead-zone test measures from the current center.
    selfPoint = center();
    // No dragging while the menu flag is set or the panel is visible.
    if (bShowMenu || !_bannerMenuV->isHidden()) {
        return;
    }
    bMoving = true;
    Point p = locationInSuperview(touches);
    if (!VQBuoyView::isMove(p.x - selfPoint.x, p.y - selfPoint.y)) {
        _isOpenBanner = true;
        bMoving = false;
        return;
    }
    _isOpenBanner = false;
    if (View* parent = superview()) {
        w = static_cast<float>(parent->frame().width());
        h = static_cast<float>(parent->frame().height());
    }
    double halfWidth = _bannerIV->frame().width() / 2;
    double halfHeight = _bannerIV->frame().height() / 2;
    // Keeps the whole icon inside the area. With w 320 and a 25-point half-width, a finger at x
    // 310 places the center at 295.
    p.x = std::max(std::min(p.x, w - halfWidth), halfWidth);
    p.y = std::max(std::min(p.y, h - halfHeight), halfHeight);
    setCenter(p);
    bMoving = true;
}

void VQVideoBuoy::snapAndSettle()
{
    auto self = std::static_pointer_cast<VQVideoBuoy>(shared_from_this());
    computeOfLocation([self] {
        self->setBannerImageView(true);
        self->bMoving = false;
    });
}

void VQVideoBuoy::touchesEnded(const Touches& touches)
{
    _endCenter = locationInSuperview(touches);
    // A tap is judged from the touch-down point to the lift-off point, not from the view's center.
    bool tap = !VQBuoyView::isMove(_endCenter.x - _bengenCenter.x, _endCenter.y - _bengenCenter.y);
    if (tap) {
        _isOpenBanner = true;
        bMoving = false;
    } else {
        _isOpenBanner = false;
    }
    // After a tap sets bShowMenu, the next touch cannot drag (touchesMoved returns early), and
    // bMoving stays false from touchesBegan. That touch therefore toggles the flag back even when
    // the finger moved far.
    if ((_isOpenBanner || bShowMenu) && !bMoving) {
        bShowMenu = !bShowMenu;
        showMenu(bShowMenu, 0.3f, [] {});
        return;
    }
    snapAndSettle();
}
