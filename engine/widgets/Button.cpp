/*
 * A UI button with three looks (normal, pressed, disabled), each drawn by its own Scale9Sprite
 * renderer, plus a Label title; initRenderer creates all of them as protected children. Loading a
 * look's image records its file, type and texture size, and for the normal look may resize the
 * widget. Size and nine-slice changes mark each look dirty, and adaptRenderers then fits the dirty
 * renderers to the content size. The press-state handlers choose which renderers are visible. When
 * no pressed image is loaded, pressing instead zooms the normal image and the title by _zoomScale.
 * In unify-size mode the button takes the larger of the title's size and the normal image's size.
 */
#include "engine/widgets/Button.h"

#include "engine/core/ObjectFactory.h"
#include "engine/text/Label.h"
#include "engine/widgets/Helper.h"
#include "engine/widgets/Scale9Sprite.h"
#include "engine/widgets/detail/WidgetImage.h"

#include <algorithm>
#include <new>

namespace e2d {
namespace ui {

namespace {

// A static ObjectFactory entry that pairs the name "Button" with a creator returning create().
const ObjectFactory::TypeEntry s_buttonType("Button", []() -> Ref* { return Button::create(); });

// Among the protected children the images sit at z -2 and the title at z -1, so the title draws
// over every look.
constexpr int kImageRendererZ = -2;
constexpr int kTitleRendererZ = -1;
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
    // On a failed init the object is deleted rather than autoreleased, and deleting the null left
    // by a failed allocation does nothing.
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
    // An empty name makes loadTexture return early, so a button can be made with only a normal
    // image.
    loadTextures(normal, selected, disabled, texType);
    return true;
}

void Button::initRenderer()
{
    // The loop binds references into _renderers so each slot is filled in place. A slot whose
    // creation fails stays null, and the code below checks slots for null before using them.
    for (Scale9Sprite*& renderer : _renderers) {
        renderer = Scale9Sprite::create();
        if (renderer) {
            // The renderers start as plain sprites; nine-slice is switched on only through
            // setScale9Enabled.
            renderer->setScale9Enabled(false);
            addProtectedChild(renderer, kImageRendererZ, kRendererTag);
        }
    }
    _titleRenderer = Label::create();
    if (_titleRenderer) {
        // The centred anchor pairs with onSizeChanged, which places the title at the middle of the
        // content size.
        _titleRenderer->setAnchorPoint(Vec2(0.5f, 0.5f));
        addProtectedChild(_titleRenderer, kTitleRendererZ, kRendererTag);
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
    // Cloning from a widget that is not a Button copies none of these properties.
    if (!model) {
        return;
    }
    _prevIgnoreSize = model->_prevIgnoreSize;
    // Nine-slice is set before the images are loaded, and the insets after them, so each look's
    // insets are clamped against the model's freshly loaded texture size.
    setScale9Enabled(model->_scale9Enabled);
    for (int look = 0; look < LOOKS; ++look) {
        loadTexture(static_cast<Look>(look), model->_fileNames[look], model->_texTypes[look]);
    }
    for (int look = 0; look < LOOKS; ++look) {
        setLookCapInsets(static_cast<Look>(look), model->_capInsets[look]);
    }
    setTitleText(model->getTitleText());
    setTitleFontName(model->_fontName);
    // The model's integer font size is passed back as a float.
    setTitleFontSize(static_cast<float>(model->_fontSize));
    setTitleColor(model->getTitleColor());
    _zoomScale = model->_zoomScale;
}

// --- images -----------------------------------------------------------------------------

void Button::loadTextures(const std::string& normal, const std::string& selected, const std::string& disabled,
                          TextureResType texType)
{
    // The three looks load independently, and an empty name leaves its look untouched.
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
    // A look is not reloaded when its renderer is missing, its name is empty, or it already holds
    // that file with that texture type.
    if (!renderer || name.empty() || (name == _fileNames[look] && texType == _texTypes[look])) {
        return;
    }
    _fileNames[look] = name;
    _texTypes[look] = texType;
    detail::loadImage(renderer, name, texType, "Button");
    // The look's texture size is whatever content size the renderer has after the load.
    _textureSizes[look] = renderer->getContentSize();
    reapplyColorAndOpacity();
    // Only the normal look drives the content size. Without unify it follows the normal texture;
    // with unify but without nine-slice it follows the unified size; with unify and nine-slice it
    // stays as it is.
    if (look == NORMAL) {
        if (!_unifySize) {
            updateContentSizeWithTextureSize(_textureSizes[NORMAL]);
        } else if (!_scale9Enabled) {
            updateContentSizeWithTextureSize(getUnifiedSize());
        }
    }
    // A look whose image could not be loaded keeps the image it had (none
    // at first) rather than falling back to another.
    _textureLoaded[look] = true;
    // The renderer is refit to the content size on the next adaptRenderers.
    _textureAdaptDirty[look] = true;
}

Size Button::getNormalImageSize() const
{
    return _textureSizes[NORMAL];
}

// --- nine-slice -------------------------------------------------------------------------

void Button::setScale9Enabled(bool enabled)
{
    // Nothing changes when switchScale9 reports false.
    if (!switchScale9(enabled)) {
        return;
    }
    for (Scale9Sprite* renderer : _renderers) {
        if (renderer) {
            renderer->setScale9Enabled(enabled);
        }
    }
    // setLookCapInsets pushes insets to a renderer only while nine-slice is on, so enabling it
    // replays the stored insets.
    for (int look = 0; look < LOOKS; ++look) {
        setLookCapInsets(static_cast<Look>(look), _capInsets[look]);
    }
    // Show the look again with the renderers as they are now.
    _brightStyle = BrightStyle::NONE;
    setBright(_bright);
    // Each look is refit, because nine-slice changes how an image fills the content size.
    for (bool& dirty : _textureAdaptDirty) {
        dirty = true;
    }
}

void Button::setCapInsets(const Rect& capInsets)
{
    // One inset rectangle is given to all three looks, and each look clamps it against its own
    // texture size.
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
    // The clamped inset is stored even while nine-slice is off, and is pushed to the renderer only
    // when nine-slice is on.
    _capInsets[look] = Helper::clampCapInsets(capInsets, _textureSizes[look]);
    if (_scale9Enabled && _renderers[look]) {
        _renderers[look]->setCapInsets(_capInsets[look]);
    }
}

// --- size -------------------------------------------------------------------------------

void Button::ignoreContentAdaptWithSize(bool ignore)
{
    // In unify mode the requested flag is dropped and the unified size is recomputed instead.
    if (_unifySize) {
        refreshContentSize();
        return;
    }
    Scale9Sizing::ignoreContentAdaptWithSize(ignore);
}

Node* Button::getVirtualRenderer()
{
    // Not bright always means the disabled renderer, whatever the style. BrightStyle::NONE while
    // bright gives null.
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
    // The order is: the unified size, then the title's size when no normal image is loaded and the
    // title is not empty, then the normal texture size, which is zero before any load.
    if (_unifySize) {
        return getUnifiedSize();
    }
    if (!_textureLoaded[NORMAL] && _titleRenderer && !_titleRenderer->getString().empty()) {
        return _titleRenderer->getContentSize();
    }
    return _textureSizes[NORMAL];
}

Size Button::getUnifiedSize() const
{
    const Size title = _titleRenderer ? _titleRenderer->getContentSize() : Size::ZERO;
    const Size normal = _renderers[NORMAL] ? _renderers[NORMAL]->getContentSize() : Size::ZERO;
    // Example: a title of 80 x 20 over a normal image of 60 x 30 gives 80 x 30.
    return Size(std::max(title.width, normal.width), std::max(title.height, normal.height));
}

void Button::refreshContentSize()
{
    if (_unifySize) {
        // Unify mode sets the size on ProtectedNode directly and calls onSizeChanged itself. With
        // nine-slice it keeps the custom size rather than following the contents.
        ProtectedNode::setContentSize(_scale9Enabled ? _customSize : getUnifiedSize());
        onSizeChanged();
        return;
    }
    // Outside unify mode the size follows the renderers only when the ignore-size flag is set;
    // otherwise the custom size is left alone.
    if (_ignoreSize) {
        setContentSize(getVirtualRendererSize());
    }
}

void Button::onSizeChanged()
{
    Widget::onSizeChanged();
    if (_titleRenderer) {
        // Example: a 200 x 60 button puts the title at (100, 30).
        _titleRenderer->setPosition(Vec2(_contentSize.width * 0.5f, _contentSize.height * 0.5f));
    }
    for (bool& dirty : _textureAdaptDirty) {
        dirty = true;
    }
}

void Button::adaptRenderers()
{
    for (int look = 0; look < LOOKS; ++look) {
        // Only dirty looks are refit, and each look's flag is cleared once it has been fitted.
        if (_textureAdaptDirty[look]) {
            fitImage(static_cast<Look>(look));
            _textureAdaptDirty[look] = false;
        }
    }
}

void Button::fitImage(Look look)
{
    Vec2 scale = _textureScales[look];
    // The ignore-size flag takes part only outside unify mode. The look's previous scale goes in
    // and the fitted scale comes back out.
    detail::fitImage(_renderers[look], _textureSizes[look], _contentSize, _ignoreSize && !_unifySize, _scale9Enabled,
                     &scale);
    // The disabled look's fitted scale is not kept; the press handlers read only the normal and
    // pressed scales.
    if (look != DISABLED) {
        _textureScales[look] = scale;
    }
}

// --- the title --------------------------------------------------------------------------

void Button::setTitleText(const std::string& text)
{
    // Unchanged text returns early, so it triggers no size refresh.
    if (!_titleRenderer || text == _titleRenderer->getString()) {
        return;
    }
    _titleRenderer->setString(text);
    refreshContentSize();
}

const std::string& Button::getTitleText() const
{
    // A static empty string lets the method return a reference even when there is no title.
    static const std::string none;
    return _titleRenderer ? _titleRenderer->getString() : none;
}

void Button::setTitleColor(const Color3B& color)
{
    if (_titleRenderer) {
        // The title always gets full alpha.
        _titleRenderer->setTextColor(Color4B(color.r, color.g, color.b, 255));
    }
}

Color3B Button::getTitleColor() const
{
    if (!_titleRenderer) {
        return Color3B::WHITE;
    }
    // Only TrueType labels keep a text colour; the others show it as their
    // node colour.
    if (_titleRenderer->getLabelType() != Label::LabelType::TTF) {
        return _titleRenderer->getColor();
    }
    const Color4B& color = _titleRenderer->getTextColor();
    return Color3B(color.r, color.g, color.b);
}

void Button::setTitleFontSize(float size)
{
    if (!_titleRenderer) {
        return;
    }
    // Truncated, and held to the sizes fonts are made at (NaN reads as 0).
    const int points = clampFontSize(size);
    // The TrueType config takes the clamped integer size.
    if (_type == FontType::TTF) {
        TTFConfig config = _titleRenderer->getTTFConfig();
        config.fontSize = points;
        _titleRenderer->setTTFConfig(config);
    } else {
        _titleRenderer->setSystemFontSize(size);
    }
    refreshContentSize();
    // The clamped integer is stored after the refresh. Example: 12.7 is stored as 12 when it lies
    // inside the range clampFontSize keeps.
    _fontSize = points;
}

void Button::setTitleFontName(const std::string& fontName)
{
    if (!_titleRenderer) {
        return;
    }
    // The helper returns the font type now in use. A system font then needs its size reapplied
    // from _fontSize.
    _type = detail::setLabelFontName(_titleRenderer, fontName, _fontSize, _type);
    if (_type == FontType::SYSTEM) {
        _titleRenderer->setSystemFontSize(static_cast<float>(_fontSize));
    }
    _fontName = fontName;
    refreshContentSize();
}

// --- looks ------------------------------------------------------------------------------

void Button::onPressStateChangedToNormal()
{
    Scale9Sprite* normal = _renderers[NORMAL];
    // Each press-state handler needs all three renderers and changes nothing if any of them is
    // missing.
    if (!normal || !_renderers[PRESSED] || !_renderers[DISABLED]) {
        return;
    }
    normal->setVisible(true);
    _renderers[PRESSED]->setVisible(false);
    _renderers[DISABLED]->setVisible(false);
    // Resetting the state clears the grey look that the disabled handler may have set.
    normal->setState(Scale9Sprite::State::NORMAL);
    // When a pressed image exists, no zoom happened, so there is no scale to undo.
    if (_textureLoaded[PRESSED]) {
        return;
    }
    // Running actions are stopped before the scale is restored, so an action cannot overwrite it
    // afterwards.
    normal->stopAllActions();
    normal->setScale(_textureScales[NORMAL].x, _textureScales[NORMAL].y);
    if (_titleRenderer) {
        _titleRenderer->stopAllActions();
        _titleRenderer->setScaleX(1.0f);
        _titleRenderer->setScaleY(1.0f);
    }
}

void Button::onPressStateChangedToPressed()
{
    Scale9Sprite* normal = _renderers[NORMAL];
    if (!normal || !_renderers[PRESSED] || !_renderers[DISABLED]) {
        return;
    }
    normal->setState(Scale9Sprite::State::NORMAL);
    // With a pressed image, pressing simply swaps which renderer is visible.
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
    // Example: a fitted scale of (1, 1) with _zoomScale 0.1 becomes (1.1, 1.1), and the title
    // grows to 1.1 too.
    normal->setScale(_textureScales[NORMAL].x + _zoomScale, _textureScales[NORMAL].y + _zoomScale);
    if (_titleRenderer) {
        _titleRenderer->stopAllActions();
        _titleRenderer->setScaleX(1.0f + _zoomScale);
        _titleRenderer->setScaleY(1.0f + _zoomScale);
    }
}

void Button::onPressStateChangedToDisabled()
{
    Scale9Sprite* normal = _renderers[NORMAL];
    if (!normal || !_renderers[PRESSED] || !_renderers[DISABLED]) {
        return;
    }
    // A loaded disabled image replaces the normal one. Otherwise a loaded normal image is drawn
    // grey, and with neither, the normal renderer is left as it is.
    if (_textureLoaded[DISABLED]) {
        normal->setVisible(false);
        _renderers[DISABLED]->setVisible(true);
    } else if (_textureLoaded[NORMAL]) {
        normal->setState(Scale9Sprite::State::GRAY);
    }
    _renderers[PRESSED]->setVisible(false);
    // Both scales return to their fitted values, undoing any zoom left from a press.
    normal->setScale(_textureScales[NORMAL].x, _textureScales[NORMAL].y);
    _renderers[PRESSED]->setScale(_textureScales[PRESSED].x, _textureScales[PRESSED].y);
}

} // namespace ui
} // namespace e2d
