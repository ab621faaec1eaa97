#pragma once
// VQVideoBuoy: the floating video button: an icon ("videoBuoy.png" of
// "VQSDK.bundle") that the player drags about the w x h area it lives in and
// that glides to the nearer side edge when let go. A tap (a touch that moves
// less than five points, as the floating account button counts them) asks
// the SDK facade to show a rewarded video, after an alert when none is
// loaded yet. It also carries a side panel that nothing opens.
// Subview tags: the icon 10, the panel 9, the panel's image 1.
// Main thread only.

#include "host/ui/ImageView.h"
#include "host/ui/ViewController.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class VQVideoBuoy : public host::ui::View {
public:
    using Completion = std::function<void()>;

    static constexpr int kIconTag = 10;
    static constexpr int kPanelTag = 9;
    static constexpr int kPanelImageTag = 1;
    static constexpr float kDefaultPanelWidth = 200;
    // Sides of the last snap.
    static constexpr uint64_t kSideNone = 3;
    static constexpr uint64_t kSideLeft = 2;
    static constexpr uint64_t kSideRight = 4;
    static constexpr double kSnapSeconds = 0.1;
    static const char* const kNotLoadedMessage; // "视频还没加载好，请稍后再试一下哈"

    explicit VQVideoBuoy(const host::ui::Rect& frame);
    VQVideoBuoy(const host::ui::Rect& frame, float menuWidth);
    VQVideoBuoy(const host::ui::Rect& frame, float menuWidth, const std::shared_ptr<host::ui::ViewController>& rootVc);

    // "VQSDK.bundle/<name>" in the resource folder.
    static std::string getFilepath(const std::string& name);
    // Loads the icon again (the flag is not read).
    void setBannerImageView(bool flag);
    // The button's action: the alert when no video is ready, then the
    // facade's showAdVideo. The arguments are not read; the completion is
    // never called.
    void showMenu(bool show, float seconds, Completion complete);
    // Glides to the nearer side edge of the w x h area in 0.1 s, then `complete`.
    void computeOfLocation(Completion complete);

    void touchesBegan(const host::ui::Touches& touches) override;
    void touchesMoved(const host::ui::Touches& touches) override;
    void touchesEnded(const host::ui::Touches& touches) override;
    void touchesCancelled(const host::ui::Touches& touches) override {}

    host::ui::View* bannerMenuV() const { return _bannerMenuV.get(); }
    host::ui::ImageView* bannerIV() const { return _bannerIV.get(); }
    std::shared_ptr<host::ui::ViewController> rootVc() const { return _rootVc.lock(); }
    bool bMoving = false;
    bool bShowMenu = false;
    float w = 0;
    float h = 0;
    float nLogoWidth = 0;
    float nLogoHeight = 0;
    float nMenuWidth = 0;
    float nMenuHeight = 0;
    uint64_t locationTag = kSideNone;
    int64_t lastOrientation = 0;
    host::ui::Point selfPoint;

private:
    void initV(float menuWidth);
    host::ui::Point locationInSuperview(const host::ui::Touches& touches) const;
    // The snap after a drag, then the icon again.
    void snapAndSettle();

    std::weak_ptr<host::ui::ViewController> _rootVc;
    std::shared_ptr<host::ui::View> _bannerMenuV;
    std::shared_ptr<host::ui::ImageView> _bannerIV;
    bool _isOpenBanner = true;
    host::ui::Point _bengenCenter;
    host::ui::Point _endCenter;
};
