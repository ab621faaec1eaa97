// The armature data manager and its readers on one armature of our own,
// written in XML, JSON and binary-tree form: the three forms register the
// same armatures, movements, key frames and textures (apart from what each
// form cannot say), the JSON forms load their sprite sheet and the keeper
// holds its frames; removing a file removes what it registered. Files are
// read once per path; damaged copies register nothing or fail cleanly.

#include "engine/editor/armature/ArmatureDataManager.h"
#include "engine/editor/armature/DataReaderHelper.h"
#include "engine/editor/armature/SpriteFrameKeeper.h"
#include "engine/scene/SpriteFrame.h"
#include "engine/scene/SpriteFrameCache.h"
#include "tests/engine/editor/ArmatureFixture.h"
#include "tests/engine/scene/DrawFixture.h"
#include "tests/support/PngWriter.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace editor::test {
namespace {

using e2d::test::LogCapture;
using e2d::test::TempDir;

// This test file writes one hero armature, described by heroArmature(), into a temporary folder in
// XML, JSON and binary form and loads each copy through addArmatureFileInfo. writeHero places the
// data file beside an 8×8 PNG and a plist sheet that names three frames. expectHero checks
// everything the manager registered against the same description, allowing for what the XML form
// leaves out. The manager, the sprite frame cache and SpriteFrameKeeper are shared singletons:
// SetUp makes the folder the only search path, TearDown destroys the manager, and tests that load
// several files call destroyInstance between cases. removeArmatureFileInfo is expected to undo the
// data, the record, the kept frames and the cached frames together.
enum class Form { Xml, Json, Binary };

const char* nameOf(Form form)
{
    // Any value other than Xml or Json reads as "binary"; the name also serves as each form's
    // sub-folder.
    return form == Form::Xml ? "xml" : form == Form::Json ? "json" : "binary";
}

// Applied only to the skewX and skewY of key frames.
constexpr float kAngleTolerance = 1e-4f;

class ArmatureDataReaderTest : public e2d::test::DrawFixture {
protected:
    void SetUp() override
    {
        DrawFixture::SetUp();
        // Only the temporary folder is searched, so a bare name such as hero.json resolves inside
        // it.
        e2d::FileUtils::getInstance()->setSearchPaths({folder.path()});
    }

    void TearDown() override
    {
        // The manager is destroyed before the base fixture tears down, so each test gets a fresh
        // instance.
        ArmatureDataManager::destroyInstance();
        DrawFixture::TearDown();
    }

    static ArmatureDataManager* manager() { return ArmatureDataManager::getInstance(); }

    // Writes the hero in the form into the sub-folder, with the sprite sheet
    // its JSON forms name; answers the data file's full path.
    std::string writeHero(Form form, const std::string& subFolder)
    {
        const ArmatureSpec spec = heroArmature();
        const std::string dir = subFolder + "/";
        std::string name;
        std::string bytes;
        switch (form) {
        case Form::Xml: name = "hero.xml"; bytes = toXml(spec); break;
        case Form::Json: name = "hero.ExportJson"; bytes = toJsonText(spec); break;
        case Form::Binary: name = "hero.csb"; bytes = toBinary(spec, true); break;
        }
        EXPECT_TRUE(folder.write(dir + name, bytes));
        // 8 × 8 RGBA bytes, all 255: an opaque white texture for the sheet.
        std::vector<uint8_t> pixels(8 * 8 * 4, 255);
        EXPECT_TRUE(e2d::test::writePng(folder.file(dir + "hero.png"), pixels.data(), 8, 8));
        e2d::ValueMap frames;
        // Three 4×4 frames, all at the top-left corner; the tests only count and look them up, so
        // the overlap does not matter.
        for (const char* frameName : {"hero/body.png", "hero/arm.png", "hero/head.png"}) {
            e2d::ValueMap entry;
            entry["x"] = e2d::Value(0);
            entry["y"] = e2d::Value(0);
            entry["width"] = e2d::Value(4);
            entry["height"] = e2d::Value(4);
            entry["originalWidth"] = e2d::Value(4);
            entry["originalHeight"] = e2d::Value(4);
            frames[frameName] = e2d::Value(entry);
        }
        e2d::ValueMap sheet;
        sheet["frames"] = e2d::Value(frames);
        // The sheet sits beside the data file as hero.plist, where the JSON and binary forms name
        // it.
        EXPECT_TRUE(e2d::FileUtils::getInstance()->writeToFile(sheet, folder.file(dir + "hero.plist")));
        return folder.file(dir + name);
    }

