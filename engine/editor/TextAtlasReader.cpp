/*
 * Reads character-map texts from three forms: a JSON dictionary, a binary tree of key/value
 * records, and XML converted into a CsbTextAtlasOptions table that is later applied to a
 * TextAtlas. Each form gathers the text, the character-map file, the cell width and height, and
 * the first character of the map. It passes them to the widget's setProperty in one call, and only
 * when the map is a file (resource type 0). The JSON and binary forms share the defaults below.
 * The XML form has its own defaults: "0123456789", with cells 0 wide and 0 high.
 */
#include "engine/editor/TextAtlasReader.h"

#include "engine/core/ObjectFactory.h"
#include "engine/core/Utils.h"
#include "engine/editor/CsbFlatBuffersBuilder.h"
#include "engine/editor/CsbSceneFile.h"
#include "engine/editor/GUIReader.h"
#include "engine/editor/JsonFieldReader.h"
#include "engine/editor/XmlValues.h"
#include "engine/widgets/TextAtlas.h"

namespace editor {
namespace {

// Registers createInstance under "TextAtlasReader" so the reader can be made by name.
const e2d::ObjectFactory::TypeEntry s_registration("TextAtlasReader", &TextAtlasReader::createInstance);

using e2d::ui::TextAtlas;

// The defaults of the JSON and binary-tree forms.
const char* const kDefaultString = "12345678";
// Cell size in the JSON and binary forms when no width or height is given: 24 by 32.
constexpr int kDefaultItemWidth = 24;
constexpr int kDefaultItemHeight = 32;

} // namespace

void TextAtlasReader::setPropsFromJsonDictionary(e2d::ui::Widget* widget, const rapidjson::Value& options)
{
    WidgetReader::setPropsFromJsonDictionary(widget, options);
    auto* atlas = dynamic_cast<TextAtlas*>(widget);
    if (!atlas) {
        return;
    }
    const JsonFieldReader* json = JsonFieldReader::getInstance();
    const rapidjson::Value& file = json->getSubDictionary(options, "charMapFileData");
    // A map of any other resource type skips setProperty; the widget still gets the base and
    // colour properties.
    if (json->getIntValue(file, "resourceType", 0) == 0) {
        // The JSON path is relative, so the design path is put in front of it.
        atlas->setProperty(json->getStringValue(options, "stringValue", kDefaultString),
                           GUIReader::getInstance()->getFileDesignPath() + json->getStringValue(file, "path", ""),
                           json->getIntValue(options, "itemWidth", kDefaultItemWidth),
                           json->getIntValue(options, "itemHeight", kDefaultItemHeight),
                           json->getStringValue(options, "startCharMap", ""));
    }
    setColorPropsFromJsonDictionary(atlas, options);
}

void TextAtlasReader::setPropsFromBinary(e2d::ui::Widget* widget, const CsbTreeLoader* loader, const CsbTreeNode* node)
{
    auto* atlas = dynamic_cast<TextAtlas*>(widget);
    if (!atlas) {
        WidgetReader::setPropsFromBinary(widget, loader, node);
        return;
    }
    // The values start at the JSON form's defaults, so a missing record keeps the same value it
    // would have in JSON.
    std::string stringValue = kDefaultString, file, startCharMap;
    int type = 0;
    // The binary records hold the cell sizes as floats; they become ints only when passed to
    // setProperty.
    float itemWidth = kDefaultItemWidth, itemHeight = kDefaultItemHeight;
    walkBinary(
        atlas, loader, node,
        [&](const CsbTreeNode* child, const std::string& key, const char* value) {
            if (key == "stringValue") {
                stringValue = value;
            } else if (key == "charMapFileData") {
                // The resource type is read first, because the path is resolved according to that
                // type.
                type = binaryResourceType(loader, child);
                file = getResourcePath(loader, child, type);
            } else if (key == "itemWidth") {
                itemWidth = valueToFloat(value);
            } else if (key == "itemHeight") {
                itemHeight = valueToFloat(value);
            } else if (key == "startCharMap") {
                startCharMap = value;
            } else {
                return false;
            }
            return true;
        },
        false);
    // As in the JSON form, setProperty runs only for a file map; other types leave the atlas
    // unchanged.
    if (type == 0) {
        atlas->setProperty(stringValue, file, e2d::utils::truncateToInt(itemWidth),
                           e2d::utils::truncateToInt(itemHeight), startCharMap);
    }
    endSetBasicProperties(atlas);
}

flatbuffers::Offset<flatbuffers::Table> TextAtlasReader::createOptionsWithFlatBuffers(
    const tinyxml2::XMLElement* objectData, flatbuffers::FlatBufferBuilder* builder)
{
    auto widgetOptions = convertWidgetOptions(objectData, builder);
    // Without "CharWidth" or "CharHeight", the table stores cells 0 wide or 0 high, unlike the 24
    // by 32 of the other forms.
    std::string stringValue = "0123456789", startCharMap;
    int itemWidth = 0, itemHeight = 0;
    xml::forEachAttribute(objectData, [&](const char* name, const char* value) {
        if (xml::named(name, "LabelText")) {
            stringValue = value;
        } else if (xml::named(name, "StartChar")) {
            startCharMap = value;
        } else if (xml::named(name, "CharWidth")) {
            itemWidth = xml::toInt(value);
        } else if (xml::named(name, "CharHeight")) {
            itemHeight = xml::toInt(value);
        }
    });
    auto file = CsbFlatBuffersBuilder::getInstance()->createResourceData(
        objectData ? objectData->FirstChildElement("LabelAtlasFileImage_CNB") : nullptr, builder, false);
    // The strings are built before CreateCsbTextAtlasOptions starts the table, since a flatbuffers
    // table cannot begin while a string is being built.
    auto stringOffset = builder->CreateString(stringValue);
    auto startOffset = builder->CreateString(startCharMap);
    return tableOffset(
        CreateCsbTextAtlasOptions(*builder, widgetOptions, file, stringOffset, startOffset, itemWidth, itemHeight));
}

void TextAtlasReader::setPropsWithFlatBuffers(e2d::Node* node, const flatbuffers::Table* options)
{
    const auto* atlasOptions = reinterpret_cast<const CsbTextAtlasOptions*>(options);
    auto* atlas = dynamic_cast<TextAtlas*>(node);
    if (!atlas || !atlasOptions) {
        applyWidgetOptions(node, atlasOptions ? atlasOptions->widgetOptions() : nullptr);
        return;
    }
    const ResourceValues file = ResourceValues::read(atlasOptions->charMapFileData());
    // Only a file map is applied; for other types the widget keeps its own map and gets just the
    // common options.
    if (file.resourceType == 0) {
        atlas->setProperty(csbString(atlasOptions->stringValue()), file.path, atlasOptions->itemWidth(),
                           atlasOptions->itemHeight(), csbString(atlasOptions->startCharMap()));
    }
    applyWidgetOptions(atlas, atlasOptions->widgetOptions());
    // This is set after the common options, so the final size rule is that the widget follows its
    // label.
    atlas->ignoreContentAdaptWithSize(true);
}

e2d::Node* TextAtlasReader::createNodeWithFlatBuffers(const flatbuffers::Table* options)
{
    TextAtlas* atlas = TextAtlas::create();
    if (atlas) {
        setPropsWithFlatBuffers(atlas, options);
    }
    return atlas;
}

} // namespace editor
