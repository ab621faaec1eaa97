/*
 * Builds the slider's renderers and keeps the ball and progress bar matching an integer percent.
 * initRenderer makes the bar, progress bar and a ball node holding three ball images; if any of
 * them cannot be made, all the pointers are set to null and the methods that check them do
 * nothing. Loading a bar image stores its file and type, so clones can load it again, and marks
 * the bars dirty. adaptRenderers then re-fits them before drawing: it takes _barLength from the
 * content width and applies the percent again. A touch that starts on the ball sets the percent
 * from the touch's x along the bar and reports every step to the editor callback; setPercent alone
 * fires nothing.
 */
#include "engine/widgets/Slider.h"

#include "engine/core/ObjectFactory.h"
#include "engine/core/Touch.h"
#include "engine/scene/Sprite.h"
#include "engine/widgets/Helper.h"
#include "engine/widgets/Scale9Sprite.h"
#include "engine/widgets/detail/KeepAlive.h"
#include "engine/widgets/detail/WidgetImage.h"

#include <algorithm>
#include <new>

namespace e2d {
namespace ui {

namespace {

// A constant at namespace scope, so the factory can build a slider by the name "Slider" from
// static initialization onwards.
const ObjectFactory::TypeEntry s_sliderType("Slider", []() -> Ref* { return Slider::create(); });

// The ball's higher z puts it above both bars, which share -2.
constexpr int kBarRendererZ = -2;
constexpr int kBallRendererZ = -1;
constexpr int kRendererTag = -1;

} // namespace

Slider* Slider::create()
{
    return initAndAutorelease(new (std::nothrow) Slider());
}

Slider::Slider()
{
    // Touch is on from construction, so a new slider takes touches without further setup.
    setTouchEnabled(true);
}

void Slider::initRenderer()
{
    _barRenderer = Scale9Sprite::create();
    _progressBarRenderer = Scale9Sprite::create();
    _slidBallNormalRenderer = Sprite::create();
    _slidBallPressedRenderer = Sprite::create();
    _slidBallDisabledRenderer = Sprite::create();
    _slidBallRenderer = Node::create();
    if (!_barRenderer || !_progressBarRenderer || !_slidBallNormalRenderer || !_slidBallPressedRenderer
        || !_slidBallDisabledRenderer || !_slidBallRenderer) {
        // Nothing half made stays behind: the slider draws nothing.
        _barRenderer = _progressBarRenderer = nullptr;
        _slidBallNormalRenderer = _slidBallPressedRenderer = _slidBallDisabledRenderer = nullptr;
        _slidBallRenderer = nullptr;
        return;
    }
    _barRenderer->setScale9Enabled(false);
    _progressBarRenderer->setScale9Enabled(false);
    // Anchored at left-middle so that cutting its width in setPercent shortens it from the right
    // only.
    _progressBarRenderer->setAnchorPoint(Vec2(0.0f, 0.5f));
    addProtectedChild(_barRenderer, kBarRendererZ, kRendererTag);
    addProtectedChild(_progressBarRenderer, kBarRendererZ, kRendererTag);

    // At first only the normal ball image is visible; the press-state handlers switch among the
    // three.
    _slidBallPressedRenderer->setVisible(false);
    _slidBallDisabledRenderer->setVisible(false);
    _slidBallRenderer->addChild(_slidBallNormalRenderer);
    _slidBallRenderer->addChild(_slidBallPressedRenderer);
    _slidBallRenderer->addChild(_slidBallDisabledRenderer);
    // Cascading lets a colour or opacity set on the ball node reach all three ball images.
    _slidBallRenderer->setCascadeColorEnabled(true);
    _slidBallRenderer->setCascadeOpacityEnabled(true);
    addProtectedChild(_slidBallRenderer, kBallRendererZ, kRendererTag);
}

std::string Slider::getDescription() const
{
    return "Slider";
}

Widget* Slider::createCloneInstance()
{
    return Slider::create();
}

void Slider::copySpecialProperties(Widget* widget)
{
    auto* model = dynamic_cast<Slider*>(widget);
    // A model that is not a slider copies nothing.
    if (!model) {
        return;
    }
    // Copied before setScale9Enabled so that turning nine-slice off returns to the model's earlier
    // ignore-size setting.
    _prevIgnoreSize = model->_prevIgnoreSize;
    setScale9Enabled(model->_scale9Enabled);
    // A model with no image loaded has an empty name here, and the loaders ignore empty names.
    loadBarTexture(model->_textureFile, model->_barTexType);
    loadProgressBarTexture(model->_progressBarTextureFile, model->_progressBarTexType);
    loadSlidBallTextureNormal(model->_slidBallNormalTextureFile, model->_ballNTexType);
    loadSlidBallTexturePressed(model->_slidBallPressedTextureFile, model->_ballPTexType);
    loadSlidBallTextureDisabled(model->_slidBallDisabledTextureFile, model->_ballDTexType);
    setPercent(model->_percent);
    _editorEventCallback = model->_editorEventCallback;
}

// --- images -----------------------------------------------------------------------------

void Slider::loadBarTexture(const std::string& fileName, TextureResType texType)
{
    if (fileName.empty() || !_barRenderer) {
        return;
    }
    _textureFile = fileName;
    _barTexType = texType;
    detail::loadImage(_barRenderer, fileName, texType, "Slider");
    reapplyColorAndOpacity();
    _barRendererAdaptDirty = true;
    _progressBarRendererDirty = true;
    // Sizes the slider from the new image before _barTextureSize is read, which
    // barRendererScaleChangedWithSize uses in fitImage.
    updateContentSizeWithTextureSize(_barRenderer->getContentSize());
    _barTextureSize = _barRenderer->getContentSize();
}

void Slider::loadProgressBarTexture(const std::string& fileName, TextureResType texType)
{
    if (fileName.empty() || !_progressBarRenderer) {
        return;
    }
    _progressBarTextureFile = fileName;
    _progressBarTexType = texType;
    detail::loadImage(_progressBarRenderer, fileName, texType, "Slider");
    reapplyColorAndOpacity();
    _progressBarRenderer->setAnchorPoint(Vec2(0.0f, 0.5f));
    // Kept to cut the image's width in setPercent and to scale the progress bar when nine-slice is
    // off.
    _progressBarTextureSize = _progressBarRenderer->getContentSize();
    _progressBarRendererDirty = true;
}

void Slider::loadSlidBallTextureNormal(const std::string& normal, TextureResType texType)
{
    if (normal.empty()) {
        return;
    }
    _slidBallNormalTextureFile = normal;
    _ballNTexType = texType;
    detail::loadImage(_slidBallNormalRenderer, normal, texType, "Slider");
    reapplyColorAndOpacity();
}

void Slider::loadSlidBallTexturePressed(const std::string& pressed, TextureResType texType)
{
    if (pressed.empty()) {
        return;
    }
    _slidBallPressedTextureFile = pressed;
    _ballPTexType = texType;
    detail::loadImage(_slidBallPressedRenderer, pressed, texType, "Slider");
    reapplyColorAndOpacity();
}

void Slider::loadSlidBallTextureDisabled(const std::string& disabled, TextureResType texType)
{
    if (disabled.empty()) {
        return;
    }
    _slidBallDisabledTextureFile = disabled;
    _ballDTexType = texType;
    detail::loadImage(_slidBallDisabledRenderer, disabled, texType, "Slider");
    reapplyColorAndOpacity();
}

// --- nine-slice -------------------------------------------------------------------------

void Slider::setScale9Enabled(bool enabled)
{
    if (!switchScale9(enabled)) {
        return;
    }
    if (_barRenderer) {
        _barRenderer->setScale9Enabled(enabled);
        _progressBarRenderer->setScale9Enabled(enabled);
    }
    // Cap insets are set again, clamped to the current renderer sizes, so they take effect once
    // nine-slice is on.
    setCapInsetsBarRenderer(_capInsetsBarRenderer);
    setCapInsetsProgressBarRenderer(_capInsetsProgressBarRenderer);
    _barRendererAdaptDirty = true;
    _progressBarRendererDirty = true;
}

void Slider::setCapInsets(const Rect& capInsets)
{
    setCapInsetsBarRenderer(capInsets);
    setCapInsetsProgressBarRenderer(capInsets);
}

void Slider::setCapInsetsBarRenderer(const Rect& capInsets)
{
    if (!_barRenderer) {
        return;
    }
    _capInsetsBarRenderer = Helper::clampCapInsets(capInsets, _barRenderer->getContentSize());
    if (_scale9Enabled) {
        _barRenderer->setCapInsets(_capInsetsBarRenderer);
    }
}

void Slider::setCapInsetsProgressBarRenderer(const Rect& capInsets)
{
    if (!_progressBarRenderer) {
        return;
    }
    _capInsetsProgressBarRenderer = Helper::clampCapInsets(capInsets, _progressBarRenderer->getContentSize());
    if (_scale9Enabled) {
        _progressBarRenderer->setCapInsets(_capInsetsProgressBarRenderer);
    }
}

Node* Slider::getVirtualRenderer()
{
    return _barRenderer;
}

Size Slider::getVirtualRendererSize() const
{
    return _barRenderer ? _barRenderer->getContentSize() : Size::ZERO;
}

// --- percent and touches ------------------------------------------------------------------

void Slider::setPercent(int percent)
{
    // Out-of-range input is clamped: 150 gives 100 and -5 gives 0.
    _percent = std::max(0, std::min(100, percent));
    if (!_slidBallRenderer) {
        return;
    }
    const float fraction = static_cast<float>(_percent) / 100.0f;
    // Example: a bar of 200 points at 30 percent gives a distance of 60, so the ball sits at x =
    // 60, halfway up.
    const float distance = fraction * _barLength;
    _slidBallRenderer->setPosition(Vec2(distance, _contentSize.height / 2));
    if (_scale9Enabled) {
        _progressBarRenderer->setPreferredSize(Size(distance, _contentSize.height));
        return;
    }
    // Without nine-slice the image is cut to the leftmost fraction of its width: a 120-point
    // texture at 30 percent shows 36 points.
    if (Sprite* image = _progressBarRenderer->getSprite()) {
        Rect rect = image->getTextureRect();
        rect.size.width = _progressBarTextureSize.width * fraction;
        image->setTextureRect(rect, image->isTextureRectRotated(), rect.size);
    }
}

int Slider::getPercentWithBallPos(float x) const
{
    // Kept within an int before truncating: the percent is clamped anyway.
    const float percent = std::max(-1.0f, std::min(101.0f, x / _barLength * 100.0f));
    // Examples on a 200-point bar: x = 199 gives 99.5, which truncates to 99. x = -50 gives -25,
    // clamped to -1, which setPercent then raises to 0.
    return static_cast<int>(percent);
}

bool Slider::hitTest(const Vec2& point)
{
    if (!_slidBallNormalRenderer) {
        return false;
    }
    // Only the normal ball image's rectangle counts, measured from its own origin, even while the
    // pressed image is the one showing.
    const Vec2 local = _slidBallNormalRenderer->convertToNodeSpace(point);
    const Size& ball = _slidBallNormalRenderer->getContentSize();
    return Rect(0, 0, ball.width, ball.height).containsPoint(local);
}

void Slider::slideBallTo(const Vec2& location)
{
    // Before the bar has a length there is nothing to measure along.
    if (_barLength > 0) {
        // The world location is turned into slider space first, so x is measured from the bar's
        // left edge.
        setPercent(getPercentWithBallPos(convertToNodeSpace(location).x));
    }
    // Fires even when the percent did not change or the bar has no length yet.
    percentChangedEvent();
}

bool Slider::onTouchBegan(Touch* touch, Event* unusedEvent)
{
    // Keeps the slider alive while the base handler and the callbacks run, since a callback may
    // remove it.
    const detail::KeepAlive keep(this);
    const bool claimed = Widget::onTouchBegan(touch, unusedEvent);
    // The ball jumps to the touch's start position only when the base handler has set _hitted.
    if (_hitted) {
        slideBallTo(_touchBeganPosition);
    }
    return claimed;
}

void Slider::onTouchMoved(Touch* touch, Event* /*unusedEvent*/)
{
    const detail::KeepAlive keep(this);
    // The base move handler is not called; the touch's position alone drives the ball.
    _touchMovePosition = touch->getLocation();
    slideBallTo(_touchMovePosition);
}

void Slider::percentChangedEvent()
{
    const detail::KeepAlive keep(this);
    if (_editorEventCallback) {
        // Code 0 stands for percent changed.
        _editorEventCallback(this, 0);
    }
}

// --- looks ------------------------------------------------------------------------------

void Slider::onPressStateChangedToNormal()
{
    if (!_slidBallNormalRenderer) {
        return;
    }
    // Undoes both the press zoom and the grey shader, leaving only the normal image.
    _slidBallNormalRenderer->setVisible(true);
    _slidBallPressedRenderer->setVisible(false);
    _slidBallDisabledRenderer->setVisible(false);
    _slidBallNormalRenderer->setGLProgramState(getNormalGLProgramState());
    _slidBallNormalRenderer->setScale(1.0f);
}

void Slider::onPressStateChangedToPressed()
{
    if (!_slidBallNormalRenderer) {
        return;
    }
    _slidBallNormalRenderer->setGLProgramState(getNormalGLProgramState());
    if (_slidBallPressedTextureFile.empty()) {
        // With no pressed image the normal one grows instead: 1 + 0.1 gives a scale of 1.1.
        _slidBallNormalRenderer->setScale(1.0f + _zoomScale);
    } else {
        _slidBallNormalRenderer->setVisible(false);
        _slidBallPressedRenderer->setVisible(true);
        _slidBallDisabledRenderer->setVisible(false);
    }
}

void Slider::onPressStateChangedToDisabled()
{
    if (!_slidBallNormalRenderer) {
        return;
    }
    if (_slidBallDisabledTextureFile.empty()) {
        _slidBallNormalRenderer->setGLProgramState(getGrayGLProgramState());
    } else {
        _slidBallNormalRenderer->setVisible(false);
        _slidBallDisabledRenderer->setVisible(true);
    }
    // The scale is reset because the disabled state can follow the pressed state's zoom.
    _slidBallNormalRenderer->setScale(1.0f);
    _slidBallPressedRenderer->setVisible(false);
}

// --- fitting ----------------------------------------------------------------------------

void Slider::onSizeChanged()
{
    Widget::onSizeChanged();
    // Re-fitting is deferred to adaptRenderers.
    _barRendererAdaptDirty = true;
    _progressBarRendererDirty = true;
}

void Slider::adaptRenderers()
{
    // The bar goes first: it sets _barLength, which the progress bar's setPercent call reads.
    if (_barRendererAdaptDirty) {
        barRendererScaleChangedWithSize();
        _barRendererAdaptDirty = false;
    }
    if (_progressBarRendererDirty) {
        progressBarRendererScaleChangedWithSize();
        _progressBarRendererDirty = false;
    }
}

void Slider::barRendererScaleChangedWithSize()
{
    if (!_barRenderer) {
        return;
    }
    // Set before fitting, so the length follows the content width even when fitImage answers false
    // below.
    _barLength = _contentSize.width;
    if (_unifySize) {
        _barRenderer->setPreferredSize(_contentSize);
    } else if (_ignoreSize) {
        _barRenderer->setScale(1.0f);
    } else if (!detail::fitImage(_barRenderer, _barTextureSize, _contentSize, false, _scale9Enabled)) {
        return;
    }
    _barRenderer->setPosition(Vec2(_contentSize.width / 2, _contentSize.height / 2));
    setPercent(_percent);
}

void Slider::progressBarRendererScaleChangedWithSize()
{
    if (!_progressBarRenderer) {
        return;
    }
    // Set when the image is not nine-sliced and must be stretched to the slider's size, ignoring
    // size or not.
    bool scaleToSlider = false;
    if (_unifySize) {
        _progressBarRenderer->setPreferredSize(_contentSize);
    } else if (_ignoreSize) {
        scaleToSlider = !_scale9Enabled;
    } else if (_scale9Enabled) {
        _progressBarRenderer->setPreferredSize(_contentSize);
        _progressBarRenderer->setScale(1.0f);
    } else {
        scaleToSlider = true;
    }
    if (!_scale9Enabled) {
        // A texture of zero size, for example when none was loaded, would divide by zero below, so
        // the scale stays 1.
        if (_progressBarTextureSize.width <= 0 || _progressBarTextureSize.height <= 0) {
            _progressBarRenderer->setScale(1.0f);
            return;
        }
        if (scaleToSlider) {
            // Example: content 300x20 with a 100x10 texture gives scale 3 by 2. At 50 percent
            // setPercent shows 50 texture points, which become 150 points, matching the ball at
            // 0.5 × 300.
            _progressBarRenderer->setScaleX(_contentSize.width / _progressBarTextureSize.width);
            _progressBarRenderer->setScaleY(_contentSize.height / _progressBarTextureSize.height);
        }
    }
    // The left edge sits at x = 0, matching the anchor, so the bar fills from the slider's left.
    _progressBarRenderer->setPosition(Vec2(0.0f, _contentSize.height / 2));
    setPercent(_percent);
}

} // namespace ui
} // namespace e2d
