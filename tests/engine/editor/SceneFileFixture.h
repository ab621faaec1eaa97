#pragma once
// Scene-file fixtures for the reader tests: one node element of the editor's
// XML converted by a reader, wrapped in a root whose node tree has the given
// class name, finished into the bytes of a scene file and verified again;
// the label a reader leaves where a resource is missing; atlas property
// lists naming a texture.

#include "engine/core/Value.h"
#include "engine/editor/CsbSceneFile.h"
#include "engine/editor/NodeReaderProtocol.h"
#include "engine/platform/FileUtils.h"
#include "engine/scene/Node.h"
#include "engine/text/Label.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <cstdint>
#include <string>
#include <vector>

namespace editor::test {

// The bytes of a scene file whose one node is `classname` with `options`.
inline std::vector<uint8_t> finishScene(flatbuffers::FlatBufferBuilder& builder, const std::string& classname,
                                        flatbuffers::Offset<flatbuffers::Table> options)
{
    auto wrapper = CreateCsbNodeTreeOptions(builder, flatbuffers::Offset<CsbAnyOptions>(options.o));
    auto tree = CreateCsbNodeTree(builder, builder.CreateString(classname), 0, wrapper);
    CsbRootBuilder root(builder);
    root.add_nodeTree(tree);
    builder.Finish(root.Finish());
    return std::vector<uint8_t>(builder.GetBufferPointer(), builder.GetBufferPointer() + builder.GetSize());
}

// The reader's conversion of the XML element, as a scene file.
inline std::vector<uint8_t> sceneFromXml(NodeReaderProtocol* reader, const std::string& classname,
                                         const std::string& xml)
{
    tinyxml2::XMLDocument document;
    EXPECT_EQ(document.Parse(xml.c_str()), tinyxml2::XML_SUCCESS) << xml;
    flatbuffers::FlatBufferBuilder builder;
    auto options = reader->createOptionsWithFlatBuffers(document.RootElement(), &builder);
    return finishScene(builder, classname, options);
}

// The node's options table of a scene file that must verify.
inline const flatbuffers::Table* verifiedOptions(const std::vector<uint8_t>& bytes)
{
    const CsbRoot* root = getVerifiedCsbRoot(bytes.data(), bytes.size(), "fixture");
    EXPECT_NE(root, nullptr);
    return root ? getNodeOptionsTable(root->nodeTree()) : nullptr;
}

template <class Options>
const Options* verifiedOptionsAs(const std::vector<uint8_t>& bytes)
{
    return reinterpret_cast<const Options*>(verifiedOptions(bytes));
}

// The text of the node's placeholder label (its one label child); empty
// without one.
inline std::string placeholderText(e2d::Node* node)
{
    std::string text;
    int labels = 0;
    for (e2d::Node* child : node->getChildren()) {
        if (auto* label = dynamic_cast<e2d::Label*>(child)) {
            text = label->getString();
            ++labels;
        }
    }
    EXPECT_LE(labels, 1);
    return text;
}

// Writes an atlas property list (no frames) whose metadata names `texture`
// into the folder.
inline void writeAtlas(const e2d::test::TempDir& folder, const std::string& name, const std::string& texture)
{
    e2d::ValueMap metadata;
    metadata["textureFileName"] = e2d::Value(texture);
    e2d::ValueMap atlas;
    atlas["metadata"] = e2d::Value(metadata);
    atlas["frames"] = e2d::Value(e2d::ValueMap());
    ASSERT_TRUE(e2d::FileUtils::getInstance()->writeToFile(atlas, folder.file(name)));
}

} // namespace editor::test
