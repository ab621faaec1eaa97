#pragma once
// NodeReader: the reader of plain nodes ("Node") in flatbuffers scene files,
// and the keeper of the properties every node shares (CsbNodeOptions): the
// other node readers and the widget readers apply them through it. Applying
// them also attaches the node's editor data (a CSNodeData user object) and
// its percent and edge layout.
//
// Its XML conversion turns a node element of the editor's scene document
// into a CsbNodeOptions table; a boolean attribute is true exactly when it
// reads "True".
//
// Singleton, registered with the object factory as "NodeReader". Main
// thread only.

#include "engine/core/Color.h"
#include "engine/core/Geometry.h"
#include "engine/core/Ref.h"
#include "engine/core/Vec2.h"
#include "engine/editor/CsbSchema_generated.h"
#include "engine/editor/NodeReaderProtocol.h"
#include "engine/editor/ReaderSingleton.h"

#include <cstdint>
#include <string>

namespace editor {

// The common properties of one CsbNodeOptions table, every field absent
// from the table (or the whole table) read as its default; fields files
// always carry read as neutral values when absent: position and rotation
// skew (0, 0), scale (1, 1), anchor point (0.5, 0.5), white, zero size, "".
struct NodeOptionsValues {
    std::string name;
    int actionTag = 0;
    e2d::Vec2 rotationSkew;
    int zOrder = 0;
    bool visible = true;
    uint8_t alpha = 255;
    int tag = 0;
    e2d::Vec2 position;
    e2d::Vec2 scale{1.0f, 1.0f};
    e2d::Vec2 anchorPoint{0.5f, 0.5f};
    e2d::Color3B color = e2d::Color3B::WHITE;
    e2d::Size size;
    bool flipX = false;
    bool flipY = false;
    bool ignoreSize = false;
    bool touchEnabled = false;
    std::string frameEvent;
    std::string customClassName;
    std::string callBackType;
    std::string callBackName;

    static NodeOptionsValues read(const CsbNodeOptions* options);
};

// Edge codes of the layout component: horizontal "LeftEdge" 1, "RightEdge"
// 2, "BothEdge" 3; vertical "BottomEdge" 1, "TopEdge" 2, "BothEdge" 3; any
// other text 0.
int horizontalEdgeCode(const std::string& edge);
int verticalEdgeCode(const std::string& edge);

// The percent and edge layout of one CsbLayoutComponentOptions table.
struct LayoutComponentValues {
    bool positionPercentXEnabled = false;
    bool positionPercentYEnabled = false;
    float positionPercentX = 0;
    float positionPercentY = 0;
    bool percentWidthEnabled = false;
    bool percentHeightEnabled = false;
    float percentWidth = 0;
    float percentHeight = 0;
    bool stretchWidthEnabled = false;
    bool stretchHeightEnabled = false;
    int horizontalEdge = 0;
    int verticalEdge = 0;
    float leftMargin = 0;
    float rightMargin = 0;
    float topMargin = 0;
    float bottomMargin = 0;

    static LayoutComponentValues read(const CsbLayoutComponentOptions& options);
};

// Packs the four booleans of createCsbNodeOptions, one byte each: flipX in
// bits 0-7, flipY 8-15, ignoreSize 16-23, touchEnabled 24-31.
uint32_t csbNodeFlags(bool flipX, bool flipY, bool ignoreSize, bool touchEnabled);

// Writes one CsbNodeOptions table. Strings and the layout component are
// offsets (0: absent); the four structs are always written; scalars equal to
// their defaults are left out.
flatbuffers::Offset<CsbNodeOptions> createCsbNodeOptions(
    flatbuffers::FlatBufferBuilder& builder, flatbuffers::Offset<flatbuffers::String> name, int actionTag,
    const CsbVec2* rotationSkew, int zOrder, bool visible, uint8_t alpha, int tag, const CsbVec2* position,
    const CsbVec2* scale, const CsbVec2* anchorPoint, const CsbColor* color, const CsbSize* size, uint32_t flags,
    flatbuffers::Offset<flatbuffers::String> frameEvent, flatbuffers::Offset<flatbuffers::String> customClassName,
    flatbuffers::Offset<flatbuffers::String> callBackType, flatbuffers::Offset<flatbuffers::String> callBackName,
    flatbuffers::Offset<CsbLayoutComponentOptions> layoutComponent);

class NodeReader : public ReaderInstance<NodeReader, e2d::Ref>, public NodeReaderProtocol {
public:
    // A CsbNodeOptions table.
    flatbuffers::Offset<flatbuffers::Table> createOptionsWithFlatBuffers(
        const tinyxml2::XMLElement* objectData, flatbuffers::FlatBufferBuilder* builder) override;
    // `options` is a CsbNodeOptions table (null: every field absent). Sets
    // the name, position, content size and tag always; scale, rotation skew,
    // anchor point, z order, visibility, opacity and colour only when they
    // differ from a new node's; then the editor data, the opacity cascade and
    // the layout component.
    void setPropsWithFlatBuffers(e2d::Node* node, const flatbuffers::Table* options) override;
    // A plain node (autoreleased) with the options applied.
    e2d::Node* createNodeWithFlatBuffers(const flatbuffers::Table* options) override;

    // Applies the common properties of another reader's options table
    // (its field 0) with this reader.
    static void applyNodeOptions(e2d::Node* node, const CsbNodeOptions* nodeOptions);
    // The conversion of a node element's common properties; widget elements
    // (`withCallBacks`) also carry "CallBackType" and "CallBackName".
    static flatbuffers::Offset<CsbNodeOptions> convertNodeOptions(const tinyxml2::XMLElement* objectData,
                                                                  flatbuffers::FlatBufferBuilder* builder,
                                                                  bool withCallBacks);
    // The action tag and custom class name, kept in the node's CSNodeData: an
    // existing one is updated (an empty class name keeps the one it has),
    // any other user object is replaced.
    static void applyEditorData(e2d::Node* node, int actionTag, const std::string& customClassName);
    // The node's percent and edge layout, set on its layout component (bound
    // to the node when it has none); nothing when `options` is null. The
    // edge codes are the component's HorizontalEdge and VerticalEdge.
    static void applyLayoutComponent(e2d::Node* node, const CsbLayoutComponentOptions* options);

protected:
    NodeReader() = default;
    template <class Reader>
    friend Reader* readerSingleton();
};

} // namespace editor
