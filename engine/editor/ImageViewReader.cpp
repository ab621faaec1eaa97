/*
 * Applies image-view properties from the editor's three export forms: a JSON dictionary, a binary
 * node tree, and a CsbImageViewOptions flatbuffers table that createOptionsWithFlatBuffers builds
 * from XML. Each setter first checks with dynamic_cast that the widget is an ImageView, and
 * otherwise does only the widget-level work. createNodeWithFlatBuffers creates a view and hands it
 * to setPropsWithFlatBuffers, so both flatbuffers paths share one setter. In every path the
 * nine-slice switch is set before the nine-slice size and cap insets, and the cap insets are set
 * only when nine-slice ends up on.
 */
#include "engine/editor/ImageViewReader.h"

#include "engine/core/ObjectFactory.h"
#include "engine/editor/CsbFlatBuffersBuilder.h"
#include "engine/editor/CsbSceneFile.h"
#include "engine/editor/JsonFieldReader.h"
#include "engine/editor/NodeReader.h"
#include "engine/editor/XmlValues.h"
#include "engine/widgets/ImageView.h"

namespace editor {
namespace {

// Constructed during static initialisation, so the reader is registered with the object factory
// under this name before any lookup by name.
const e2d::ObjectFactory::TypeEntry s_registration("ImageViewReader", &ImageViewReader::createInstance);

using e2d::ui::ImageView;

} // namespace

void ImageViewReader::setPropsFromJsonDictionary(e2d::ui::Widget* widget, const rapidjson::Value& options)
{
    // The base widget step runs for any widget, even one that is not an ImageView, so common
    // properties are applied before the cast can return early.
    WidgetReader::setPropsFromJsonDictionary(widget, options);
    auto* view = dynamic_cast<ImageView*>(widget);
    if (!view) {
        return;
    }
    const JsonFieldReader* json = JsonFieldReader::getInstance();
    const rapidjson::Value& file = json->getSubDictionary(options, "fileNameData");
    // The int is later cast to TextureResType unchecked, and it defaults to 0 when "fileNameData"
    // or its "resourceType" is missing.
    const int type = json->getIntValue(file, "resourceType", 0);
    const char* path = json->getStringValue(file, "path", nullptr);
    // The raw string only decides whether to load: a null or empty path loads no texture.
    if (path && path[0]) {
        // The loaded path comes from getResourcePath on the sub-dictionary, not from the raw
        // string read above.
        view->loadTexture(getResourcePath(file, "path", type), static_cast<TextureResType>(type));
    }
    const bool scale9 = json->getBooleanValue(options, "scale9Enable", false);
    // This is called even when the flag is false, so an export without the flag switches
    // nine-slice off explicitly.
    view->setScale9Enabled(scale9);
    if (scale9) {
        // The content size is set only for nine-slice, and a missing width or height falls back to
        // 80.
        view->setContentSize(
            e2d::Size(json->getFloatValue(options, "scale9Width", 80.0f), json->getFloatValue(options, "scale9Height", 80.0f)));
        view->setCapInsets(capInsetsFromJson(options, 1.0f));
    }
    // The colour step comes after the texture and size.
    setColorPropsFromJsonDictionary(view, options);
}

void ImageViewReader::setPropsFromBinary(e2d::ui::Widget* widget, const CsbTreeLoader* loader, const CsbTreeNode* node)
{
    // For an ImageView the base binary step is not called here: its keys go through walkBinary
    // with the callback below.
    auto* view = dynamic_cast<ImageView*>(widget);
    if (!view) {
        WidgetReader::setPropsFromBinary(widget, loader, node);
        return;
    }
    // The four inset values can arrive as separate keys, so they are gathered here and applied
    // once after the walk.
    e2d::Rect capInsets;
    walkBinary(
        view, loader, node,
        [&](const CsbTreeNode* child, const std::string& key, const char* value) {
            if (key == "scale9Enable") {
                view->setScale9Enabled(valueToBool(value));
            } else if (key == "fileNameData") {
                // The resource is read from the child node, not from `value`.
                loadBinaryResource(loader, child, [view](const std::string& path, TextureResType type) {
                    view->loadTexture(path, type);
                });
            } else if (key == "scale9Width") {
                // Width and height are separate keys, and each keeps the other side of the current
                // size, so their order does not matter: width 120 and then height 40 give 120 x
                // 40.
                view->setContentSize(e2d::Size(valueToFloat(value), view->getContentSize().height));
            } else if (key == "scale9Height") {
                view->setContentSize(e2d::Size(view->getContentSize().width, valueToFloat(value)));
            } else if (setCapInsetsFromBinary(key, value, capInsets)) {
            } else {
                // False reports the key as not handled by this callback.
                return false;
            }
            return true;
        },
        false);
    // Insets gathered while nine-slice ends up off are dropped.
    if (view->isScale9Enabled()) {
        view->setCapInsets(capInsets);
    }
    endSetBasicProperties(view);
}

flatbuffers::Offset<flatbuffers::Table> ImageViewReader::createOptionsWithFlatBuffers(
    const tinyxml2::XMLElement* objectData, flatbuffers::FlatBufferBuilder* builder)
{
    // The widget options, the resource data and the table are all written into the same builder,
    // and the two nested objects are finished before the table that points to them.
    auto widgetOptions = convertWidgetOptions(objectData, builder);
    Scale9Attributes scale9;
    // All attributes are read before any child element, so scale9.enabled is settled by the time
    // the "Size" child is seen.
    xml::forEachAttribute(objectData, [&](const char* name, const char* value) { scale9.read(name, value); });
    // The size stays 0 x 0 when nine-slice is off or there is no "Size" child; a "Size" child that
    // lacks X or Y keeps the old value for that side.
    CsbSize scale9Size(0, 0);
    const tinyxml2::XMLElement* file = nullptr;
    xml::forEachChildElement(objectData, [&](const tinyxml2::XMLElement* child) {
        if (xml::named(child->Name(), "Size")) {
            if (scale9.enabled) {
                scale9Size = CsbSize(xml::floatAttribute(child, "X", scale9Size.width()),
                                     xml::floatAttribute(child, "Y", scale9Size.height()));
            }
        } else if (xml::named(child->Name(), "FileData")) {
            // If there are several "FileData" children the last one wins, and `file` stays null
            // when there is none; it is passed on either way.
            file = child;
        }
    });
    auto fileData = CsbFlatBuffersBuilder::getInstance()->createResourceData(file, builder, true);
    // capInsets and scale9Size are fixed-size structs, passed by pointer and stored inline in the
    // table.
    const CsbCapInsets capInsets = scale9.capInsets();
    return tableOffset(
        CreateCsbImageViewOptions(*builder, widgetOptions, fileData, &capInsets, &scale9Size, scale9.enabled));
}

void ImageViewReader::setPropsWithFlatBuffers(e2d::Node* node, const flatbuffers::Table* options)
{
    // The cast assumes the table really is a CsbImageViewOptions, and the cast itself never fails.
    const auto* viewOptions = reinterpret_cast<const CsbImageViewOptions*>(options);
    auto* view = dynamic_cast<ImageView*>(node);
    // A node that is not an ImageView, or a null table, gets only the widget options, and those
    // are null when the table is null.
    if (!view || !viewOptions) {
        applyWidgetOptions(node, viewOptions ? viewOptions->widgetOptions() : nullptr);
        return;
    }
    // The texture is loaded before the nine-slice switch, which is set before the widget options.
    loadResource(view, viewOptions->fileNameData(),
                 [view](const std::string& path, TextureResType type) { view->loadTexture(path, type); });
    const bool scale9 = viewOptions->scale9Enable();
    view->setScale9Enabled(scale9);
    // applyWidgetOptions runs before the size lines below, so the content size set by those lines
    // is the one that remains.
    applyWidgetOptions(view, viewOptions->widgetOptions());
    if (scale9) {
        // For nine-slice, unified size and content adaptation are both switched off before the
        // nine-slice size is set, and the cap insets come after the size.
        view->setUnifySizeEnabled(false);
        view->ignoreContentAdaptWithSize(false);
        view->setContentSize(csbSize(viewOptions->scale9Size()));
        view->setCapInsets(csbCapInsets(viewOptions->capInsets()));
    } else {
        // Without nine-slice, the content size is the one recorded in the widget options.
        view->setContentSize(NodeOptionsValues::read(viewOptions->widgetOptions()).size);
    }
}

e2d::Node* ImageViewReader::createNodeWithFlatBuffers(const flatbuffers::Table* options)
{
    // If create returns null, null is returned and no options are applied.
    ImageView* view = ImageView::create();
    if (view) {
        setPropsWithFlatBuffers(view, options);
    }
    return view;
}

} // namespace editor
