/*
 * Reads the editor's text records in three forms and applies them. The JSON and binary-tree
 * setters first let the common widget code take its keys, then set the text-only ones on a
 * ui::Text. createOptionsWithFlatBuffers turns an XML object into a CsbTextOptions table.
 * setPropsWithFlatBuffers applies that table to a ui::Text, while createNodeWithFlatBuffers builds
 * a plain Label from it. In the binary-tree form, position, colour, opacity, anchor and size go
 * through the shared begin/end state in walkBinary, so they are applied only after every key has
 * been read.
 */
#include "engine/editor/TextReader.h"

#include "engine/core/Log.h"
#include "engine/core/ObjectFactory.h"
#include "engine/editor/CsbFlatBuffersBuilder.h"
#include "engine/editor/CsbSceneFile.h"
#include "engine/editor/JsonFieldReader.h"
#include "engine/editor/NodeReader.h"
#include "engine/editor/XmlValues.h"
#include "engine/text/Label.h"
#include "engine/widgets/Text.h"

#include <cmath>
#include <limits>

namespace editor {
namespace {

// Registers createInstance with the object factory under "TextReader" during static
// initialisation.
const e2d::ObjectFactory::TypeEntry s_registration("TextReader", &TextReader::createInstance);

using e2d::ui::Text;

// The alignment codes of the editor's alignment names; other names keep
// `current`.
int horizontalAlignmentCode(const char* name, int current)
{
    if (xml::named(name, "HT_Left")) {
        return 0;
    }
    if (xml::named(name, "HT_Center")) {
        return 1;
    }
    return xml::named(name, "HT_Right") ? 2 : current;
}

// Vertical names follow the same pattern: "VT_Top" gives 0, "VT_Center" 1, "VT_Bottom" 2, and any
// other name returns `current` unchanged.
int verticalAlignmentCode(const char* name, int current)
{
    if (xml::named(name, "VT_Top")) {
        return 0;
    }
    if (xml::named(name, "VT_Center")) {
        return 1;
    }
    return xml::named(name, "VT_Bottom") ? 2 : current;
}

} // namespace

void TextReader::setPropsFromJsonDictionary(e2d::ui::Widget* widget, const rapidjson::Value& options)
{
    // The base setter runs first, so a widget that is not a Text still gets its common properties
    // before the early return.
    WidgetReader::setPropsFromJsonDictionary(widget, options);
    auto* text = dynamic_cast<Text*>(widget);
    if (!text) {
        return;
    }
    const JsonFieldReader* json = JsonFieldReader::getInstance();
    text->setTouchScaleChangeEnabled(json->getBooleanValue(options, "touchScaleEnable", false));
    text->setString(json->getStringValue(options, "text", "Text Label"));
    text->setFontSize(json->getIntValue(options, "fontSize", 20));
    // The font name becomes design path plus name when that file exists; otherwise the name is
    // kept as written.
    text->setFontName(fontWithDesignPath(json->getStringValue(options, "fontName", "")));
    // The box is set only when both keys are present; a record with just one of them leaves the
    // text's own box.
    if (json->checkObjectExist(options, "areaWidth") && json->checkObjectExist(options, "areaHeight")) {
        text->setTextAreaSize(
            e2d::Size(json->getFloatValue(options, "areaWidth"), json->getFloatValue(options, "areaHeight")));
    }
    // Alignment integers are cast directly to the enums with no range check, so the editor's 0, 1
    // and 2 codes must match the enum order.
    if (json->checkObjectExist(options, "hAlignment")) {
        text->setTextHorizontalAlignment(static_cast<e2d::TextHAlignment>(json->getIntValue(options, "hAlignment")));
    }
    if (json->checkObjectExist(options, "vAlignment")) {
        text->setTextVerticalAlignment(static_cast<e2d::TextVAlignment>(json->getIntValue(options, "vAlignment")));
    }
    // Opacity, colour, anchor and flips are set last, once the text is in place.
    setColorPropsFromJsonDictionary(text, options);
}

void TextReader::setPropsFromBinary(e2d::ui::Widget* widget, const CsbTreeLoader* loader, const CsbTreeNode* node)
{
    // A widget that is not a Text falls back to the plain base reading, which skips the colour
    // keys.
    auto* text = dynamic_cast<Text*>(widget);
    if (!text) {
        WidgetReader::setPropsFromBinary(widget, loader, node);
        return;
    }
    // walkBinary offers each key to the basic and colour handlers first, so this lambda only sees
    // keys they did not take. It returns whether it knew the key.
    walkBinary(text, loader, node, [text](const CsbTreeNode*, const std::string& key, const char* value) {
        if (key == "touchScaleEnable") {
            text->setTouchScaleChangeEnabled(valueToBool(value));
        } else if (key == "text") {
            text->setString(value);
        } else if (key == "fontSize") {
            text->setFontSize(valueToInt(value));
        } else if (key == "fontName") {
            text->setFontName(fontWithDesignPath(value));
        } else if (key == "areaWidth") {
            // Each box axis keeps the other axis's current value, so areaWidth and areaHeight may
            // come in either order. Example: a box of (0, 0), then areaWidth 100, then areaHeight
            // 40, ends as (100, 40).
            text->setTextAreaSize(e2d::Size(valueToFloat(value), text->getTextAreaSize().height));
        } else if (key == "areaHeight") {
            text->setTextAreaSize(e2d::Size(text->getTextAreaSize().width, valueToFloat(value)));
        } else if (key == "hAlignment") {
            text->setTextHorizontalAlignment(static_cast<e2d::TextHAlignment>(valueToInt(value)));
        } else if (key == "vAlignment") {
            text->setTextVerticalAlignment(static_cast<e2d::TextVAlignment>(valueToInt(value)));
        } else {
            return false;
        }
        return true;
    });
}

flatbuffers::Offset<flatbuffers::Table> TextReader::createOptionsWithFlatBuffers(
    const tinyxml2::XMLElement* objectData, flatbuffers::FlatBufferBuilder* builder)
{
    auto widgetOptions = convertWidgetOptions(objectData, builder);
    // Defaults used when an attribute is absent: "Text Label", size 20, a (0, 0) box and alignment
    // code 0 on both axes.
    std::string fontName, text = "Text Label";
    int fontSize = 20, areaWidth = 0, areaHeight = 0, hAlignment = 0, vAlignment = 0;
    bool touchScaleEnable = false, isCustomSize = false;
    // Attributes are read in document order, so if a name appears twice, the later value wins.
    xml::forEachAttribute(objectData, [&](const char* name, const char* value) {
        if (xml::named(name, "TouchScaleChangeAble")) {
            touchScaleEnable = xml::isTrue(value);
        } else if (xml::named(name, "IsCustomSize")) {
            isCustomSize = xml::isTrue(value);
        } else if (xml::named(name, "LabelText")) {
            text = value;
        } else if (xml::named(name, "FontName")) {
            fontName = value;
        } else if (xml::named(name, "FontSize")) {
            fontSize = xml::toInt(value);
        } else if (xml::named(name, "AreaWidth")) {
            areaWidth = xml::toInt(value);
        } else if (xml::named(name, "AreaHeight")) {
            areaHeight = xml::toInt(value);
        } else if (xml::named(name, "HorizontalAlignmentType")) {
            hAlignment = horizontalAlignmentCode(value, hAlignment);
        } else if (xml::named(name, "VerticalAlignmentType")) {
            vAlignment = verticalAlignmentCode(value, vAlignment);
        }
    });
    // A missing objectData passes nullptr, so the resource is built from no element.
    auto fontResource = CsbFlatBuffersBuilder::getInstance()->createResourceData(
        objectData ? objectData->FirstChildElement("FontResource") : nullptr, builder, false);
    // Both strings are created before CreateCsbTextOptions because flatbuffers does not allow
    // strings to be built while a table is under construction.
    auto fontNameOffset = builder->CreateString(fontName);
    auto textOffset = builder->CreateString(text);
    return tableOffset(CreateCsbTextOptions(*builder, widgetOptions, fontResource, fontNameOffset, fontSize,
                                            textOffset, areaWidth, areaHeight, hAlignment, vAlignment,
                                            touchScaleEnable, isCustomSize));
}

void TextReader::setPropsWithFlatBuffers(e2d::Node* node, const flatbuffers::Table* options)
{
    const auto* textOptions = reinterpret_cast<const CsbTextOptions*>(options);
    auto* text = dynamic_cast<Text*>(node);
    // With no Text, or no table, only the common widget options are applied. If the table itself
    // is null, those options are null too.
    if (!text || !textOptions) {
        applyWidgetOptions(node, textOptions ? textOptions->widgetOptions() : nullptr);
        return;
    }
    text->setTouchScaleChangeEnabled(textOptions->touchScaleEnable());
    text->setString(csbString(textOptions->text()));
    text->setFontSize(textOptions->fontSize());
    text->setFontName(csbString(textOptions->fontName()));
    // A box of (0, 0) leaves the text's own.
    const e2d::Size area(static_cast<float>(textOptions->areaWidth()), static_cast<float>(textOptions->areaHeight()));
    // The area fields are integers, so any box with a non-zero side, such as (120, 0), passes the
    // test and replaces the text's box.
    const float epsilon = std::numeric_limits<float>::epsilon();
    if (std::fabs(area.width) > epsilon || std::fabs(area.height) > epsilon) {
        text->setTextAreaSize(area);
    }
    text->setTextHorizontalAlignment(static_cast<e2d::TextHAlignment>(textOptions->hAlignment()));
    text->setTextVerticalAlignment(static_cast<e2d::TextVAlignment>(textOptions->vAlignment()));
    // An existing font file replaces the font name set above. A missing one keeps that name and
    // adds a placeholder label.
    loadFont(text, textOptions->fontResource(), [text](const std::string& path) { text->setFontName(path); });
    // The common options end with the widget not ignoring content size. The two lines below switch
    // that back on unless the editor marked the size as custom.
    applyWidgetOptions(text, textOptions->widgetOptions());
    text->setUnifySizeEnabled(false);
    // Example: isCustomSize false means the text ignores a fixed size and follows its content;
    // true means it takes the node's stored size on the next line.
    text->ignoreContentAdaptWithSize(!textOptions->isCustomSize());
    if (!text->isIgnoreContentAdaptWithSize()) {
        text->setContentSize(NodeOptionsValues::read(textOptions->widgetOptions()).size);
    }
}

// The result is a Label, not a ui::Text, so the widget-only settings (press effect, custom size)
// are not applied to it.
e2d::Node* TextReader::createNodeWithFlatBuffers(const flatbuffers::Table* options)
{
    const auto* textOptions = reinterpret_cast<const CsbTextOptions*>(options);
    const CsbNodeOptions* widgetOptions = textOptions ? textOptions->widgetOptions() : nullptr;
    const std::string text = textOptions ? csbString(textOptions->text()) : std::string();
    const std::string fontFile = textOptions ? ResourceValues::read(textOptions->fontResource()).path : std::string();
    const float fontSize = textOptions ? static_cast<float>(textOptions->fontSize()) : 0.0f;
    const e2d::Size area(textOptions ? static_cast<float>(textOptions->areaWidth()) : 0.0f,
                         textOptions ? static_cast<float>(textOptions->areaHeight()) : 0.0f);
    const auto hAlignment = static_cast<e2d::TextHAlignment>(textOptions ? textOptions->hAlignment() : 0);
    const auto vAlignment = static_cast<e2d::TextVAlignment>(textOptions ? textOptions->vAlignment() : 0);

    // A TrueType label is tried only when the font resource names a file. An empty path goes
    // straight to the system-font branch.
    e2d::Label* label = fontFile.empty()
                            ? nullptr
                            : e2d::Label::createWithTTF(text, fontFile, fontSize, area, hAlignment, vAlignment);
    if (!label) {
        // No usable font file: the same text in the system font the node
        // names (the default one when it names none).
        if (!fontFile.empty()) {
            e2d::log("TextReader: font '%s' cannot be loaded; '%s' is drawn with a system font", fontFile.c_str(),
                     text.c_str());
        }
        label = e2d::Label::create();
        if (!label) {
            // If even the default Label cannot be created, null is returned and nothing else is
            // applied.
            return nullptr;
        }
        const std::string fontName = textOptions ? csbString(textOptions->fontName()) : std::string();
        // An empty font name keeps the Label's default system font.
        if (!fontName.empty()) {
            label->setSystemFontName(fontName);
        }
        label->setSystemFontSize(fontSize);
        label->setDimensions(area.width, area.height);
        label->setAlignment(hAlignment, vAlignment);
        label->setString(text);
    }
    // setLabelPropsWithFlatBuffers does not set colour, so it is taken here from the same node
    // options.
    label->setColor(NodeOptionsValues::read(widgetOptions).color);
    setLabelPropsWithFlatBuffers(label, widgetOptions);
    return label;
}

} // namespace editor
