#pragma once
// Slider: a widget with a horizontal track (the bar), a progress bar that
// covers the track from the left up to the current value, and a ball the
// user drags. The value is an integer percent, 0-100. Only the ball can be
// grabbed; while it is held, the percent follows the touch along the bar
// and every step of the touch tells the editor callback 0 (percent
// changed). Without a pressed-ball image, pressing enlarges the ball by the
// zoom scale (0.1); without a disabled-ball image the disabled ball is the
// normal one in grey. With nine-slice on, bar and progress bar stretch
// keeping their borders; otherwise they are scaled, and the progress bar
// shows the leftmost part of its image. A bar or progress image that cannot
// be loaded leaves the current one in place; a ball image file that cannot
// be loaded leaves that ball image blank, an unknown ball sprite frame
// leaves it as it was (all logged).
//
// The renderers are protected children (the three ball images under one
// ball node), re-fitted lazily before drawing. create() answers an
// autoreleased slider. Registered with the object factory as "Slider".
// Main thread only.

#include "engine/widgets/Widget.h"
#include "engine/widgets/detail/Scale9Sizing.h"

#include <string>

namespace e2d {

class Sprite;

namespace ui {

class Scale9Sprite;

class Slider : public detail::Scale9Sizing<Widget> {
public:
    // Autoreleased; null when init fails.
    static Slider* create();

    // "Slider".
    std::string getDescription() const override;

    // An empty name changes nothing; the same name loads again. The bar's
    // size is the slider's while it ignores its size.
    void loadBarTexture(const std::string& fileName, TextureResType texType = TextureResType::LOCAL);
    void loadProgressBarTexture(const std::string& fileName, TextureResType texType = TextureResType::LOCAL);
    void loadSlidBallTextureNormal(const std::string& normal, TextureResType texType = TextureResType::LOCAL);
    void loadSlidBallTexturePressed(const std::string& pressed, TextureResType texType = TextureResType::LOCAL);
    void loadSlidBallTextureDisabled(const std::string& disabled, TextureResType texType = TextureResType::LOCAL);

    // Turning it on keeps the slider at its set size; turning it off brings
    // back the earlier ignore-size setting.
    void setScale9Enabled(bool enabled);
    // Cut to the renderer's size as the image view's; applied while
    // nine-slice is on.
    void setCapInsets(const Rect& capInsets);
    void setCapInsetsBarRenderer(const Rect& capInsets);
    const Rect& getCapInsetsBarRenderer() const { return _capInsetsBarRenderer; }
    void setCapInsetsProgressBarRenderer(const Rect& capInsets);
    const Rect& getCapInsetsProgressBarRenderer() const { return _capInsetsProgressBarRenderer; }

    // Clamped to 0-100; places the ball and cuts the progress bar. Fires
    // nothing.
    void setPercent(int percent);
    int getPercent() const { return _percent; }

    // Whether the world point lies on the normal ball image.
    bool hitTest(const Vec2& point) override;
    bool onTouchBegan(Touch* touch, Event* unusedEvent) override;
    void onTouchMoved(Touch* touch, Event* unusedEvent) override;

    // The bar renderer and its size.
    Node* getVirtualRenderer() override;
    Size getVirtualRendererSize() const override;

protected:
    Slider();

    void initRenderer() override;
    void onPressStateChangedToNormal() override;
    void onPressStateChangedToPressed() override;
    void onPressStateChangedToDisabled() override;
    void onSizeChanged() override;
    void adaptRenderers() override;
    Widget* createCloneInstance() override;
    void copySpecialProperties(Widget* model) override;

    void barRendererScaleChangedWithSize();
    void progressBarRendererScaleChangedWithSize();
    // The percent the ball at node x stands for, truncated towards zero.
    int getPercentWithBallPos(float x) const;
    // Follows the touch to the node point `location` and reports it.
    void slideBallTo(const Vec2& location);
    void percentChangedEvent();

    Scale9Sprite* _barRenderer = nullptr;
    Scale9Sprite* _progressBarRenderer = nullptr;
    Size _barTextureSize;
    Size _progressBarTextureSize;
    Sprite* _slidBallNormalRenderer = nullptr;
    Sprite* _slidBallPressedRenderer = nullptr;
    Sprite* _slidBallDisabledRenderer = nullptr;
    Node* _slidBallRenderer = nullptr;
    float _barLength = 0.0f; // points over which 0-100 percent spreads
    int _percent = 0;
    float _zoomScale = 0.1f;
    std::string _textureFile;
    std::string _progressBarTextureFile;
    std::string _slidBallNormalTextureFile;
    std::string _slidBallPressedTextureFile;
    std::string _slidBallDisabledTextureFile;
    Rect _capInsetsBarRenderer;
    Rect _capInsetsProgressBarRenderer;
    TextureResType _barTexType = TextureResType::LOCAL;
    TextureResType _progressBarTexType = TextureResType::LOCAL;
    TextureResType _ballNTexType = TextureResType::LOCAL;
    TextureResType _ballPTexType = TextureResType::LOCAL;
    TextureResType _ballDTexType = TextureResType::LOCAL;
    bool _barRendererAdaptDirty = true;
    bool _progressBarRendererDirty = true;
};

} // namespace ui
} // namespace e2d