    // Everything the hero's file registered, against the description.
    static void expectHero(Form form, const std::string& path)
    {
        SCOPED_TRACE(nameOf(form));
        const bool xml = form == Form::Xml;
        // The data file's folder with its trailing slash, used to prefix particle names and the
        // plist; it is empty for a path without a slash, because rfind gives npos and npos + 1
        // wraps to 0.
        const std::string base = path.substr(0, path.rfind('/') + 1);
        const ArmatureSpec spec = heroArmature();

        const ArmatureData* armature = manager()->getArmatureData("hero");
        ASSERT_NE(armature, nullptr);
        EXPECT_EQ(armature->name, "hero");
        EXPECT_FLOAT_EQ(armature->dataVersion, xml ? 0.1f : 1.5f) << "the XML form carries no armature version";
        EXPECT_EQ(armature->boneDataDic.size(), 3);
        for (const BoneSpec& boneSpec : spec.bones) {
            SCOPED_TRACE(boneSpec.name);
            const BoneData* bone = armature->getBoneData(boneSpec.name);
            ASSERT_NE(bone, nullptr);
            EXPECT_EQ(bone->parentName, boneSpec.parent);
            EXPECT_EQ(bone->zOrder, boneSpec.z);
            // The XML form stores no rest transform.
            EXPECT_FLOAT_EQ(bone->x, xml ? 0 : boneSpec.x);
            EXPECT_FLOAT_EQ(bone->y, xml ? 0 : boneSpec.y);
            EXPECT_FLOAT_EQ(bone->skewX, xml ? 0 : boneSpec.skewX);
            EXPECT_FLOAT_EQ(bone->scaleY, xml ? 1 : boneSpec.scaleY);
            std::vector<DisplaySpec> displays;
            for (const DisplaySpec& display : boneSpec.displays) {
                // The XML form registers no particle displays, so these are dropped from the
                // expected list and the rest keep their order.
                if (!xml || display.type != kDisplayParticle) {
                    displays.push_back(display);
                }
            }
            ASSERT_EQ(bone->displayDataList.size(), static_cast<ssize_t>(displays.size()));
            for (size_t i = 0; i < displays.size(); ++i) {
                const DisplayData* display = bone->getDisplayData(static_cast<int>(i));
                EXPECT_EQ(display->displayType, displays[i].type);
                EXPECT_EQ(display->displayName,
                          displays[i].type == kDisplayParticle ? base + displays[i].name : displays[i].name);
                if (const auto* sprite = dynamic_cast<const SpriteDisplayData*>(display)) {
                    // XML sprites carry no skin transform, so they are compared with a default
                    // SkinSpec.
                    const SkinSpec skin = xml ? SkinSpec() : displays[i].skin;
                    EXPECT_FLOAT_EQ(sprite->skinData.x, skin.x);
                    EXPECT_FLOAT_EQ(sprite->skinData.y, skin.y);
                    EXPECT_FLOAT_EQ(sprite->skinData.scaleX, skin.scaleX);
                    EXPECT_FLOAT_EQ(sprite->skinData.skewY, skin.skewY);
                }
            }
        }

        const AnimationData* animation = manager()->getAnimationData("hero");
        ASSERT_NE(animation, nullptr);
        EXPECT_EQ(animation->movementNames, (std::vector<std::string>{"walk", "idle"}));
        for (const MovementSpec& movementSpec : spec.movements) {
            SCOPED_TRACE(movementSpec.name);
            const MovementData* movement = animation->getMovement(movementSpec.name);
            ASSERT_NE(movement, nullptr);
            EXPECT_EQ(movement->duration, movementSpec.duration);
            EXPECT_EQ(movement->durationTo, movementSpec.durationTo);
            EXPECT_EQ(movement->durationTween, movementSpec.durationTween);
            EXPECT_EQ(movement->loop, movementSpec.loop);
            EXPECT_EQ(movement->tweenEasing, movementSpec.easing);
            EXPECT_FLOAT_EQ(movement->scale, 1);
            EXPECT_EQ(movement->movementBoneDataDic.size(), static_cast<ssize_t>(movementSpec.bones.size()));
            for (const MovementBoneSpec& boneSpec : movementSpec.bones) {
                SCOPED_TRACE(boneSpec.name);
                const MovementBoneData* bone = movement->getMovementBoneData(boneSpec.name);
                ASSERT_NE(bone, nullptr);
                EXPECT_FLOAT_EQ(bone->delay, boneSpec.delay);
                int total = 0;
                for (const FrameSpec& frame : boneSpec.frames) {
                    total += frame.duration;
                }
                // The XML form times frames by their durations and closes
                // each bone with a copy of its last frame; the JSON forms of
                // this version give start indices and compute no duration.
                EXPECT_FLOAT_EQ(bone->duration, xml ? static_cast<float>(total) : 0.0f);
                // Worked: a bone with frame durations 3 and 5 has three XML frames, the last a
                // closing copy at index 8, with bone duration 8; in JSON it has two frames of
                // duration 1 and bone duration 0.
                ASSERT_EQ(bone->frameList.size(), static_cast<ssize_t>(boneSpec.frames.size() + (xml ? 1 : 0)));
                for (ssize_t i = 0; i < bone->frameList.size(); ++i) {
                    SCOPED_TRACE("frame " + std::to_string(i));
                    const bool closing = i == static_cast<ssize_t>(boneSpec.frames.size());
                    // The closing frame is compared with the last described frame, except for its
                    // index and its event name.
                    const FrameSpec& f = boneSpec.frames[closing ? i - 1 : i];
                    const FrameData* frame = bone->getFrameData(static_cast<int>(i));
                    EXPECT_EQ(frame->frameIndex, closing ? total : f.index);
                    EXPECT_EQ(frame->duration, xml ? f.duration : 1);
                    EXPECT_NEAR(frame->x, f.x, 1e-4);
                    EXPECT_NEAR(frame->y, f.y, 1e-4);
                    EXPECT_NEAR(frame->skewX, f.skewX, kAngleTolerance);
                    EXPECT_NEAR(frame->skewY, f.skewY, kAngleTolerance);
                    EXPECT_NEAR(frame->scaleX, f.scaleX, 1e-5);
                    EXPECT_NEAR(frame->scaleY, f.scaleY, 1e-5);
                    EXPECT_EQ(frame->zOrder, f.z);
                    EXPECT_EQ(frame->displayIndex, f.displayIndex);
                    EXPECT_EQ(frame->tweenEasing, f.easing);
                    EXPECT_EQ(frame->tweenEnabled, f.tween);
                    EXPECT_EQ(frame->eventName, closing ? "" : f.event) << "a closing frame copies no names";
                    EXPECT_EQ(frame->useColorInfo, f.hasColor);
                    if (f.hasColor) {
                        EXPECT_EQ(frame->getColor(), e2d::Color4B(f.color.r, f.color.g, f.color.b, f.color.a));
                    }
                    // Additive frames get the additive blend; all others get premultiplied alpha.
                    EXPECT_EQ(frame->blendFunc, f.additive ? e2d::BlendFunc::ADDITIVE
                                                           : e2d::BlendFunc::ALPHA_PREMULTIPLIED);
                    EXPECT_EQ(frame->easingParams, xml ? std::vector<float>() : f.easingParams);
                }
            }
        }

        for (const TextureSpec& textureSpec : spec.textures) {
            SCOPED_TRACE(textureSpec.name);
            const TextureData* texture = manager()->getTextureData(textureSpec.name);
            ASSERT_NE(texture, nullptr);
            EXPECT_NEAR(texture->pivotX, textureSpec.pivotX, 1e-6);
            EXPECT_NEAR(texture->pivotY, textureSpec.pivotY, 1e-6);
            EXPECT_FLOAT_EQ(texture->width, xml ? 0 : textureSpec.width) << "the XML size only sets the pivot";
            EXPECT_FLOAT_EQ(texture->height, xml ? 0 : textureSpec.height);
            // A texture has at most one contour, present only when the description gives vertices.
            ASSERT_EQ(texture->contourDataList.size(), textureSpec.contour.empty() ? 0 : 1);
            if (!textureSpec.contour.empty()) {
                const auto& vertices = texture->getContourData(0)->vertexList;
                ASSERT_EQ(vertices.size(), textureSpec.contour.size());
                for (size_t v = 0; v < vertices.size(); ++v) {
                    EXPECT_EQ(vertices[v], e2d::Vec2(textureSpec.contour[v].first, textureSpec.contour[v].second));
                }
            }
        }

        const ConfigFileRecord* record = manager()->getConfigFileRecord(path);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->armatures, std::vector<std::string>{"hero"});
        EXPECT_EQ(record->animations, std::vector<std::string>{"hero"});
        // Only the two textures in the description are recorded, not one per sheet frame.
        EXPECT_EQ(record->textures, (std::vector<std::string>{"hero/body", "hero/arm"}));
        EXPECT_EQ(record->plistFiles, xml ? std::vector<std::string>() : std::vector<std::string>{base + "hero.plist"})
            << "the XML form names no sprite sheet";
    }

