// The armature node reader: armature names from data-file paths, the XML
// conversion and the defaults of a table without its flags, and armature
// nodes read from scene files: the data file loaded once with its folder on
// the search paths once, the chosen animation playing (looping or not) or
// parked on its first frame, and missing files or names logged.

#include "engine/core/ObjectFactory.h"
#include "engine/editor/ArmatureNodeReader.h"
#include "engine/editor/CsbSchema_generated.h"
#include "engine/editor/NodeReader.h"
#include "tests/engine/editor/ArmatureRuntimeFixture.h"
#include "tests/engine/editor/SceneFileFixture.h"

#include <algorithm>
#include <string>
#include <vector>

namespace editor::test {
namespace {

using e2d::test::LogCapture;

// The base fixture's TearDown drains the pool and destroys the data manager, so registrations and
// loaded files do not carry over between tests. Each test that expects bones calls writeHero
// first, because reading loads the armature from the path named in the scene.
class ArmatureNodeReaderTest : public ArmatureRuntimeTest {
protected:
    // The reader is a singleton. The first test checks that the object factory's entry for it
    // hands back this same instance.
    static ArmatureNodeReader* reader() { return ArmatureNodeReader::getInstance(); }

    // The XML element's conversion, as a scene file.
    static std::vector<uint8_t> scene(const std::string& attributes, const std::string& path = "hero/hero.json")
    {
        // Every scene names the node "walker" with tag 5 at (40, 30). The attributes are spliced
        // into the opening tag, so each must be a complete, quoted XML attribute. The default path
        // resolves against the temporary folder, where writeHero("hero") puts the file.
        return sceneFromXml(reader(), "ArmatureNode",
                            R"(<N Name="walker" Tag="5" )" + attributes + R"(><Position X="40" Y="30" />)"
                                + R"(<FileData Type="Normal" Path=")" + path + R"(" /></N>)");
    }

    // An armature read from a scene file.
    static Armature* read(const std::vector<uint8_t>& bytes)
    {
        // The reader may build a node of another kind, in which case dynamic_cast yields null.
        // EXPECT_NE is used because gtest's ASSERT macros only work in functions returning void.
        auto* armature = dynamic_cast<Armature*>(reader()->createNodeWithFlatBuffers(verifiedOptions(bytes)));
        EXPECT_NE(armature, nullptr);
        return armature;
    }

    // Reads the body bone's tweened x offset, not its world position. The hero's walk moves this
    // value, and its first key frame leaves it at 0.
    static float bodyX(Armature* armature) { return armature->getBone("body")->getTweenData()->x; }
};

TEST_F(ArmatureNodeReaderTest, TheArmatureIsNamedByTheDataFilesBareName)
{
    struct Case {
        const char* path;
        const char* name;
    };
    // Both separators count, and only the last dot after the last separator is stripped. So
    // "v1.2/hero" keeps "hero" whole, "hero.old.json" loses only ".json", and an empty path gives
    // an empty name.
    const Case cases[] = {
        {"armatures/hero/hero.ExportJson", "hero"},
        {"armatures\\hero\\hero.csb", "hero"},
        {"C:\\art/armatures\\hero.xml", "hero"},
        {"hero", "hero"},
        {"v1.2/hero", "hero"},
        {"hero.old.json", "hero.old"},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ArmatureNodeReader::getArmatureName(c.path), c.name) << c.path;
    }
    // The reader is registered with the object factory under its class name. That is how scene
    // loading finds it by type string.
    const e2d::ObjectFactory::TypeEntry* entry = e2d::ObjectFactory::getInstance()->findType("ArmatureNodeReader");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->_fun(), reader());
}

TEST_F(ArmatureNodeReaderTest, TheConversionWritesBothFlagsAndATableWithoutThemReadsTrue)
{
    struct Case {
        const char* attributes;
        bool isLoop, isAutoPlay;
    };
    // When the XML leaves out both flags, the conversion writes false for each. Contrast this with
    // the hand-built table below, whose missing fields read true.
    const Case cases[] = {
        {R"(IsLoop="True" IsAutoPlay="True" CurrentAnimationName="walk")", true, true},
        {R"(IsLoop="False" IsAutoPlay="True" CurrentAnimationName="walk")", false, true},
        {R"(CurrentAnimationName="walk")", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attributes);
        const std::vector<uint8_t> bytes = scene(c.attributes);
        const auto* options = verifiedOptionsAs<CsbArmatureNodeOptions>(bytes);
        ASSERT_NE(options, nullptr);
        EXPECT_EQ(options->isLoop(), c.isLoop);
        EXPECT_EQ(options->isAutoPlay(), c.isAutoPlay);
        // The field must be present in the vtable even when false. If it were omitted, the reader
        // would see the schema default of true, so a false loop flag would become looping.
        EXPECT_TRUE(reinterpret_cast<const flatbuffers::Table*>(options)->CheckField(CsbArmatureNodeOptions::VT_ISLOOP))
            << "written even when false";
        EXPECT_EQ(csbString(options->currentAnimationName()), "walk");
        ASSERT_NE(options->fileData(), nullptr);
        EXPECT_EQ(csbString(options->fileData()->path()), "hero/hero.json");
        EXPECT_EQ(options->fileData()->type(), 0);
    }

    flatbuffers::FlatBufferBuilder builder;
    auto path = builder.CreateString("hero/hero.json");
    // The strings and the nested file table are built before the options builder starts, since
    // FlatBuffers forbids building other objects while a table is under construction. Type 0
    // matches what the XML conversion writes for a Normal file.
    auto file = CreateCsbResourceItemData(builder, 0, path);
    auto name = builder.CreateString("walk");
    CsbArmatureNodeOptionsBuilder bare(builder);
    bare.add_fileData(file);
    bare.add_currentAnimationName(name);
    // No flag fields are added, so both accessors fall back to their schema defaults.
    const std::vector<uint8_t> bytes = finishScene(builder, "ArmatureNode", tableOffset(bare.Finish()));
    const auto* options = verifiedOptionsAs<CsbArmatureNodeOptions>(bytes);
    ASSERT_NE(options, nullptr);
    EXPECT_TRUE(options->isLoop());
    EXPECT_TRUE(options->isAutoPlay());

    // Read, such a table plays at once and loops.
    writeHero("hero");
    Armature* armature = read(bytes);
    EXPECT_EQ(armature->getAnimation()->getCurrentMovementID(), "walk");
    EXPECT_TRUE(armature->getAnimation()->isPlaying());
    EXPECT_EQ(armature->getAnimation()->getLoopType(), kLoopBlendLooping);
}

