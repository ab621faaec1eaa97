/*
 * Wraps a centre-anchored Label drawn from a character-map image as a widget. setProperty stores
 * all five inputs, hands the map and the text to the label, and resizes the widget from the label;
 * setString changes only the text. Both mark the label dirty, and adaptRenderers later scales the
 * label to the widget through fitImage. Clones copy the stored fields rather than reading the
 * label.
 */
#include "engine/widgets/TextAtlas.h"

#include "engine/core/ObjectFactory.h"
#include "engine/text/Label.h"
#include "engine/widgets/detail/WidgetImage.h"

#include <new>

namespace e2d {
namespace ui {

namespace {

// Registers createInstance under "TextAtlas" during static initialization.
const ObjectFactory::TypeEntry s_textAtlasType("TextAtlas", &TextAtlas::createInstance);

constexpr int kLabelRendererZ = -1;
constexpr int kRendererTag = -1;

} // namespace

TextAtlas* TextAtlas::create()
{
    return initAndAutorelease(new (std::nothrow) TextAtlas());
}

TextAtlas* TextAtlas::create(const std::string& stringValue, const std::string& charMapFile, int itemWidth,
                             int itemHeight, const std::string& startCharMap)
{
    // setProperty returns nothing, so only a failed create yields null here.
    TextAtlas* widget = create();
    if (widget) {
        widget->setProperty(stringValue, charMapFile, itemWidth, itemHeight, startCharMap);
    }
    return widget;
}

Ref* TextAtlas::createInstance()
{
    return create();
}

TextAtlas::TextAtlas() = default;

void TextAtlas::initRenderer()
{
    _labelAtlasRenderer = Label::create();
    if (_labelAtlasRenderer) {
        // The label is anchored at its centre, unlike the plain Text label.
        _labelAtlasRenderer->setAnchorPoint(Vec2(0.5f, 0.5f));
        addProtectedChild(_labelAtlasRenderer, kLabelRendererZ, kRendererTag);
    }
}

std::string TextAtlas::getDescription() const
{
    return "TextAtlas";
}

Widget* TextAtlas::createCloneInstance()
{
    return TextAtlas::create();
}

void TextAtlas::copySpecialProperties(Widget* widget)
{
    auto* model = dynamic_cast<TextAtlas*>(widget);
    if (!model) {
        return;
    }
    // Copies the stored fields, which setProperty keeps even when there is no label.
    setProperty(model->_stringValue, model->_charMapFileName, model->_itemWidth, model->_itemHeight,
                model->_startCharMap);
}

void TextAtlas::setProperty(const std::string& stringValue, const std::string& charMapFile, int itemWidth,
                            int itemHeight, const std::string& startCharMap)
{
    // The inputs are stored before the label check, so getString and cloning see them even without
    // a label.
    _stringValue = stringValue;
    _charMapFileName = charMapFile;
    _itemWidth = itemWidth;
    _itemHeight = itemHeight;
    _startCharMap = startCharMap;
    if (!_labelAtlasRenderer) {
        return;
    }
    // The first byte, read as signed char, is the start character: "0" gives 48, an empty string
    // gives 0, and bytes above 127 become negative.
    const int startCharacter = startCharMap.empty() ? 0 : static_cast<signed char>(startCharMap[0]);
    _labelAtlasRenderer->setCharMap(charMapFile, itemWidth, itemHeight, startCharacter);
    _labelAtlasRenderer->setString(stringValue);
    updateContentSizeWithTextureSize(_labelAtlasRenderer->getContentSize());
    _labelAtlasRendererAdaptDirty = true;
}

void TextAtlas::setString(const std::string& value)
{
    // The new text is compared with the label's text, not with _stringValue.
    if (!_labelAtlasRenderer || value == _labelAtlasRenderer->getString()) {
        return;
    }
    _stringValue = value;
    _labelAtlasRenderer->setString(value);
    updateContentSizeWithTextureSize(_labelAtlasRenderer->getContentSize());
    _labelAtlasRendererAdaptDirty = true;
}

Node* TextAtlas::getVirtualRenderer()
{
    return _labelAtlasRenderer;
}

Size TextAtlas::getVirtualRendererSize() const
{
    return _labelAtlasRenderer ? _labelAtlasRenderer->getContentSize() : Size::ZERO;
}

void TextAtlas::onSizeChanged()
{
    Widget::onSizeChanged();
    _labelAtlasRendererAdaptDirty = true;
}

void TextAtlas::adaptRenderers()
{
    // No scale pointer is passed, so no base scale is kept between fits.
    if (_labelAtlasRendererAdaptDirty && _labelAtlasRenderer) {
        detail::fitImage(_labelAtlasRenderer, _labelAtlasRenderer->getContentSize(), _contentSize, _ignoreSize,
                         false);
        _labelAtlasRendererAdaptDirty = false;
    }
}

} // namespace ui
} // namespace e2d