    TempDir folder;
};

TEST_F(ArmatureDataReaderTest, TheThreeFormsRegisterTheSameArmatureAndRemoveItAgain)
{
    e2d::SpriteFrameCache* cache = e2d::SpriteFrameCache::getInstance();
    for (Form form : {Form::Xml, Form::Json, Form::Binary}) {
        SCOPED_TRACE(nameOf(form));
        // Each form gets its own sub-folder, so its files and its plist path differ from those of
        // the other forms.
        const std::string path = writeHero(form, nameOf(form));
        manager()->addArmatureFileInfo(path);
        // Auto-loading is on, which is how the JSON and binary forms load the sheet they name.
        EXPECT_TRUE(manager()->isAutoLoadSpriteFile());
        EXPECT_TRUE(DataReaderHelper::isConfigFileLoaded(path));
        expectHero(form, path);

        // The plist path the JSON forms record, rebuilt from the data file's folder.
        const std::string plist = path.substr(0, path.rfind('/') + 1) + "hero.plist";
        const auto* kept = SpriteFrameKeeper::getInstance()->getSpriteFrames(plist);
        if (form == Form::Xml) {
            EXPECT_EQ(kept, nullptr);
            EXPECT_EQ(cache->getSpriteFrameByName("hero/body.png"), nullptr);
        } else {
            ASSERT_NE(kept, nullptr);
            EXPECT_EQ(kept->size(), 3u);
            // Draining the autorelease pool first leaves only owning references in the count.
            drainPool();
            e2d::SpriteFrame* body = cache->getSpriteFrameByName("hero/body.png");
            ASSERT_NE(body, nullptr);
            EXPECT_EQ(body->getReferenceCount(), 2u) << "the cache's and the keeper's";
        }

        // Removing the file also releases the kept frames and clears them from the cache, so the
        // next form starts clean.
        manager()->removeArmatureFileInfo(path);
        EXPECT_EQ(manager()->getArmatureData("hero"), nullptr);
        EXPECT_EQ(manager()->getAnimationData("hero"), nullptr);
        EXPECT_EQ(manager()->getTextureData("hero/body"), nullptr);
        EXPECT_EQ(manager()->getConfigFileRecord(path), nullptr);
        EXPECT_FALSE(DataReaderHelper::isConfigFileLoaded(path));
        EXPECT_EQ(SpriteFrameKeeper::getInstance()->getSpriteFrames(plist), nullptr);
        EXPECT_EQ(cache->getSpriteFrameByName("hero/body.png"), nullptr);
    }
}

