/*
 * Implements the factories, copies, difference arithmetic and container access of the armature
 * data records. Every create() goes through one helper that allocates without throwing and
 * autoreleases, so a failed allocation yields null. BaseData::subtract turns two key frames into
 * the per-field difference that a tween interpolates over, with optional skew wrapping and
 * whole-turn rotation. The add and get methods wrap the engine's retaining Vector and Map, and
 * index lookups are bounds-checked by a shared helper.
 */
#include "engine/editor/armature/ArmatureData.h"

#include <cmath>
#include <new>

namespace editor {
namespace {

constexpr double kPi = 3.14159265358979323846;
// A whole turn as the wrapping adds and subtracts it.
constexpr float kTwoPiFloat = 6.2831855f;

// The body of the create() factories.
template <class T>
T* createAutoreleased()
{
    // On allocation failure the null is returned without autorelease, so callers of every create()
    // must check the result.
    T* object = new (std::nothrow) T();
    if (object) {
        object->autorelease();
    }
    return object;
}

// A skew difference wrapped into [-pi, pi].
float wrapAngle(float angle)
{
    // Example: a skew difference of 4.0 (from 0.5 to 4.5) becomes 4.0 - 6.283 = -2.283, the
    // shorter way round.
    if (angle > kPi) {
        angle -= kTwoPiFloat;
    }
    if (angle < -kPi) {
        angle += kTwoPiFloat;
    }
    return angle;
}

template <class T>
T* elementAt(const e2d::Vector<T*>& list, int index)
{
    // A negative or past-the-end index answers null instead of reaching Vector::at, so
    // getDisplayData(-1) is null.
    return index >= 0 && index < list.size() ? list.at(index) : nullptr;
}

} // namespace

// ---- BaseData -------------------------------------------------------------------

BaseData* BaseData::create()
{
    return createAutoreleased<BaseData>();
}

// This covers the BaseData fields only. A derived record's own fields are handled by its override,
// since copy is virtual.
void BaseData::copy(const BaseData* other)
{
    x = other->x;
    y = other->y;
    zOrder = other->zOrder;
    scaleX = other->scaleX;
    scaleY = other->scaleY;
    skewX = other->skewX;
    skewY = other->skewY;
    tweenRotate = other->tweenRotate;
    useColorInfo = other->useColorInfo;
    a = other->a;
    r = other->r;
    g = other->g;
    b = other->b;
}

// Only position, scale, skew and colour are rewritten. zOrder and tweenRotate of this object keep
// their values.
void BaseData::subtract(const BaseData* from, const BaseData* to, bool limit)
{
    x = to->x - from->x;
    y = to->y - from->y;
    scaleX = to->scaleX - from->scaleX;
    scaleY = to->scaleY - from->scaleY;
    skewX = to->skewX - from->skewX;
    skewY = to->skewY - from->skewY;

    // Colour is differenced when any of the three carries colour info, so a tween from an
    // uncoloured frame to a coloured one still fades. Example: default alpha 255 to 128 gives a =
    // -127.
    if (useColorInfo || from->useColorInfo || to->useColorInfo) {
        a = to->a - from->a;
        r = to->r - from->r;
        g = to->g - from->g;
        b = to->b - from->b;
        useColorInfo = true;
    } else {
        a = r = g = b = 0;
        useColorInfo = false;
    }

    if (limit) {
        skewX = wrapAngle(skewX);
        skewY = wrapAngle(skewY);
    }
    // This applies whether or not limit is set. Example: tweenRotate 1 on `to` adds 2 pi (about
    // 6.283) to skewX and takes it from skewY, the same opposite signs Bone::update gives node
    // rotation.
    if (to->tweenRotate != 0.0f) {
        skewX = static_cast<float>(skewX + 2 * kPi * to->tweenRotate);
        skewY = static_cast<float>(skewY - 2 * kPi * to->tweenRotate);
    }
}

void BaseData::setColor(const e2d::Color4B& color)
{
    r = color.r;
    g = color.g;
    b = color.b;
    a = color.a;
}

e2d::Color4B BaseData::getColor() const
{
    // Each int channel is converted to a byte modulo 256, so 256 becomes 0 and -1 becomes 255.
    return e2d::Color4B(static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b),
                        static_cast<uint8_t>(a));
}

