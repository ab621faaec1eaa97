/*
 * Implements a progress bar drawn by one protected Scale9Sprite anchored at the side the fill
 * grows from. updateProgressBar turns _percent and _totalLength into what is drawn. With scale9
 * on, the renderer's preferred width is that fraction of the length; otherwise the sprite's
 * texture rect is cut to that fraction of the texture width. Size changes only mark
 * _barRendererAdaptDirty, and adaptRenderers later recomputes length, scale and position.
 */
#include "engine/widgets/LoadingBar.h"

#include "engine/core/ObjectFactory.h"
#include "engine/scene/Sprite.h"
#include "engine/widgets/Helper.h"
#include "engine/widgets/Scale9Sprite.h"
#include "engine/widgets/detail/WidgetImage.h"

#include <new>

namespace e2d {
namespace ui {

namespace {

const ObjectFactory::TypeEntry s_loadingBarType("LoadingBar", []() -> Ref* { return LoadingBar::create(); });

constexpr int kBarRendererZ = -1;
constexpr int kRendererTag = -1;

} // namespace

LoadingBar* LoadingBar::create()
{
    return initAndAutorelease(new (std::nothrow) LoadingBar());
}

LoadingBar::LoadingBar() = default;

void LoadingBar::initRenderer()
{
    _barRenderer = Scale9Sprite::create();
    if (!_barRenderer) {
        return;
    }
    _barRenderer->setScale9Enabled(false);
    addProtectedChild(_barRenderer, kBarRendererZ, kRendererTag);
    // Anchor (0, 0.5) is what attachToFillingSide gives LEFT, so the bar grows rightward from the
    // left edge at half height.
    _barRenderer->setAnchorPoint(Vec2(0.0f, 0.5f));
}

std::string LoadingBar::getDescription() const
{
    return "LoadingBar";
}

Widget* LoadingBar::createCloneInstance()
{
    return LoadingBar::create();
}

void LoadingBar::copySpecialProperties(Widget* widget)
{
    auto* model = dynamic_cast<LoadingBar*>(widget);
    if (!model) {
        return;
    }
    _prevIgnoreSize = model->_prevIgnoreSize;
    // Scale9 is set before the texture loads and the insets after it, so the insets are clamped
    // against the new texture's size; the percent then cuts that texture.
    setScale9Enabled(model->_scale9Enabled);
    loadTexture(model->_textureFile, model->_renderBarTexType);
    setCapInsets(model->_capInsets);
    setPercent(model->_percent);
    setDirection(model->_direction);
}

void LoadingBar::loadTexture(const std::string& texture, TextureResType texType)
{
    if (texture.empty() || !_barRenderer) {
        return;
    }
    _renderBarTexType = texType;
    _textureFile = texture;
    detail::loadImage(_barRenderer, texture, texType, "LoadingBar");
    _barRendererTextureSize = _barRenderer->getContentSize();
    attachToFillingSide();
    _barRenderer->setCapInsets(_capInsets);
    reapplyColorAndOpacity();
    barRendererScaleChangedWithSize();
    updateContentSizeWithTextureSize(_barRendererTextureSize);
    updateProgressBar();
    _barRendererAdaptDirty = true;
}

void LoadingBar::attachToFillingSide()
{
    Sprite* image = _barRenderer->getSprite();
    switch (_direction) {
    case Direction::LEFT:
        _barRenderer->setAnchorPoint(Vec2(0.0f, 0.5f));
        // Without scale9 the fill is a cut texture rect, and the flip mirrors that cut image for a
        // bar anchored at its right end.
        if (!_scale9Enabled && image) {
            image->setFlippedX(false);
        }
        break;
    case Direction::RIGHT:
        _barRenderer->setAnchorPoint(Vec2(1.0f, 0.5f));
        if (!_scale9Enabled && image) {
            image->setFlippedX(true);
        }
        break;
    }
}

void LoadingBar::setDirection(Direction direction)
{
    if (_direction == direction) {
        return;
    }
    _direction = direction;
    if (!_barRenderer) {
        return;
    }
    attachToFillingSide();
    switch (_direction) {
    case Direction::LEFT:
        // The renderer sits on its anchored edge: x 0 for LEFT and x _totalLength for RIGHT, at
        // half the widget's height.
        _barRenderer->setPosition(Vec2(0, _contentSize.height / 2));
        break;
    case Direction::RIGHT:
        _barRenderer->setPosition(Vec2(_totalLength, _contentSize.height / 2));
        break;
    }
}

void LoadingBar::setPercent(float percent)
{
    // NaN counts as nothing done.
    if (percent > 100) {
        // Example: 150 clamps to 100 here; -5 and NaN clamp to 0 below, and 42.5 stays.
        percent = 100;
    } else if (!(percent > 0)) {
        percent = 0;
    }
    if (_percent == percent) {
        return;
    }
    _percent = percent;
    // With no length yet, the fill waits for barRendererScaleChangedWithSize to set one.
    if (_totalLength > 0) {
        updateProgressBar();
    }
}

void LoadingBar::updateProgressBar()
{
    if (!_barRenderer) {
        return;
    }
    const float fraction = _percent / 100.0f;
    if (_scale9Enabled) {
        // Example: 40 percent of a length of 200 gives a preferred width of 80 at the widget's
        // height.
        _barRenderer->setPreferredSize(Size(fraction * _totalLength, _contentSize.height));
        return;
    }
    if (Sprite* image = _barRenderer->getSprite()) {
        Rect rect = image->getTextureRect();
        // Example: a texture 300 wide at 40 percent keeps a rect 120 wide. The rect's origin is
        // unchanged, so the kept part starts at the texture's left.
        rect.size.width = _barRendererTextureSize.width * fraction;
        image->setTextureRect(rect, image->isTextureRectRotated(), rect.size);
    }
}

void LoadingBar::setScale9Enabled(bool enabled)
{
    if (!switchScale9(enabled)) {
        return;
    }
    if (_barRenderer) {
        _barRenderer->setScale9Enabled(enabled);
    }
    setCapInsets(_capInsets);
    updateProgressBar();
    _barRendererAdaptDirty = true;
}

void LoadingBar::setCapInsets(const Rect& capInsets)
{
    // Insets are clamped to the current texture size and reach the renderer only while scale9 is
    // on; setScale9Enabled reapplies the stored insets after a switch.
    _capInsets = Helper::clampCapInsets(capInsets, _barRendererTextureSize);
    if (_scale9Enabled && _barRenderer) {
        _barRenderer->setCapInsets(_capInsets);
    }
}

Node* LoadingBar::getVirtualRenderer()
{
    return _barRenderer;
}

Size LoadingBar::getVirtualRendererSize() const
{
    return _barRendererTextureSize;
}

void LoadingBar::onSizeChanged()
{
    Widget::onSizeChanged();
    _barRendererAdaptDirty = true;
}

void LoadingBar::adaptRenderers()
{
    if (!_barRendererAdaptDirty) {
        return;
    }
    barRendererScaleChangedWithSize();
    _barRendererAdaptDirty = false;
}

void LoadingBar::barRendererScaleChangedWithSize()
{
    if (!_barRenderer) {
        return;
    }
    const float width = _contentSize.width;
    const float height = _contentSize.height;
    // _unifySize only takes the length from the width; scale and fill stay as they were.
    if (_unifySize) {
        _totalLength = width;
    } else if (_ignoreSize) {
        if (!_scale9Enabled) {
            _totalLength = _barRendererTextureSize.width;
            _barRenderer->setScale(1.0f);
        }
    } else {
        _totalLength = width;
        if (_scale9Enabled) {
            updateProgressBar();
            _barRenderer->setScale(1.0f);
        } else if (_barRendererTextureSize.width <= 0 || _barRendererTextureSize.height <= 0) {
            _barRenderer->setScale(1.0f);
            return;
        } else {
            // Example: a 300 × 20 texture in a 150 × 30 widget scales 0.5 by 1.5.
            _barRenderer->setScaleX(width / _barRendererTextureSize.width);
            _barRenderer->setScaleY(height / _barRendererTextureSize.height);
            // A percent set while the bar had no length is shown now.
            updateProgressBar();
        }
    }
    switch (_direction) {
    case Direction::LEFT:
        _barRenderer->setPosition(Vec2(0, height / 2));
        break;
    case Direction::RIGHT:
        _barRenderer->setPosition(Vec2(_totalLength, height / 2));
        break;
    }
}

} // namespace ui
} // namespace e2d
