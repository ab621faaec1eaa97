/*
 * Builds the full-screen ad page laid over a controller's view, and the face of a banner. present
 * sizes the screen to the host view's bounds, builds its labels and close button, adds it, and for
 * a video starts a tick loop on the main loop that redraws a countdown and progress bar until
 * kVideoSeconds of loop time have passed. A screen leaves through end, which runs its Ended
 * callback once with the watched fraction, or through remove, which drops it without the callback;
 * both cancel the main-loop work queued under the screen's pointer. ShownScreen keeps at most one
 * screen, and dressBanner gives a banner a single tagged button.
 */
#include "host/ads/AdScreen.h"

#include "host/runtime/MainLoop.h"
#include "host/ui/ViewController.h"

#include <algorithm>
#include <cmath>

namespace host {
namespace ads {

namespace {

// How often a playing video redraws its countdown and bar (virtual seconds).
constexpr double kTickSeconds = 0.25;
constexpr int kBannerButtonTag = 0x0ad5;

std::shared_ptr<ui::Label> whiteLabel(const std::string& text, const ui::Font& font, ui::TextAlignment alignment)
{
    auto label = std::make_shared<ui::Label>();
    label->setText(text);
    label->setFont(font);
    label->setTextColor(ui::Color::whiteColor());
    label->setTextAlignment(alignment);
    label->setUserInteractionEnabled(false); // touches go to the screen
    return label;
}

} // namespace

std::shared_ptr<AdScreen> AdScreen::present(ui::ViewController* controller, const AdLook& look, Kind kind,
                                            Ended ended, Clicked clicked)
{
    // A null controller yields a null screen; ShownScreen::hold then takes down any old screen and
    // holds nothing.
    if (!controller) {
        return nullptr;
    }
    ui::View* host = controller->view();
    auto screen = std::make_shared<AdScreen>(host->bounds(), look, kind);
    screen->_ended = std::move(ended);
    screen->_clicked = std::move(clicked);
    screen->build();
    host->addSubview(screen);
    // Only videos run the timer; an interstitial stays until closed or removed.
    if (kind == Kind::Video) {
        screen->startPlaying();
    }
    return screen;
}

AdScreen::AdScreen(const ui::Rect& frame, const AdLook& look, Kind kind) : ui::View(frame), _look(look), _kind(kind)
{
    setBackgroundColor(look.color());
    setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
}

AdScreen::~AdScreen()
{
    MainLoop::main().cancelAll(this);
}

void AdScreen::build()
{
    // Layout uses the frame at build time; the autoresizing masks keep the labels centred and the
    // close button at the top right when the host resizes.
    const double width = frame().width();
    const double height = frame().height();
    const unsigned stretch = ui::FlexibleWidth | ui::FlexibleTopMargin | ui::FlexibleBottomMargin;

    _name = whiteLabel(_look.network, ui::Font::boldSystem(34), ui::TextAlignment::Center);
    _name->setFrame(ui::Rect(0, height / 2 - 44, width, 44));
    _name->setAutoresizingMask(stretch);
    addSubview(_name);
    _kindLabel = whiteLabel(_kind == Kind::Video ? "Rewarded video" : "Interstitial ad", ui::Font::system(17),
                            ui::TextAlignment::Center);
    _kindLabel->setFrame(ui::Rect(0, height / 2 + 6, width, 24));
    _kindLabel->setAutoresizingMask(stretch);
    addSubview(_kindLabel);

    if (_kind == Kind::Video) {
        _countdown = whiteLabel("", ui::Font::system(15), ui::TextAlignment::Left);
        _countdown->setFrame(ui::Rect(12, kCloseMargin, width / 2, kCloseSize));
        addSubview(_countdown);
        auto track = std::make_shared<ui::View>(ui::Rect(0, height - kBarHeight, width, kBarHeight));
        track->setBackgroundColor(ui::Color::white(1, 0.35f));
        track->setUserInteractionEnabled(false);
        track->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleTopMargin);
        addSubview(track);
        _progress = std::make_shared<ui::View>(ui::Rect(0, 0, 0, kBarHeight));
        _progress->setBackgroundColor(ui::Color::whiteColor());
        _progress->setUserInteractionEnabled(false);
        track->addSubview(_progress);
    }

