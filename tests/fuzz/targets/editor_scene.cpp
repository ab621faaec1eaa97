// Flatbuffers scene files: verified, then every node tree walked and the
// nodes whose readers need no renderer (Node, SingleNode, ProjectNode)
// built from their options, as the scene loader does.
#include "engine/editor/CsbSceneFile.h"
#include "engine/editor/NodeReader.h"
#include "engine/editor/ProjectNodeReader.h"
#include "engine/editor/SingleNodeReader.h"
#include "engine/scene/Node.h"
#include "tests/fuzz/FuzzSupport.h"

#include <cstdint>
#include <string>

namespace {

// Only Node and SingleNode have a reader here. ProjectNode is built in walk, and every other class
// gives null, so no node is made for it.
editor::NodeReaderProtocol* readerFor(const std::string& classname)
{
    if (classname == "Node") {
        return editor::NodeReader::getInstance();
    }
    if (classname == "SingleNode") {
        return editor::SingleNodeReader::getInstance();
    }
    return nullptr;
}

// When no node is built for a tree entry, its children attach to the nearest ancestor that was
// built. At the top, that ancestor is the top node.
void walk(const editor::CsbNodeTree* tree, e2d::Node* parent)
{
    if (!tree) {
        return;
    }
    const std::string classname = editor::csbString(tree->classname());
    // Options may be null. ProjectNode is built only with options, while the two readers are
    // handed them as they are.
    const flatbuffers::Table* options = editor::getNodeOptionsTable(tree);
    e2d::Node* node = nullptr;
    if (editor::NodeReaderProtocol* reader = readerFor(classname)) {
        node = reader->createNodeWithFlatBuffers(options);
    } else if (classname == "ProjectNode" && options) {
        node = e2d::Node::create();
        editor::ProjectNodeReader::getInstance()->setPropsWithFlatBuffers(node, options);
    }
    if (node && parent) {
        parent->addChild(node);
    }
    if (const auto* children = tree->children()) {
        for (const editor::CsbNodeTree* child : *children) {
            walk(child, node ? node : parent);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Reading starts only from a root that passes verification; null means the buffer was
    // rejected.
    const editor::CsbRoot* root = editor::getVerifiedCsbRoot(data, size, "scene.csb");
    if (root) {
        // Top is retained over the walk, so the children added under it stay held until the
        // release.
        e2d::Node* top = e2d::Node::create();
        top->retain();
        walk(root->nodeTree(), top);
        top->release();
    }
    e2d::fuzz::drainPool();
    return 0;
}
