/*
 * Converts an editor XML scene document into a flatbuffers scene buffer. convert() parses the XML
 * and finds the node element, which is either the root itself or sits inside a SceneFile wrapper.
 * It then drives a Converter that owns one FlatBufferBuilder: node() builds the node tree
 * recursively through each class's reader, action() builds the optional timeline action, and
 * animationList() builds the named ranges. The readers write into that same builder, so all
 * offsets belong to one buffer. All of them are created before the root table is started, because
 * a FlatBufferBuilder cannot build two tables at once. The first failure stores its reason in the
 * caller's error string and stops the conversion.
 */
#include "engine/editor/CsbDocumentConverter.h"

#include "engine/editor/CsbFlatBuffersBuilder.h"
#include "engine/editor/CsbSchema_generated.h"
#include "engine/editor/NodeReaderProtocol.h"
#include "engine/editor/ProjectNodeReader.h"
#include "engine/editor/SceneReaders.h"
#include "engine/editor/XmlValues.h"

#include <tinyxml2.h>

#include <cstring>

namespace editor {
namespace {

using tinyxml2::XMLElement;

// The reader that converts a node element of the class, or null.
NodeReaderProtocol* converterOf(const char* classname)
{
    // ProjectNode gets its own reader. Every other class name goes to the scene reader lookup,
    // which gives null for classes it does not serve.
    if (std::strcmp(classname, "ProjectNode") == 0) {
        return ProjectNodeReader::getInstance();
    }
    return sceneReaderFor(classname);
}

// The frame kinds a timeline's property selects.
enum class FrameKind { Point, Pair, Color, Texture, Event, Int, Bool, InnerAction, None };

// A linear search of a fixed table. A null property matches no row and gives None, which action()
// reports as a failure.
FrameKind frameKindOf(const char* property)
{
    struct Row {
        const char* property;
        FrameKind kind;
    };
    static const Row kRows[] = {
        {"Position", FrameKind::Point},      {"Scale", FrameKind::Pair},      {"RotationSkew", FrameKind::Pair},
        {"AnchorPoint", FrameKind::Pair},    {"CColor", FrameKind::Color},    {"FileData", FrameKind::Texture},
        {"FrameEvent", FrameKind::Event},    {"Alpha", FrameKind::Int},       {"ZOrder", FrameKind::Int},
        {"VisibleForFrame", FrameKind::Bool}, {"ActionValue", FrameKind::InnerAction},
    };
    for (const Row& row : kRows) {
        if (property && std::strcmp(property, row.property) == 0) {
            return row.kind;
        }
    }
    return FrameKind::None;
}

class Converter {
public:
    explicit Converter(std::string& error) : _error(error) {}

    // Builds a subtree depth-first in this order: the node's options, then each child in document
    // order, and only then the node table that refers to them. This order exists because every
    // offset must exist before the table that holds it is started.
    bool node(const XMLElement* element, flatbuffers::Offset<CsbNodeTree>& out)
    {
        const char* classname = element->Name();
        NodeReaderProtocol* reader = converterOf(classname);
        if (!reader) {
            return fail(std::string("no reader converts the class \"") + classname + "\"");
        }
        // The reader writes its typed options table into this converter's builder, and the same
        // builder then receives the node table.
        auto options = reader->createOptionsWithFlatBuffers(element, &_builder);
        std::vector<flatbuffers::Offset<CsbNodeTree>> children;
        // Without a Children element the node gets an empty children vector rather than none.
        if (const XMLElement* list = element->FirstChildElement("Children")) {
            for (const XMLElement* child = list->FirstChildElement(); child; child = child->NextSiblingElement()) {
                flatbuffers::Offset<CsbNodeTree> childTree;
                // The first failing descendant ends the whole conversion; that call has already
                // stored the reason.
                if (!node(child, childTree)) {
                    return false;
                }
                children.push_back(childTree);
            }
        }
        // The typed offset is rewrapped as a CsbAnyOptions offset through its raw value. The
        // options' type is therefore not recorded in the buffer, and a loader must infer it from
        // the classname.
        auto wrapper = CreateCsbNodeTreeOptions(_builder, flatbuffers::Offset<CsbAnyOptions>(options.o));
        out = CreateCsbNodeTree(_builder, _builder.CreateString(classname), _builder.CreateVector(children),
                                wrapper);
        return true;
    }

