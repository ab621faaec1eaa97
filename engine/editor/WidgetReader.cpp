/*
 * Provides the common reading of editor widget records, shared by the specific readers. The JSON
 * form sets every common key straight on the widget. The binary-tree form splits each record into
 * keys applied at once and keys held in member fields: beginSetBasicProperties must run before the
 * child walk, and endSetBasicProperties after it, so one reader instance works on one widget at a
 * time. The flatbuffers form converts XML into node options and applies them in a fixed order of
 * size, transform, colour and anchor. Resource helpers resolve image and font paths against the
 * GUI design path. When a file is missing, they add a placeholder label instead of loading it.
 */
#include "engine/editor/WidgetReader.h"

#include "engine/core/ObjectFactory.h"
#include "engine/core/Utils.h"
#include "engine/editor/CsbFlatBuffersBuilder.h"
#include "engine/editor/CsbSceneFile.h"
#include "engine/editor/CsbTreeLoader.h"
#include "engine/editor/GUIReader.h"
#include "engine/editor/JsonFieldReader.h"
#include "engine/editor/NodeReader.h"
#include "engine/editor/PlaceholderLabel.h"
#include "engine/editor/XmlValues.h"
#include "engine/platform/FileUtils.h"
#include "engine/scene/Director.h"
#include "engine/text/Label.h"
#include "engine/widgets/LayoutParameter.h"

#include <tinyxml2.h>

