#include "engine/widgets/Button.h"

#include "engine/core/ObjectFactory.h"
#include "engine/widgets/Helper.h"
#include "engine/widgets/Scale9Sprite.h"
#include "engine/widgets/detail/WidgetImage.h"

#include <algorithm>
#include <new>

namespace e2d {
namespace ui {

namespace {

const ObjectFactory::TypeEntry s_buttonType("Button", []() -> Ref* { return Button::create(); });

constexpr int kImageRendererZ = -2;
constexpr int kRendererTag = -1;

} // namespace

Button* Button::create()
{
    return initAndAutorelease(new (std::nothrow) Button());
}

Button* Button::create(const std::string& normalImage, const std::string& selectedImage,
                       const std::string& disableImage, TextureResType texType)
{
    auto* button = new (std::nothrow) Button();
    if (button && button->initWithImages(normalImage, selectedImage, disableImage, texType)) {
        button->autorelease();
        return button;
    }
    delete button;
    return nullptr;
}

Button::Button()
{
    setTouchEnabled(true);
}

bool Button::initWithImages(const std::string& normal, const std::string& selected, const std::string& disabled,
                            TextureResType texType)
{
    if (!Widget::init()) {
        return false;
    }
    loadTextures(normal, selected, disabled, texType);
    return true;
}

void Button::initRenderer()
{
    for (Scale9Sprite*& renderer : _renderers) {
        renderer = Scale9Sprite::create();
        if (renderer) {
            renderer->setScale9Enabled(false);
            addProtectedChild(renderer, kImageRendererZ, kRendererTag);
        }
    }
}

std::string Button::getDescription() const
{
    return "Button";
}

Widget* Button::createCloneInstance()
{
    return Button::create();
}

void Button::copySpecialProperties(Widget* widget)
{
    auto* model = dynamic_cast<Button*>(widget);
    if (!model) {
        return;
    }
    _prevIgnoreSize = model->_prevIgnoreSize;
    setScale9Enabled(model->_scale9Enabled);
    for (int look = 0; look < LOOKS; ++look) {
        loadTexture(static_cast<Look>(look), model->_fileNames[look], model->_texTypes[look]);
    }
    for (int look = 0; look < LOOKS; ++look) {
        setLookCapInsets(static_cast<Look>(look), model->_capInsets[look]);
    }
    _zoomScale = model->_zoomScale;
}

// --- images -----------------------------------------------------------------------------

void Button::loadTextures(const std::string& normal, const std::string& selected, const std::string& disabled,
                          TextureResType texType)
{
    loadTextureNormal(normal, texType);
    loadTexturePressed(selected, texType);
    loadTextureDisabled(disabled, texType);
}

void Button::loadTextureNormal(const std::string& normal, TextureResType texType)
{
    loadTexture(NORMAL, normal, texType);
}

void Button::loadTexturePressed(const std::string& selected, TextureResType texType)
{
    loadTexture(PRESSED, selected, texType);
}

void Button::loadTextureDisabled(const std::string& disabled, TextureResType texType)
{
    loadTexture(DISABLED, disabled, texType);
}

void Button::loadTexture(Look look, const std::string& name, TextureResType texType)
{
    Scale9Sprite* renderer = _renderers[look];
    if (!renderer || name.empty() || (name == _fileNames[look] && texType == _texTypes[look])) {
        return;
    }
    _fileNames[look] = name;
    _texTypes[look] = texType;
    detail::loadImage(renderer, name, texType, "Button");
    _textureSizes[look] = renderer->getContentSize();
    reapplyColorAndOpacity();
    if (look == NORMAL) {
        if (!_unifySize) {
            updateContentSizeWithTextureSize(_textureSizes[NORMAL]);
        } else if (!_scale9Enabled) {
            updateContentSizeWithTextureSize(getUnifiedSize());
        }
    }
    // A look whose image could not be loaded stays blank rather than
    // falling back to another.
    _textureLoaded[look] = true;
    _textureAdaptDirty[look] = true;
}

Size Button::getNormalImageSize() const
{
    return _textureSizes[NORMAL];
}

// --- nine-slice -------------------------------------------------------------------------

void Button::setScale9Enabled(bool enabled)
{
    if (_scale9Enabled == enabled) {
        return;
    }
    _scale9Enabled = enabled;
    for (Scale9Sprite* renderer : _renderers) {
        if (renderer) {
            renderer->setScale9Enabled(enabled);
        }
    }
    if (enabled) {
        const bool ignoreBefore = _ignoreSize;
        ignoreContentAdaptWithSize(false);
        _prevIgnoreSize = ignoreBefore;
    } else {
        ignoreContentAdaptWithSize(_prevIgnoreSize);
    }
    for (int look = 0; look < LOOKS; ++look) {
        setLookCapInsets(static_cast<Look>(look), _capInsets[look]);
    }
    // Show the look again with the renderers as they are now.
    _brightStyle = BrightStyle::NONE;
    setBright(_bright);
    for (bool& dirty : _textureAdaptDirty) {
        dirty = true;
    }
}

void Button::setCapInsets(const Rect& capInsets)
{
    setCapInsetsNormal(capInsets);
    setCapInsetsPressed(capInsets);
    setCapInsetsDisabled(capInsets);
}

void Button::setCapInsetsNormal(const Rect& capInsets)
{
    setLookCapInsets(NORMAL, capInsets);
}

void Button::setCapInsetsPressed(const Rect& capInsets)
{
    setLookCapInsets(PRESSED, capInsets);
}

void Button::setCapInsetsDisabled(const Rect& capInsets)
{
    setLookCapInsets(DISABLED, capInsets);
}

void Button::setLookCapInsets(Look look, const Rect& capInsets)
{
    _capInsets[look] = Helper::clampCapInsets(capInsets, _textureSizes[look]);
    if (_scale9Enabled && _renderers[look]) {
        _renderers[look]->setCapInsets(_capInsets[look]);
    }
}

// --- size -------------------------------------------------------------------------------

void Button::ignoreContentAdaptWithSize(bool ignore)
{
    if (_unifySize) {
        refreshContentSize();
        return;
    }
    if (_scale9Enabled && ignore) {
        return;
    }
    Widget::ignoreContentAdaptWithSize(ignore);
    _prevIgnoreSize = ignore;
}

Node* Button::getVirtualRenderer()
{
    if (!_bright) {
        return _renderers[DISABLED];
    }
    switch (_brightStyle) {
    case BrightStyle::NORMAL:
        return _renderers[NORMAL];
    case BrightStyle::HIGHLIGHT:
        return _renderers[PRESSED];
    case BrightStyle::NONE:
        break;
    }
    return nullptr;
}

Size Button::getVirtualRendererSize() const
{
    if (_unifySize) {
        return getUnifiedSize();
    }
    return _textureSizes[NORMAL];
}

Size Button::getUnifiedSize() const
{
    const Size normal = _renderers[NORMAL] ? _renderers[NORMAL]->getContentSize() : Size::ZERO;
    return normal;
}

void Button::refreshContentSize()
{
    if (_unifySize) {
        ProtectedNode::setContentSize(_scale9Enabled ? _customSize : getUnifiedSize());
        onSizeChanged();
        return;
    }
    if (_ignoreSize) {
        setContentSize(getVirtualRendererSize());
    }
}

void Button::onSizeChanged()
{
    Widget::onSizeChanged();
    for (bool& dirty : _textureAdaptDirty) {
        dirty = true;
    }
}

void Button::adaptRenderers()
{
    for (int look = 0; look < LOOKS; ++look) {
        if (_textureAdaptDirty[look]) {
            fitImage(static_cast<Look>(look));
            _textureAdaptDirty[look] = false;
        }
    }
}

void Button::fitImage(Look look)
{
    Vec2 scale = _textureScales[look];
    detail::fitImage(_renderers[look], _textureSizes[look], _contentSize, _ignoreSize && !_unifySize, _scale9Enabled,
                     &scale);
    if (look != DISABLED) {
        _textureScales[look] = scale;
    }
}

// --- looks ------------------------------------------------------------------------------

void Button::onPressStateChangedToNormal()
{
    Scale9Sprite* normal = _renderers[NORMAL];
    if (!normal || !_renderers[PRESSED] || !_renderers[DISABLED]) {
        return;
    }
    normal->setVisible(true);
    _renderers[PRESSED]->setVisible(false);
    _renderers[DISABLED]->setVisible(false);
    normal->setState(Scale9Sprite::State::NORMAL);
    if (_textureLoaded[PRESSED]) {
        return;
    }
    normal->stopAllActions();
    normal->setScale(_textureScales[NORMAL].x, _textureScales[NORMAL].y);
}

void Button::onPressStateChangedToPressed()
{
    Scale9Sprite* normal = _renderers[NORMAL];
    if (!normal || !_renderers[PRESSED] || !_renderers[DISABLED]) {
        return;
    }
    normal->setState(Scale9Sprite::State::NORMAL);
    if (_textureLoaded[PRESSED]) {
        normal->setVisible(false);
        _renderers[PRESSED]->setVisible(true);
        _renderers[DISABLED]->setVisible(false);
        return;
    }
    normal->setVisible(true);
    _renderers[PRESSED]->setVisible(true);
    _renderers[DISABLED]->setVisible(false);
    normal->stopAllActions();
    normal->setScale(_textureScales[NORMAL].x + _zoomScale, _textureScales[NORMAL].y + _zoomScale);
}

void Button::onPressStateChangedToDisabled()
{
    Scale9Sprite* normal = _renderers[NORMAL];
    if (!normal || !_renderers[PRESSED] || !_renderers[DISABLED]) {
        return;
    }
    if (_textureLoaded[DISABLED]) {
        normal->setVisible(false);
        _renderers[DISABLED]->setVisible(true);
    } else if (_textureLoaded[NORMAL]) {
        normal->setState(Scale9Sprite::State::GRAY);
    }
    _renderers[PRESSED]->setVisible(false);
    normal->setScale(_textureScales[NORMAL].x, _textureScales[NORMAL].y);
    _renderers[PRESSED]->setScale(_textureScales[PRESSED].x, _textureScales[PRESSED].y);
}

} // namespace ui
} // namespace e2d
