/*
 * Reads button properties from three sources: a JSON dictionary, a binary node tree, and an XML
 * element that is converted into a CsbButtonOptions flatbuffers table and later applied from that
 * table. Every path goes through the shared kImages table, so the normal, pressed and disabled
 * images load in the same order from the same keys. The JSON and binary paths run the base
 * WidgetReader for the common properties. The flatbuffers path applies the common widget options
 * itself before the final size step. Title defaults are white text at size 14, and the display
 * state drives both the bright and the enabled flags.
 */
#include "engine/editor/ButtonReader.h"

#include "engine/core/ObjectFactory.h"
#include "engine/editor/CsbFlatBuffersBuilder.h"
#include "engine/editor/CsbSceneFile.h"
#include "engine/editor/JsonFieldReader.h"
#include "engine/editor/NodeReader.h"
#include "engine/editor/XmlValues.h"
#include "engine/widgets/Button.h"

namespace editor {
namespace {

// Registered at static initialisation under the reader's own name.
const e2d::ObjectFactory::TypeEntry s_registration("ButtonReader", &ButtonReader::createInstance);

using e2d::ui::Button;

// The three images in the order every form applies them.
const WidgetReader::ImageSlot<Button, CsbButtonOptions> kImages[] = {
    {"normalData", "NormalFileData", &CsbButtonOptions::normalData, &Button::loadTextureNormal},
    {"pressedData", "PressedFileData", &CsbButtonOptions::pressedData, &Button::loadTexturePressed},
    {"disabledData", "DisabledFileData", &CsbButtonOptions::disabledData, &Button::loadTextureDisabled},
};

} // namespace

void ButtonReader::setPropsFromJsonDictionary(e2d::ui::Widget* widget, const rapidjson::Value& options)
{
    // The common widget properties come first, so the button-specific values below override them.
    WidgetReader::setPropsFromJsonDictionary(widget, options);
    auto* button = dynamic_cast<Button*>(widget);
    if (!button) {
        return;
    }
    const JsonFieldReader* json = JsonFieldReader::getInstance();
    // Defaults to false when the key is missing; the mode is switched before any texture loads.
    const bool scale9 = json->getBooleanValue(options, "scale9Enable", false);
    button->setScale9Enabled(scale9);
    for (const auto& image : kImages) {
        loadJsonResource(options, image.key, image.loaderOf(button));
    }
    if (scale9) {
        // Any missing inset component is read as 0.
        button->setCapInsets(capInsetsFromJson(options, 0.0f));
        // The content size changes only when both dimensions are present; a single one is ignored.
        if (json->checkObjectExist(options, "scale9Width") && json->checkObjectExist(options, "scale9Height")) {
            button->setContentSize(
                e2d::Size(json->getFloatValue(options, "scale9Width"), json->getFloatValue(options, "scale9Height")));
        }
    }
    // A missing "text" key leaves the current title as it is.
    if (const char* text = json->getStringValue(options, "text", nullptr)) {
        button->setTitleText(text);
    }
    // Each channel defaults to 255, so a record with no colour keys gives white; the cast keeps
    // the low 8 bits, so 300 becomes 44.
    button->setTitleColor(e2d::Color3B(static_cast<uint8_t>(json->getIntValue(options, "textColorR", 255)),
                                       static_cast<uint8_t>(json->getIntValue(options, "textColorG", 255)),
                                       static_cast<uint8_t>(json->getIntValue(options, "textColorB", 255))));
    // Read as an integer with a default of 14, then converted to float.
    button->setTitleFontSize(static_cast<float>(json->getIntValue(options, "fontSize", 14)));
    // Always applied, and it becomes an empty name when the key is missing.
    button->setTitleFontName(json->getStringValue(options, "fontName", ""));
    setColorPropsFromJsonDictionary(button, options);
}

void ButtonReader::setPropsFromBinary(e2d::ui::Widget* widget, const CsbTreeLoader* loader, const CsbTreeNode* node)
{
    // Anything other than a button gets only the base reader's handling.
    auto* button = dynamic_cast<Button*>(widget);
    if (!button) {
        WidgetReader::setPropsFromBinary(widget, loader, node);
        return;
    }
    // Insets, scale-9 size and colour arrive one component per key in any order, so they are
    // gathered here and applied after the walk.
    e2d::Rect capInsets;
    e2d::Size scale9Size;
    e2d::Color3B titleColor = e2d::Color3B::WHITE;
    walkBinary(button, loader, node, [&](const CsbTreeNode* child, const std::string& key, const char* value) {
        // The lambda returns whether it consumed the key; the branches with empty bodies are keys
        // that the called helper (an image slot or an inset field) has already consumed.
        if (key == "scale9Enable") {
            button->setScale9Enabled(valueToBool(value));
        } else if (loadBinaryImageSlot(kImages, button, loader, child, key)) {
        } else if (key == "text") {
            button->setTitleText(value);
        } else if (setCapInsetsFromBinary(key, value, capInsets)) {
        } else if (key == "scale9Width") {
            scale9Size.width = valueToFloat(value);
        } else if (key == "scale9Height") {
            scale9Size.height = valueToFloat(value);
        } else if (key == "textColorR") {
            titleColor.r = static_cast<uint8_t>(valueToInt(value));
        } else if (key == "textColorG") {
            titleColor.g = static_cast<uint8_t>(valueToInt(value));
        } else if (key == "textColorB") {
            titleColor.b = static_cast<uint8_t>(valueToInt(value));
        } else if (key == "fontSize") {
            button->setTitleFontSize(valueToFloat(value));
        } else if (key == "fontName") {
            button->setTitleFontName(value);
        } else {
            return false;
        }
        return true;
    });
    // The check runs after the walk, so "scale9Enable" can appear anywhere in the record. A
    // missing width or height is applied as 0.
    if (button->isScale9Enabled()) {
        button->setCapInsets(capInsets);
        button->setContentSize(scale9Size);
    }
    button->setTitleColor(titleColor);
}

flatbuffers::Offset<flatbuffers::Table> ButtonReader::createOptionsWithFlatBuffers(
    const tinyxml2::XMLElement* objectData, flatbuffers::FlatBufferBuilder* builder)
{
    // The common widget table is built first, because nested tables must be finished before the
    // button table is started.
    auto widgetOptions = convertWidgetOptions(objectData, builder);

    Scale9Attributes scale9;
    bool displayState = true;
    std::string text, fontName;
    // Defaults used when the element lacks the attribute: size 14, displayed and enabled.
    int fontSize = 14;
    xml::forEachAttribute(objectData, [&](const char* name, const char* value) {
        // The nine-slice attributes are offered to Scale9Attributes first; only the attributes it
        // does not consume reach the title checks.
        if (scale9.read(name, value)) {
        } else if (xml::named(name, "ButtonText")) {
            text = value;
        } else if (xml::named(name, "FontSize")) {
            fontSize = xml::toInt(value);
        } else if (xml::named(name, "FontName")) {
            fontName = value;
        } else if (xml::named(name, "DisplayState")) {
            displayState = xml::isTrue(value);
        }
    });

    // Stays 0 by 0 unless scale-9 is on and a "Size" child is present; a missing X or Y keeps 0.
    CsbSize scale9Size(0, 0);
    CsbColor textColor(255, 255, 255, 255);
    const tinyxml2::XMLElement* font = nullptr;
    xml::forEachChildElement(objectData, [&](const tinyxml2::XMLElement* child) {
        const char* name = child->Name();
        if (xml::named(name, "Size")) {
            if (scale9.enabled) {
                scale9Size = CsbSize(xml::floatAttribute(child, "X", scale9Size.width()),
                                     xml::floatAttribute(child, "Y", scale9Size.height()));
            }
        } else if (xml::named(name, "TextColor")) {
            // The current colour is passed as the fallback, starting from opaque white.
            textColor = xmlColor(child, textColor);
        } else if (xml::named(name, "FontResource")) {
            // Only the element is kept, and the last FontResource child wins; null means no font
            // file.
            font = child;
        }
    });

    // Indexed in kImages order: 0 normal, 1 pressed, 2 disabled.
    const auto images = convertImageSlots(kImages, objectData, builder);
    auto fontResource = CsbFlatBuffersBuilder::getInstance()->createResourceData(font, builder, true, false);
    // All offsets are created before CreateCsbButtonOptions, because flatbuffers cannot create
    // strings or tables while another table is under construction.
    auto textOffset = builder->CreateString(text);
    auto fontNameOffset = builder->CreateString(fontName);
    const CsbCapInsets capInsets = scale9.capInsets();
    return tableOffset(CreateCsbButtonOptions(*builder, widgetOptions, images[0], images[1], images[2],
                                              fontResource, textOffset, fontNameOffset, fontSize, &textColor,
                                              &capInsets, &scale9Size, scale9.enabled, displayState));
}

void ButtonReader::setPropsWithFlatBuffers(e2d::Node* node, const flatbuffers::Table* options)
{
    const auto* buttonOptions = reinterpret_cast<const CsbButtonOptions*>(options);
    auto* button = dynamic_cast<Button*>(node);
    // The common options are applied even to a node that is not a button; a null table passes
    // null.
    if (!button || !buttonOptions) {
        applyWidgetOptions(node, buttonOptions ? buttonOptions->widgetOptions() : nullptr);
        return;
    }
    const bool scale9 = buttonOptions->scale9Enable();
    button->setScale9Enabled(scale9);
    loadImageSlots(kImages, button, buttonOptions);
    button->setTitleText(csbString(buttonOptions->text()));
    button->setTitleColor(csbColor3B(buttonOptions->textColor()));
    button->setTitleFontSize(static_cast<float>(buttonOptions->fontSize()));
    button->setTitleFontName(csbString(buttonOptions->fontName()));
    // When a font file is given, the callback replaces the font name set above with the file's
    // path.
    loadFont(button, buttonOptions->fontResource(), [button](const std::string& path) { button->setTitleFontName(path); });
    // One flag drives both states, so a hidden-state button is both dimmed and disabled.
    button->setBright(buttonOptions->displayState());
    button->setEnabled(buttonOptions->displayState());
    // The common options are applied before the size step below, so the final content size comes
    // from that step.
    applyWidgetOptions(button, buttonOptions->widgetOptions());
    if (scale9) {
        // Turns off automatic sizing, so the scale-9 size set next stays in place.
        button->setUnifySizeEnabled(false);
        button->ignoreContentAdaptWithSize(false);
        button->setCapInsets(csbCapInsets(buttonOptions->capInsets()));
        button->setContentSize(csbSize(buttonOptions->scale9Size()));
    } else {
        // Without scale-9 the size from the common options is set again as the last step.
        button->setContentSize(NodeOptionsValues::read(buttonOptions->widgetOptions()).size);
    }
}

e2d::Node* ButtonReader::createNodeWithFlatBuffers(const flatbuffers::Table* options)
{
    // A failed create is returned as null without reading the options.
    Button* button = Button::create();
    if (button) {
        setPropsWithFlatBuffers(button, options);
    }
    return button;
}

} // namespace editor