namespace editor {
namespace {

// Registers createInstance with the object factory under "WidgetReader" during static
// initialisation.
const e2d::ObjectFactory::TypeEntry s_registration("WidgetReader", &WidgetReader::createInstance);

using e2d::ui::LinearLayoutParameter;
using e2d::ui::RelativeLayoutParameter;

// The layout parameter of a JSON widget record, attached to the widget.
void setLayoutParameterFromJson(e2d::ui::Widget* widget, const rapidjson::Value& parameter)
{
    const JsonFieldReader* json = JsonFieldReader::getInstance();
    e2d::ui::LayoutParameter* layoutParameter = nullptr;
    // Type 1 is linear and type 2 is relative. A missing type reads as 0 and, like any other code,
    // attaches no parameter and reads no margins.
    switch (json->getIntValue(parameter, "type", 0)) {
    case 2: {
        RelativeLayoutParameter* relative = RelativeLayoutParameter::create();
        relative->setRelativeName(json->getStringValue(parameter, "relativeName", ""));
        relative->setRelativeToWidgetName(json->getStringValue(parameter, "relativeToName", ""));
        relative->setAlign(static_cast<RelativeLayoutParameter::RelativeAlign>(json->getIntValue(parameter, "align")));
        layoutParameter = relative;
        break;
    }
    case 1: {
        LinearLayoutParameter* linear = LinearLayoutParameter::create();
        linear->setGravity(static_cast<LinearLayoutParameter::LinearGravity>(json->getIntValue(parameter, "gravity")));
        layoutParameter = linear;
        break;
    }
    default:
        return;
    }
    // Margins are read in left, top, right order, then "marginDown", which is used as the bottom
    // margin.
    layoutParameter->setMargin(e2d::ui::Margin(
        json->getFloatValue(parameter, "marginLeft"), json->getFloatValue(parameter, "marginTop"),
        json->getFloatValue(parameter, "marginRight"), json->getFloatValue(parameter, "marginDown")));
    widget->setLayoutParameter(layoutParameter);
}

} // namespace

// --- values -----------------------------------------------------------------------------------

int WidgetReader::valueToInt(const char* value)
{
    return xml::toInt(value);
}

bool WidgetReader::valueToBool(const char* value)
{
    // Only a value that reads as the integer 1 is true; "2" or "0" is false.
    return valueToInt(value) == 1;
}

float WidgetReader::valueToFloat(const char* value)
{
    return static_cast<float>(e2d::utils::atof(value));
}

// --- JSON form -----------------------------------------------------------------------------------

void WidgetReader::setPropsFromJsonDictionary(e2d::ui::Widget* widget, const rapidjson::Value& options)
{
    // A null widget does nothing, so callers need not check for it.
    if (!widget) {
        return;
    }
    const JsonFieldReader* json = JsonFieldReader::getInstance();
    // ignoreSize is changed only when the key exists, while sizeType and positionType default to 0
    // whenever they are absent.
    if (json->checkObjectExist(options, "ignoreSize")) {
        widget->ignoreContentAdaptWithSize(json->getBooleanValue(options, "ignoreSize", false));
    }
    widget->setSizeType(static_cast<Widget::SizeType>(json->getIntValue(options, "sizeType", 0)));
    widget->setPositionType(static_cast<Widget::PositionType>(json->getIntValue(options, "positionType", 0)));
    widget->setSizePercent(
        e2d::Vec2(json->getFloatValue(options, "sizePercentX"), json->getFloatValue(options, "sizePercentY")));
    widget->setPositionPercent(
        e2d::Vec2(json->getFloatValue(options, "positionPercentX"), json->getFloatValue(options, "positionPercentY")));
    // adaptScreen replaces the record's width and height with the current window size.
    if (json->getBooleanValue(options, "adaptScreen", false)) {
        widget->setContentSize(e2d::Director::getInstance()->getWinSize());
    } else {
        widget->setContentSize(e2d::Size(json->getFloatValue(options, "width"), json->getFloatValue(options, "height")));
    }
    widget->setTag(json->getIntValue(options, "tag"));
    widget->setActionTag(json->getIntValue(options, "actiontag"));
    widget->setTouchEnabled(json->getBooleanValue(options, "touchAble", false));
    widget->setName(json->getStringValue(options, "name", "default"));
    widget->setPosition(e2d::Vec2(json->getFloatValue(options, "x"), json->getFloatValue(options, "y")));
    // Scales default to 1 and rotation to the reader's default, so a record without them resets
    // any earlier transform.
    widget->setScaleX(json->getFloatValue(options, "scaleX", 1.0f));
    widget->setScaleY(json->getFloatValue(options, "scaleY", 1.0f));
    widget->setRotation(json->getFloatValue(options, "rotation"));
    // Visibility is changed only when the key is present; a missing key leaves the widget's
    // current state.
    if (json->checkObjectExist(options, "visible")) {
        widget->setVisible(json->getBooleanValue(options, "visible", false));
    }
    widget->setLocalZOrder(json->getIntValue(options, "ZOrder"));
    if (json->checkObjectExist(options, "layoutParameter")) {
        setLayoutParameterFromJson(widget, json->getSubDictionary(options, "layoutParameter"));
    }
}

void WidgetReader::setColorPropsFromJsonDictionary(e2d::ui::Widget* widget, const rapidjson::Value& options)
{
    if (!widget) {
        return;
    }
    const JsonFieldReader* json = JsonFieldReader::getInstance();
    // Opacity changes only when present. Each colour channel defaults to 255, so a record with
    // only colorR 0 gives (0, 255, 255).
    if (json->checkObjectExist(options, "opacity")) {
        widget->setOpacity(static_cast<uint8_t>(json->getIntValue(options, "opacity", 0)));
    }
    auto channel = [json, &options](const char* key) { return static_cast<uint8_t>(json->getIntValue(options, key, 255)); };
    widget->setColor(e2d::Color3B(channel("colorR"), channel("colorG"), channel("colorB")));

    const bool hasX = json->checkObjectExist(options, "anchorPointX");
    const bool hasY = json->checkObjectExist(options, "anchorPointY");
    // Each anchor axis is taken from the record only when its key exists. Example: anchorPointX 0
    // alone turns (0.5, 0.5) into (0, 0.5).
    if (hasX || hasY) {
        const e2d::Vec2& current = widget->getAnchorPoint();
        widget->setAnchorPoint(e2d::Vec2(hasX ? json->getFloatValue(options, "anchorPointX") : current.x,
                                         hasY ? json->getFloatValue(options, "anchorPointY") : current.y));
    }
    widget->setFlippedX(json->getBooleanValue(options, "flipX", false));
    widget->setFlippedY(json->getBooleanValue(options, "flipY", false));
}

// Resource type 0 prefixes the GUI design path and type 1 uses the path as written. Any other
// type, or a missing key, gives an empty string.
std::string WidgetReader::getResourcePath(const rapidjson::Value& dict, const char* key, int resourceType) const
{
    const char* text = JsonFieldReader::getInstance()->getStringValue(dict, key, nullptr);
    if (!text) {
        return std::string();
    }
    switch (resourceType) {
    case 0:
        return GUIReader::getInstance()->getFileDesignPath() + text;
    case 1:
        return text;
    default:
        return std::string();
    }
}

void WidgetReader::loadJsonResource(const rapidjson::Value& options, const char* key, const ImageLoad& load) const
{
    const rapidjson::Value& resource = JsonFieldReader::getInstance()->getSubDictionary(options, key);
    const int type = JsonFieldReader::getInstance()->getIntValue(resource, "resourceType", 0);
    // The load callback is called even when the path is empty; the resource type is passed on as a
    // TextureResType.
    load(getResourcePath(resource, "path", type), static_cast<TextureResType>(type));
}

// --- binary-tree form ------------------------------------------------------------------------

void WidgetReader::forEachChild(
    const CsbTreeLoader* loader, const CsbTreeNode* node,
    const std::function<void(const CsbTreeNode* child, const std::string& key, const char* value)>& visit)
{
    // A null loader or node, or a node with no child array, visits nothing.
    if (!loader || !node) {
        return;
    }
    const CsbTreeNode* children = node->getChildArray(loader);
    const int count = children ? node->getChildNum() : 0;
    for (int i = 0; i < count; ++i) {
        const CsbTreeNode* child = &children[i];
        visit(child, child->getName(loader), child->getValue(loader));
    }
}

std::string WidgetReader::getResourcePath(const CsbTreeLoader* loader, const CsbTreeNode* node, int resourceType) const
{
    const CsbTreeNode* children = node ? node->getChildArray(loader) : nullptr;
    if (!children) {
        return std::string();
    }
    // The path is the first child's value. A value shorter than 3 characters, such as "ab", counts
    // as no resource.
    const std::string value = children[0].getValue(loader);
    if (value.size() < 3) {
        return std::string();
    }
    switch (resourceType) {
    case 0:
        return GUIReader::getInstance()->getFileDesignPath() + value;
    case 1:
        return value;
    default:
        return std::string();
    }
}

int WidgetReader::binaryResourceType(const CsbTreeLoader* loader, const CsbTreeNode* record) const
{
    // The type is the record's third member; a record without one is a file.
    const CsbTreeNode* children = record ? record->getChildArray(loader) : nullptr;
    if (!children || record->getChildNum() < 3) {
        return 0;
    }
    // The third child's value is read as an integer and becomes the resource type.
    return valueToInt(children[2].getValue(loader));
}

void WidgetReader::loadBinaryResource(const CsbTreeLoader* loader, const CsbTreeNode* record,
                                      const ImageLoad& load) const
{
    const int type = binaryResourceType(loader, record);
    // As in the JSON form, load runs even when the path comes back empty.
    load(getResourcePath(loader, record, type), static_cast<TextureResType>(type));
}

void WidgetReader::beginSetBasicProperties(Widget* widget)
{
    _position = widget->getPosition();
    // Colour is reset to white and applied at once, so a record without colour keys ends white
    // rather than keeping an earlier colour.
    _color = e2d::Color3B::WHITE;
    widget->setColor(_color);
    // Opacity, anchor, percentages and custom size start from the widget's own values and are
    // overwritten only by the keys the record contains.
    _opacity = widget->getOpacity();
    _savedAnchorPoint = widget->getAnchorPoint();
    // Keys a record leaves out keep the widget's own values, never those of
    // the record read before.
    _sizePercentX = widget->getSizePercent().x;
    _sizePercentY = widget->getSizePercent().y;
    _positionPercentX = widget->getPositionPercent().x;
    _positionPercentY = widget->getPositionPercent().y;
    _width = widget->getCustomSize().width;
    _height = widget->getCustomSize().height;
    // No binary key shown sets this flag, so this reader uses the record's width and height unless
    // a caller changes it.
    _isAdaptScreen = false;
}

void WidgetReader::endSetBasicProperties(Widget* widget)
{
    // Percentages are applied before the content size and position, which come from the saved
    // state.
    widget->setPositionPercent(e2d::Vec2(_positionPercentX, _positionPercentY));
    widget->setSizePercent(e2d::Vec2(_sizePercentX, _sizePercentY));
    if (_isAdaptScreen) {
        const e2d::Size& window = e2d::Director::getInstance()->getWinSize();
        _width = window.width;
        _height = window.height;
    }
    widget->setColor(_color);
    widget->setOpacity(static_cast<uint8_t>(_opacity));
    // A widget that ignores content size keeps its own size, and the record's width and height are
    // dropped.
    if (!widget->isIgnoreContentAdaptWithSize()) {
        widget->setContentSize(e2d::Size(_width, _height));
    }
    widget->setPosition(_position);
    // Anchor is set last, after position, from the saved or record value.
    widget->setAnchorPoint(_savedAnchorPoint);
}

// Returns true when the key is one of the basic ones. Positions, percentages and size only update
// member state and need endSetBasicProperties to take effect; the other keys go straight to the
// widget.
bool WidgetReader::setBasicPropertyFromBinary(Widget* widget, const CsbTreeLoader* loader, const CsbTreeNode* child,
                                              const std::string& key, const char* value)
{
    if (key == "ignoreSize") {
        widget->ignoreContentAdaptWithSize(valueToBool(value));
    } else if (key == "sizeType") {
        widget->setSizeType(static_cast<Widget::SizeType>(valueToInt(value)));
    } else if (key == "positionType") {
        widget->setPositionType(static_cast<Widget::PositionType>(valueToInt(value)));
    } else if (key == "sizePercentX") {
        _sizePercentX = valueToFloat(value);
    } else if (key == "sizePercentY") {
        _sizePercentY = valueToFloat(value);
    } else if (key == "positionPercentX") {
        _positionPercentX = valueToFloat(value);
    } else if (key == "positionPercentY") {
        _positionPercentY = valueToFloat(value);
    } else if (key == "width") {
        _width = valueToFloat(value);
    } else if (key == "height") {
        _height = valueToFloat(value);
    } else if (key == "tag") {
        widget->setTag(valueToInt(value));
    } else if (key == "actiontag") {
        widget->setActionTag(valueToInt(value));
    } else if (key == "touchAble") {
        widget->setTouchEnabled(valueToBool(value));
    } else if (key == "name") {
        // An empty name becomes "default", matching the JSON default.
        widget->setName(value[0] ? value : "default");
    } else if (key == "x") {
        _position.x = valueToFloat(value);
    } else if (key == "y") {
        _position.y = valueToFloat(value);
    } else if (key == "scaleX") {
        widget->setScaleX(valueToFloat(value));
    } else if (key == "scaleY") {
        widget->setScaleY(valueToFloat(value));
    } else if (key == "rotation") {
        widget->setRotation(valueToFloat(value));
    } else if (key == "visible") {
        widget->setVisible(valueToBool(value));
    } else if (key == "ZOrder") {
        widget->setLocalZOrder(valueToInt(value));
    } else if (key == "layoutParameter") {
        // Both kinds are read; the type decides which one the widget takes.
        LinearLayoutParameter* linear = LinearLayoutParameter::create();
        RelativeLayoutParameter* relative = RelativeLayoutParameter::create();
        e2d::ui::Margin margin;
        // Type stays -1 if the record has no "type" child, and then neither parameter is attached.
        int type = -1;
        forEachChild(loader, child, [&](const CsbTreeNode*, const std::string& field, const char* text) {
            if (field == "type") {
                type = valueToInt(text);
            } else if (field == "gravity") {
                linear->setGravity(static_cast<LinearLayoutParameter::LinearGravity>(valueToInt(text)));
            } else if (field == "relativeName") {
                relative->setRelativeName(text);
            } else if (field == "relativeToName") {
                relative->setRelativeToWidgetName(text);
            } else if (field == "align") {
                relative->setAlign(static_cast<RelativeLayoutParameter::RelativeAlign>(valueToInt(text)));
            } else if (field == "marginLeft") {
                margin.left = valueToFloat(text);
            } else if (field == "marginTop") {
                margin.top = valueToFloat(text);
            } else if (field == "marginRight") {
                margin.right = valueToFloat(text);
            } else if (field == "marginDown") {
                margin.bottom = valueToFloat(text);
            }
        });
        // Both parameters get the same margins, whichever of them is attached.
        linear->setMargin(margin);
        relative->setMargin(margin);
        if (type == 2) {
            widget->setLayoutParameter(relative);
        } else if (type == 1) {
            widget->setLayoutParameter(linear);
        }
    } else {
        return false;
    }
    return true;
}

// Returns true for colour keys. Opacity, colour and anchor are held for endSetBasicProperties;
// flips are applied at once.
bool WidgetReader::setColorPropertyFromBinary(Widget* widget, const std::string& key, const char* value)
{
    if (key == "opacity") {
        _opacity = valueToInt(value);
    } else if (key == "colorR") {
        // The integer is cut to 8 bits, so 300 is stored as 44.
        _color.r = static_cast<uint8_t>(valueToInt(value));
    } else if (key == "colorG") {
        _color.g = static_cast<uint8_t>(valueToInt(value));
    } else if (key == "colorB") {
        _color.b = static_cast<uint8_t>(valueToInt(value));
    } else if (key == "flipX") {
        widget->setFlippedX(valueToBool(value));
    } else if (key == "flipY") {
        widget->setFlippedY(valueToBool(value));
    } else if (key == "anchorPointX") {
        _savedAnchorPoint.x = valueToFloat(value);
    } else if (key == "anchorPointY") {
        _savedAnchorPoint.y = valueToFloat(value);
    } else {
        return false;
    }
    return true;
}

// Fills the matching field of `capInsets` and leaves the others as they are. It returns false for
// any other key, so callers can chain it with their own handlers.
bool WidgetReader::setCapInsetsFromBinary(const std::string& key, const char* value, e2d::Rect& capInsets)
{
    if (key == "capInsetsX") {
        capInsets.origin.x = valueToFloat(value);
    } else if (key == "capInsetsY") {
        capInsets.origin.y = valueToFloat(value);
    } else if (key == "capInsetsWidth") {
        capInsets.size.width = valueToFloat(value);
    } else if (key == "capInsetsHeight") {
        capInsets.size.height = valueToFloat(value);
    } else {
        return false;
    }
    return true;
}

// Width and height default to `size` when their keys are absent; for example, size 10 with no keys
// gives a 10 by 10 inset box.
e2d::Rect WidgetReader::capInsetsFromJson(const rapidjson::Value& options, float size)
{
    const JsonFieldReader* json = JsonFieldReader::getInstance();
    return e2d::Rect(json->getFloatValue(options, "capInsetsX"), json->getFloatValue(options, "capInsetsY"),
                     json->getFloatValue(options, "capInsetsWidth", size),
                     json->getFloatValue(options, "capInsetsHeight", size));
}

void WidgetReader::walkBinary(
    Widget* widget, const CsbTreeLoader* loader, const CsbTreeNode* node,
    const std::function<bool(const CsbTreeNode* child, const std::string& key, const char* value)>& own, bool finish)
{
    // The basic handler, the colour handler and `own` are tried in that order for each key.
    // Whatever `own` returns is ignored.
    beginSetBasicProperties(widget);
    forEachChild(loader, node, [&](const CsbTreeNode* child, const std::string& key, const char* value) {
        if (!setBasicPropertyFromBinary(widget, loader, child, key, value)
            && !setColorPropertyFromBinary(widget, key, value) && own) {
            own(child, key, value);
        }
    });
    // With finish false, the saved state stays pending, so the caller must call
    // endSetBasicProperties itself after its own work.
    if (finish) {
        endSetBasicProperties(widget);
    }
}

void WidgetReader::setPropsFromBinary(e2d::ui::Widget* widget, const CsbTreeLoader* loader, const CsbTreeNode* node)
{
    if (!widget) {
        return;
    }
    beginSetBasicProperties(widget);
    // Only basic keys are read here; colour, opacity and anchor keys are skipped.
    // endSetBasicProperties still applies white, the widget's opacity and its anchor.
    forEachChild(loader, node, [&](const CsbTreeNode* child, const std::string& key, const char* value) {
        setBasicPropertyFromBinary(widget, loader, child, key, value);
    });
    endSetBasicProperties(widget);
}

// --- flatbuffers form --------------------------------------------------------------------------

flatbuffers::Offset<CsbNodeOptions> WidgetReader::convertWidgetOptions(const tinyxml2::XMLElement* objectData,
                                                                       flatbuffers::FlatBufferBuilder* builder)
{
    // Widget options are node options built through NodeReader with the flag set to true.
    return NodeReader::convertNodeOptions(objectData, builder, true);
}

// Returns true only for the five Scale9 attribute names, storing the parsed value in the matching
// field.
bool WidgetReader::Scale9Attributes::read(const char* name, const char* value)
{
    if (xml::named(name, "Scale9Enable")) {
        enabled = xml::isTrue(value);
    } else if (xml::named(name, "Scale9OriginX")) {
        x = xml::toFloat(value);
    } else if (xml::named(name, "Scale9OriginY")) {
        y = xml::toFloat(value);
    } else if (xml::named(name, "Scale9Width")) {
        width = xml::toFloat(value);
    } else if (xml::named(name, "Scale9Height")) {
        height = xml::toFloat(value);
    } else {
        return false;
    }
    return true;
}

std::vector<flatbuffers::Offset<CsbResourceData>> WidgetReader::convertImageElements(
    const tinyxml2::XMLElement* objectData, flatbuffers::FlatBufferBuilder* builder,
    const std::vector<const char*>& names)
{
    // The result has one slot per name, in the order of `names`. A name with no matching child
    // stays null and is still passed to createResourceData.
    std::vector<const tinyxml2::XMLElement*> elements(names.size(), nullptr);
    xml::forEachChildElement(objectData, [&](const tinyxml2::XMLElement* child) {
        for (size_t i = 0; i < names.size(); ++i) {
            // If several children share a name, the last one fills the slot.
            if (xml::named(child->Name(), names[i])) {
                elements[i] = child;
            }
        }
    });
    std::vector<flatbuffers::Offset<CsbResourceData>> resources;
    for (const tinyxml2::XMLElement* element : elements) {
        resources.push_back(CsbFlatBuffersBuilder::getInstance()->createResourceData(element, builder, true));
    }
    return resources;
}

CsbColor WidgetReader::xmlColor(const tinyxml2::XMLElement* element, const CsbColor& current)
{
    auto channel = [element](const char* name, uint8_t value) {
        return static_cast<uint8_t>(xml::intAttribute(element, name, value));
    };
    // Alpha always comes from `current`, and a missing R, G or B attribute keeps that channel's
    // current value.
    return CsbColor(current.a(), channel("R", current.r()), channel("G", current.g()), channel("B", current.b()));
}

flatbuffers::Offset<flatbuffers::Table> WidgetReader::createOptionsWithFlatBuffers(
    const tinyxml2::XMLElement* objectData, flatbuffers::FlatBufferBuilder* builder)
{
    return tableOffset(convertWidgetOptions(objectData, builder));
}

void WidgetReader::setPropsWithFlatBuffers(e2d::Node* node, const flatbuffers::Table* options)
{
    const auto* nodeOptions = reinterpret_cast<const CsbNodeOptions*>(options);
    auto* widget = dynamic_cast<Widget*>(node);
    // A node that is not a Widget gets plain node options instead.
    if (!widget) {
        NodeReader::applyNodeOptions(node, nodeOptions);
        return;
    }
    const NodeOptionsValues values = NodeOptionsValues::read(nodeOptions);

    widget->setCascadeOpacityEnabled(true);
    // The anchor is zeroed while the size is set and restored from the options further down.
    widget->setAnchorPoint(e2d::Vec2::ZERO);
    // The editor's size is the one the widget keeps, whatever it ignores.
    widget->setUnifySizeEnabled(true);
    // ignoreSize is applied while unify size is on. Ignoring is then turned off, so setContentSize
    // takes the editor's size. Derived readers such as TextReader may switch ignoring back on
    // afterwards.
    widget->ignoreContentAdaptWithSize(values.ignoreSize);
    widget->setUnifySizeEnabled(false);
    widget->setLayoutComponentEnabled(true);
    widget->ignoreContentAdaptWithSize(false);
    widget->setContentSize(values.size);

    widget->setTag(values.tag);
    widget->setTouchEnabled(values.touchEnabled);
    widget->setName(values.name);
    widget->setPosition(values.position);
    widget->setScaleX(values.scale.x);
    widget->setScaleY(values.scale.y);
    widget->setRotationSkewX(values.rotationSkew.x);
    widget->setRotationSkewY(values.rotationSkew.y);
    widget->setVisible(values.visible);
    widget->setLocalZOrder(values.zOrder);
    widget->setColor(values.color);
    widget->setOpacity(values.alpha);
    widget->setAnchorPoint(values.anchorPoint);
    widget->setFlippedX(values.flipX);
    widget->setFlippedY(values.flipY);
    // Action tag and custom class name are handled by NodeReader.
    NodeReader::applyEditorData(widget, values.actionTag, values.customClassName);
    // With no options table, a null layout component is passed.
    NodeReader::applyLayoutComponent(widget, nodeOptions ? nodeOptions->layoutComponent() : nullptr);
}

void WidgetReader::applyWidgetOptions(e2d::Node* node, const CsbNodeOptions* widgetOptions)
{
    // The qualified call runs this base implementation even when a derived reader overrides
    // setPropsWithFlatBuffers, so the override is not re-entered.
    WidgetReader::setPropsWithFlatBuffers(node, reinterpret_cast<const flatbuffers::Table*>(widgetOptions));
}

e2d::Node* WidgetReader::createNodeWithFlatBuffers(const flatbuffers::Table* options)
{
    // A widget that cannot be created is returned as null without applying options.
    Widget* widget = Widget::create();
    if (widget) {
        setPropsWithFlatBuffers(widget, options);
    }
    return widget;
}

void WidgetReader::setLabelPropsWithFlatBuffers(e2d::Label* label, const CsbNodeOptions* nodeOptions)
{
    if (!label) {
        return;
    }
    // Unlike the widget setter, colour, flips, touch and size are not set here; callers set the
    // colour themselves.
    const NodeOptionsValues values = NodeOptionsValues::read(nodeOptions);
    label->setName(values.name);
    label->setPosition(values.position);
    label->setScale(values.scale.x, values.scale.y);
    label->setRotationSkewX(values.rotationSkew.x);
    label->setRotationSkewY(values.rotationSkew.y);
    label->setVisible(values.visible);
    label->setLocalZOrder(values.zOrder);
    label->setOpacity(values.alpha);
    label->setTag(values.tag);
    NodeReader::applyEditorData(label, values.actionTag, values.customClassName);
    label->setAnchorPoint(values.anchorPoint);
}

// --- resources ---------------------------------------------------------------------------------

bool WidgetReader::loadResource(e2d::Node* widget, const CsbResourceData* resource, const ImageLoad& load)
{
    // Returns true only when `load` was called.
    const ResourceValues values = ResourceValues::read(resource);
    // An image slot the editor left empty names nothing that could be missing.
    if (values.path.empty()) {
        return false;
    }
    // If the resource is not ready, the names reported as missing become a placeholder label on
    // the widget, and nothing is loaded.
    const ResourceCheck check = checkResource(values);
    if (check.ready) {
        load(values.path, static_cast<TextureResType>(values.resourceType));
        return true;
    }
    addPlaceholderLabel(widget, missingResourceText(check.missing));
    return false;
}

void WidgetReader::loadFont(e2d::Node* widget, const CsbResourceData* resource,
                            const std::function<void(const std::string& path)>& setFont)
{
    // An empty path leaves the font unchanged; a missing file adds a placeholder label and also
    // leaves it unchanged.
    const std::string path = ResourceValues::read(resource).path;
    if (path.empty()) {
        return;
    }
    if (e2d::FileUtils::getInstance()->isFileExist(path)) {
        setFont(path);
    } else {
        addPlaceholderLabel(widget, missingResourceText(path));
    }
}

std::string WidgetReader::fontWithDesignPath(const std::string& fontName)
{
    // Example: design path "ui/" and name "a.ttf" give "ui/a.ttf" if that file exists, otherwise
    // "a.ttf".
    const std::string candidate = GUIReader::getInstance()->getFileDesignPath() + fontName;
    return e2d::FileUtils::getInstance()->isFileExist(candidate) ? candidate : fontName;
}

} // namespace editor
