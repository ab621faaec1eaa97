#pragma once
// What the stand-in ad networks show a player, in the headless view tree
// (drawn over the game by the window presenter, and in headless screenshots).
//
// AdScreen is a full-screen ad: a cover the size of the presenting
// controller's view, opaque, in the network's colour, with the network's name
// and the kind of ad in the middle and a close control (" X ") at the top
// right. It swallows every touch on it, so nothing reaches the game beneath;
// a tap anywhere but on the close control is a click on the ad. A video
// screen also plays: the seconds left count down at its top left and a bar
// along its foot fills over the stand-in length (kVideoSeconds of the main
// loop's clock); at the end the screen goes and reports the video watched to
// the end. The close control ends the ad at once (a video then counts as
// skipped). The network ends an ad itself with remove().
//
// dressBanner gives a network's banner view its face: the network's colour
// with its name, the whole banner a button.
//
// Main thread only.

#include "host/ui/Button.h"
#include "host/ui/Label.h"
#include "host/ui/View.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace host {
namespace ui {
class ViewController;
}

namespace ads {

// How a network's stand-in ads look: its name and its colour (0-255).
struct AdLook {
    const char* network;
    uint8_t red, green, blue;

    ui::Color color() const { return ui::Color::rgb255(red, green, blue); }
};

constexpr AdLook kAdMobLook{"AdMob", 66, 133, 244};
constexpr AdLook kGDTLook{"GDT", 32, 168, 90};
constexpr AdLook kBaiduLook{"BaiduMobAd", 205, 45, 35};
constexpr AdLook kUnityLook{"Unity", 64, 64, 80};
constexpr AdLook kAppLovinLook{"AppLovin", 240, 140, 30};
constexpr AdLook kVungleLook{"Vungle", 0, 150, 150};
constexpr AdLook kYouMiLook{"YouMi", 140, 70, 190};

class AdScreen : public ui::View {
public:
    enum class Kind { Interstitial, Video };

    static constexpr double kVideoSeconds = 5.0; // a stand-in video's length
    static constexpr double kCloseSize = 36;     // the close control's side, points
    static constexpr double kCloseMargin = 8;    // from the top and right edges
    static constexpr double kBarHeight = 6;      // the video's progress bar
    static constexpr uint8_t kCloseShade = 30;   // the close control's grey (0-255)

    // How the ad ended: `watched` is the share of a video played (1 when it
    // ran to its end, less when it was closed early; 0 for an interstitial
    // closed with its control).
    using Ended = std::function<void(double watched)>;
    using Clicked = std::function<void()>;

    // Puts a screen of `kind` over `controller`'s view, on top of everything
    // there; null (nothing shown) without a controller. `ended` runs once,
    // after the screen has gone; never after remove().
    static std::shared_ptr<AdScreen> present(ui::ViewController* controller, const AdLook& look, Kind kind,
                                             Ended ended, Clicked clicked = nullptr);

    AdScreen(const ui::Rect& frame, const AdLook& look, Kind kind);
    ~AdScreen() override;

    // Takes the screen away without reporting (the network ended the ad).
    void remove();
    bool isShown() const { return superview() != nullptr; }
    Kind kind() const { return _kind; }
    // The share of a video played so far (0 to 1).
    double watched() const;

    // Parts, for tests and the player's side.
    ui::Button* closeControl() const { return _close.get(); }
    ui::Label* nameLabel() const { return _name.get(); }
    ui::Label* countdownLabel() const { return _countdown.get(); }
    ui::View* progressBar() const { return _progress.get(); }

    void touchesBegan(const ui::Touches& touches) override;
    void touchesMoved(const ui::Touches& touches) override {}
    void touchesEnded(const ui::Touches& touches) override;
    void touchesCancelled(const ui::Touches& touches) override { _pressed = false; }

private:
    void build();
    void startPlaying();
    // One step of a playing video: countdown and bar, or its end.
    void tick();
    void showProgress();
    // Goes, then reports.
    void end(double watched);

    AdLook _look;
    Kind _kind;
    Ended _ended;
    Clicked _clicked;
    double _startedAt = 0;
    bool _pressed = false;
    std::shared_ptr<ui::Label> _name;
    std::shared_ptr<ui::Label> _kindLabel;
    std::shared_ptr<ui::Button> _close;
    std::shared_ptr<ui::Label> _countdown;
    std::shared_ptr<ui::View> _progress;
};

// AdScreen::present for the network's ad object `ad`, held weakly: `ended`
// and `clicked` (when given) run on it while it lives.
template <class Ad>
std::shared_ptr<AdScreen> presentFor(const std::shared_ptr<Ad>& ad, ui::ViewController* controller,
                                     const AdLook& look, AdScreen::Kind kind, std::function<void(Ad&, double)> ended,
                                     std::function<void(Ad&)> clicked = nullptr)
{
    std::weak_ptr<Ad> weak = ad;
    AdScreen::Clicked onClick;
    if (clicked) {
        onClick = [weak, clicked] {
            if (std::shared_ptr<Ad> alive = weak.lock()) {
                clicked(*alive);
            }
        };
    }
    return AdScreen::present(
        controller, look, kind,
        [weak, ended](double watched) {
            if (std::shared_ptr<Ad> alive = weak.lock()) {
                ended(*alive, watched);
            }
        },
        onClick);
}

// The screen a network shows now, if any. Taking it down (a network ending
// its ad from its own side) removes it without reporting; so does the
// holder's end, so a screen never outlives the ad object it stands for.
class ShownScreen {
public:
    ShownScreen() = default;
    ~ShownScreen() { takeDown(); }
    ShownScreen(const ShownScreen&) = delete;
    ShownScreen& operator=(const ShownScreen&) = delete;

    // Takes the screen held down and holds `screen` (may be null).
    void hold(std::shared_ptr<AdScreen> screen);
    void takeDown();
    AdScreen* get() const { return _screen.get(); }

private:
    std::shared_ptr<AdScreen> _screen;
};

// Gives `banner` the face of `look`'s banner (its colour, and its name over
// the whole banner as a button that runs `clicked`); a second call only
// changes the action.
void dressBanner(ui::View& banner, const AdLook& look, std::function<void()> clicked);

// dressBanner for a network's banner view: a tap runs its member `clicked`
// while the view lives.
template <class Banner>
void dressBannerFor(Banner& banner, const AdLook& look, void (Banner::*clicked)())
{
    std::weak_ptr<ui::View> weak = banner.handle();
    dressBanner(banner, look, [weak, clicked] {
        if (std::shared_ptr<Banner> alive = std::static_pointer_cast<Banner>(weak.lock())) {
            ((*alive).*clicked)();
        }
    });
}

} // namespace ads
} // namespace host
