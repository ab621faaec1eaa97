/*
 * Applies a font name or size to a label in whichever font kind it uses, and measures a label on
 * one line by clearing its dimensions for a moment.
 */
#include "engine/widgets/detail/LabelFont.h"

#include "engine/platform/FileUtils.h"
#include "engine/text/Label.h"

namespace e2d {
namespace ui {
namespace detail {

FontType setLabelFontName(Label* label, const std::string& name, int size, FontType current)
{
    // The name alone picks the kind: a path that exists switches the label to TrueType even when
    // `current` was SYSTEM, and `size` goes into the same copied configuration.
    if (FileUtils::getInstance()->isFileExist(name)) {
        TTFConfig config = label->getTTFConfig();
        config.fontFilePath = name;
        config.fontSize = size;
        label->setTTFConfig(config);
        return FontType::TTF;
    }
    label->setSystemFontName(name);
    // The refresh is requested only when leaving TrueType; a label that stays on a system font
    // just gets the new name.
    if (current == FontType::TTF) {
        label->requestSystemFontRefresh();
    }
    return FontType::SYSTEM;
}

void setLabelFontSize(Label* label, int size, FontType type)
{
    if (type == FontType::TTF) {
        TTFConfig config = label->getTTFConfig();
        config.fontSize = size;
        label->setTTFConfig(config);
    } else {
        label->setSystemFontSize(static_cast<float>(size));
    }
}

Size unwrappedLabelSize(Label* label, bool ignoreSize, const Size& contentSize)
{
    if (ignoreSize) {
        return label->getContentSize();
    }
    // Zero dimensions let the label size itself to its text; the widget's size is put back
    // straight after, so the label's bounds are unchanged on return.
    label->setDimensions(0, 0);
    const Size size = label->getContentSize();
    label->setDimensions(contentSize.width, contentSize.height);
    return size;
}

} // namespace detail
} // namespace ui
} // namespace e2d
