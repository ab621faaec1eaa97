#pragma once
// The fixture of the widget reader tests: the widget stage (a director with
// a headless GL view and a running scene, frames read back) with the test's
// folder as the only search path, so that resources are named as the
// editor names them; widgets built by a reader from an XML element through
// a verified scene file, or given a JSON record directly or through its
// binary-tree form.

#include "engine/editor/CsbTreeLoader.h"
#include "engine/editor/WidgetReader.h"
#include "engine/platform/FileUtils.h"
#include "tests/engine/editor/CsbTreeWriter.h"
#include "tests/engine/editor/SceneFileFixture.h"
#include "tests/engine/platform/LogCapture.h"
#include "tests/engine/widgets/WidgetStage.h"

#include <rapidjson/document.h>

#include <functional>
#include <string>
#include <vector>

namespace editor::test {

using e2d::test::Rgba;
using e2d::test::kBlue;
using e2d::test::kClear;
using e2d::test::kGreen;
using e2d::test::kRed;
using e2d::test::kWhite;
using e2d::test::LogCapture;

// The two forms of a JSON record a widget reader takes.
enum class RecordForm { kJson, kBinary };

inline const char* formName(RecordForm form)
{
    return form == RecordForm::kJson ? "JSON" : "binary tree";
}

class WidgetReaderFixture : public e2d::test::WidgetStage {
protected:
    explicit WidgetReaderFixture(int size = 128) : WidgetStage(size) {}

    void SetUp() override
    {
        WidgetStage::SetUp();
        e2d::FileUtils::getInstance()->setSearchPaths({folder.path()});
    }

    void TearDown() override
    {
        e2d::FileUtils::getInstance()->setSearchPaths({});
        WidgetStage::TearDown();
    }

    // A bitmap font "ab.fnt" over the image "ab.png": "A" a red 8 x 10
    // cell, "B" a green one, lines 10 high.
    void writeBitmapFont()
    {
        png("ab.png", 16, 10, [](int x, int) { return x < 8 ? kRed : kGreen; });
        ASSERT_TRUE(folder.write("ab.fnt",
                                 "info face=\"AB\" size=10 bold=0 italic=0 charset=\"\" unicode=1 stretchH=100 "
                                 "smooth=1 aa=1 padding=0,0,0,0 spacing=1,1 outline=0\n"
                                 "common lineHeight=10 base=8 scaleW=16 scaleH=10 pages=1 packed=0\n"
                                 "page id=0 file=\"ab.png\"\n"
                                 "chars count=2\n"
                                 "char id=65 x=0 y=0 width=8 height=10 xoffset=0 yoffset=0 xadvance=8 page=0\n"
                                 "char id=66 x=8 y=0 width=8 height=10 xoffset=0 yoffset=0 xadvance=8 page=0\n"));
    }

    // The node `reader` builds from the XML element converted as `classname`;
    // the scene file stays in `sceneBytes` (the options table points into it).
    e2d::Node* build(NodeReaderProtocol* reader, const std::string& classname, const std::string& xml)
    {
        sceneBytes = sceneFromXml(reader, classname, xml);
        return reader->createNodeWithFlatBuffers(verifiedOptions(sceneBytes));
    }

    // The options table of the last scene built.
    template <class Options>
    const Options* lastOptions() const
    {
        return verifiedOptionsAs<Options>(sceneBytes);
    }

    // Puts `node` on the stage and draws a frame.
    void show(e2d::Node* node)
    {
        scene->addChild(node);
        frame();
    }

    // Gives `widget` the JSON record, as JSON or as its binary tree.
    static void applyRecord(WidgetReader* reader, e2d::ui::Widget* widget, const std::string& json, RecordForm form)
    {
        rapidjson::Document document;
        document.Parse(json.c_str());
        ASSERT_FALSE(document.HasParseError()) << json;
        if (form == RecordForm::kJson) {
            reader->setPropsFromJsonDictionary(widget, document);
            return;
        }
        CsbTreeWriter writer;
        const std::vector<uint8_t> bytes = writer.write(document);
        CsbTreeLoader loader;
        ASSERT_TRUE(loader.readBinaryBuffer(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
        reader->setPropsFromBinary(widget, &loader, loader.getRootNode());
    }

    std::vector<uint8_t> sceneBytes;
};

// The texts of the node's label children, in child order.
inline std::vector<std::string> childLabelTexts(e2d::Node* node)
{
    std::vector<std::string> texts;
    for (e2d::Node* child : node->getChildren()) {
        if (auto* label = dynamic_cast<e2d::Label*>(child)) {
            texts.push_back(label->getString());
        }
    }
    return texts;
}

} // namespace editor::test
