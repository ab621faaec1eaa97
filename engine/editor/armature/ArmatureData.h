#pragma once
// The data model of skeletal armatures, as the armature readers build it and
// the armature runtime reads it: an armature is a set of bones (rest
// transform, parent, displays); an animation is a set of movements, each
// holding per bone a list of key frames (FrameData); a texture gives a
// sprite's pivot and its collision contours.
//
// Plain reference-counted records with public fields. A container (Vector or
// Map) retains what it holds; the add operations retain, the get operations
// answer borrowed pointers (null for a name or index that is not there).
// create() answers an autoreleased object; a reader that allocates with new
// holds the one reference and releases it after handing the object to its
// container. Angles are radians, positions points. Main thread only.

#include "engine/core/BlendFunc.h"
#include "engine/core/Color.h"
#include "engine/core/Map.h"
#include "engine/core/Ref.h"
#include "engine/core/Vec2.h"
#include "engine/core/Vector.h"

#include <string>
#include <vector>

namespace editor {

// What a bone display shows.
enum DisplayType : int {
    kDisplaySprite = 0,
    kDisplayArmature = 1,
    kDisplayParticle = 2,
    kDisplayNone = 3,
};

// Editor data versions at which reading or playing changes; each is a
// strict "below" test.
// Below: key frames carry durations (no start index) and a sprite display
// takes the bone's rest transform; from it on, key-frame and display
// transforms are offsets from the bone's rest transform.
constexpr float kVersionOffsetTransforms = 0.3f;
// Below: the skews of successive key frames are unwrapped after reading.
constexpr float kVersionRotationRange = 1.0f;
// Below: a node's colour is its first member instead of its "color" member.
constexpr float kVersionColorMember = 1.1f;

// The transform and colour of a bone at rest or at a key frame.
class BaseData : public e2d::Ref {
public:
    static BaseData* create();

    // Takes every field of `other`.
    virtual void copy(const BaseData* other);
    // Becomes `to` minus `from` (position, skews, scales, and the colour when
    // any of the three has colour information). With `limit`, skew
    // differences are wrapped into [-pi, pi]; then `to`'s whole turns
    // (tweenRotate) are added to skew x and taken from skew y.
    virtual void subtract(const BaseData* from, const BaseData* to, bool limit);
    // Takes r, g, b, a from the colour's bytes.
    virtual void setColor(const e2d::Color4B& color);
    // The channels, each truncated to a byte.
    virtual e2d::Color4B getColor() const;

    float x = 0.0f;
    float y = 0.0f;
    int zOrder = 0;
    float skewX = 0.0f;
    float skewY = 0.0f;
    float scaleX = 1.0f;
    float scaleY = 1.0f;
    // Whole turns subtract() adds when this object is the target.
    float tweenRotate = 0.0f;
    // The channels below are meaningful.
    bool useColorInfo = false;
    int a = 255;
    int r = 255;
    int g = 255;
    int b = 255;
};

// One display of a bone; a bare object shows nothing.
class DisplayData : public e2d::Ref {
public:
    static DisplayData* create();

    // Takes the other's name and type.
    virtual void copy(const DisplayData* other);

    int displayType = kDisplayNone;
    std::string displayName;
};

// A sprite frame (named by displayName) with the skin's own transform.
class SpriteDisplayData : public DisplayData {
public:
    static SpriteDisplayData* create();

    SpriteDisplayData() { displayType = kDisplaySprite; }

    // Also takes the skin transform of another sprite display.
    void copy(const DisplayData* other) override;

    BaseData skinData;
};

// A nested armature, named by displayName.
class ArmatureDisplayData : public DisplayData {
public:
    static ArmatureDisplayData* create();

    ArmatureDisplayData() { displayType = kDisplayArmature; }
};

// A particle system; displayName is the path of its property list.
class ParticleDisplayData : public DisplayData {
public:
    static ParticleDisplayData* create();

    ParticleDisplayData() { displayType = kDisplayParticle; }
};

// A bone: its rest transform, name, parent (empty for a root bone) and
// displays (index i is display index i).
class BoneData : public BaseData {
public:
    static BoneData* create();

    virtual bool init() { return true; }
    // Appends and retains.
    void addDisplayData(DisplayData* displayData);
    // Null when the index names no display.
    DisplayData* getDisplayData(int index) const;