TEST_F(ArmatureDataReaderTest, AFileIsReadOncePerPathUntilItIsRemoved)
{
    // Read once from the JSON copy, whose version is 1.5.
    const std::string path = writeHero(Form::Json, "once");
    manager()->addArmatureFileInfo(path);
    ASSERT_NE(manager()->getArmatureData("hero"), nullptr);
    ArmatureSpec changed = heroArmature();
    changed.version = 2.0f;
    // The file on disk now says version 2.0, but its path is already recorded as loaded.
    ASSERT_TRUE(folder.write("once/hero.ExportJson", toJsonText(changed)));

    manager()->addArmatureFileInfo(path);
    EXPECT_FLOAT_EQ(manager()->getArmatureData("hero")->dataVersion, 1.5f) << "not read again";
    // The record also lists hero only once after the second add.
    EXPECT_EQ(manager()->getConfigFileRecord(path)->armatures.size(), 1u);

    manager()->removeArmatureFileInfo(path);
    // After removal the path is no longer marked as loaded, so this add reads the changed file.
    manager()->addArmatureFileInfo(path);
    ASSERT_NE(manager()->getArmatureData("hero"), nullptr);
    EXPECT_FLOAT_EQ(manager()->getArmatureData("hero")->dataVersion, 2.0f);
}

