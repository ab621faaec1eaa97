// Skeletal armatures: 100 armatures of 30 bones each (a tree three bones
// wide, every bone showing an 8-pixel skin), all playing one looping
// movement whose key frames move, turn and scale every bone, in a running
// scene on a headless 1136 x 640 GL view. Each frame first updates every
// armature by 1/60 s (the animation players, the tweens, the bones' world
// transforms and their skins), then draws the scene (visit, render,
// glFinish), each half timed on its own. After a warm-up, 300 frames are
// timed; the figures are the mean cost per bone of the update, of the
// drawing and of the visit alone (the engine's share of the drawing: the
// rest is the GL driver's), the mean and maximum frame halves and the draw
// calls of a frame. No target is set.

#include "bench/support/BenchMain.h"
#include "bench/support/FrameLoops.h"

#include "engine/core/AutoreleasePool.h"
#include "engine/core/Log.h"
#include "engine/editor/armature/Armature.h"
#include "engine/editor/armature/ArmatureAnimation.h"
#include "engine/editor/armature/ArmatureData.h"
#include "engine/editor/armature/ArmatureDataManager.h"
#include "engine/platform/linux/GLViewImpl.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture2D.h"
#include "engine/scene/Director.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SpriteFrame.h"
#include "engine/scene/SpriteFrameCache.h"

#include <GLES2/gl2.h>

#include <chrono>
#include <string>
#include <vector>

