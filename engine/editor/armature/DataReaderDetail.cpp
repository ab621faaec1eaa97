/*
 * Decoders call appendKeyFrame for each frame they decode and finishKeyFrames once per bone. The
 * register functions hand finished records to the data manager under the file's name.
 * newDisplayData and sheetBaseName serve display and sprite-sheet entries.
 */
#include "engine/editor/armature/DataReaderDetail.h"

#include "engine/core/Utils.h"
#include "engine/editor/armature/ArmatureDataManager.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <new>
#include <vector>

namespace editor::detail {
namespace {

constexpr double kPi = 3.14159265358979323846;

// One skew field of every frame unwrapped, from the last frame back.
template <class Field>
void unwrap(const e2d::Vector<FrameData*>& frames, Field field)
{
    // Frame j-1 is adjusted against frame j, which may already be adjusted, so corrections carry
    // back to the first frame. With fewer than two frames nothing runs. For example, skews 3.0
    // then -3.0 step by -6.0, below -pi, so the first becomes 3.0 - 2pi ≈ -3.283 and the step is
    // then about 0.283.
    for (ssize_t j = frames.size() - 1; j > 0; --j) {
        float& previous = field(frames.at(j - 1));
        const double step = static_cast<double>(field(frames.at(j))) - previous;
        if (step < -kPi || step > kPi) {
            previous = static_cast<float>(previous + (step < 0 ? -2 * kPi : 2 * kPi));
        }
    }
}

} // namespace

int saturatingAdd(int a, int b)
{
    // The sum is taken in 64 bits so it cannot overflow before clamping; INT_MAX + 1 gives
    // INT_MAX.
    const int64_t sum = int64_t{a} + b;
    return sum > INT_MAX ? INT_MAX : sum < INT_MIN ? INT_MIN : static_cast<int>(sum);
}

void registerArmature(ArmatureData* armature, const DataReadContext& context)
{
    if (armature) {
        ArmatureDataManager::getInstance()->addArmatureData(armature->name, armature, context.filename);
        armature->release();
    }
}

void registerAnimation(AnimationData* animation, const DataReadContext& context)
{
    if (animation) {
        ArmatureDataManager::getInstance()->addAnimationData(animation->name, animation, context.filename);
        animation->release();
    }
}

void registerTexture(TextureData* texture, const DataReadContext& context)
{
    if (texture) {
        ArmatureDataManager::getInstance()->addTextureData(texture->name, texture, context.filename);
        texture->release();
    }
}

void appendKeyFrame(MovementBoneData* bone, FrameData* frame, float version)
{
    bone->addFrameData(frame);
    if (version < kVersionOffsetTransforms) {
        // For example, frames of durations 3 and 2 get indices 0 and 3, and the bone's duration
        // ends at 5.
        frame->frameIndex = e2d::utils::truncateToInt(bone->duration);
        bone->duration += static_cast<float>(frame->duration);
    }
    frame->release();
}

void finishKeyFrames(MovementBoneData* bone, bool unwrapAngles, bool closingFrame)
{
    e2d::Vector<FrameData*>& frames = bone->frameList;
    // The key-frame walks of the players expect ascending indices.
    std::vector<FrameData*> ordered(frames.begin(), frames.end());
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const FrameData* a, const FrameData* b) { return a->frameIndex < b->frameIndex; });
    if (!std::equal(ordered.begin(), ordered.end(), frames.begin())) {
        e2d::Vector<FrameData*> sorted;
        for (FrameData* frame : ordered) {
            sorted.pushBack(frame);
        }
        frames = std::move(sorted);
    }

    if (unwrapAngles) {
        unwrap(frames, [](FrameData* frame) -> float& { return frame->skewX; });
        unwrap(frames, [](FrameData* frame) -> float& { return frame->skewY; });
    }

    if (closingFrame && !frames.empty()) {
        // The copy takes the last frame's values at index truncate(duration), 5 in the example
        // above, so the span from the last key to the bone's end has a frame at each side.
        auto* closing = new (std::nothrow) FrameData();
        if (closing) {
            closing->copy(frames.back());
            closing->frameIndex = e2d::utils::truncateToInt(bone->duration);
            bone->addFrameData(closing);
            closing->release();
        }
    }
}

DisplayData* newDisplayData(int type)
{
    DisplayData* display = nullptr;
    switch (type) {
    case kDisplayArmature: display = new (std::nothrow) ArmatureDisplayData(); break;
    case kDisplayParticle: display = new (std::nothrow) ParticleDisplayData(); break;
    // Unknown types get a sprite record but keep their own displayType.
    default: display = new (std::nothrow) SpriteDisplayData(); break;
    }
    if (display) {
        display->displayType = type;
    }
    return display;
}

std::string sheetBaseName(const std::string& entry)
{
    // For example, "sheets/hero.plist" gives "sheets/hero".
    const size_t dot = entry.rfind('.');
    return dot == std::string::npos ? entry : entry.substr(0, dot);
}

} // namespace editor::detail
