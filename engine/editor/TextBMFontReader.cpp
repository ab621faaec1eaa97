/*
 * Reads bitmap-font texts. The JSON, binary and flatbuffers setters give a TextBMFont widget its
 * font file and text. The scene-file creator instead makes a plain Label from the font, or a
 * system-font label reporting the problem. The XML step stores the common options, the
 * "LabelBMFont_CNB" font resource and the label text in a CsbTextBMFontOptions table. A helper
 * checks a font file first for existence and then for a loadable glyph atlas. Both flatbuffers
 * paths use it to turn a failure into the "<path> missed" or "<path> has problem" wording.
 */
#include "engine/editor/TextBMFontReader.h"

#include "engine/core/Log.h"
#include "engine/core/ObjectFactory.h"
#include "engine/editor/CsbFlatBuffersBuilder.h"
#include "engine/editor/CsbSceneFile.h"
#include "engine/editor/GUIReader.h"
#include "engine/editor/JsonFieldReader.h"
#include "engine/editor/NodeReader.h"
#include "engine/editor/PlaceholderLabel.h"
#include "engine/editor/XmlValues.h"
#include "engine/platform/FileUtils.h"
#include "engine/text/FontAtlasCache.h"
#include "engine/text/Label.h"
#include "engine/widgets/TextBMFont.h"