    // Every Timeline child needs a known Property, and the first unknown one fails the conversion.
    // Frames are built before their timeline and timelines before the action, which keeps the
    // builder's bottom-up order.
    bool action(const XMLElement* animation, flatbuffers::Offset<CsbAction>& out)
    {
        std::vector<flatbuffers::Offset<CsbTimeline>> timelines;
        for (const XMLElement* timeline = animation->FirstChildElement("Timeline"); timeline;
             timeline = timeline->NextSiblingElement("Timeline")) {
            const char* property = timeline->Attribute("Property");
            const FrameKind kind = frameKindOf(property);
            if (kind == FrameKind::None) {
                return fail(std::string("no frame kind serves the timeline property \"") +
                            (property ? property : "") + "\"");
            }
            std::vector<flatbuffers::Offset<CsbTimelineFrame>> frames;
            for (const XMLElement* frame = timeline->FirstChildElement("Frame"); frame;
                 frame = frame->NextSiblingElement("Frame")) {
                frames.push_back(this->frame(kind, frame));
            }
            // The property is non-null here, since frameKindOf maps null to None and None has
            // already failed.
            timelines.push_back(CreateCsbTimeline(_builder, _builder.CreateString(property),
                                                  xml::toInt(timeline->Attribute("ActionTag")),
                                                  _builder.CreateVector(frames)));
        }
        const char* speed = animation->Attribute("Speed");
        // A missing Speed gives 1.0, while Duration is converted as it stands.
        out = CreateCsbAction(_builder, xml::toInt(animation->Attribute("Duration")),
                              speed ? xml::toFloat(speed) : 1.0f, _builder.CreateVector(timelines));
        return true;
    }

    // Collects AnimationInfo children in document order. A missing Name becomes an empty string.
    flatbuffers::Offset<flatbuffers::Vector<flatbuffers::Offset<CsbAnimationInfo>>> animationList(
        const XMLElement* list)
    {
        std::vector<flatbuffers::Offset<CsbAnimationInfo>> infos;
        for (const XMLElement* info = list->FirstChildElement("AnimationInfo"); info;
             info = info->NextSiblingElement("AnimationInfo")) {
            infos.push_back(CreateCsbAnimationInfo(_builder, _builder.CreateString(text(info, "Name")),
                                                   xml::toInt(info->Attribute("StartIndex")),
                                                   xml::toInt(info->Attribute("EndIndex"))));
        }
        return _builder.CreateVector(infos);
    }

    flatbuffers::FlatBufferBuilder& builder() { return _builder; }

    // Stores the reason in the caller's string and returns false, so callers can write `return
    // fail(...)`.
    bool fail(const std::string& reason)
    {
        _error = reason;
        return false;
    }

private:
    // Missing attributes become empty text, because a builder's CreateString needs a non-null
    // string.
    static const char* text(const XMLElement* element, const char* name)
    {
        const char* value = element->Attribute(name);
        return value ? value : "";
    }

    static float number(const XMLElement* element, const char* name)
    {
        return xml::toFloat(element->Attribute(name));
    }

    // All eight member offsets start null and only the one matching `kind` is set, so each written
    // frame carries exactly one value member.
    flatbuffers::Offset<CsbTimelineFrame> frame(FrameKind kind, const XMLElement* frame)
    {
        const int index = xml::toInt(frame->Attribute("FrameIndex"));
        const char* tweenText = frame->Attribute("Tween");
        // An absent Tween means tweening; when Tween is present, the frame tweens only if isTrue
        // accepts its text.
        const bool tween = !tweenText || xml::isTrue(tweenText);
        flatbuffers::Offset<CsbPairFrame> point, pair;
        flatbuffers::Offset<CsbColorFrame> color;
        flatbuffers::Offset<CsbTextureFrame> texture;
        flatbuffers::Offset<CsbEventFrame> event;
        flatbuffers::Offset<CsbIntFrame> integer;
        flatbuffers::Offset<CsbBoolFrame> boolean;
        flatbuffers::Offset<CsbInnerActionFrame> inner;
        switch (kind) {
        case FrameKind::Point:
        case FrameKind::Pair: {
            const CsbVec2 value(number(frame, "X"), number(frame, "Y"));
            (kind == FrameKind::Point ? point : pair) = CreateCsbPairFrame(_builder, index, tween, &value);
            break;
        }
        case FrameKind::Color: {
            // Each channel passes through int and then uint8_t, so values outside 0..255 wrap
            // modulo 256: 256 becomes 0 and 300 becomes 44.
            const CsbColor value(static_cast<uint8_t>(xml::toInt(frame->Attribute("A"))),
                                 static_cast<uint8_t>(xml::toInt(frame->Attribute("R"))),
                                 static_cast<uint8_t>(xml::toInt(frame->Attribute("G"))),
                                 static_cast<uint8_t>(xml::toInt(frame->Attribute("B"))));
            color = CreateCsbColorFrame(_builder, index, tween, &value);
            break;
        }
        case FrameKind::Texture: {
            // keepType is true, so the Type attribute's mapping is kept. recordAtlas takes its
            // default of true, so a sprite-frame texture's plist joins the shared atlas list. A
            // missing TextureFile writes an empty file resource.
            auto resource = CsbFlatBuffersBuilder::getInstance()->createResourceData(
                frame->FirstChildElement("TextureFile"), &_builder, true);
            texture = CreateCsbTextureFrame(_builder, index, tween, resource);
            break;
        }
        case FrameKind::Event:
            event = CreateCsbEventFrame(_builder, index, tween, _builder.CreateString(text(frame, "Value")));
            break;
        case FrameKind::Int:
            integer = CreateCsbIntFrame(_builder, index, tween, xml::toInt(frame->Attribute("Value")));
            break;
        case FrameKind::Bool:
            boolean = CreateCsbBoolFrame(_builder, index, tween, xml::isTrue(frame->Attribute("Value")));
            break;
        case FrameKind::InnerAction:
            inner = CreateCsbInnerActionFrame(_builder, index, tween,
                                              xml::toInt(frame->Attribute("InnerActionType")),
                                              _builder.CreateString(text(frame, "CurrentAnimationName")),
                                              xml::toInt(frame->Attribute("SingleFrameIndex")));
            break;
        // action() stops before passing None. If None were passed, the frame would be written with
        // no member set.
        case FrameKind::None:
            break;
        }
        return CreateCsbTimelineFrame(_builder, point, pair, color, texture, event, integer, boolean, inner);
    }