// ---- displays -------------------------------------------------------------------

DisplayData* DisplayData::create()
{
    return createAutoreleased<DisplayData>();
}

void DisplayData::copy(const DisplayData* other)
{
    displayName = other->displayName;
    displayType = other->displayType;
}

SpriteDisplayData* SpriteDisplayData::create()
{
    return createAutoreleased<SpriteDisplayData>();
}

void SpriteDisplayData::copy(const DisplayData* other)
{
    DisplayData::copy(other);
    // When `other` is not a sprite display, only name and type are taken and skinData keeps its
    // values.
    if (const auto* sprite = dynamic_cast<const SpriteDisplayData*>(other)) {
        skinData.copy(&sprite->skinData);
    }
}

ArmatureDisplayData* ArmatureDisplayData::create()
{
    return createAutoreleased<ArmatureDisplayData>();
}

ParticleDisplayData* ParticleDisplayData::create()
{
    return createAutoreleased<ParticleDisplayData>();
}

// ---- bones and armatures --------------------------------------------------------

BoneData* BoneData::create()
{
    return createAutoreleased<BoneData>();
}

void BoneData::addDisplayData(DisplayData* displayData)
{
    displayDataList.pushBack(displayData);
}

DisplayData* BoneData::getDisplayData(int index) const
{
    return elementAt(displayDataList, index);
}

ArmatureData* ArmatureData::create()
{
    return createAutoreleased<ArmatureData>();
}

void ArmatureData::addBoneData(BoneData* boneData)
{
    if (boneData) {
        // The key is the bone's name at insertion time, so renaming the bone later does not move
        // its entry.
        boneDataDic.insert(boneData->name, boneData);
    }
}

BoneData* ArmatureData::getBoneData(const std::string& boneName) const
{
    return boneDataDic.at(boneName);
}

// ---- key frames and movements ---------------------------------------------------

FrameData* FrameData::create()
{
    return createAutoreleased<FrameData>();
}

void FrameData::copy(const BaseData* other)
{
    BaseData::copy(other);
    // From a plain BaseData only the base fields change; duration, easing, display and blend keep
    // their values.
    if (const auto* frame = dynamic_cast<const FrameData*>(other)) {
        duration = frame->duration;
        displayIndex = frame->displayIndex;
        tweenEasing = frame->tweenEasing;
        easingParams = frame->easingParams;
        blendFunc = frame->blendFunc;
        tweenEnabled = frame->tweenEnabled;
    }
}

MovementBoneData* MovementBoneData::create()
{
    return createAutoreleased<MovementBoneData>();
}

void MovementBoneData::addFrameData(FrameData* frameData)
{
    frameList.pushBack(frameData);
}

FrameData* MovementBoneData::getFrameData(int index) const
{
    return elementAt(frameList, index);
}

MovementData* MovementData::create()
{
    return createAutoreleased<MovementData>();
}

void MovementData::addMovementBoneData(MovementBoneData* movementBoneData)
{
    if (movementBoneData) {
        movementBoneDataDic.insert(movementBoneData->name, movementBoneData);
    }
}

MovementBoneData* MovementData::getMovementBoneData(const std::string& boneName) const
{
    return movementBoneDataDic.at(boneName);
}

AnimationData* AnimationData::create()
{
    return createAutoreleased<AnimationData>();
}

void AnimationData::addMovement(MovementData* movementData)
{
    if (movementData) {
        movementDataDic.insert(movementData->name, movementData);
        // The name is appended even when it already exists. Because of this, movementNames can be
        // longer than getMovementCount(), which counts map entries.
        movementNames.push_back(movementData->name);
    }
}

MovementData* AnimationData::getMovement(const std::string& movementName) const
{
    return movementDataDic.at(movementName);
}

// ---- textures -------------------------------------------------------------------

ContourData* ContourData::create()
{
    return createAutoreleased<ContourData>();
}

TextureData* TextureData::create()
{
    return createAutoreleased<TextureData>();
}

void TextureData::addContourData(ContourData* contourData)
{
    contourDataList.pushBack(contourData);
}

ContourData* TextureData::getContourData(int index) const
{
    return elementAt(contourDataList, index);
}

} // namespace editor
