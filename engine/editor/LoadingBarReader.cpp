/*
 * Applies a loading bar's texture, direction and percent, plus nine-slice and cap insets where the
 * form carries them, from the editor's JSON, binary-tree and flatbuffers forms. The JSON path runs
 * the base widget step first and the colour step last. The binary path folds the bar's keys into
 * walkBinary's single pass over child records and applies cap insets and percent only after that
 * pass. The flatbuffers path pairs createOptionsWithFlatBuffers, which builds a
 * CsbLoadingBarOptions table from XML, with setPropsWithFlatBuffers, which reads it back.
 */
#include "engine/editor/LoadingBarReader.h"

#include "engine/core/ObjectFactory.h"
#include "engine/editor/CsbFlatBuffersBuilder.h"
#include "engine/editor/JsonFieldReader.h"
#include "engine/editor/XmlValues.h"
#include "engine/widgets/LoadingBar.h"

namespace editor {
namespace {

// A namespace-scope object, so the factory is registered under "LoadingBarReader" during this
// file's static initialisation.
const e2d::ObjectFactory::TypeEntry s_registration("LoadingBarReader", &LoadingBarReader::createInstance);

using e2d::ui::LoadingBar;

} // namespace

void LoadingBarReader::setPropsFromJsonDictionary(e2d::ui::Widget* widget, const rapidjson::Value& options)
{
    WidgetReader::setPropsFromJsonDictionary(widget, options);
    auto* bar = dynamic_cast<LoadingBar*>(widget);
    if (!bar) {
        return;
    }
    const JsonFieldReader* json = JsonFieldReader::getInstance();
    loadJsonResource(options, "textureData",
                     [bar](const std::string& path, TextureResType type) { bar->loadTexture(path, type); });
    const bool scale9 = json->getBooleanValue(options, "scale9Enable", false);
    bar->setScale9Enabled(scale9);
    // Cap insets are read with a scale of 1.0 whether or not nine-slice is on. They reach the bar
    // only when it is on, and only after setScale9Enabled has run.
    const e2d::Rect capInsets = capInsetsFromJson(options, 1.0f);
    if (scale9) {
        bar->setCapInsets(capInsets);
    }
    // Content size is set after the texture load, so the JSON width and height are the last to set
    // it in this method.
    bar->setContentSize(e2d::Size(json->getFloatValue(options, "width"), json->getFloatValue(options, "height")));
    bar->setDirection(static_cast<LoadingBar::Direction>(json->getIntValue(options, "direction", 0)));
    // The percent is read as an int and widened, so 42 becomes 42.0f.
    bar->setPercent(static_cast<float>(json->getIntValue(options, "percent", 100)));
    setColorPropsFromJsonDictionary(bar, options);
}

void LoadingBarReader::setPropsFromBinary(e2d::ui::Widget* widget, const CsbTreeLoader* loader, const CsbTreeNode* node)
{
    // The cast comes before any base step. A widget that is not a LoadingBar gets only the
    // WidgetReader step.
    auto* bar = dynamic_cast<LoadingBar*>(widget);
    if (!bar) {
        WidgetReader::setPropsFromBinary(widget, loader, node);
        return;
    }
    // setCapInsetsFromBinary fills this as its keys arrive, so every part is present before the
    // bar receives it after the walk.
    e2d::Rect capInsets;
    // Starts from the bar's current percent truncated to an int, so 37.5 becomes 37 and is set
    // again as 37 when no "percent" record appears.
    int percent = static_cast<int>(bar->getPercent());
    walkBinary(
        bar, loader, node,
        [&](const CsbTreeNode* child, const std::string& key, const char* value) {
            if (key == "scale9Enable") {
                bar->setScale9Enabled(valueToBool(value));
            } else if (key == "textureData") {
                loadBinaryResource(loader, child,
                                   [bar](const std::string& path, TextureResType type) { bar->loadTexture(path, type); });
            } else if (setCapInsetsFromBinary(key, value, capInsets)) {
            } else if (key == "direction") {
                bar->setDirection(static_cast<LoadingBar::Direction>(valueToInt(value)));
            } else if (key == "percent") {
                percent = valueToInt(value);
            } else {
                // false marks a key the bar does not take; true marks one it handled.
                return false;
            }
            return true;
        },
        false);
    // Checked after the walk, so the relative order of the "scale9Enable" and cap-inset records
    // does not matter.
    if (bar->isScale9Enabled()) {
        bar->setCapInsets(capInsets);
    }
    bar->setPercent(static_cast<float>(percent));
    // Runs last, after percent has been set.
    endSetBasicProperties(bar);
}

flatbuffers::Offset<flatbuffers::Table> LoadingBarReader::createOptionsWithFlatBuffers(
    const tinyxml2::XMLElement* objectData, flatbuffers::FlatBufferBuilder* builder)
{
    auto widgetOptions = convertWidgetOptions(objectData, builder);
    // Defaults used when the attributes are absent. Any ProgressType other than "Left_To_Right"
    // gives direction 1.
    int percent = 80, direction = 0;
    xml::forEachAttribute(objectData, [&](const char* name, const char* value) {
        if (xml::named(name, "ProgressType")) {
            direction = xml::named(value, "Left_To_Right") ? 0 : 1;
        } else if (xml::named(name, "ProgressInfo")) {
            percent = xml::toInt(value);
        }
    });
    // When objectData is null, a null element is passed on. The resource data is created before
    // the options table, as flatbuffers requires.
    auto textureData = CsbFlatBuffersBuilder::getInstance()->createResourceData(
        objectData ? objectData->FirstChildElement("ImageFileData") : nullptr, builder, true);
    return tableOffset(CreateCsbLoadingBarOptions(*builder, widgetOptions, textureData, percent, direction));
}

void LoadingBarReader::setPropsWithFlatBuffers(e2d::Node* node, const flatbuffers::Table* options)
{
    const auto* barOptions = reinterpret_cast<const CsbLoadingBarOptions*>(options);
    auto* bar = dynamic_cast<LoadingBar*>(node);
    // A null table or a node that is not a LoadingBar gets only the widget options, and those are
    // null when the table is null.
    if (!bar || !barOptions) {
        applyWidgetOptions(node, barOptions ? barOptions->widgetOptions() : nullptr);
        return;
    }
    loadResource(bar, barOptions->textureData(),
                 [bar](const std::string& path, TextureResType type) { bar->loadTexture(path, type); });
    bar->setDirection(static_cast<LoadingBar::Direction>(barOptions->direction()));
    bar->setPercent(static_cast<float>(barOptions->percent()));
    // Widget options are applied last, after texture, direction and percent. This table carries no
    // nine-slice or cap insets.
    applyWidgetOptions(bar, barOptions->widgetOptions());
}

e2d::Node* LoadingBarReader::createNodeWithFlatBuffers(const flatbuffers::Table* options)
{
    // If create fails, null is returned and no options are applied.
    LoadingBar* bar = LoadingBar::create();
    if (bar) {
        setPropsWithFlatBuffers(bar, options);
    }
    return bar;
}

} // namespace editor
