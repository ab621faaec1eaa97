/*
 * Wraps a Label, made in initRenderer and added as a protected child, as a text widget. Each
 * setter changes the label first, then resizes the widget from the label's content size and marks
 * the label dirty. adaptRenderers later refits the label through fitLabelToContentSize, which sets
 * the label's box and its scale. Font names go through detail::setLabelFontName, whose returned
 * font type is kept in _type and reused by later size changes. The fitted scale is the base that
 * the press handlers restore or enlarge.
 */
#include "engine/widgets/Text.h"

#include "engine/core/ObjectFactory.h"
#include "engine/text/Label.h"
#include "engine/widgets/detail/LabelFont.h"
#include "engine/widgets/detail/WidgetImage.h"

#include <new>

namespace e2d {
namespace ui {

namespace {

// Registers createInstance under "Text" during static initialization, so the object factory can
// build the widget by name.
const ObjectFactory::TypeEntry s_textType("Text", &Text::createInstance);

// Z order -1 places the label below protected children added at a higher z.
constexpr int kLabelRendererZ = -1;
constexpr int kRendererTag = -1;

} // namespace

Text* Text::create()
{
    // Non-throwing new yields null rather than an exception when allocation fails.
    return initAndAutorelease(new (std::nothrow) Text());
}

Text* Text::create(const std::string& textContent, const std::string& fontName, int fontSize)
{
    auto* text = new (std::nothrow) Text();
    // A null allocation and a failed init both reach the delete below, which does nothing for
    // null.
    if (text && text->init(textContent, fontName, fontSize)) {
        text->autorelease();
        return text;
    }
    delete text;
    return nullptr;
}

Ref* Text::createInstance()
{
    return create();
}

Text::Text() = default;

bool Text::init()
{
    return Widget::init();
}

bool Text::init(const std::string& textContent, const std::string& fontName, int fontSize)
{
    // The font name is set before the size because setFontName passes the current _fontSize and
    // sets _type, and setFontSize then depends on that type.
    if (!Widget::init()) {
        return false;
    }
    setFontName(fontName);
    setFontSize(fontSize);
    setString(textContent);
    return true;
}

void Text::initRenderer()
{
    _labelRenderer = Label::create();
    if (_labelRenderer) {
        addProtectedChild(_labelRenderer, kLabelRendererZ, kRendererTag);
    }
}

std::string Text::getDescription() const
{
    return "Label";
}

Widget* Text::createCloneInstance()
{
    return Text::create();
}

void Text::copySpecialProperties(Widget* widget)
{
    auto* model = dynamic_cast<Text*>(widget);
    // Only another Text that has a label is copied from; anything else leaves this widget
    // unchanged.
    if (!model || !model->_labelRenderer) {
        return;
    }
    setFontName(model->_fontName);
    setFontSize(model->_fontSize);
    setString(model->getString());
    setTouchScaleChangeEnabled(model->_touchScaleChangeEnabled);
    setTextHorizontalAlignment(model->getTextHorizontalAlignment());
    setTextVerticalAlignment(model->getTextVerticalAlignment());
    // The content size is copied last, so it overrides the sizes the earlier setters derived from
    // the label.
    setTextAreaSize(model->getTextAreaSize());
    setContentSize(model->getContentSize());
}

// --- text and fonts ---------------------------------------------------------------------

void Text::setString(const std::string& text)
{
    // Identical text returns early, so no resize or refit is queued.
    if (!_labelRenderer || text == _labelRenderer->getString()) {
        return;
    }
    _labelRenderer->setString(text);
    updateContentSizeWithTextureSize(_labelRenderer->getContentSize());
    _labelRendererAdaptDirty = true;
}

const std::string& Text::getString() const
{
    // A function-local static keeps the returned reference valid when there is no label.
    static const std::string none;
    return _labelRenderer ? _labelRenderer->getString() : none;
}

void Text::setFontName(const std::string& name)
{
    if (!_labelRenderer) {
        return;
    }
    // The current size is passed in so the new font keeps it, and the returned type decides how
    // later size changes are applied.
    _type = detail::setLabelFontName(_labelRenderer, name, _fontSize, _type);
    _fontName = name;
    updateContentSizeWithTextureSize(_labelRenderer->getContentSize());
    _labelRendererAdaptDirty = true;
}

void Text::setFontSize(int size)
{
    if (!_labelRenderer) {
        return;
    }
    detail::setLabelFontSize(_labelRenderer, size, _type);
    _fontSize = size;
    updateContentSizeWithTextureSize(_labelRenderer->getContentSize());
    _labelRendererAdaptDirty = true;
}

void Text::setTextAreaSize(const Size& size)
{
    if (!_labelRenderer) {
        return;
    }
    _labelRenderer->setDimensions(size.width, size.height);
    // The box becomes the custom size only when the widget honours its own size.
    if (!_ignoreSize) {
        _customSize = size;
    }
    updateContentSizeWithTextureSize(_labelRenderer->getContentSize());
    _labelRendererAdaptDirty = true;
}

Size Text::getTextAreaSize() const
{
    return _labelRenderer ? _labelRenderer->getDimensions() : Size::ZERO;
}

void Text::setTextHorizontalAlignment(TextHAlignment alignment)
{
    if (_labelRenderer) {
        // Each alignment setter reads the other axis back from the label, so only one axis
        // changes.
        _labelRenderer->setAlignment(alignment, _labelRenderer->getVerticalAlignment());
    }
}

TextHAlignment Text::getTextHorizontalAlignment() const
{
    return _labelRenderer ? _labelRenderer->getHorizontalAlignment() : TextHAlignment::LEFT;
}

void Text::setTextVerticalAlignment(TextVAlignment alignment)
{
    if (_labelRenderer) {
        _labelRenderer->setAlignment(_labelRenderer->getHorizontalAlignment(), alignment);
    }
}

TextVAlignment Text::getTextVerticalAlignment() const
{
    return _labelRenderer ? _labelRenderer->getVerticalAlignment() : TextVAlignment::TOP;
}

Size Text::getUnwrappedSize() const
{
    return _labelRenderer ? detail::unwrappedLabelSize(_labelRenderer, _ignoreSize, _contentSize) : Size::ZERO;
}

Node* Text::getVirtualRenderer()
{
    return _labelRenderer;
}

Size Text::getVirtualRendererSize() const
{
    return _labelRenderer ? _labelRenderer->getContentSize() : Size::ZERO;
}

// --- looks and fitting ------------------------------------------------------------------

void Text::onPressStateChangedToNormal()
{
    if (!_touchScaleChangeEnabled || !_labelRenderer) {
        return;
    }
    _labelRenderer->setScaleX(_normalScaleValueX);
    _labelRenderer->setScaleY(_normalScaleValueY);
}

void Text::onPressStateChangedToPressed()
{
    if (!_touchScaleChangeEnabled || !_labelRenderer) {
        return;
    }
    // The pressed scale is the fitted scale plus the offset: with a fitted 1.0 and the 0.5 offset,
    // the label is drawn at 1.5.
    _labelRenderer->setScaleX(_normalScaleValueX + _onSelectedScaleOffset);
    _labelRenderer->setScaleY(_normalScaleValueY + _onSelectedScaleOffset);
}

void Text::onSizeChanged()
{
    Widget::onSizeChanged();
    // A new widget size invalidates the fit, and adaptRenderers redoes it later.
    _labelRendererAdaptDirty = true;
}

void Text::adaptRenderers()
{
    // The flag is cleared only after fitting, so repeated calls between changes do nothing.
    if (_labelRendererAdaptDirty) {
        fitLabelToContentSize();
        _labelRendererAdaptDirty = false;
    }
}

void Text::fitLabelToContentSize()
{
    if (!_labelRenderer) {
        return;
    }
    if (_ignoreSize) {
        // When the widget ignores its size, the label gets no box from the widget.
        _labelRenderer->setDimensions(0, 0);
    } else {
        _labelRenderer->setDimensions(_contentSize.width, _contentSize.height);
    }
    Vec2 scale(_normalScaleValueX, _normalScaleValueY);
    // fitImage reads the current normal scale through the pointer and writes the fitted one back.
    // Storing it makes the press handlers scale from the fitted value; for example, a fitted 2.0
    // becomes 2.5 while pressed.
    detail::fitImage(_labelRenderer, _labelRenderer->getContentSize(), _contentSize, _ignoreSize, false, &scale);
    _normalScaleValueX = scale.x;
    _normalScaleValueY = scale.y;
}

} // namespace ui
} // namespace e2d