TEST_F(ArmatureDataReaderTest, TheLaterFileOfOneNameWinsAndRemovingTheEarlierRemovesIt)
{
    const std::string earlier = writeHero(Form::Json, "a");
    // Two files in different folders register the same name, "hero".
    const std::string later = writeHero(Form::Binary, "b");
    manager()->addArmatureFileInfo(earlier);
    manager()->addArmatureFileInfo(later);
    EXPECT_EQ(manager()->getConfigFileRecord(earlier)->armatures, std::vector<std::string>{"hero"});
    EXPECT_EQ(manager()->getConfigFileRecord(later)->armatures, std::vector<std::string>{"hero"});
    // The later binary copy's data has replaced the JSON copy's, and its plist is checked against
    // folder b.
    expectHero(Form::Binary, later);
    // Data is removed by name, so removing the earlier file takes away the hero that the later
    // file registered, while the later file's record stays.
    manager()->removeArmatureFileInfo(earlier);
    EXPECT_EQ(manager()->getArmatureData("hero"), nullptr) << "removed by name";
    EXPECT_NE(manager()->getConfigFileRecord(later), nullptr);
}

TEST_F(ArmatureDataReaderTest, UnreadableOrUnknownFilesRegisterNothingButCountAsLoaded)
{
    ASSERT_TRUE(folder.write("plain/hero.txt", toJsonText(heroArmature())));
    ASSERT_TRUE(folder.write("plain/hero", toJsonText(heroArmature())));
    // hero.json sits at the folder root, to be found by its bare name.
    ASSERT_TRUE(folder.write("hero.json", toJsonText(heroArmature())));
    struct Case {
        std::string path;
        const char* logged;
        bool registers;
    };
    const Case cases[] = {
        {folder.file("plain/hero.txt"), "no reader for the extension '.txt'", false},
        {folder.file("plain/hero"), "no reader for the extension ''", false},
        {folder.file("missing.json"), "no data", false},
        {"hero.json", nullptr, true}, // no folder: found through the search paths
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.path);
        // A fresh manager per row, so one row's data cannot satisfy the next row's check.
        ArmatureDataManager::destroyInstance();
        LogCapture log;
        manager()->addArmatureFileInfo(row.path);
        // Each path counts as loaded after one attempt, even one that registered nothing.
        EXPECT_TRUE(DataReaderHelper::isConfigFileLoaded(row.path));
        EXPECT_EQ(manager()->getArmatureData("hero") != nullptr, row.registers);
        if (row.logged) {
            EXPECT_TRUE(log.contains(row.logged));
        }
        // Removed at the end, so the path is no longer marked as loaded.
        manager()->removeArmatureFileInfo(row.path);
    }
}

TEST_F(ArmatureDataReaderTest, SheetsSkipParticleDefinitionsAndTheKeeperHoldsWhatTheCacheHad)
{
    // fx.png leads to fx.plist, a particle definition; sheet.png leads to the real sheet; noext
    // has no extension and no file; the null entry stops the list before after.png.
    ASSERT_TRUE(folder.write("sheets/data.json",
                             R"({"config_file_path": ["fx.png", "sheet.png", "noext", null, "after.png"]})"));
    std::vector<uint8_t> pixels(8 * 8 * 4, 255);
    ASSERT_TRUE(e2d::test::writePng(folder.file("sheets/sheet.png"), pixels.data(), 8, 8));
    // Entries give only a width and a height, and a.png and b.png share them.
    e2d::ValueMap entry;
    entry["width"] = e2d::Value(2);
    entry["height"] = e2d::Value(2);
    e2d::ValueMap frames;
    frames["a.png"] = e2d::Value(entry);
    frames["b.png"] = e2d::Value(entry);
    e2d::ValueMap sheet;
    sheet["frames"] = e2d::Value(frames);
    e2d::FileUtils* files = e2d::FileUtils::getInstance();
    ASSERT_TRUE(files->writeToFile(sheet, folder.file("sheets/sheet.plist")));
    ASSERT_TRUE(files->writeToFile(sheet, folder.file("sheets/later.plist")));
    e2d::ValueMap particle;
    particle["particleLifespan"] = e2d::Value(1.0);
    // A plist holding particleLifespan, which the reader takes as a particle definition rather
    // than a sheet.
    ASSERT_TRUE(files->writeToFile(particle, folder.file("sheets/fx.plist")));

    const std::string path = folder.file("sheets/data.json");
    manager()->addArmatureFileInfo(path);
    const std::string base = folder.file("sheets/");
    // noext gets .plist appended and is recorded even though no such file exists.
    EXPECT_EQ(manager()->getConfigFileRecord(path)->plistFiles,
              (std::vector<std::string>{base + "sheet.plist", base + "noext.plist"}))
        << "a particle definition is no sheet; a null entry ends the list";
    SpriteFrameKeeper* keeper = SpriteFrameKeeper::getInstance();
    ASSERT_NE(keeper->getSpriteFrames(base + "sheet.plist"), nullptr);
    // The keeper holds both of the sheet's frames, a.png and b.png.
    EXPECT_EQ(keeper->getSpriteFrames(base + "sheet.plist")->size(), 2u);
    ASSERT_NE(e2d::SpriteFrameCache::getInstance()->getSpriteFrameByName("a.png"), nullptr);

    // A sheet kept before the cache had its frames keeps null entries, and
    // keeping it again changes nothing.
    const std::string later = base + "later.plist";
    // later.plist names the same frames a.png and b.png, which this removal takes out of the cache
    // first.
    e2d::SpriteFrameCache::getInstance()->removeSpriteFramesFromFile(base + "sheet.plist");
    keeper->retainSpriteFrames(later);
    // Kept while the cache lacks its frames: one null slot for each frame the sheet names.
    EXPECT_EQ(*keeper->getSpriteFrames(later), (std::vector<e2d::SpriteFrame*>{nullptr, nullptr}));
    e2d::SpriteFrameCache::getInstance()->addSpriteFramesWithFileAndTextureName(later, base + "sheet.png");
    // Retaining a sheet that is already kept changes nothing, so the null slots stay although the
    // cache now has the frames.
    keeper->retainSpriteFrames(later);
    EXPECT_EQ(*keeper->getSpriteFrames(later), (std::vector<e2d::SpriteFrame*>{nullptr, nullptr}));
    keeper->releaseSpriteFrames(later);
    // Releasing drops the keeper's entry for the sheet altogether.
    EXPECT_EQ(keeper->getSpriteFrames(later), nullptr);

    manager()->removeArmatureFileInfo(path);
    // Removing the data file releases the sheets it kept.
    EXPECT_EQ(keeper->getSpriteFrames(base + "sheet.plist"), nullptr);
}

