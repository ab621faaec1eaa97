#pragma once
// Whole scenes for the reader tests: an XML document of our own shape --
// each node an element named after its class, with its own attributes and
// elements and a "Children" element holding its children -- converted into
// a scene file by the readers' XML conversions, and a scene file's node tree
// built back the way the game's scene cache builds it (the reader chosen by
// class name; pages added to page views, items to list views, other
// children added plainly; a node that cannot be made is left out with its
// children).

#include "engine/editor/ButtonReader.h"
#include "engine/editor/CheckBoxReader.h"
#include "engine/editor/CsbSceneFile.h"
#include "engine/editor/GameMapReader.h"
#include "engine/editor/ImageViewReader.h"
#include "engine/editor/LayoutReader.h"
#include "engine/editor/ListViewReader.h"
#include "engine/editor/LoadingBarReader.h"
#include "engine/editor/NodeReader.h"
#include "engine/editor/PageViewReader.h"
#include "engine/editor/ParticleReader.h"
#include "engine/editor/ScrollViewReader.h"
#include "engine/editor/SingleNodeReader.h"
#include "engine/editor/SliderReader.h"
#include "engine/editor/SpriteReader.h"
#include "engine/editor/TextAtlasReader.h"
#include "engine/editor/TextBMFontReader.h"
#include "engine/editor/TextFieldReader.h"
#include "engine/editor/TextReader.h"
#include "engine/widgets/ListView.h"
#include "engine/widgets/PageView.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <map>
#include <string>
#include <vector>

namespace editor::test {

// The reader of each class name a scene file may hold.
inline NodeReaderProtocol* readerForClass(const std::string& classname)
{
    static const std::map<std::string, NodeReaderProtocol*> readers = {
        {"Node", NodeReader::getInstance()},
        {"SingleNode", SingleNodeReader::getInstance()},
        {"Sprite", SpriteReader::getInstance()},
        {"Particle", ParticleReader::getInstance()},
        {"GameMap", GameMapReader::getInstance()},
        {"Button", ButtonReader::getInstance()},
        {"TextButton", ButtonReader::getInstance()},
        {"CheckBox", CheckBoxReader::getInstance()},
        {"ImageView", ImageViewReader::getInstance()},
        {"TextBMFont", TextBMFontReader::getInstance()},
        {"LabelBMFont", TextBMFontReader::getInstance()},
        {"Text", TextReader::getInstance()},
        {"TextArea", TextReader::getInstance()},
        {"Label", TextReader::getInstance()},
        {"TextField", TextFieldReader::getInstance()},
        {"TextAtlas", TextAtlasReader::getInstance()},
        {"LabelAtlas", TextAtlasReader::getInstance()},
        {"LoadingBar", LoadingBarReader::getInstance()},
        {"Slider", SliderReader::getInstance()},
        {"Layout", LayoutReader::getInstance()},
        {"Panel", LayoutReader::getInstance()},
        {"ScrollView", ScrollViewReader::getInstance()},
        {"PageView", PageViewReader::getInstance()},
        {"ListView", ListViewReader::getInstance()},
    };
    auto found = readers.find(classname);
    return found != readers.end() ? found->second : nullptr;
}

// One node element and its children, written into the builder.
inline flatbuffers::Offset<CsbNodeTree> convertNodeElement(const tinyxml2::XMLElement* element,
                                                           flatbuffers::FlatBufferBuilder& builder)
{
    const std::string classname = element->Name();
    NodeReaderProtocol* reader = readerForClass(classname);
    EXPECT_NE(reader, nullptr) << classname;
    flatbuffers::Offset<flatbuffers::Table> options;
    if (reader) {
        options = reader->createOptionsWithFlatBuffers(element, &builder);
    }
    std::vector<flatbuffers::Offset<CsbNodeTree>> children;
    if (const tinyxml2::XMLElement* list = element->FirstChildElement("Children")) {
        for (const tinyxml2::XMLElement* child = list->FirstChildElement(); child;
             child = child->NextSiblingElement()) {
            children.push_back(convertNodeElement(child, builder));
        }
    }
    auto wrapper = CreateCsbNodeTreeOptions(builder, flatbuffers::Offset<CsbAnyOptions>(options.o));
    return CreateCsbNodeTree(builder, builder.CreateString(classname), builder.CreateVector(children), wrapper);
}

// The scene file of a whole document.
inline std::vector<uint8_t> convertSceneDocument(const std::string& xml)
{
    tinyxml2::XMLDocument document;
    EXPECT_EQ(document.Parse(xml.c_str()), tinyxml2::XML_SUCCESS);
    flatbuffers::FlatBufferBuilder builder;
    if (!document.RootElement()) {
        return {};
    }
    auto tree = convertNodeElement(document.RootElement(), builder);
    CsbRootBuilder root(builder);
    root.add_nodeTree(tree);
    builder.Finish(root.Finish());
    return std::vector<uint8_t>(builder.GetBufferPointer(), builder.GetBufferPointer() + builder.GetSize());
}

// The node of one tree record with its children, or null.
inline e2d::Node* buildNodeTree(const CsbNodeTree* tree)
{
    NodeReaderProtocol* reader = tree ? readerForClass(csbString(tree->classname())) : nullptr;
    e2d::Node* node = reader ? reader->createNodeWithFlatBuffers(getNodeOptionsTable(tree)) : nullptr;
    if (!node || !tree->children()) {
        return node;
    }
    for (const CsbNodeTree* childTree : *tree->children()) {
        e2d::Node* child = buildNodeTree(childTree);
        if (!child) {
            continue;
        }
        if (auto* pages = dynamic_cast<e2d::ui::PageView*>(node)) {
            if (auto* page = dynamic_cast<e2d::ui::Layout*>(child)) {
                pages->addPage(page);
            }
        } else if (auto* list = dynamic_cast<e2d::ui::ListView*>(node)) {
            if (auto* item = dynamic_cast<e2d::ui::Widget*>(child)) {
                list->pushBackCustomItem(item);
            }
        } else {
            node->addChild(child);
        }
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
