// The readers' singletons and their object-factory entries, the widget
// classes the GUI reader registers, the converter's resource-type mapping
// and its list of atlas files.

#include "engine/core/AutoreleasePool.h"
#include "engine/core/ObjectFactory.h"
#include "engine/editor/ButtonReader.h"
#include "engine/editor/CheckBoxReader.h"
#include "engine/editor/CsbFlatBuffersBuilder.h"
#include "engine/editor/GameMapReader.h"
#include "engine/editor/GUIReader.h"
#include "engine/editor/ImageViewReader.h"
#include "engine/editor/LayoutReader.h"
#include "engine/editor/ListViewReader.h"
#include "engine/editor/LoadingBarReader.h"
#include "engine/editor/NodeReader.h"
#include "engine/editor/PageViewReader.h"
#include "engine/editor/ParticleReader.h"
#include "engine/editor/ProjectNodeReader.h"
#include "engine/editor/ScrollViewReader.h"
#include "engine/editor/SingleNodeReader.h"
#include "engine/editor/SliderReader.h"
#include "engine/editor/SpriteReader.h"
#include "engine/editor/TextAtlasReader.h"
#include "engine/editor/TextBMFontReader.h"
#include "engine/editor/TextFieldReader.h"
#include "engine/editor/TextReader.h"
#include "engine/widgets/Widget.h"
#include "tests/engine/editor/SceneFileFixture.h"

#include <gtest/gtest.h>

#include <string>

