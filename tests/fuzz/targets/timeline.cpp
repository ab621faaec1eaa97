// The timeline action of a scene file: the flatbuffers file is verified,
// its action timeline loaded, its node tree built by the readers that need
// no renderer (every timeline's action tag also gets a node of its own, so
// each timeline has something to move), and the action run on the tree by
// the action manager: played from the start, by every animation name,
// jumped about and stepped, the inner-action frames finding a copy of the
// action on the nodes they move.
#include "engine/editor/CSNodeData.h"
#include "engine/editor/CsbSceneFile.h"
#include "engine/editor/NodeReader.h"
#include "engine/editor/SingleNodeReader.h"
#include "engine/editor/timeline/ActionTimeline.h"
#include "engine/editor/timeline/ActionTimelineLoader.h"
#include "engine/scene/ActionManager.h"
#include "engine/scene/Director.h"
#include "engine/scene/Node.h"
#include "tests/fuzz/FuzzSupport.h"

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>

namespace {

using editor::timeline::ActionTimeline;

void walk(const editor::CsbNodeTree* tree, e2d::Node* parent, int depth)
{
    if (!tree || depth > 32) {
        return;
    }
    const std::string classname = editor::csbString(tree->classname());
    editor::NodeReaderProtocol* reader = nullptr;
    if (classname == "Node") {
        reader = editor::NodeReader::getInstance();
    } else if (classname == "SingleNode") {
        reader = editor::SingleNodeReader::getInstance();
    }
    e2d::Node* node = reader ? reader->createNodeWithFlatBuffers(editor::getNodeOptionsTable(tree)) : nullptr;
    if (node) {
        parent->addChild(node);
    }
    if (const auto* children = tree->children()) {
        for (const editor::CsbNodeTree* child : *children) {
            walk(child, node ? node : parent, depth + 1);
        }
    }
}

void stepFrames(e2d::ActionManager* actions, int frames, float dt)
{
    for (int i = 0; i < frames; ++i) {
        actions->update(dt);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const editor::CsbRoot* root = editor::getVerifiedCsbRoot(data, size, "scene.csb");
    if (!root) {
        return 0;
    }
    ActionTimeline* action = editor::timeline::ActionTimelineLoader::getInstance()->createActionWithFlatBuffers(root);
    if (!action) {
        e2d::fuzz::drainPool();
        return 0;
    }
    e2d::ActionManager* actions = e2d::Director::getInstance()->getActionManager();
    e2d::Node* top = e2d::Node::create();
    top->retain();

    // A node for each of (a bounded number of) the timelines' tags, then the
    // file's own tree, whose nodes take their tags over (the last one wins).
    std::set<int> tags;
    for (editor::timeline::Timeline* timeline : action->getTimelines()) {
        if (tags.size() < 16) {
            tags.insert(timeline->getActionTag());
        }
    }
    for (int tag : tags) {
        e2d::Node* node = e2d::Node::create();
        node->setUserObject(editor::CSNodeData::create(tag, ""));
        node->setTag(tag);
        top->addChild(node);
        // An inner-action frame plays the node's own timeline action, found
        // by the node's tag.
        ActionTimeline* inner = action->clone();
        inner->setTag(tag);
        node->runAction(inner);
    }
    walk(root->nodeTree(), top, 0);

    top->onEnter();
    top->runAction(action);
    action->gotoFrameAndPlay(0, true);
    stepFrames(actions, 8, 1.0f / 60);
    for (const auto& [name, info] : action->getAnimationInfos()) {
        action->play(name, info.startIndex % 2 == 0);
        stepFrames(actions, 3, 0.05f);
    }
    action->gotoFrameAndPause(action->getDuration() / 2);
    action->setCurrentFrame(action->getDuration());
    action->resume();
    action->gotoFrameAndPlay(0, action->getDuration(), std::max(0, action->getDuration() - 1), false);
    stepFrames(actions, 4, 0.06f);
    action->stepToFrame(action->getEndFrame());

    top->onExit();
    top->cleanup();
    top->release();
    e2d::fuzz::drainPool();
    return 0;
}