namespace e2d::bench {
namespace {

constexpr int kWidth = 1136;
constexpr int kHeight = 640;
constexpr int kArmatures = 100;
constexpr int kBones = 30;
constexpr int kColumns = 10;
constexpr int kMovementFrames = 60;
constexpr float kStep = 1.0f / 60.0f;
constexpr int kWarmUpFrames = 30;
constexpr int kMeasuredFrames = 300;
const char* const kName = "armature_100x30";
const char* const kFrameName = "bench/limb.png";

// The armature "runner": bone i hangs under bone (i - 1) / 3, each showing
// the limb frame; the movement "run" swings, shifts and stretches every bone.
void registerRunner()
{
    auto* armature = editor::ArmatureData::create();
    armature->name = "runner";
    armature->dataVersion = 1.5f;
    auto* animation = editor::AnimationData::create();
    animation->name = "runner";
    auto* run = editor::MovementData::create();
    run->name = "run";
    run->duration = kMovementFrames;
    run->durationTween = kMovementFrames;
    run->loop = true;

    for (int i = 0; i < kBones; ++i) {
        auto* bone = editor::BoneData::create();
        bone->name = "b" + std::to_string(i);
        bone->parentName = i == 0 ? "" : "b" + std::to_string((i - 1) / 3);
        bone->x = i == 0 ? 0 : static_cast<float>(8 * ((i - 1) % 3) - 8);
        bone->y = i == 0 ? 0 : 7;
        auto* display = editor::SpriteDisplayData::create();
        display->displayName = kFrameName;
        bone->addDisplayData(display);
        armature->addBoneData(bone);

        auto* frames = editor::MovementBoneData::create();
        frames->name = bone->name;
        for (int key = 0; key < 3; ++key) {
            auto* frame = editor::FrameData::create();
            frame->frameIndex = key * kMovementFrames / 2 - (key == 2 ? 1 : 0);
            frame->x = key == 1 ? 2.0f : 0.0f;
            frame->skewX = key == 1 ? 0.3f + 0.01f * i : 0.0f;
            frame->skewY = -frame->skewX;
            frame->scaleX = key == 1 ? 1.2f : 1.0f;
            frame->tweenEasing = key == 0 ? 3 : 0; // sine in-out, then linear
            frames->addFrameData(frame);
        }
        run->addMovementBoneData(frames);
    }
    animation->addMovement(run);
    editor::ArmatureDataManager* manager = editor::ArmatureDataManager::getInstance();
    manager->addArmatureData("runner", armature);
    manager->addAnimationData("runner", animation);
}

void addLimbFrame(Texture2D* texture)
{
    SpriteFrame* frame = SpriteFrame::createWithTexture(texture, Rect(0, 0, 8, 8), false, Vec2::ZERO, Size(8, 8));
    SpriteFrameCache::getInstance()->addSpriteFrame(frame, kFrameName);
}

int measure()
{
    registerRunner();
    Director* director = Director::getInstance();
    Scene* scene = Scene::create();
    scene->retain(); // the frames drain the pool
    std::vector<editor::Armature*> armatures;
    for (int i = 0; i < kArmatures; ++i) {
        editor::Armature* armature = editor::Armature::create("runner");
        if (!armature || armature->getBoneDic().size() != kBones) {
            log("bench_armature: the armature was not built");
            scene->release();
            return 1;
        }
        armature->setPosition(60.0f + 110.0f * static_cast<float>(i % kColumns),
                              40.0f + 60.0f * static_cast<float>(i / kColumns));
        // A different phase for each, as in a crowd.
        armature->getAnimation()->play("run", 0, 1);
        armature->getAnimation()->gotoAndPlay(i % (kMovementFrames - 1));
        scene->addChild(armature);
        armatures.push_back(armature);
    }
    Renderer* renderer = director->getRenderer();

    Times updates, visits, draws;
    for (int frame = 0; frame < kWarmUpFrames + kMeasuredFrames; ++frame) {
        const auto start = std::chrono::steady_clock::now();
        for (editor::Armature* armature : armatures) {
            armature->update(kStep);
        }
        const auto updated = std::chrono::steady_clock::now();
        renderer->clear();
        renderer->setDrawnBatches(0);
        const auto cleared = std::chrono::steady_clock::now();
        scene->visit(renderer, Mat4::IDENTITY, 0);
        const auto visited = std::chrono::steady_clock::now();
        renderer->render();
        glFinish();
        const auto drawn = std::chrono::steady_clock::now();
        if (frame >= kWarmUpFrames) {
            updates.frames.push_back(millis(updated - start));
            visits.frames.push_back(millis(visited - cleared));
            draws.frames.push_back(millis(drawn - updated));
        }
        PoolManager::getInstance()->getCurrentPool()->clear();
    }

    const double bones = static_cast<double>(kArmatures) * kBones;
    const std::string name = kName;
    report(name + ".update_per_bone", updates.mean() * 1e6 / bones, "ns");
    report(name + ".draw_per_bone", draws.mean() * 1e6 / bones, "ns");
    // The engine's share of the drawing: queuing the skins' quads.
    report(name + ".visit_per_bone", visits.mean() * 1e6 / bones, "ns");
    report(name + ".mean_update_frame", updates.mean(), "ms");
    report(name + ".max_update_frame", updates.max(), "ms");
    report(name + ".mean_draw_frame", draws.mean(), "ms");
    report(name + ".max_draw_frame", draws.max(), "ms");
    report(name + ".draw_calls", static_cast<double>(renderer->getDrawnBatches()), "count");
    scene->release();
    return 0;
}

} // namespace
} // namespace e2d::bench

int main()
{
    using namespace e2d;
    Director* director = Director::getInstance();
    GLViewImpl* view = GLViewImpl::createHeadless("bench_armature", Rect(0, 0, bench::kWidth, bench::kHeight));
    if (!view) {
        log("bench_armature: no headless GL view");
        return 1;
    }
    director->setOpenGLView(view);

    int status = 1;
    auto* texture = new Texture2D();
    const std::vector<uint8_t> pixels(8 * 8 * 4, 255);
    if (texture->initWithData(pixels.data(), static_cast<ssize_t>(pixels.size()), PixelFormat::RGBA8888, 8, 8,
                              Size(8, 8))) {
        bench::addLimbFrame(texture);
        status = bench::measure();
    } else {
        log("bench_armature: texture upload failed");
    }
    view->makeCurrent();
    texture->release();
    PoolManager::getInstance()->getCurrentPool()->clear();
    editor::ArmatureDataManager::destroyInstance();
    Director::destroyInstance();
    PoolManager::getInstance()->getCurrentPool()->clear();
    return status;
}