TEST_F(ArmatureNodeReaderTest, ASceneFilesArmaturePlaysItsAnimation)
{
    const std::string dataFile = writeHero("hero");
    e2d::FileUtils* files = e2d::FileUtils::getInstance();
    // The count is taken before any read. A search path is added only by the first read of this
    // data file.
    const size_t searchPaths = files->getSearchPaths().size();

    Armature* armature = read(scene(R"(IsLoop="True" IsAutoPlay="True" CurrentAnimationName="walk")"));
    ASSERT_NE(armature->getBone("body"), nullptr) << "initialised from the data file";
    EXPECT_EQ(armature->getArmatureData()->name, "hero");
    EXPECT_EQ(armature->getName(), "walker") << "the common properties come last";
    EXPECT_EQ(armature->getTag(), 5);
    EXPECT_EQ(armature->getPosition(), e2d::Vec2(40, 30));
    // The data manager keeps a record keyed by the path writeHero answers, which shows the file
    // was loaded through it.
    EXPECT_NE(ArmatureDataManager::getInstance()->getConfigFileRecord(dataFile), nullptr);
    EXPECT_TRUE(files->hasSearchPath(folder.file("hero")));

    ArmatureAnimation* animation = armature->getAnimation();
    EXPECT_EQ(animation->getCurrentMovementID(), "walk");
    EXPECT_EQ(animation->getLoopType(), kLoopBlendLooping);
    const float start = bodyX(armature);
    // Twelve updates of 1/60 s each.
    step(armature, 12);
    EXPECT_GT(bodyX(armature), start) << "the body walks";

    // Another node of the same file: the folder joins the search paths once.
    Armature* again = read(scene(R"(IsLoop="False" IsAutoPlay="True" CurrentAnimationName="idle")"));
    EXPECT_EQ(files->getSearchPaths().size(), searchPaths + 1);
    // The folder is stored with a trailing slash. Counting that exact string shows the second read
    // of the same file added no duplicate.
    EXPECT_EQ(std::count(files->getSearchPaths().begin(), files->getSearchPaths().end(), folder.file("hero/")), 1);
    EXPECT_EQ(again->getAnimation()->getCurrentMovementID(), "idle");
    EXPECT_EQ(again->getAnimation()->getLoopType(), kLoopOnce) << "once, its blend-in (0 frames) over";
}

TEST_F(ArmatureNodeReaderTest, WithoutAutoPlayTheFirstFrameIsShownPaused)
{
    writeHero("hero");
    // With IsAutoPlay absent, the conversion writes false. The animation is then set up but paused
    // on its first frame.
    Armature* armature = read(scene(R"(IsLoop="True" CurrentAnimationName="walk")"));
    ArmatureAnimation* animation = armature->getAnimation();
    EXPECT_EQ(animation->getCurrentMovementID(), "walk");
    EXPECT_TRUE(animation->isPause());
    EXPECT_FALSE(animation->isPlaying());
    EXPECT_FLOAT_EQ(bodyX(armature), 0) << "the walk's first key frame";
    step(armature, 12);
    // While paused, updates leave the tween where it was.
    EXPECT_FLOAT_EQ(bodyX(armature), 0);
}

TEST_F(ArmatureNodeReaderTest, MissingFilesAndAnimationsAreLogged)
{
    {
        // The braces end this capture before the next one starts, so each check sees only its own
        // read's log.
        LogCapture log;
        Armature* armature = read(scene(R"(CurrentAnimationName="walk")", "gone/hero.json"));
        EXPECT_TRUE(log.contains("armature file 'gone/hero.json' not found"));
        // A missing file still yields an armature, with no bones, and the common properties are
        // still applied. Stepping it must not fail.
        EXPECT_TRUE(armature->getBoneDic().empty());
        EXPECT_EQ(armature->getName(), "walker");
        step(armature, 2);
    }
    writeHero("hero");
    LogCapture log;
    // The hero has no "dance" movement. The bones load, but nothing plays.
    Armature* armature = read(scene(R"(IsAutoPlay="True" CurrentAnimationName="dance")"));
    EXPECT_TRUE(log.contains("no movement 'dance'"));
    EXPECT_NE(armature->getBone("body"), nullptr);
    step(armature, 2);

    // Options of the wrong node kind, or none, leave the node alone.
    e2d::Node* plain = e2d::Node::create();
    reader()->setPropsWithFlatBuffers(plain, verifiedOptions(scene(R"(CurrentAnimationName="walk")")));
    reader()->setPropsWithFlatBuffers(armature, nullptr);
    // The empty ID comes from the failed "dance" request and is unchanged by the call with null
    // options.
    EXPECT_EQ(armature->getAnimation()->getCurrentMovementID(), "");
}

} // namespace
} // namespace editor::test
