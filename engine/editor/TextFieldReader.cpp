/*
 * Reads text fields from three forms: a JSON dictionary, a binary tree of key/value records, and
 * XML converted into a CsbTextFieldOptions table that is later applied to a TextField. All of them
 * set the placeholder, text, font, touch size, maximum length and password style. The JSON and
 * flatbuffers paths read the maximum length and the password character only when that feature is
 * on. The binary walk applies each record as it comes. The flatbuffers setter also loads a font
 * resource, then fixes the field's size from the common options and lets its label break lines
 * without spaces.
 */
#include "engine/editor/TextFieldReader.h"

#include "engine/core/ObjectFactory.h"
#include "engine/editor/CsbFlatBuffersBuilder.h"
#include "engine/editor/CsbSceneFile.h"
#include "engine/editor/JsonFieldReader.h"
#include "engine/editor/NodeReader.h"
#include "engine/editor/XmlValues.h"
#include "engine/text/Label.h"
#include "engine/widgets/TextField.h"

namespace editor {
namespace {

// Registers createInstance under "TextFieldReader" so the reader can be made by name.
const e2d::ObjectFactory::TypeEntry s_registration("TextFieldReader", &TextFieldReader::createInstance);

using e2d::ui::TextField;

} // namespace

void TextFieldReader::setPropsFromJsonDictionary(e2d::ui::Widget* widget, const rapidjson::Value& options)
{
    WidgetReader::setPropsFromJsonDictionary(widget, options);
    auto* field = dynamic_cast<TextField*>(widget);
    if (!field) {
        return;
    }
    const JsonFieldReader* json = JsonFieldReader::getInstance();
    // Without a "placeHolder" key, the field keeps its own placeholder.
    if (json->checkObjectExist(options, "placeHolder")) {
        field->setPlaceHolder(json->getStringValue(options, "placeHolder", "input words here"));
    }
    field->setString(json->getStringValue(options, "text", "Text Tield"));
    field->setFontSize(json->getIntValue(options, "fontSize", 20));
    // The font name is read relative to the design path, unlike the binary form, which passes the
    // name as given.
    field->setFontName(fontWithDesignPath(json->getStringValue(options, "fontName", "")));
    // The touch size is set only when both dimensions are present; one alone is ignored.
    if (json->checkObjectExist(options, "touchSizeWidth") && json->checkObjectExist(options, "touchSizeHeight")) {
        field->setTouchSize(
            e2d::Size(json->getFloatValue(options, "touchSizeWidth"), json->getFloatValue(options, "touchSizeHeight")));
    }
    // The maximum length is read only when the limit is on; otherwise the field keeps its current
    // value.
    const bool maxLengthEnabled = json->getBooleanValue(options, "maxLengthEnable", false);
    field->setMaxLengthEnabled(maxLengthEnabled);
    if (maxLengthEnabled) {
        field->setMaxLength(json->getIntValue(options, "maxLength", 10));
    }
    // In the same way, the password character is read only when password mode is on, with "*" as
    // the default.
    const bool passwordEnabled = json->getBooleanValue(options, "passwordEnable", false);
    field->setPasswordEnabled(passwordEnabled);
    if (passwordEnabled) {
        field->setPasswordStyleText(json->getStringValue(options, "passwordStyleText", "*"));
    }
    setColorPropsFromJsonDictionary(field, options);
}

void TextFieldReader::setPropsFromBinary(e2d::ui::Widget* widget, const CsbTreeLoader* loader, const CsbTreeNode* node)
{
    auto* field = dynamic_cast<TextField*>(widget);
    if (!field) {
        WidgetReader::setPropsFromBinary(widget, loader, node);
        return;
    }
    // Each record is applied directly, so a later record for the same key overrides an earlier
    // one.
    walkBinary(field, loader, node, [field](const CsbTreeNode*, const std::string& key, const char* value) {
        if (key == "placeHolder") {
            field->setPlaceHolder(value);
        } else if (key == "text") {
            field->setString(value);
        } else if (key == "fontSize") {
            field->setFontSize(valueToInt(value));
        } else if (key == "fontName") {
            field->setFontName(value);
        } else if (key == "touchSizeWidth") {
            // Each touch dimension keeps the other one, so the width and height records combine in
            // either order.
            field->setTouchSize(e2d::Size(valueToFloat(value), field->getTouchSize().height));
        } else if (key == "touchSizeHeight") {
            field->setTouchSize(e2d::Size(field->getTouchSize().width, valueToFloat(value)));
        } else if (key == "maxLengthEnable") {
            // Unlike the JSON form, a "maxLength" record is applied even when the limit is off.
            field->setMaxLengthEnabled(valueToBool(value));
        } else if (key == "maxLength") {
            field->setMaxLength(valueToInt(value));
        } else if (key == "passwordEnable") {
            field->setPasswordEnabled(valueToBool(value));
        } else if (key == "passwordStyleText") {
            field->setPasswordStyleText(value);
        } else {
            return false;
        }
        return true;
    });
}

flatbuffers::Offset<flatbuffers::Table> TextFieldReader::createOptionsWithFlatBuffers(
    const tinyxml2::XMLElement* objectData, flatbuffers::FlatBufferBuilder* builder)
{
    auto widgetOptions = convertWidgetOptions(objectData, builder);
    // XML defaults: an empty text and font name, "Text Field" as the placeholder, and "*" as the
    // password character.
    std::string fontName, text, placeHolder = "Text Field", passwordStyleText = "*";
    // The font size is 20 and the maximum length 10 when the attributes are absent.
    int fontSize = 20, maxLength = 10;
    bool maxLengthEnable = false, passwordEnable = false, isCustomSize = false;
    xml::forEachAttribute(objectData, [&](const char* name, const char* value) {
        if (xml::named(name, "PlaceHolderText")) {
            placeHolder = value;
        } else if (xml::named(name, "LabelText")) {
            text = value;
        } else if (xml::named(name, "FontName")) {
            fontName = value;
        } else if (xml::named(name, "PasswordStyleText")) {
            passwordStyleText = value;
        } else if (xml::named(name, "FontSize")) {
            fontSize = xml::toInt(value);
        } else if (xml::named(name, "MaxLengthText")) {
            maxLength = xml::toInt(value);
        } else if (xml::named(name, "MaxLengthEnable")) {
            maxLengthEnable = xml::isTrue(value);
        } else if (xml::named(name, "PasswordEnable")) {
            passwordEnable = xml::isTrue(value);
        } else if (xml::named(name, "IsCustomSize")) {
            isCustomSize = xml::isTrue(value);
        }
    });
    auto fontResource = CsbFlatBuffersBuilder::getInstance()->createResourceData(
        objectData ? objectData->FirstChildElement("FontResource") : nullptr, builder, false);
    // All strings are built before CreateCsbTextFieldOptions starts the table, as flatbuffers
    // requires.
    auto fontNameOffset = builder->CreateString(fontName);
    auto textOffset = builder->CreateString(text);
    auto placeHolderOffset = builder->CreateString(placeHolder);
    auto styleOffset = builder->CreateString(passwordStyleText);
    return tableOffset(CreateCsbTextFieldOptions(*builder, widgetOptions, fontResource, fontNameOffset, fontSize,
                                                 textOffset, placeHolderOffset, passwordEnable, styleOffset,
                                                 maxLengthEnable, maxLength, 0, 0, isCustomSize));
}

void TextFieldReader::setPropsWithFlatBuffers(e2d::Node* node, const flatbuffers::Table* options)
{
    const auto* fieldOptions = reinterpret_cast<const CsbTextFieldOptions*>(options);
    auto* field = dynamic_cast<TextField*>(node);
    if (!field || !fieldOptions) {
        applyWidgetOptions(node, fieldOptions ? fieldOptions->widgetOptions() : nullptr);
        return;
    }
    field->setPlaceHolder(csbString(fieldOptions->placeHolder()));
    field->setString(csbString(fieldOptions->text()));
    field->setFontSize(fieldOptions->fontSize());
    field->setFontName(csbString(fieldOptions->fontName()));
    field->setMaxLengthEnabled(fieldOptions->maxLengthEnable());
    // As in JSON, the stored maximum length is applied only when the limit is on.
    if (fieldOptions->maxLengthEnable()) {
        field->setMaxLength(fieldOptions->maxLength());
    }
    field->setPasswordEnabled(fieldOptions->passwordEnable());
    if (fieldOptions->passwordEnable()) {
        field->setPasswordStyleText(csbString(fieldOptions->passwordStyleText()));
    }
    // When loadFont calls back with a path, that path replaces the font name set above.
    loadFont(field, fieldOptions->fontResource(), [field](const std::string& path) { field->setFontName(path); });
    applyWidgetOptions(field, fieldOptions->widgetOptions());
    // Unified size and content adaptation are both turned off, so the field keeps an explicit size
    // rather than following its text.
    field->setUnifySizeEnabled(false);
    field->ignoreContentAdaptWithSize(false);
    if (!field->isIgnoreContentAdaptWithSize()) {
        // Line breaking without spaces is set only when the field's renderer is a Label.
        if (auto* label = dynamic_cast<e2d::Label*>(field->getVirtualRenderer())) {
            label->setLineBreakWithoutSpace(true);
        }
        // The size comes from the common options, so the field has the size given there.
        field->setContentSize(NodeOptionsValues::read(fieldOptions->widgetOptions()).size);
    }
}

e2d::Node* TextFieldReader::createNodeWithFlatBuffers(const flatbuffers::Table* options)
{
    // If creation fails, null is returned and no options are applied.
    TextField* field = TextField::create();
    if (field) {
        setPropsWithFlatBuffers(field, options);
    }
    return field;
}

} // namespace editor
