/*
 * Converts the editor's node XML into a CsbNodeOptions flatbuffers table and applies such a table
 * to a scene node. convertNodeOptions gathers attributes and the leading child elements into
 * locals, builds the nested layout component table and strings, and then createCsbNodeOptions
 * assembles the table. setPropsWithFlatBuffers reads a table back through NodeOptionsValues::read
 * into plain values, sets the node's transform, size, colour and tag, and then attaches editor
 * data and layout settings. applyNodeOptions lets other code run the same apply step on the node
 * part of its own table. Between the two steps, the flip, ignore-size and touch flags travel
 * packed into one 32-bit mask.
 */
#include "engine/editor/NodeReader.h"

#include "engine/core/Log.h"
#include "engine/core/ObjectFactory.h"
#include "engine/editor/CSNodeData.h"
#include "engine/editor/CsbSceneFile.h"
#include "engine/editor/XmlValues.h"
#include "engine/scene/Node.h"
#include "engine/widgets/LayoutComponent.h"

#include <tinyxml2.h>

#include <cstring>

namespace editor {
namespace {

// A namespace-scope object, so the factory is registered under "NodeReader" during this file's
// static initialisation.
const e2d::ObjectFactory::TypeEntry s_registration("NodeReader", &NodeReader::createInstance);

bool named(const char* name, const char* expected)
{
    // An exact, case-sensitive match.
    return std::strcmp(name, expected) == 0;
}

} // namespace

NodeOptionsValues NodeOptionsValues::read(const CsbNodeOptions* options)
{
    NodeOptionsValues values;
    // A null table returns the default-constructed value set unchanged.
    if (!options) {
        return values;
    }
    values.name = csbString(options->name());
    values.actionTag = options->actionTag();
    values.rotationSkew = csbVec2(options->rotationSkew());
    values.zOrder = options->zOrder();
    values.visible = options->visible();
    values.alpha = options->alpha();
    values.tag = options->tag();
    values.position = csbVec2(options->position());
    // Scale and anchor pass the current value as the fallback, so a table without them keeps
    // NodeOptionsValues' defaults.
    values.scale = csbVec2(options->scale(), values.scale);
    values.anchorPoint = csbVec2(options->anchorPoint(), values.anchorPoint);
    values.color = csbColor3B(options->color());
    values.size = csbSize(options->size());
    values.flipX = options->flipX();
    values.flipY = options->flipY();
    values.ignoreSize = options->ignoreSize();
    values.touchEnabled = options->touchEnabled();
    values.frameEvent = csbString(options->frameEvent());
    values.customClassName = csbString(options->customClassName());
    values.callBackType = csbString(options->callBackType());
    values.callBackName = csbString(options->callBackName());
    return values;
}

// Maps an editor edge name to a code from 0 to 3, and these codes are cast straight to
// LayoutComponent::HorizontalEdge. For example, "BothEdge" gives 3, while "" or any unknown text
// gives 0.
int horizontalEdgeCode(const std::string& edge)
{
    if (edge == "LeftEdge") {
        return 1;
    }
    if (edge == "RightEdge") {
        return 2;
    }
    return edge == "BothEdge" ? 3 : 0;
}

// The vertical counterpart: "BottomEdge" is 1 and "TopEdge" is 2, with 3 and the 0 fallback as for
// the horizontal edge.
int verticalEdgeCode(const std::string& edge)
{
    if (edge == "BottomEdge") {
        return 1;
    }
    if (edge == "TopEdge") {
        return 2;
    }
    return edge == "BothEdge" ? 3 : 0;
}

// Takes a reference; applyLayoutComponent checks for null before calling it.
LayoutComponentValues LayoutComponentValues::read(const CsbLayoutComponentOptions& options)
{
    LayoutComponentValues values;
    values.positionPercentXEnabled = options.positionPercentXEnabled();
    values.positionPercentYEnabled = options.positionPercentYEnabled();
    values.positionPercentX = options.positionPercentX();
    values.positionPercentY = options.positionPercentY();
    values.percentWidthEnabled = options.percentWidthEnabled();
    values.percentHeightEnabled = options.percentHeightEnabled();
    values.percentWidth = options.percentWidth();
    values.percentHeight = options.percentHeight();
    values.stretchWidthEnabled = options.stretchWidthEnabled();
    values.stretchHeightEnabled = options.stretchHeightEnabled();
    values.horizontalEdge = horizontalEdgeCode(csbString(options.horizontalEdge()));
    values.verticalEdge = verticalEdgeCode(csbString(options.verticalEdge()));
    values.leftMargin = options.leftMargin();
    values.rightMargin = options.rightMargin();
    values.topMargin = options.topMargin();
    values.bottomMargin = options.bottomMargin();
    return values;
}

uint32_t csbNodeFlags(bool flipX, bool flipY, bool ignoreSize, bool touchEnabled)
{
    // One flag per byte: flipX in bit 0, flipY in bit 8, ignoreSize in bit 16 and touchEnabled in
    // bit 24. For example, flipY with touch gives 0x01000100.
    return (flipX ? 1u : 0u) | (flipY ? 1u << 8 : 0u) | (ignoreSize ? 1u << 16 : 0u) | (touchEnabled ? 1u << 24 : 0u);
}

flatbuffers::Offset<CsbNodeOptions> createCsbNodeOptions(
    flatbuffers::FlatBufferBuilder& builder, flatbuffers::Offset<flatbuffers::String> name, int actionTag,
    const CsbVec2* rotationSkew, int zOrder, bool visible, uint8_t alpha, int tag, const CsbVec2* position,
    const CsbVec2* scale, const CsbVec2* anchorPoint, const CsbColor* color, const CsbSize* size, uint32_t flags,
    flatbuffers::Offset<flatbuffers::String> frameEvent, flatbuffers::Offset<flatbuffers::String> customClassName,
    flatbuffers::Offset<flatbuffers::String> callBackType, flatbuffers::Offset<flatbuffers::String> callBackName,
    flatbuffers::Offset<CsbLayoutComponentOptions> layoutComponent)
{
    // Every offset and struct passed in was made before this builder starts, as flatbuffers
    // requires, and the fields may be added in any order.
    CsbNodeOptionsBuilder options(builder);
    options.add_layoutComponent(layoutComponent);
    options.add_callBackName(callBackName);
    options.add_callBackType(callBackType);
    options.add_customClassName(customClassName);
    options.add_frameEvent(frameEvent);
    options.add_size(size);
    options.add_color(color);
    options.add_anchorPoint(anchorPoint);
    options.add_scale(scale);
    options.add_position(position);
    options.add_tag(tag);
    options.add_zOrder(zOrder);
    options.add_rotationSkew(rotationSkew);
    options.add_actionTag(actionTag);
    options.add_name(name);
    options.add_alpha(alpha);
    options.add_visible(visible);
    // Each byte of the mask is tested on its own, so 0x01000100 gives flipY and touchEnabled true
    // and the other two false.
    options.add_flipX((flags & 0xFFu) != 0);
    options.add_flipY((flags & 0xFF00u) != 0);
    options.add_ignoreSize((flags & 0xFF0000u) != 0);
    options.add_touchEnabled((flags & 0xFF000000u) != 0);
    return options.Finish();
}

flatbuffers::Offset<CsbNodeOptions> NodeReader::convertNodeOptions(const tinyxml2::XMLElement* objectData,
                                                                   flatbuffers::FlatBufferBuilder* builder,
                                                                   bool withCallBacks)
{
    // These are the values kept when an attribute or element is absent: alpha 255, visible, scale
    // 1, white, anchor 0,0, size 0.
    std::string name, frameEvent, callBackType, callBackName, horizontalEdge, verticalEdge;
    int actionTag = 0;
    int zOrder = 0, tag = 0;
    int alpha = 255;
    bool visible = true, flipX = false, flipY = false, touchEnabled = false;
    float rotationSkewX = 0, rotationSkewY = 0;
    CsbVec2 position(0, 0), scale(1, 1), anchorPoint(0, 0);
    CsbColor color(255, 255, 255, 255);
    CsbSize size(0, 0);
    bool positionXPercentEnabled = false, positionYPercentEnabled = false;
    bool percentWidthEnabled = false, percentHeightEnabled = false;
    bool stretchWidthEnabled = false, stretchHeightEnabled = false;
    float positionXPercent = 0, positionYPercent = 0, percentWidth = 0, percentHeight = 0;
    float leftMargin = 0, rightMargin = 0, topMargin = 0, bottomMargin = 0;

    for (const tinyxml2::XMLAttribute* attribute = objectData ? objectData->FirstAttribute() : nullptr; attribute;
         attribute = attribute->Next()) {
        const char* key = attribute->Name();
        const char* value = attribute->Value();
        if (named(key, "Name")) {
            name = value;
        } else if (named(key, "ActionTag")) {
            actionTag = xml::toInt(value);
        } else if (named(key, "RotationSkewX")) {
            rotationSkewX = xml::toFloat(value);
        } else if (named(key, "RotationSkewY")) {
            rotationSkewY = xml::toFloat(value);
        } else if (named(key, "ZOrder")) {
            zOrder = xml::toInt(value);
        } else if (named(key, "Alpha")) {
            // Kept as an int here and cast to uint8_t when the table is built, so 256 would wrap
            // to 0.
            alpha = xml::toInt(value);
        } else if (named(key, "Tag")) {
            tag = xml::toInt(value);
        } else if (named(key, "FlipX")) {
            flipX = xml::isTrue(value);
        } else if (named(key, "FlipY")) {
            flipY = xml::isTrue(value);
        } else if (named(key, "VisibleForFrame")) {
            // Visibility comes from "VisibleForFrame".
            visible = xml::isTrue(value);
        } else if (named(key, "TouchEnable")) {
            touchEnabled = xml::isTrue(value);
        } else if (named(key, "FrameEvent")) {
            frameEvent = value;
        } else if (withCallBacks && named(key, "CallBackType")) {
            callBackType = value;
        } else if (withCallBacks && named(key, "CallBackName")) {
            callBackName = value;
        } else if (named(key, "PositionPercentXEnable")) {
            positionXPercentEnabled = xml::isTrue(value);
        } else if (named(key, "PositionPercentYEnable")) {
            positionYPercentEnabled = xml::isTrue(value);
        } else if (named(key, "PercentWidthEnable")) {
            percentWidthEnabled = xml::isTrue(value);
        } else if (named(key, "PercentHeightEnable")) {
            percentHeightEnabled = xml::isTrue(value);
        } else if (named(key, "StretchWidthEnable")) {
            stretchWidthEnabled = xml::isTrue(value);
        } else if (named(key, "StretchHeightEnable")) {
            stretchHeightEnabled = xml::isTrue(value);
        } else if (named(key, "HorizontalEdge")) {
            horizontalEdge = value;
        } else if (named(key, "VerticalEdge")) {
            verticalEdge = value;
        } else if (named(key, "LeftMargin")) {
            leftMargin = xml::toFloat(value);
        } else if (named(key, "RightMargin")) {
            rightMargin = xml::toFloat(value);
        } else if (named(key, "TopMargin")) {
            topMargin = xml::toFloat(value);
        } else if (named(key, "BottomMargin")) {
            bottomMargin = xml::toFloat(value);
        }
        // "Rotation", "Visible" and anything else: not part of the options.
    }

    // Child elements up to the node's children, whose own elements are theirs.
    for (const tinyxml2::XMLElement* child = objectData ? objectData->FirstChildElement() : nullptr; child;
         child = child->NextSiblingElement()) {
        const char* element = child->Name();
        if (named(element, "Children")) {
            // Stops at the first "Children" element, so elements after it are never read.
            break;
        }
        // An attribute the element leaves out keeps the value it had.
        auto number = [child](const char* attribute, float current) {
            const char* value = child->Attribute(attribute);
            return value ? xml::toFloat(value) : current;
        };
        auto byte = [child](const char* attribute, uint8_t current) {
            const char* value = child->Attribute(attribute);
            // The parsed int is truncated to a byte.
            return value ? static_cast<uint8_t>(xml::toInt(value)) : current;
        };
        if (named(element, "Position")) {
            position = CsbVec2(number("X", position.x()), number("Y", position.y()));
        } else if (named(element, "Scale")) {
            scale = CsbVec2(number("ScaleX", scale.x()), number("ScaleY", scale.y()));
        } else if (named(element, "AnchorPoint")) {
            // The anchor element keeps its values in attributes named "ScaleX" and "ScaleY", the
            // same names that Scale uses.
            anchorPoint = CsbVec2(number("ScaleX", anchorPoint.x()), number("ScaleY", anchorPoint.y()));
        } else if (named(element, "CColor")) {
            // CsbColor takes its bytes in A, R, G, B order, as at the default above.
            color = CsbColor(byte("A", color.a()), byte("R", color.r()), byte("G", color.g()), byte("B", color.b()));
        } else if (named(element, "Size")) {
            size = CsbSize(number("X", size.width()), number("Y", size.height()));
        } else if (named(element, "PrePosition")) {
            // PrePosition and PreSize feed the layout component's percents, not the node's
            // position or size.
            positionXPercent = number("X", positionXPercent);
            positionYPercent = number("Y", positionYPercent);
        } else if (named(element, "PreSize")) {
            percentWidth = number("X", percentWidth);
            percentHeight = number("Y", percentHeight);
        }
    }

    // The nested table and its strings are built before createCsbNodeOptions starts its own table.
    auto layoutComponent = CreateCsbLayoutComponentOptions(
        *builder, positionXPercentEnabled, positionYPercentEnabled, positionXPercent, positionYPercent,
        percentWidthEnabled, percentHeightEnabled, percentWidth, percentHeight, stretchWidthEnabled,
        stretchHeightEnabled, builder->CreateString(horizontalEdge), builder->CreateString(verticalEdge), leftMargin,
        rightMargin, topMargin, bottomMargin);
    auto nameOffset = builder->CreateString(name);
    auto frameEventOffset = builder->CreateString(frameEvent);
    // The XML path always writes an empty custom class name.
    auto customClassNameOffset = builder->CreateString("");
    // When withCallBacks is false these stay null offsets, and flatbuffers skips null offsets, so
    // the fields are left out rather than written as empty strings.
    flatbuffers::Offset<flatbuffers::String> callBackTypeOffset, callBackNameOffset;
    if (withCallBacks) {
        callBackTypeOffset = builder->CreateString(callBackType);
        callBackNameOffset = builder->CreateString(callBackName);
    }
    const CsbVec2 rotationSkew(rotationSkewX, rotationSkewY);
    // ignoreSize is always false from XML.
    return createCsbNodeOptions(*builder, nameOffset, static_cast<int>(actionTag), &rotationSkew, zOrder, visible,
                                static_cast<uint8_t>(alpha), tag, &position, &scale, &anchorPoint, &color, &size,
                                csbNodeFlags(flipX, flipY, false, touchEnabled), frameEventOffset,
                                customClassNameOffset, callBackTypeOffset, callBackNameOffset, layoutComponent);
}

flatbuffers::Offset<flatbuffers::Table> NodeReader::createOptionsWithFlatBuffers(
    const tinyxml2::XMLElement* objectData, flatbuffers::FlatBufferBuilder* builder)
{
    // Callbacks are left out for a plain node.
    return tableOffset(convertNodeOptions(objectData, builder, false));
}

void NodeReader::setPropsWithFlatBuffers(e2d::Node* node, const flatbuffers::Table* options)
{
    // A null node does nothing. A null table is still applied, using the defaults.
    if (!node) {
        return;
    }
    const auto* nodeOptions = reinterpret_cast<const CsbNodeOptions*>(options);
    const NodeOptionsValues values = NodeOptionsValues::read(nodeOptions);

    node->setName(values.name);
    node->setPosition(values.position);
    // Each setter below runs only when its value differs from the one tested. So a node whose
    // scale was set before this call keeps it when the table holds 1.0.
    if (values.scale.x != 1.0f) {
        node->setScaleX(values.scale.x);
    }
    if (values.scale.y != 1.0f) {
        node->setScaleY(values.scale.y);
    }
    if (values.rotationSkew.x != 0.0f) {
        node->setRotationSkewX(values.rotationSkew.x);
    }
    if (values.rotationSkew.y != 0.0f) {
        node->setRotationSkewY(values.rotationSkew.y);
    }
    // Compared against 0.5, while the XML default is 0,0. A table built without an AnchorPoint
    // element therefore sets the anchor to (0,0).
    if (values.anchorPoint.x != 0.5f || values.anchorPoint.y != 0.5f) {
        node->setAnchorPoint(values.anchorPoint);
    }
    if (values.zOrder != 0) {
        node->setLocalZOrder(values.zOrder);
    }
    // This only ever hides the node; a true value never shows a node that is already hidden.
    if (!values.visible) {
        node->setVisible(false);
    }
    // Always set, even to 0x0.
    node->setContentSize(values.size);
    if (values.alpha != 255) {
        node->setOpacity(values.alpha);
    }
    // The colour's alpha byte is not the node's opacity; the alpha field is.
    const e2d::Color3B& current = node->getColor();
    // Only the RGB bytes are compared, and only against the node's current colour.
    if (current.r != values.color.r || current.g != values.color.g || current.b != values.color.b) {
        node->setColor(values.color);
    }
    node->setTag(values.tag);
    // Sets the action tag and class name, which are not node fields.
    applyEditorData(node, values.actionTag, values.customClassName);
    node->setCascadeOpacityEnabled(true);
    // The layout component comes last, after position and size have been set.
    applyLayoutComponent(node, nodeOptions ? nodeOptions->layoutComponent() : nullptr);
}

e2d::Node* NodeReader::createNodeWithFlatBuffers(const flatbuffers::Table* options)
{
    e2d::Node* node = e2d::Node::create();
    // No null check is needed here, because setPropsWithFlatBuffers returns on a null node.
    setPropsWithFlatBuffers(node, options);
    return node;
}

void NodeReader::applyNodeOptions(e2d::Node* node, const CsbNodeOptions* nodeOptions)
{
    // Goes through the NodeReader singleton, so a table's node part is applied by the rules above
    // whichever code calls this.
    getInstance()->setPropsWithFlatBuffers(node, reinterpret_cast<const flatbuffers::Table*>(nodeOptions));
}

void NodeReader::applyEditorData(e2d::Node* node, int actionTag, const std::string& customClassName)
{
    // An existing CSNodeData is reused. Its class name is replaced only by a non-empty one, so a
    // name set earlier survives an empty value.
    if (auto* data = dynamic_cast<CSNodeData*>(node->getUserObject())) {
        data->setActionTag(actionTag);
        if (!customClassName.empty()) {
            data->setCustomClassName(customClassName);
        }
        return;
    }
    // Any other user object is replaced by new editor data.
    node->setUserObject(CSNodeData::create(actionTag, customClassName));
}

void NodeReader::applyLayoutComponent(e2d::Node* node, const CsbLayoutComponentOptions* options)
{
    // With no table, no layout component is bound.
    if (!options) {
        return;
    }
    const LayoutComponentValues values = LayoutComponentValues::read(*options);
    e2d::ui::LayoutComponent* layout = e2d::ui::LayoutComponent::bindLayoutComponent(node);
    // If binding yields no component, the failure is logged with the node's name and the settings
    // are skipped.
    if (!layout) {
        e2d::log("NodeReader: node '%s' has no layout component", node->getName().c_str());
        return;
    }
    layout->setPositionPercentXEnabled(values.positionPercentXEnabled);
    layout->setPositionPercentYEnabled(values.positionPercentYEnabled);
    layout->setPositionPercentX(values.positionPercentX);
    layout->setPositionPercentY(values.positionPercentY);
    layout->setPercentWidthEnabled(values.percentWidthEnabled);
    layout->setPercentHeightEnabled(values.percentHeightEnabled);
    layout->setPercentWidth(values.percentWidth);
    layout->setPercentHeight(values.percentHeight);
    layout->setStretchWidthEnabled(values.stretchWidthEnabled);
    layout->setStretchHeightEnabled(values.stretchHeightEnabled);
    // The 0 to 3 codes from horizontalEdgeCode and verticalEdgeCode are cast directly to the
    // enums.
    layout->setHorizontalEdge(static_cast<e2d::ui::LayoutComponent::HorizontalEdge>(values.horizontalEdge));
    layout->setVerticalEdge(static_cast<e2d::ui::LayoutComponent::VerticalEdge>(values.verticalEdge));
    layout->setTopMargin(values.topMargin);
    layout->setBottomMargin(values.bottomMargin);
    layout->setLeftMargin(values.leftMargin);
    layout->setRightMargin(values.rightMargin);
}

} // namespace editor