    flatbuffers::FlatBufferBuilder _builder;
    std::string& _error;
};

} // namespace

bool CsbDocumentConverter::convert(const std::string& xml, std::vector<uint8_t>& bytes, std::string& error)
{
    tinyxml2::XMLDocument document;
    if (document.Parse(xml.data(), xml.size()) != tinyxml2::XML_SUCCESS) {
        error = std::string("not an XML document: ") + (document.ErrorStr() ? document.ErrorStr() : "");
        return false;
    }
    const XMLElement* top = document.RootElement();
    // Only a root named SceneFile can hold Animation and AnimationList. Any other root is taken as
    // the node element itself.
    const bool wrapped = top && std::strcmp(top->Name(), "SceneFile") == 0;
    // The node element: the root's first element other than the animation's.
    const XMLElement* nodeElement = top;
    if (wrapped) {
        nodeElement = top->FirstChildElement();
        // Skips the animation elements, so their position relative to the node element does not
        // matter. For example, Animation, Node, AnimationList selects Node.
        while (nodeElement && (std::strcmp(nodeElement->Name(), "Animation") == 0 ||
                               std::strcmp(nodeElement->Name(), "AnimationList") == 0)) {
            nodeElement = nodeElement->NextSiblingElement();
        }
    }
    Converter converter(error);
    if (!nodeElement) {
        // Reached when there is no root element, or when a SceneFile holds only animation
        // elements.
        return converter.fail("no node element");
    }
    flatbuffers::Offset<CsbNodeTree> tree;
    if (!converter.node(nodeElement, tree)) {
        return false;
    }
    flatbuffers::Offset<CsbAction> action;
    const XMLElement* animation = wrapped ? top->FirstChildElement("Animation") : nullptr;
    // Only the first Animation element is converted, and any further ones are ignored.
    if (animation && !converter.action(animation, action)) {
        return false;
    }
    flatbuffers::Offset<flatbuffers::Vector<flatbuffers::Offset<CsbAnimationInfo>>> animations;
    if (const XMLElement* list = wrapped ? top->FirstChildElement("AnimationList") : nullptr) {
        animations = converter.animationList(list);
    }
    flatbuffers::FlatBufferBuilder& builder = converter.builder();
    // The root table is started only after the tree, the action and the list all exist.
    CsbRootBuilder root(builder);
    root.add_nodeTree(tree);
    // An absent action or list is left out of the root rather than written as an empty value.
    if (!action.IsNull()) {
        root.add_action(action);
    }
    if (!animations.IsNull()) {
        root.add_animationList(animations);
    }
    builder.Finish(root.Finish());
    // Copies the finished buffer out, because the builder's memory is released with the converter
    // when convert returns.
    bytes.assign(builder.GetBufferPointer(), builder.GetBufferPointer() + builder.GetSize());
    return true;
}

} // namespace editor
