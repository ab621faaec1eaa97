/*
 * Applies panel (Layout) properties from three export forms: a JSON dictionary, a binary node
 * tree, and a CsbLayoutOptions flatbuffers table built from XML. The XML side fills a
 * LayoutConversion, which writes the shared fields into a table builder. The table side runs
 * applyLayoutOptions, which takes an optional ownFields callback that runs between the colour
 * properties and the common widget options. In the JSON form the colour defaults depend on the
 * container class. The binary form gathers colours, vector, opacity, insets and layout type while
 * it walks, and applies them after the walk.
 */
#include "engine/editor/LayoutReader.h"

#include "engine/core/ObjectFactory.h"
#include "engine/editor/CsbFlatBuffersBuilder.h"
#include "engine/editor/CsbSceneFile.h"
#include "engine/editor/JsonFieldReader.h"
#include "engine/editor/NodeReader.h"
#include "engine/editor/PlaceholderLabel.h"
#include "engine/editor/XmlValues.h"
#include "engine/scene/Director.h"
#include "engine/widgets/Layout.h"
#include "engine/widgets/ListView.h"
#include "engine/widgets/PageView.h"
#include "engine/widgets/ScrollView.h"

#include <tinyxml2.h>


namespace editor {
namespace {

// Constructed during static initialisation, so "LayoutReader" can be found in the factory before
// any layout file is read.
const e2d::ObjectFactory::TypeEntry s_registration("LayoutReader", &LayoutReader::createInstance);

using e2d::ui::Layout;

// The JSON colour defaults of each kind of container.
struct ColorDefaults {
    // The solid background colour used when a JSON export has no bgColor keys.
    e2d::Color3B background;
    // The gradient start and end colours used when a JSON export has no matching keys.
    e2d::Color3B start;
    e2d::Color3B end;
};

// The classes are checked in this order and the first match wins; a plain Layout, or any other
// class, gets the last set of defaults.
ColorDefaults colorDefaultsOf(const Layout* layout)
{
    if (dynamic_cast<const e2d::ui::PageView*>(layout)) {
        return {{150, 150, 100}, {255, 255, 255}, {255, 150, 100}};
    }
    if (dynamic_cast<const e2d::ui::ListView*>(layout)) {
        return {{150, 150, 255}, {255, 255, 255}, {150, 150, 255}};
    }
    if (dynamic_cast<const e2d::ui::ScrollView*>(layout)) {
        return {{255, 150, 100}, {255, 255, 255}, {255, 150, 100}};
    }
    return {{150, 200, 255}, {255, 255, 255}, {150, 200, 255}};
}

} // namespace

// --- JSON form -----------------------------------------------------------------------------------

void LayoutReader::setPropsFromJsonDictionary(e2d::ui::Widget* widget, const rapidjson::Value& options)
{
    // The base widget step runs before the cast, so a widget that is not a Layout still gets the
    // common properties.
    WidgetReader::setPropsFromJsonDictionary(widget, options);
    auto* layout = dynamic_cast<Layout*>(widget);
    if (!layout) {
        return;
    }
    const JsonFieldReader* json = JsonFieldReader::getInstance();
    // With adaptScreen on, the window size is used and width and height are ignored; otherwise a
    // missing width or height gives 0.
    if (json->getBooleanValue(options, "adaptScreen", false)) {
        layout->setContentSize(e2d::Director::getInstance()->getWinSize());
    } else {
        layout->setContentSize(e2d::Size(json->getFloatValue(options, "width"), json->getFloatValue(options, "height")));
    }
    layout->setClippingEnabled(json->getBooleanValue(options, "clipAble", false));
    // The nine-slice flag is set here, early, and is kept so that the cap insets further down are
    // applied only when it is on.
    const bool scale9 = json->getBooleanValue(options, "backGroundScale9Enable", false);
    layout->setBackGroundImageScale9Enabled(scale9);

    const ColorDefaults defaults = colorDefaultsOf(layout);
    // Each channel falls back to its own default, and the int is narrowed to uint8_t, so values
    // outside 0..255 wrap: 300 becomes 44.
    auto color = [json, &options](const char* r, const char* g, const char* b, const e2d::Color3B& fallback) {
        return e2d::Color3B(static_cast<uint8_t>(json->getIntValue(options, r, fallback.r)),
                            static_cast<uint8_t>(json->getIntValue(options, g, fallback.g)),
                            static_cast<uint8_t>(json->getIntValue(options, b, fallback.b)));
    };
    const e2d::Color3B background = color("bgColorR", "bgColorG", "bgColorB", defaults.background);
    const e2d::Color3B start = color("bgStartColorR", "bgStartColorG", "bgStartColorB", defaults.start);
    const e2d::Color3B end = color("bgEndColorR", "bgEndColorG", "bgEndColorB", defaults.end);
    // With no vector keys, the vector defaults to (0, -0.5).
    layout->setBackGroundColorVector(
        e2d::Vec2(json->getFloatValue(options, "vectorX", 0.0f), json->getFloatValue(options, "vectorY", -0.5f)));
    // The colour type defaults to 1; the int is cast to BackGroundColorType without a range check.
    layout->setBackGroundColorType(static_cast<Layout::BackGroundColorType>(json->getIntValue(options, "colorType", 1)));
    layout->setBackGroundColorGradient(start, end);
    layout->setBackGroundColor(background);
    // The colour opacity defaults to 100, not 255.
    layout->setBackGroundColorOpacity(static_cast<uint8_t>(json->getIntValue(options, "bgColorOpacity", 100)));

    loadJsonResource(options, "backGroundImageData", [layout](const std::string& path, TextureResType type) {
        layout->setBackGroundImage(path, type);
    });
    // Cap insets apply only after nine-slice has been switched on above.
    if (scale9) {
        layout->setBackGroundImageCapInsets(capInsetsFromJson(options, 1.0f));
    }
    layout->setLayoutType(static_cast<Layout::Type>(json->getIntValue(options, "layoutType", 0)));
    // The image tint defaults to white for every container class, unlike the background colours.
    layout->setBackGroundImageColor(color("colorR", "colorG", "colorB", e2d::Color3B::WHITE));
    layout->setBackGroundImageOpacity(static_cast<uint8_t>(json->getIntValue(options, "opacity", 255)));
    // The colour step runs last, after all the background settings.
    setColorPropsFromJsonDictionary(layout, options);
}

// --- binary-tree form ------------------------------------------------------------------------

void LayoutReader::setPropsFromBinary(e2d::ui::Widget* widget, const CsbTreeLoader* loader, const CsbTreeNode* node)
{
    // Unlike the image-view reader, the base binary step always runs first, and then this reader
    // walks the node a second time.
    WidgetReader::setPropsFromBinary(widget, loader, node);
    auto* layout = dynamic_cast<Layout*>(widget);
    if (!layout) {
        return;
    }
    // The starting value is the layout's current opacity, so it is kept when no "bgColorOpacity"
    // key appears.
    int backgroundOpacity = layout->getBackGroundColorOpacity();
    // The channels start at 0, so missing binary colour keys give black rather than the JSON
    // defaults.
    e2d::Color3B background{0, 0, 0}, start{0, 0, 0}, end{0, 0, 0};
    e2d::Vec2 colorVector;
    e2d::Rect capInsets;
    int layoutType = 0;
    walkBinary(
        layout, loader, node,
        [&](const CsbTreeNode* child, const std::string& key, const char* value) {
            if (key == "adaptScreen") {
                // The flag is only stored in the member here; nothing in this method applies it to
                // the size.
                _isAdaptScreen = valueToBool(value);
            } else if (key == "clipAble") {
                layout->setClippingEnabled(valueToBool(value));
            } else if (key == "backGroundScale9Enable") {
                layout->setBackGroundImageScale9Enabled(valueToBool(value));
            } else if (key == "bgColorR") {
                background.r = static_cast<uint8_t>(valueToInt(value));
            } else if (key == "bgColorG") {
                background.g = static_cast<uint8_t>(valueToInt(value));
            } else if (key == "bgColorB") {
                background.b = static_cast<uint8_t>(valueToInt(value));
            } else if (key == "bgStartColorR") {
                start.r = static_cast<uint8_t>(valueToInt(value));
            } else if (key == "bgStartColorG") {
                start.g = static_cast<uint8_t>(valueToInt(value));
            } else if (key == "bgStartColorB") {
                start.b = static_cast<uint8_t>(valueToInt(value));
            } else if (key == "bgEndColorR") {
                end.r = static_cast<uint8_t>(valueToInt(value));
            } else if (key == "bgEndColorG") {
                end.g = static_cast<uint8_t>(valueToInt(value));
            } else if (key == "bgEndColorB") {
                end.b = static_cast<uint8_t>(valueToInt(value));
            } else if (key == "vectorX") {
                colorVector.x = valueToFloat(value);
            } else if (key == "vectorY") {
                colorVector.y = valueToFloat(value);
            } else if (key == "bgColorOpacity") {
                backgroundOpacity = valueToInt(value);
            } else if (key == "colorType") {
                // The colour type is applied as soon as its key is seen, unlike the colours, which
                // wait for the end of the walk.
                layout->setBackGroundColorType(static_cast<Layout::BackGroundColorType>(valueToInt(value)));
            } else if (key == "backGroundImageData") {
                loadBinaryResource(loader, child, [layout](const std::string& path, TextureResType type) {
                    layout->setBackGroundImage(path, type);
                });
            } else if (setCapInsetsFromBinary(key, value, capInsets)) {
            } else if (key == "layoutType") {
                layoutType = valueToInt(value);
            } else {
                // False reports the key as not handled by this callback.
                return false;
            }
            return true;
        },
        false);

    // Applied after the walk because the channels of a colour arrive as separate keys in any
    // order.
    layout->setBackGroundColorGradient(start, end);
    layout->setBackGroundColor(background);
    layout->setBackGroundColorVector(colorVector);
    layout->setBackGroundColorOpacity(static_cast<uint8_t>(backgroundOpacity));
    // The image tint and opacity come from the _color and _opacity members, not from keys seen in
    // this walk.
    layout->setBackGroundImageColor(_color);
    layout->setBackGroundImageOpacity(static_cast<uint8_t>(_opacity));
    // Insets are applied only if nine-slice is on once the walk has finished.
    if (layout->isBackGroundImageScale9Enabled()) {
        layout->setBackGroundImageCapInsets(capInsets);
    }
    layout->setLayoutType(static_cast<Layout::Type>(layoutType));
    endSetBasicProperties(layout);
}

// --- flatbuffers form --------------------------------------------------------------------------

LayoutReader::LayoutConversion LayoutReader::convertLayoutOptions(const tinyxml2::XMLElement* objectData,
                                                                  flatbuffers::FlatBufferBuilder* builder)
{
    LayoutConversion layout;
    // The widget options are written into the builder first, because a flatbuffers table cannot be
    // started while nested objects are still being built.
    layout.widgetOptions = convertWidgetOptions(objectData, builder);
    Scale9Attributes scale9;
    xml::forEachAttribute(objectData, [&](const char* name, const char* value) {
        // Attributes that Scale9Attributes takes are not looked at again as layout attributes.
        if (scale9.read(name, value)) {
            return;
        }
        if (xml::named(name, "ClipAble")) {
            layout.clipEnabled = xml::isTrue(value);
        } else if (xml::named(name, "ComboBoxIndex")) {
            // "ComboBoxIndex" becomes the colour type, and "BackColorAlpha" becomes the colour
            // opacity.
            layout.colorType = xml::toInt(value);
        } else if (xml::named(name, "BackColorAlpha")) {
            layout.bgColorOpacity = xml::toInt(value);
        }
    });
    layout.backGroundScale9Enabled = scale9.enabled;
    layout.capInsets = scale9.capInsets();

    const tinyxml2::XMLElement* fileData = nullptr;
    xml::forEachChildElement(objectData, [&](const tinyxml2::XMLElement* child) {
        const char* name = child->Name();
        if (xml::named(name, "FileData")) {
            fileData = child;
        } else if (xml::named(name, "SingleColor")) {
            // Each colour child is read with the current value as the fallback for missing
            // attributes.
            layout.bgColor = xmlColor(child, layout.bgColor);
        } else if (xml::named(name, "FirstColor")) {
            layout.bgStartColor = xmlColor(child, layout.bgStartColor);
        } else if (xml::named(name, "EndColor")) {
            layout.bgEndColor = xmlColor(child, layout.bgEndColor);
        } else if (xml::named(name, "ColorVector")) {
            // A missing ScaleX or ScaleY keeps the default vector of (0, -0.5).
            layout.colorVector = CsbVec2(xml::floatAttribute(child, "ScaleX", layout.colorVector.x()),
                                         xml::floatAttribute(child, "ScaleY", layout.colorVector.y()));
        } else if (xml::named(name, "Size")) {
            // Unlike the image-view conversion, "Size" is read whether or not nine-slice is
            // enabled.
            layout.scale9Size = CsbSize(xml::floatAttribute(child, "X", layout.scale9Size.width()),
                                        xml::floatAttribute(child, "Y", layout.scale9Size.height()));
        }
    });
    // The last "FileData" child wins, and `fileData` stays null when there is none; it is passed
    // on either way.
    layout.backGroundImageData = CsbFlatBuffersBuilder::getInstance()->createResourceData(fileData, builder, true);
    return layout;
}

flatbuffers::Offset<flatbuffers::Table> LayoutReader::createOptionsWithFlatBuffers(
    const tinyxml2::XMLElement* objectData, flatbuffers::FlatBufferBuilder* builder)
{
    // The conversion runs before CsbLayoutOptionsBuilder is created, so its nested objects are
    // finished before the table starts.
    const LayoutConversion layout = convertLayoutOptions(objectData, builder);
    CsbLayoutOptionsBuilder table(*builder);
    layout.addTo(table);
    return tableOffset(table.Finish());
}

void LayoutReader::applyLayoutOptions(Layout* layout, const CsbLayoutOptions* options,
                                      const std::function<void()>& ownFields)
{
    // Every field below checks `options`, so a null table gives clipping off, colour type 0,
    // opacity 255 and the current colour vector.
    const CsbNodeOptions* widgetOptions = options ? options->widgetOptions() : nullptr;
    const bool scale9 = options && options->backGroundScale9Enabled();
    layout->setClippingEnabled(options && options->clipEnabled());
    layout->setBackGroundImageScale9Enabled(scale9);
    layout->setBackGroundColorVector(
        csbVec2(options ? options->colorVector() : nullptr, layout->getBackGroundColorVector()));
    layout->setBackGroundColorType(static_cast<Layout::BackGroundColorType>(options ? options->colorType() : 0));
    layout->setBackGroundColorGradient(csbColor3B(options ? options->bgStartColor() : nullptr),
                                       csbColor3B(options ? options->bgEndColor() : nullptr));
    layout->setBackGroundColor(csbColor3B(options ? options->bgColor() : nullptr));
    layout->setBackGroundColorOpacity(options ? options->bgColorOpacity() : 255);

    // An image that is not there gives a label naming what is missing.
    const ResourceValues image = ResourceValues::read(options ? options->backGroundImageData() : nullptr);
    // An empty path sets no image and adds no label.
    if (!image.path.empty()) {
        // A resource that is not ready gets a placeholder label naming what is missing, and no
        // background image.
        const ResourceCheck check = checkResource(image);
        if (check.ready) {
            layout->setBackGroundImage(image.path, static_cast<TextureResType>(image.resourceType));
        } else {
            addPlaceholderLabel(layout, missingResourceText(check.missing));
        }
    }

    // Read from widgetOptions, which is null when the table is null.
    const NodeOptionsValues values = NodeOptionsValues::read(widgetOptions);
    // Colour and opacity are set before ownFields and before the widget options.
    layout->setColor(values.color);
    layout->setOpacity(values.alpha);
    // An empty std::function, such as the nullptr passed by setPropsWithFlatBuffers, is skipped.
    if (ownFields) {
        ownFields();
    }
    // Applied after ownFields, so a container's own fields are set before the common widget
    // options.
    applyWidgetOptions(layout, widgetOptions);
    // scale9 is only true when `options` is non-null, so the dereferences in this branch have a
    // table to read.
    if (scale9) {
        layout->setBackGroundImageCapInsets(csbCapInsets(options->capInsets()));
        layout->setContentSize(csbSize(options->scale9Size()));
    } else if (!layout->isIgnoreContentAdaptWithSize()) {
        layout->setContentSize(values.size);
    }
}

void LayoutReader::setPropsWithFlatBuffers(e2d::Node* node, const flatbuffers::Table* options)
{
    // The cast assumes a CsbLayoutOptions table; it is not checked.
    const auto* layoutOptions = reinterpret_cast<const CsbLayoutOptions*>(options);
    auto* layout = dynamic_cast<Layout*>(node);
    // A node that is not a Layout gets only the widget options, and those are null when the table
    // is null.
    if (!layout) {
        applyWidgetOptions(node, layoutOptions ? layoutOptions->widgetOptions() : nullptr);
        return;
    }
    // Plain layouts have no fields of their own, so no callback is passed.
    applyLayoutOptions(layout, layoutOptions, nullptr);
}

e2d::Node* LayoutReader::createNodeWithFlatBuffers(const flatbuffers::Table* options)
{
    // If create returns null, null is returned and no options are applied.
    Layout* layout = Layout::create();
    if (layout) {
        setPropsWithFlatBuffers(layout, options);
    }
    return layout;
}

} // namespace editor