namespace editor::test {
namespace {

using e2d::ObjectFactory;

// A creator that answers null, used to try replacing registered names; if a replacement took
// effect, the factory entries checked later would point here.
e2d::Ref* impostor()
{
    return nullptr;
}

// Each reader is looked up by its class name and must be the same single object its getInstance
// answers.
TEST(ReaderRegistry, EachReaderIsOneObjectRegisteredUnderItsName)
{
    struct Case {
        const char* name;
        e2d::Ref* instance;
    };
    const Case cases[] = {
        {"NodeReader", NodeReader::getInstance()},
        {"SingleNodeReader", SingleNodeReader::getInstance()},
        {"SpriteReader", SpriteReader::getInstance()},
        {"ParticleReader", ParticleReader::getInstance()},
        {"GameMapReader", GameMapReader::getInstance()},
        {"WidgetReader", WidgetReader::getInstance()},
        {"ButtonReader", ButtonReader::getInstance()},
        {"CheckBoxReader", CheckBoxReader::getInstance()},
        {"ImageViewReader", ImageViewReader::getInstance()},
        {"LoadingBarReader", LoadingBarReader::getInstance()},
        {"SliderReader", SliderReader::getInstance()},
        {"TextReader", TextReader::getInstance()},
        {"TextAtlasReader", TextAtlasReader::getInstance()},
        {"TextBMFontReader", TextBMFontReader::getInstance()},
        {"TextFieldReader", TextFieldReader::getInstance()},
        {"LayoutReader", LayoutReader::getInstance()},
        {"ScrollViewReader", ScrollViewReader::getInstance()},
        {"ListViewReader", ListViewReader::getInstance()},
        {"PageViewReader", PageViewReader::getInstance()},
    };
    for (const Case& c : cases) {
        const ObjectFactory::TypeEntry* entry = ObjectFactory::getInstance()->findType(c.name);
        ASSERT_NE(entry, nullptr) << c.name;
        ASSERT_NE(c.instance, nullptr) << c.name;
        // Calling the creator answers the existing singleton rather than making a new reader.
        EXPECT_EQ(entry->_fun(), c.instance) << c.name << ": the creator answers the singleton";
        // The count stays at 1 after the creator runs, so the creator does not add a reference of
        // its own.
        EXPECT_EQ(c.instance->getReferenceCount(), 1u) << c.name;
    }
    EXPECT_EQ(NodeReader::getInstance(), NodeReader::getInstance());
    EXPECT_NE(ProjectNodeReader::getInstance(), nullptr);
    // ProjectNodeReader has a singleton but no factory entry.
    EXPECT_EQ(ObjectFactory::getInstance()->findType("ProjectNodeReader"), nullptr) << "never registered";

    // Registering a name again, or making the converter (which registers
    // the readers once more), keeps the first creators.
    ObjectFactory::TypeEntry again("SpriteReader", &impostor);
    CsbFlatBuffersBuilder::getInstance();
    // The entry still holds the real creator, not the impostor registered just above.
    EXPECT_EQ(ObjectFactory::getInstance()->findType("SpriteReader")->_fun, &SpriteReader::createInstance);
}

TEST(ReaderRegistry, TheGuiReaderRegistersTheWidgetClassesAndKeepsEarlierEntries)
{
    // The impostor is registered before the GUI reader is first made, which would otherwise be the
    // moment it registers its entries.
    ObjectFactory::TypeEntry early("ButtonReader", &impostor);
    GUIReader::getInstance();
    EXPECT_EQ(ObjectFactory::getInstance()->findType("ButtonReader")->_fun, &ButtonReader::createInstance)
        << "registered at start-up, first";
    // Class names of the widgets, not of their readers; each creator must make a new widget with
    // one reference.
    for (const char* name : {"Button", "CheckBox", "ImageView", "Text", "TextAtlas", "TextBMFont", "LoadingBar",
                             "Slider", "TextField", "Layout", "ListView", "PageView", "ScrollView"}) {
        const ObjectFactory::TypeEntry* entry = ObjectFactory::getInstance()->findType(name);
        ASSERT_NE(entry, nullptr) << name;
        e2d::Ref* made = entry->_fun();
        auto* widget = dynamic_cast<e2d::ui::Widget*>(made);
        ASSERT_NE(widget, nullptr) << name;
        EXPECT_EQ(made->getReferenceCount(), 1u) << name;
        // The text widget calls itself a label.
        if (std::string(name) != "Text") {
            // Each widget other than Text describes itself by the name it is registered under.
            EXPECT_EQ(widget->getDescription(), name);
        }
    }
    // Empties the current autorelease pool before the test ends, releasing what the creators above
    // placed there.
    e2d::PoolManager::getInstance()->getCurrentPool()->clear();
}

TEST(ReaderRegistry, ResourceTypesMapEditorNamesToFilesAndFrames)
{
    // The converter is shared, so the simulator flag set below lasts beyond this test and is reset
    // at the end.
    CsbFlatBuffersBuilder* converter = CsbFlatBuffersBuilder::getInstance();
    struct Case {
        const char* type;
        int normal;
        int simulator;
    };
    // Names match case-sensitively: Normal and Default are files in both modes, MarkedSubImage is
    // a frame only outside simulator mode, and any other name, even the empty one or lowercase
    // normal, is a frame.
    const Case cases[] = {
        {"Normal", 0, 0},         {"Default", 0, 0},        {"MarkedSubImage", 1, 0},
        {"PlistSubImage", 1, 1},  {"", 1, 1},               {"normal", 1, 1},
    };
    for (const Case& c : cases) {
        converter->setSimulator(false);
        EXPECT_EQ(converter->getResourceType(c.type), c.normal) << c.type;
        converter->setSimulator(true);
        EXPECT_EQ(converter->getResourceType(c.type), c.simulator) << c.type << " (simulator)";
    }
    converter->setSimulator(false);
}

// Atlas files are collected on the shared converter, so each case compares the list's size before
// and after its own conversion.
TEST(ReaderRegistry, FrameResourcesRecordTheirAtlasFiles)
{
    CsbFlatBuffersBuilder* converter = CsbFlatBuffersBuilder::getInstance();
    const size_t before = converter->getAtlasFiles().size();
    struct Case {
        const char* element;
        bool keepType;
        int resourceType;
        bool recorded;
    };
    const Case cases[] = {
        {R"(<FileData Type="PlistSubImage" Path="a.png" Plist="atlas.plist" />)", true, 1, true},
        {R"(<FileData Path="a.png" Type="Normal" Plist="atlas.plist" />)", true, 0, false},
        {R"(<FileData Type="PlistSubImage" Path="a.png" Plist="atlas.plist" />)", false, 0, false},
        {R"(<FileData />)", true, 0, false},
    };
    for (const Case& c : cases) {
        tinyxml2::XMLDocument document;
        ASSERT_EQ(document.Parse(c.element), tinyxml2::XML_SUCCESS);
        flatbuffers::FlatBufferBuilder builder;
        const size_t atlases = converter->getAtlasFiles().size();
        // The converter writes into the builder it is given, so the atlas entries it records refer
        // to this builder.
        builder.Finish(converter->createResourceData(document.RootElement(), &builder, c.keepType));
        const auto* resource = flatbuffers::GetRoot<CsbResourceData>(builder.GetBufferPointer());
        EXPECT_EQ(resource->resourceType(), c.resourceType) << c.element;
        EXPECT_EQ(converter->getAtlasFiles().size() - atlases, c.recorded ? 1u : 0u) << c.element;
        if (c.recorded) {
            const auto plist = converter->getAtlasFiles().back();
            // The recorded entry is an offset into this builder, read back here as the atlas name
            // string.
            EXPECT_EQ(flatbuffers::GetTemporaryPointer(builder, plist)->str(), "atlas.plist");
        }
    }
    // Of the four cases only the first records an atlas.
    EXPECT_EQ(converter->getAtlasFiles().size(), before + 1);
    EXPECT_EQ(GUIReader::getInstance()->getFileDesignPath(), "");
}

} // namespace
} // namespace editor::test