    std::string name;
    std::string parentName;
    e2d::Vector<DisplayData*> displayDataList;
};

class ArmatureData : public e2d::Ref {
public:
    static ArmatureData* create();

    virtual bool init() { return true; }
    // Under the bone's name; a second bone of one name replaces the first.
    void addBoneData(BoneData* boneData);
    BoneData* getBoneData(const std::string& boneName) const;

    std::string name;
    e2d::Map<std::string, BoneData*> boneDataDic;
    float dataVersion = 0.1f;
};

// One key frame of a bone: its transform and colour (the BaseData part) and
// what happens from it on.
class FrameData : public BaseData {
public:
    static FrameData* create();

    // BaseData::copy; from another key frame also its duration, display,
    // easing (with its own copy of the parameters), blend function and tween
    // flag -- not its frame index or names.
    void copy(const BaseData* other) override;

    // Start of the key frame, in frames from the movement's start.
    int frameIndex = 0;
    // Frames.
    int duration = 1;
    // Easing code used when tweening from this frame.
    int tweenEasing = 0;
    // Easing parameters (getEasingParams() for the curve functions).
    std::vector<float> easingParams;
    bool tweenEnabled = true;
    // Display of the bone from this frame on; negative hides it.
    int displayIndex = 0;
    e2d::BlendFunc blendFunc = e2d::BlendFunc::ALPHA_PREMULTIPLIED;
    std::string eventName;
    // Movement to play on a nested armature.
    std::string movementName;
    std::string soundName;
    std::string soundEffectName;

    int getEasingParamCount() const { return static_cast<int>(easingParams.size()); }
    // Null when there are none.
    const float* getEasingParams() const { return easingParams.empty() ? nullptr : easingParams.data(); }
};

// The key frames of one bone in one movement, in time order.
class MovementBoneData : public e2d::Ref {
public:
    static MovementBoneData* create();

    virtual bool init() { return true; }
    // Appends and retains.
    void addFrameData(FrameData* frameData);
    // Null when the index names no frame.
    FrameData* getFrameData(int index) const;

    float delay = 0.0f;
    float scale = 1.0f;
    // Frames.
    float duration = 0.0f;
    // The bone's name.
    std::string name;
    e2d::Vector<FrameData*> frameList;
};

// One movement (clip) of an armature.
class MovementData : public e2d::Ref {
public:
    static MovementData* create();

    // Under its name.
    void addMovementBoneData(MovementBoneData* movementBoneData);
    MovementBoneData* getMovementBoneData(const std::string& boneName) const;

    std::string name;
    // Frames.
    int duration = 0;
    float scale = 1.0f;
    // Frames of blending in from the current pose.
    int durationTo = 0;
    // Frames of one pass.
    int durationTween = 0;
    bool loop = true;
    int tweenEasing = 0;
    e2d::Map<std::string, MovementBoneData*> movementBoneDataDic;
};

// The movements of one armature, with their names in the order added.
class AnimationData : public e2d::Ref {
public:
    static AnimationData* create();

    // Under its name, and its name appended to movementNames (a repeated
    // name replaces the movement and is listed twice).
    void addMovement(MovementData* movementData);
    MovementData* getMovement(const std::string& movementName) const;
    int getMovementCount() const { return static_cast<int>(movementDataDic.size()); }

    std::string name;
    e2d::Map<std::string, MovementData*> movementDataDic;
    std::vector<std::string> movementNames;
};

// One collision polygon.
class ContourData : public e2d::Ref {
public:
    static ContourData* create();

    virtual bool init() { return true; }
    virtual void addVertex(const e2d::Vec2& vertex) { vertexList.push_back(vertex); }

    std::vector<e2d::Vec2> vertexList;
};

// One texture (sprite frame) of an armature: its pivot as a fraction of its
// size (the sprite's anchor point) and its collision contours.
class TextureData : public e2d::Ref {
public:
    static TextureData* create();

    virtual bool init() { return true; }
    // Appends and retains.
    void addContourData(ContourData* contourData);
    // Null when the index names no contour.
    ContourData* getContourData(int index) const;

    float height = 0.0f;
    float width = 0.0f;
    float pivotX = 0.5f;
    float pivotY = 0.5f;
    std::string name;
    e2d::Vector<ContourData*> contourDataList;
};

} // namespace editor