TEST_F(ArmatureDataReaderTest, DamagedCopiesFailCleanly)
{
    const ArmatureSpec spec = heroArmature();
    const std::pair<Form, std::string> sources[] = {
        {Form::Xml, toXml(spec)}, {Form::Json, toJsonText(spec)}, {Form::Binary, toBinary(spec)}};
    int copy = 0;
    for (const auto& source : sources) {
        const Form form = source.first;
        const std::string& whole = source.second;
        const char* extension = form == Form::Xml ? ".xml" : form == Form::Json ? ".json" : ".csb";
        std::vector<std::string> damaged;
        // Four prefixes: one byte, a quarter, a half, and all but the last two bytes; each must
        // register neither armature nor animation and must log at least one line.
        for (size_t cut : {size_t{1}, whole.size() / 4, whole.size() / 2, whole.size() - 2}) {
            damaged.push_back(whole.substr(0, cut)); // truncated: nothing registers
        }
        const size_t truncated = damaged.size();
        // A fixed seed, so the damaged copies are the same on every run.
        uint32_t seed = 12345;
        for (int variant = 0; variant < 40; ++variant) {
            std::string bytes = whole;
            // Copy n flips 1 + n % 8 bytes, so the 40 copies cycle through 1 to 8 flips each.
            for (int flip = 0; flip < 1 + variant % 8; ++flip) {
                // A linear congruential step; the byte position is taken from the bits above bit 8
                // and the mask from the bits above bit 20.
                seed = seed * 1103515245u + 12345u;
                // The mask 1 + x % 255 lies in 1 to 255 and is never 0, so each flip changes the
                // byte it hits.
                bytes[(seed >> 8) % bytes.size()] ^= static_cast<char>(1 + (seed >> 20) % 255);
            }
            damaged.push_back(bytes); // flipped: whatever still reads, nothing breaks
        }
        for (size_t i = 0; i < damaged.size(); ++i) {
            SCOPED_TRACE(std::string(nameOf(form)) + " copy " + std::to_string(i));
            ArmatureDataManager::destroyInstance();
            // A new file name for each copy, across all three forms, so no path is read twice.
            const std::string name = "damaged" + std::to_string(copy++) + extension;
            ASSERT_TRUE(folder.write(name, damaged[i]));
            LogCapture log;
            manager()->addArmatureFileInfo(folder.file(name));
            // Only the truncated copies have expectations; a flipped copy need only pass through
            // addArmatureFileInfo.
            if (i < truncated) {
                EXPECT_EQ(manager()->getArmatureData("hero"), nullptr);
                EXPECT_EQ(manager()->getAnimationData("hero"), nullptr);
                EXPECT_GT(log.count(), 0u);
            }
        }
    }
}

} // namespace
} // namespace editor::test