namespace editor {
namespace {

// Registers createInstance under "TextBMFontReader" so the reader can be made by name.
const e2d::ObjectFactory::TypeEntry s_registration("TextBMFontReader", &TextBMFontReader::createInstance);

using e2d::ui::TextBMFont;

// What is wrong with a bitmap-font file: "" when it gives a glyph atlas,
// "missed" when it does not exist, "has problem" when it gives none.
std::string bitmapFontProblem(const std::string& path)
{
    // Existence is checked first, so a missing file is reported as "missed" without trying to load
    // it.
    if (!e2d::FileUtils::getInstance()->isFileExist(path)) {
        return "missed";
    }
    // Loading through the atlas cache is what proves the file yields glyphs.
    e2d::FontAtlas* atlas = e2d::FontAtlasCache::getFontAtlasFNT(path, e2d::Vec2::ZERO);
    if (!atlas) {
        return "has problem";
    }
    // The check's own reference goes back to the cache; labels take theirs.
    e2d::FontAtlasCache::releaseFontAtlas(atlas);
    return std::string();
}

} // namespace

void TextBMFontReader::setPropsFromJsonDictionary(e2d::ui::Widget* widget, const rapidjson::Value& options)
{
    WidgetReader::setPropsFromJsonDictionary(widget, options);
    auto* text = dynamic_cast<TextBMFont*>(widget);
    if (!text) {
        return;
    }
    const JsonFieldReader* json = JsonFieldReader::getInstance();
    const rapidjson::Value& file = json->getSubDictionary(options, "fileNameData");
    // Only a file font is applied, with the design path in front; other types leave the widget's
    // font as it is.
    if (json->getIntValue(file, "resourceType", 0) == 0) {
        text->setFntFile(GUIReader::getInstance()->getFileDesignPath() + json->getStringValue(file, "path", ""));
    }
    // The text is set whether or not a font was applied, with "Text Label" when the key is absent.
    text->setString(json->getStringValue(options, "text", "Text Label"));
    setColorPropsFromJsonDictionary(text, options);
}

void TextBMFontReader::setPropsFromBinary(e2d::ui::Widget* widget, const CsbTreeLoader* loader, const CsbTreeNode* node)
{
    auto* text = dynamic_cast<TextBMFont*>(widget);
    if (!text) {
        WidgetReader::setPropsFromBinary(widget, loader, node);
        return;
    }
    // Records are applied as they are met; there is no default text here, so a record without
    // "text" keeps the widget's own.
    walkBinary(text, loader, node, [&](const CsbTreeNode* child, const std::string& key, const char* value) {
        if (key == "fileNameData") {
            if (binaryResourceType(loader, child) == 0) {
                text->setFntFile(getResourcePath(loader, child, 0));
            }
        } else if (key == "text") {
            text->setString(value);
        } else {
            return false;
        }
        return true;
    });
}

flatbuffers::Offset<flatbuffers::Table> TextBMFontReader::createOptionsWithFlatBuffers(
    const tinyxml2::XMLElement* objectData, flatbuffers::FlatBufferBuilder* builder)
{
    auto widgetOptions = convertWidgetOptions(objectData, builder);
    // Attribute returns null when "LabelText" is absent, and then the table stores "Fnt Text
    // Label".
    const char* label = objectData ? objectData->Attribute("LabelText") : nullptr;
    auto file = CsbFlatBuffersBuilder::getInstance()->createResourceData(
        objectData ? objectData->FirstChildElement("LabelBMFontFile_CNB") : nullptr, builder, false);
    auto text = builder->CreateString(label ? label : "Fnt Text Label");
    return tableOffset(CreateCsbTextBMFontOptions(*builder, widgetOptions, file, text));
}

void TextBMFontReader::setPropsWithFlatBuffers(e2d::Node* node, const flatbuffers::Table* options)
{
    const auto* fontOptions = reinterpret_cast<const CsbTextBMFontOptions*>(options);
    auto* text = dynamic_cast<TextBMFont*>(node);
    if (!text || !fontOptions) {
        applyWidgetOptions(node, fontOptions ? fontOptions->widgetOptions() : nullptr);
        return;
    }
    const ResourceValues file = ResourceValues::read(fontOptions->fileNameData());
    // Only files are tested; any other kind shows the path alone.
    const std::string problem = file.resourceType == 0 ? bitmapFontProblem(file.path) : std::string();
    // For example, a type-0 path "a.fnt" that does not exist gives a placeholder reading "a.fnt
    // missed". A non-file type gives the path followed by a single space.
    if (file.resourceType == 0 && problem.empty()) {
        text->setFntFile(file.path);
    } else {
        addPlaceholderLabel(text, file.path + " " + problem);
    }
    // The text is set even when the font failed, so the placeholder sits beside the widget's own
    // string.
    text->setString(csbString(fontOptions->text()));
    applyWidgetOptions(text, fontOptions->widgetOptions());
    // Set last, after the common options, so the widget then takes its label's size.
    text->ignoreContentAdaptWithSize(true);
}

e2d::Node* TextBMFontReader::createNodeWithFlatBuffers(const flatbuffers::Table* options)
{
    const auto* fontOptions = reinterpret_cast<const CsbTextBMFontOptions*>(options);
    const CsbNodeOptions* widgetOptions = fontOptions ? fontOptions->widgetOptions() : nullptr;
    // The path is taken whatever the resource type, unlike the setter, which applies only type 0.
    const std::string path = fontOptions ? ResourceValues::read(fontOptions->fileNameData()).path : std::string();
    const std::string text = fontOptions ? csbString(fontOptions->text()) : std::string();

    // An empty path skips the load and goes straight to the fallback label.
    e2d::Label* label =
        path.empty() ? nullptr : e2d::Label::createWithBMFont(path, text, e2d::TextHAlignment::LEFT, 0, e2d::Vec2::ZERO);
    if (!label) {
        // The scene keeps a label here, in the system font, reading what is
        // wrong with the font (labels take no children of their own).
        const std::string problem = bitmapFontProblem(path);
        // If the check finds nothing wrong, the message still says "has problem", because the
        // label could not be built from the font.
        const std::string message = path + " " + (problem.empty() ? "has problem" : problem);
        e2d::log("Editor reader: %s", message.c_str());
        label = e2d::Label::create();
        if (!label) {
            return nullptr;
        }
        label->setString(message);
    }
    // The colour comes from the common options and is set before the label properties are applied.
    label->setColor(NodeOptionsValues::read(widgetOptions).color);
    setLabelPropsWithFlatBuffers(label, widgetOptions);
    return label;
}

} // namespace editor
