#pragma once
// LoadingBar: a widget showing one image cut to a percentage of its width,
// filled from the left edge or from the right edge (the image then shown
// mirrored). While the widget ignores its own size the bar has the image's
// size; otherwise the image is scaled to the widget, or, with nine-slice on,
// stretched to the filled part keeping its borders. Created full (100
// percent), filling from the left, without an image; an image that cannot
// be loaded leaves the current image in place (logged).
//
// The bar renderer is a protected child, re-fitted lazily before drawing.
// create() answers an autoreleased bar. Registered with the object factory
// as "LoadingBar". Main thread only.

#include "engine/widgets/Widget.h"
#include "engine/widgets/detail/Scale9Sizing.h"

#include <string>

namespace e2d {
namespace ui {

class Scale9Sprite;

class LoadingBar : public detail::Scale9Sizing<Widget> {
public:
    enum class Direction {
        LEFT = 0,
        RIGHT,
    };

    // Autoreleased; null when init fails.
    static LoadingBar* create();

    // "LoadingBar".
    std::string getDescription() const override;

    // An empty name changes nothing; the same name loads again.
    void loadTexture(const std::string& texture, TextureResType texType = TextureResType::LOCAL);
    const std::string& getTextureFile() const { return _textureFile; }

    // The edge the bar fills from.
    void setDirection(Direction direction);
    Direction getDirection() const { return _direction; }
    // Clamped to 0-100. Shown once the bar's length is known (after its
    // first fit).
    void setPercent(float percent);
    float getPercent() const { return _percent; }

    // Turning it on keeps the bar at its set size; turning it off brings
    // back the earlier ignore-size setting.
    void setScale9Enabled(bool enabled);
    // Cut to the image as the image view's; applied while nine-slice is on.
    void setCapInsets(const Rect& capInsets);
    const Rect& getCapInsets() const { return _capInsets; }

    Node* getVirtualRenderer() override;
    // The image's own size.
    Size getVirtualRendererSize() const override;

protected:
    LoadingBar();

    void initRenderer() override;
    void onSizeChanged() override;
    void adaptRenderers() override;
    Widget* createCloneInstance() override;
    void copySpecialProperties(Widget* model) override;

    // Sizes the bar to the widget and sets the length 100 percent covers.
    void barRendererScaleChangedWithSize();
    // Cuts the bar to the percent.
    void updateProgressBar();
    // Anchors (and mirrors) the bar on its filling side.
    void attachToFillingSide();

    Direction _direction = Direction::LEFT;
    float _percent = 100.0f;
    float _totalLength = 0.0f; // points 100 percent covers
    Scale9Sprite* _barRenderer = nullptr;
    TextureResType _renderBarTexType = TextureResType::LOCAL;
    Size _barRendererTextureSize;
    Rect _capInsets;
    std::string _textureFile;
    bool _barRendererAdaptDirty = true;
};

} // namespace ui
} // namespace e2d
