#pragma once
// The fixture of the armature runtime tests: a GL context and a director
// (skins are sprites), a temporary folder on the search paths, sprite frames
// of one colour each, armature data built in code and registered with the
// data manager, and the armature of our own (ArmatureFixture.h) written as
// a JSON data file with a sprite sheet whose frames have colours of their own.

#include "engine/core/Color.h"
#include "engine/editor/armature/Armature.h"
#include "engine/editor/armature/ArmatureAnimation.h"
#include "engine/editor/armature/ArmatureData.h"
#include "engine/editor/armature/ArmatureDataManager.h"
#include "engine/editor/armature/Bone.h"
#include "engine/editor/armature/DisplayManager.h"
#include "engine/editor/armature/Skin.h"
#include "engine/editor/armature/Tween.h"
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

// Armature and animation data of one name, made in code. Frames are added
// in the order given (the readers would sort them).
class ArmatureBuilder {
public:
    explicit ArmatureBuilder(const std::string& name, float version = 1.5f)
        : armature(new ArmatureData()), animation(new AnimationData())
    {
        armature->name = name;
        armature->dataVersion = version;
        animation->name = name;
    }
    ~ArmatureBuilder()
    {
        armature->release();
        animation->release();
    }
    ArmatureBuilder(const ArmatureBuilder&) = delete;
    ArmatureBuilder& operator=(const ArmatureBuilder&) = delete;

    // A bone at rest at (x, y) with sprite displays of the frames named.
    BoneData* bone(const std::string& name, const std::string& parent = "", float x = 0, float y = 0,
                   const std::vector<std::string>& sprites = {})
    {
        auto* data = BoneData::create();
        data->name = name;
        data->parentName = parent;
        data->x = x;
        data->y = y;
        for (const std::string& sprite : sprites) {
            auto* display = SpriteDisplayData::create();
            display->displayName = sprite;
            data->addDisplayData(display);
        }
        armature->addBoneData(data);
        return data;
    }

    // A movement of `duration` frames.
    MovementData* movement(const std::string& name, int duration, int durationTo = 0, bool loop = true,
                           int durationTween = 0)
    {
        auto* data = MovementData::create();
        data->name = name;
        data->duration = duration;
        data->durationTo = durationTo;
        data->durationTween = durationTween;
        data->loop = loop;
        animation->addMovement(data);
        return data;
    }

    // A key frame of `bone` at `index` with offset (x, y), showing `display`.
    static FrameData* key(MovementData* movement, const std::string& bone, int index, float x = 0, float y = 0,
                          int display = 0)
    {
        MovementBoneData* boneMovement = movement->getMovementBoneData(bone);
        if (!boneMovement) {
            boneMovement = MovementBoneData::create();
            boneMovement->name = bone;
            movement->addMovementBoneData(boneMovement);
        }
        auto* frame = FrameData::create();
        frame->frameIndex = index;
        frame->x = x;
        frame->y = y;
        frame->displayIndex = display;
        boneMovement->addFrameData(frame);
        return frame;
    }

    // Key frames of `bone` at 0 and at `last`, whose x offsets are their indices.
    static void ramp(MovementData* movement, const std::string& bone, int last)
    {
        key(movement, bone, 0, 0);
        key(movement, bone, last, static_cast<float>(last));
    }

    // Registers the armature data, and the animation data unless told not to.
    void registerData(bool withAnimation = true) const
    {
        ArmatureDataManager::getInstance()->addArmatureData(armature->name, armature);
        if (withAnimation) {
            ArmatureDataManager::getInstance()->addAnimationData(animation->name, animation);
        }
    }

    ArmatureData* armature;
    AnimationData* animation;
};

class ArmatureRuntimeTest : public e2d::test::DrawFixture {
protected:
    explicit ArmatureRuntimeTest(int size = 64) : DrawFixture(size, size) {}

    void SetUp() override
    {
        DrawFixture::SetUp();
        e2d::FileUtils::getInstance()->setSearchPaths({folder.path()});
    }

    void TearDown() override
    {
        drainPool();
        ArmatureDataManager::destroyInstance();
        DrawFixture::TearDown();
    }

    // A sprite frame of w x h points, all of one colour, in the frame cache.
    static e2d::SpriteFrame* addFrame(const std::string& name, int width, int height, const e2d::Color4B& colour)
    {
        e2d::Texture2D* texture = makeTexture(width, height, [&](int, int) { return colour; });
        e2d::SpriteFrame* frame = e2d::SpriteFrame::createWithTexture(
            texture, e2d::Rect(0, 0, static_cast<float>(width), static_cast<float>(height)), false, e2d::Vec2::ZERO,
            e2d::Size(static_cast<float>(width), static_cast<float>(height)));
        e2d::SpriteFrameCache::getInstance()->addSpriteFrame(frame, name);
        return frame;
    }

    // The hero of ArmatureFixture.h as "<sub-folder>/hero.json", with its
    // sprite sheet: 8 x 8 frames, body red, arm green, head blue. Answers
    // the data file's path.
    std::string writeHero(const std::string& subFolder, const ArmatureSpec& spec = heroArmature())
    {
        const std::string dir = subFolder.empty() ? "" : subFolder + "/";
        EXPECT_TRUE(folder.write(dir + "hero.json", toJsonText(spec)));
        const int width = 24, height = 8;
        std::vector<uint8_t> pixels(static_cast<size_t>(width * height * 4));
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                uint8_t* p = &pixels[static_cast<size_t>((y * width + x) * 4)];
                p[x / 8] = 255; // red, green, blue eighths
                p[3] = 255;
            }
        }
        EXPECT_TRUE(e2d::test::writePng(folder.file(dir + "hero.png"), pixels.data(), width, height));
        e2d::ValueMap frames;
        int column = 0;
        for (const char* frameName : {"hero/body.png", "hero/arm.png", "hero/head.png"}) {
            e2d::ValueMap entry;
            entry["x"] = e2d::Value(8 * column++);
            entry["y"] = e2d::Value(0);
            entry["width"] = e2d::Value(8);
            entry["height"] = e2d::Value(8);
            entry["originalWidth"] = e2d::Value(8);
            entry["originalHeight"] = e2d::Value(8);
            frames[frameName] = e2d::Value(entry);
        }
        e2d::ValueMap sheet;
        sheet["frames"] = e2d::Value(frames);
        EXPECT_TRUE(e2d::FileUtils::getInstance()->writeToFile(sheet, folder.file(dir + "hero.plist")));
        return folder.file(dir + "hero.json");
    }

    // writeHero, loaded through the data manager.
    void loadHero(const std::string& subFolder = "hero", const ArmatureSpec& spec = heroArmature())
    {
        ArmatureDataManager::getInstance()->addArmatureFileInfo(writeHero(subFolder, spec));
    }

    // Steps the armature as its scheduled update would, `frames` times 1/60 s.
    static void step(Armature* armature, int frames = 1, float frameTime = 1.0f / 60.0f)
    {
        for (int i = 0; i < frames; ++i) {
            armature->update(frameTime);
        }
    }

    e2d::test::TempDir folder;
};

} // namespace editor::test
