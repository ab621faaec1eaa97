/*
 * Wraps a Label drawn with a bitmap-font file as a widget. setFntFile loads the font into the
 * label and sets _fntFileHasInit; only after that does setString resize the widget from the label.
 * Both mark the label dirty, and adaptRenderers scales the label to the widget through fitImage.
 */
#include "engine/widgets/TextBMFont.h"

#include "engine/core/ObjectFactory.h"
#include "engine/text/Label.h"
#include "engine/widgets/detail/WidgetImage.h"

#include <new>

namespace e2d {
namespace ui {

namespace {

const ObjectFactory::TypeEntry s_textBMFontType("TextBMFont", &TextBMFont::createInstance);

constexpr int kLabelRendererZ = -1;
constexpr int kRendererTag = -1;

} // namespace

TextBMFont* TextBMFont::create()
{
    return initAndAutorelease(new (std::nothrow) TextBMFont());
}

TextBMFont* TextBMFont::create(const std::string& text, const std::string& fntFile)
{
    // The font is set first, so the text that follows sizes the widget.
    TextBMFont* widget = create();
    if (widget) {
        widget->setFntFile(fntFile);
        widget->setString(text);
    }
    return widget;
}

Ref* TextBMFont::createInstance()
{
    return create();
}

TextBMFont::TextBMFont() = default;

void TextBMFont::initRenderer()
{
    _labelBMFontRenderer = Label::create();
    if (_labelBMFontRenderer) {
        addProtectedChild(_labelBMFontRenderer, kLabelRendererZ, kRendererTag);
    }
}

std::string TextBMFont::getDescription() const
{
    return "TextBMFont";
}

Widget* TextBMFont::createCloneInstance()
{
    return TextBMFont::create();
}

void TextBMFont::copySpecialProperties(Widget* widget)
{
    auto* model = dynamic_cast<TextBMFont*>(widget);
    if (!model) {
        return;
    }
    // Same order as create: font file first, then text.
    setFntFile(model->_fntFileName);
    setString(model->_stringValue);
}

void TextBMFont::setFntFile(const std::string& fileName)
{
    // An empty name or a missing label leaves the stored name and the init flag untouched.
    if (fileName.empty() || !_labelBMFontRenderer) {
        return;
    }
    _fntFileName = fileName;
    _labelBMFontRenderer->setBMFontFilePath(fileName, Vec2::ZERO);
    _fntFileHasInit = true;
    updateContentSizeWithTextureSize(_labelBMFontRenderer->getContentSize());
    _labelBMFontRendererAdaptDirty = true;
}

void TextBMFont::setString(const std::string& value)
{
    // Text equal to the label's returns before _stringValue is updated.
    if (!_labelBMFontRenderer || value == _labelBMFontRenderer->getString()) {
        return;
    }
    _stringValue = value;
    _labelBMFontRenderer->setString(value);
    // Without a font file, the text is stored and set on the label, but the widget keeps its size
    // and no refit is queued.
    if (!_fntFileHasInit) {
        return;
    }
    updateContentSizeWithTextureSize(_labelBMFontRenderer->getContentSize());
    _labelBMFontRendererAdaptDirty = true;
}

Node* TextBMFont::getVirtualRenderer()
{
    return _labelBMFontRenderer;
}

Size TextBMFont::getVirtualRendererSize() const
{
    return _labelBMFontRenderer ? _labelBMFontRenderer->getContentSize() : Size::ZERO;
}

void TextBMFont::onSizeChanged()
{
    Widget::onSizeChanged();
    _labelBMFontRendererAdaptDirty = true;
}

void TextBMFont::adaptRenderers()
{
    // No scale pointer is passed, so each fit starts from fitImage's own scaling.
    if (_labelBMFontRendererAdaptDirty && _labelBMFontRenderer) {
        detail::fitImage(_labelBMFontRenderer, _labelBMFontRenderer->getContentSize(), _contentSize, _ignoreSize,
                         false);
        _labelBMFontRendererAdaptDirty = false;
    }
}

} // namespace ui
} // namespace e2d
