/*
 * Serializes a SceneFile description into scene-file bytes with one flatbuffers builder. writeNode
 * recurses depth first, writing each node's children before the node itself. For any class but
 * "Node" it wraps the common options in a hand-built class table. writeTimeline turns key frames
 * into texture or pair frames. sceneFileBytes writes the tree, the optional action and the
 * animation list, then the root table, and copies out the finished buffer.
 */
#include "tests/game/SceneFileWriter.h"

#include "engine/editor/CsbSchema_generated.h"
#include "engine/editor/NodeReader.h"

namespace e2d::test {
namespace {

using namespace editor;

// The last argument is 0 without a plist and 1 with one.
flatbuffers::Offset<CsbResourceData> resource(flatbuffers::FlatBufferBuilder& builder, const std::string& file,
                                              const std::string& plist)
{
    return CreateCsbResourceData(builder, builder.CreateString(file), builder.CreateString(plist),
                                 plist.empty() ? 0 : 1);
}

flatbuffers::Offset<CsbNodeTree> writeNode(flatbuffers::FlatBufferBuilder& builder, const SceneNode& node)
{
    // Children go first because a flatbuffers table can only refer to objects that are already
    // finished; starting this node's table earlier would nest their creation inside it.
    std::vector<flatbuffers::Offset<CsbNodeTree>> children;
    for (const SceneNode& child : node.children) {
        children.push_back(writeNode(builder, child));
    }
    const CsbVec2 zero(0, 0), position(node.x, node.y), scale(1, 1), anchor(0.5f, 0.5f);
    const CsbColor white(255, 255, 255, 255);
    const CsbSize size(0, 0);
    auto common = createCsbNodeOptions(builder, builder.CreateString(node.name), node.actionTag, &zero, 0, true, 255,
                                       0, &position, &scale, &anchor, &white, &size, 0, 0,
                                       builder.CreateString(node.customClassName), 0, 0, 0);
    // A plain "Node" uses the common options table itself as its options.
    flatbuffers::uoffset_t options = common.o;
    if (node.classname != "Node") {
        // Every other class keeps the common options in field 0; its first
        // own field is a file name (nested scenes) or a resource.
        flatbuffers::Offset<void> first;
        if (node.classname == "ProjectNode") {
            first = builder.CreateString(node.file).Union();
        } else if (!node.file.empty()) {
            first = resource(builder, node.file, node.plist).Union();
        }
        // The class table is started only after `first` and `common` are finished. Slots 4 and 6
        // are flatbuffers field ids 0 and 1 (4 + 2 × id). An empty file on a class other than
        // ProjectNode leaves field 1 unset.
        const flatbuffers::uoffset_t start = builder.StartTable();
        builder.AddOffset(4, common);
        if (!first.IsNull()) {
            builder.AddOffset(6, first);
        }
        options = builder.EndTable(start);
    }
    auto wrapper = CreateCsbNodeTreeOptions(builder, flatbuffers::Offset<CsbAnyOptions>(options));
    return CreateCsbNodeTree(builder, builder.CreateString(node.classname), builder.CreateVector(children), wrapper);
}

flatbuffers::Offset<CsbTimeline> writeTimeline(flatbuffers::FlatBufferBuilder& builder,
                                               const SceneTimeline& timeline)
{
    std::vector<flatbuffers::Offset<CsbTimelineFrame>> frames;
    for (const SceneFrame& frame : timeline.frames) {
        // Only "FileData" timelines give texture frames; any other property, "Position" or not,
        // gives a pair frame of (x, y).
        if (timeline.property == "FileData") {
            auto texture = CreateCsbTextureFrame(builder, frame.index, true, resource(builder, frame.file, frame.plist));
            frames.push_back(CreateCsbTimelineFrame(builder, 0, 0, 0, texture));
        } else {
            const CsbVec2 value(frame.x, frame.y);
            frames.push_back(CreateCsbTimelineFrame(builder, CreateCsbPairFrame(builder, frame.index, true, &value)));
        }
    }
    return CreateCsbTimeline(builder, builder.CreateString(timeline.property), timeline.actionTag,
                             builder.CreateVector(frames));
}

} // namespace

std::string sceneFileBytes(const SceneFile& scene)
{
    flatbuffers::FlatBufferBuilder builder;
    auto tree = writeNode(builder, scene.root);
    flatbuffers::Offset<CsbAction> action;
    // For example, duration 0 with no timelines leaves `action` null, so the root gets no action
    // field; the animation list is added even when it is empty.
    if (scene.duration > 0 || !scene.timelines.empty()) {
        std::vector<flatbuffers::Offset<CsbTimeline>> timelines;
        for (const SceneTimeline& timeline : scene.timelines) {
            timelines.push_back(writeTimeline(builder, timeline));
        }
        action = CreateCsbAction(builder, scene.duration, 1.0f, builder.CreateVector(timelines));
    }
    std::vector<flatbuffers::Offset<CsbAnimationInfo>> animations;
    for (const SceneAnimation& animation : scene.animations) {
        animations.push_back(
            CreateCsbAnimationInfo(builder, builder.CreateString(animation.name), animation.start, animation.end));
    }
    auto list = builder.CreateVector(animations);
    // Everything the root refers to is finished before CsbRootBuilder starts its table.
    CsbRootBuilder root(builder);
    root.add_nodeTree(tree);
    if (!action.IsNull()) {
        root.add_action(action);
    }
    root.add_animationList(list);
    builder.Finish(root.Finish());
    return std::string(reinterpret_cast<const char*>(builder.GetBufferPointer()), builder.GetSize());
}

} // namespace e2d::test
