#pragma once
// Whole scenes for the reader tests: an XML document of our own shape --
// each node an element named after its class, with its own attributes and
// elements and a "Children" element holding its children -- converted into
// a scene file by the readers' XML conversions (CsbDocumentConverter), and
// a scene file's node tree built back the way the game's scene cache builds
// it (the reader chosen by class name, sceneReaderFor; pages added to page views, items to list views, other
// children added plainly; a node that cannot be made is left out with its
// children).

#include "engine/editor/CsbDocumentConverter.h"
#include "engine/editor/CsbSceneFile.h"
#include "engine/editor/NodeReaderProtocol.h"
#include "engine/editor/SceneReaders.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace editor::test {

// The scene file of a whole document.
inline std::vector<uint8_t> convertSceneDocument(const std::string& xml)
{
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_TRUE(CsbDocumentConverter::convert(xml, bytes, error)) << error;
    return bytes;
}

// The node of one tree record with its children, or null.
inline e2d::Node* buildNodeTree(const CsbNodeTree* tree)
{
    NodeReaderProtocol* reader = tree ? sceneReaderFor(csbString(tree->classname()).c_str()) : nullptr;
    e2d::Node* node = reader ? reader->createNodeWithFlatBuffers(getNodeOptionsTable(tree)) : nullptr;
    if (!node || !tree->children()) {
        return node;
    }
    for (const CsbNodeTree* childTree : *tree->children()) {
        e2d::Node* child = buildNodeTree(childTree);
        if (!child) {
            continue;
        }
        attachSceneChild(node, child);
    }
    return node;
}

// The root node of a scene file's bytes, or null when they do not verify.
inline e2d::Node* loadScene(const std::vector<uint8_t>& bytes)
{
    const CsbRoot* root = getVerifiedCsbRoot(bytes.data(), bytes.size(), "scene");
    return root ? buildNodeTree(root->nodeTree()) : nullptr;
}

} // namespace editor::test