    _close = std::make_shared<ui::Button>(ui::ButtonType::Custom);
    _close->setFrame(ui::Rect(width - kCloseMargin - kCloseSize, kCloseMargin, kCloseSize, kCloseSize));
    _close->setAutoresizingMask(ui::FlexibleLeftMargin | ui::FlexibleBottomMargin);
    _close->setBackgroundColor(ui::Color::rgb255(kCloseShade, kCloseShade, kCloseShade));
    _close->setCornerRadius(kCloseSize / 2);
    _close->setTitle(" X ");
    _close->setTitleColor(ui::Color::whiteColor());
    _close->titleLabel()->setFont(ui::Font::boldSystem(18));
    // The close handler holds the screen weakly, since the screen owns the button; a video ends
    // with its watched fraction, an interstitial with 0.
    std::weak_ptr<View> weak = handle();
    _close->addTarget(this, ui::TouchUpInside, [weak](ui::Control&) {
        if (auto screen = std::static_pointer_cast<AdScreen>(weak.lock())) {
            screen->end(screen->_kind == Kind::Video ? screen->watched() : 0);
        }
    });
    addSubview(_close);
}

void AdScreen::startPlaying()
{
    _startedAt = MainLoop::main().now();
    tick();
}

double AdScreen::watched() const
{
    if (_kind != Kind::Video) {
        return 0;
    }
    // Elapsed main-loop time over kVideoSeconds, clamped to 0..1: half the video's length gives
    // 0.5, and anything past the end gives 1.0.
    return std::min(1.0, std::max(0.0, (MainLoop::main().now() - _startedAt) / kVideoSeconds));
}

void AdScreen::tick()
{
    // A screen already taken off its superview stops ticking.
    if (!isShown()) {
        return;
    }
    // Reaching the full length ends the screen with 1.0, which the video's callback treats as
    // earned.
    if (watched() >= 1.0) {
        end(1.0);
        return;
    }
    showProgress();
    const double left = kVideoSeconds - (MainLoop::main().now() - _startedAt);
    std::weak_ptr<View> weak = handle();
    // Waiting min(kTickSeconds, left) lands the last tick on the end itself: with 0.1 s left the
    // wait is 0.1 s, not 0.25. The weak capture and the this key let cancelAll drop the pending
    // tick.
    MainLoop::main().postAfter(
        std::min(kTickSeconds, left),
        [weak] {
            if (auto screen = std::static_pointer_cast<AdScreen>(weak.lock())) {
                screen->tick();
            }
        },
        this);
}

void AdScreen::showProgress()
{
    const double played = watched();
    // The small epsilon keeps a value just above a whole number from rounding up a full second, so
    // 3.0000000001 shows 3, not 4.
    const int secondsLeft = static_cast<int>(std::ceil(kVideoSeconds * (1.0 - played) - 1e-9));
    _countdown->setText("Reward in " + std::to_string(secondsLeft) + " s");
    ui::Rect bar = _progress->frame();
    _progress->setFrame(ui::Rect(0, 0, frame().width() * played, bar.height()));
}

void AdScreen::remove()
{
    MainLoop::main().cancelAll(this);
    // The Ended callback is dropped, not called, so taking a screen down from the client side
    // sends no ended notification.
    _ended = nullptr;
    removeFromSuperview();
}

void AdScreen::end(double watched)
{
    // Moving the callback out first means it runs at most once, even if it re-enters end.
    Ended ended = std::move(_ended);
    _ended = nullptr;
    MainLoop::main().cancelAll(this);
    // Held while it goes: the superview may hold the last reference.
    std::shared_ptr<View> self = handle();
    removeFromSuperview();
    if (ended) {
        ended(watched);
    }
}

void AdScreen::touchesBegan(const ui::Touches&)
{
    _pressed = true;
}

void AdScreen::touchesEnded(const ui::Touches& touches)
{
    // A click needs the touch to start on the screen and finish inside it; an empty touch set
    // counts as outside, and the pressed flag resets either way.
    const bool inside = !touches.empty() && pointInside(touches.front()->locationInView(this));
    if (_pressed && inside && _clicked) {
        _clicked();
    }
    _pressed = false;
}

void ShownScreen::hold(std::shared_ptr<AdScreen> screen)
{
    // The previous screen is taken down before the new one is kept.
    takeDown();
    _screen = std::move(screen);
}

void ShownScreen::takeDown()
{
    // The pointer is emptied before remove runs, so a re-entrant takeDown finds nothing to remove.
    std::shared_ptr<AdScreen> screen = std::move(_screen);
    _screen.reset();
    if (screen) {
        screen->remove();
    }
}

void dressBanner(ui::View& banner, const AdLook& look, std::function<void()> clicked)
{
    banner.setBackgroundColor(look.color());
    // The tagged button is found on later calls, so dressing a banner again on each refresh reuses
    // one face.
    auto* face = dynamic_cast<ui::Button*>(banner.viewWithTag(kBannerButtonTag));
    if (!face) {
        auto button = std::make_shared<ui::Button>(ui::ButtonType::Custom, banner.bounds());
        button->setTag(kBannerButtonTag);
        button->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
        button->setTitle(std::string(look.network) + " banner");
        button->setTitleColor(ui::Color::whiteColor());
        button->titleLabel()->setFont(ui::Font::boldSystem(18));
        banner.addSubview(button);
        face = button.get();
    }
    // Old handlers are cleared first, so a tap runs only the latest clicked; an empty clicked
    // leaves the face with no handler.
    face->removeTarget(nullptr, ui::TouchUpInside);
    if (clicked) {
        face->addTarget(nullptr, ui::TouchUpInside, [clicked](ui::Control&) { clicked(); });
    }
}

} // namespace ads
} // namespace host
