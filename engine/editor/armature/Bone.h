#pragma once
// Bone: one bone of an armature. Its transform combines its rest transform
// (BoneData), the animated offset its tween writes (tweenData), its own node
// properties (position, scale, skews and rotation skews set on the bone) and
// its parent bone's world transform; the result, in the armature's space,
// is worldTransform. It shows at most one display at a time (a skin, a
// nested armature or a particle system), kept by its display manager.
//
// Every bone is a scene-graph child of its armature; the bone tree is kept
// apart, in each bone's list of child bones, and a bone updates its child
// bones after itself. The armature draws the bones' displays; bones are
// never visited on their own.
//
// create() answers an autoreleased bone. A bone retains its bone data, its
// child bones and its nested armature, owns its tween, tween data, world
// record and display manager, and refers to its armature and parent bone
// without retaining them. Main thread only.

#include "engine/core/BlendFunc.h"
#include "engine/core/Mat4.h"
#include "engine/core/Vector.h"
#include "engine/scene/Node.h"

#include <string>

namespace editor {

class Armature;
class BaseData;
class BoneData;
class ColliderDetector;
class DisplayManager;
class FrameData;
class Tween;

class Bone : public e2d::Node {
public:
    // Autoreleased; null when init fails.
    static Bone* create();
    static Bone* create(const std::string& name);

    ~Bone() override;

    // --- Node --------------------------------------------------------------------------
    // Reorders only when the value changes.
    void setLocalZOrder(int localZOrder) override;
    // Recomputes the world transform when it is dirty (or the parent's
    // changed), updates the shown display, then the child bones.
    void update(float delta) override;
    // The armature's node-to-world transform after worldTransform.
    e2d::Mat4 getNodeToWorldTransform() const override;
    // The bone's own opacity and colour stay opaque white: the display shows
    // the armature's, times the tween data's.
    void updateDisplayedOpacity(uint8_t parentOpacity) override;
    void updateDisplayedColor(const e2d::Color3B& parentColor) override;
    bool init() override { return init(""); }

    // --- its own -------------------------------------------------------------------------
    // Names the bone and makes a fresh tween, tween data, display manager,
    // world record and empty bone data.
    virtual bool init(const std::string& name);
    virtual void setTransformDirty(bool dirty) { _boneTransformDirty = dirty; }
    virtual bool isTransformDirty() const { return _boneTransformDirty; }
    // A copy of worldTransform (bone to armature).
    virtual e2d::Mat4 getNodeToArmatureTransform() const { return _worldTransform; }
    // The shown display's collider detector, or null.
    virtual ColliderDetector* getColliderDetector() const;
    // Retains the data; takes its name and z order and rebuilds the displays.
    virtual void setBoneData(BoneData* boneData);
    virtual BoneData* getBoneData() const { return _boneData; }
    // Also points the tween at the armature's player and picks up the
    // armature's data version and parent bone. Not retained.
    virtual void setArmature(Armature* armature);
    virtual Armature* getArmature() const { return _armature; }
    // The nested armature shown as this bone's display (retained).
    virtual void setChildArmature(Armature* childArmature);
    virtual Armature* getChildArmature() const { return _childArmature; }
    virtual DisplayManager* getDisplayManager() const { return _displayManager; }
    // Keep the display when a movement has no key frames for this bone.
    virtual void setIgnoreMovementBoneData(bool ignore) { _ignoreMovementBoneData = ignore; }
    virtual bool isIgnoreMovementBoneData() const { return _ignoreMovementBoneData; }
    virtual bool getIgnoreMovementBoneData() const { return _ignoreMovementBoneData; }
    // Marks the blend function changed when it differs.
    virtual void setBlendFunc(const e2d::BlendFunc& blendFunc);
    virtual const e2d::BlendFunc& getBlendFunc() const { return _blendFunc; }
    virtual void setBlendDirty(bool dirty) { _blendDirty = dirty; }
    virtual bool isBlendDirty() const { return _blendDirty; }
    // The animated offset (and colour) the tween writes.
    virtual FrameData* getTweenData() const { return _tweenData; }
    // The combined transform record of the last update.
    virtual BaseData* getWorldInfo() const { return _worldInfo; }

    // Adopts a child bone (retained) unless it is a child already.
    void addChildBone(Bone* child);
    // Releases a child bone, which then shows nothing; with `recursion` its
    // own child bones are released from it first, down the whole sub-tree.
    void removeChildBone(Bone* child, bool recursion);
    // Leaves the parent bone, if any.
    void removeFromParent(bool recursion);
    const e2d::Vector<Bone*>& getChildBones() const { return _childBones; }
    void setParentBone(Bone* parent) { _parentBone = parent; }
    Bone* getParentBone() const { return _parentBone; }
    Tween* getTween() const { return _tween; }
    // The local z order from the tween data's (and, from data version 0.3
    // on, the bone data's).
    void updateZOrder();
    // The shown display's node and type (DisplayType), through the display manager.
    e2d::Node* getDisplayRenderNode() const;
    int getDisplayRenderNodeType() const;
    // Shows display `index` (negative: none); with `force` key frames stop
    // changing it.
    void changeDisplayWithIndex(int index, bool force);
    const e2d::Mat4& getWorldTransform() const { return _worldTransform; }
    // The bone showing this bone's armature, when it is nested.
    Bone* getArmatureParentBone() const { return _armatureParentBone; }
    float getDataVersion() const { return _dataVersion; }

    using e2d::Node::removeFromParent;

protected:
    Bone() = default;

    // Gives the shown display the displayed colour and opacity times the
    // tween data's.
    void updateColor() override;
    // Places worldInfo in the parent's space.
    void applyParentTransform(Bone* parent);

    BoneData* _boneData = nullptr;
    Armature* _armature = nullptr;
    Armature* _childArmature = nullptr;
    DisplayManager* _displayManager = nullptr;
    bool _ignoreMovementBoneData = false;
    e2d::BlendFunc _blendFunc = e2d::BlendFunc::ALPHA_PREMULTIPLIED;
    bool _blendDirty = false;
    Tween* _tween = nullptr;
    FrameData* _tweenData = nullptr;
    Bone* _parentBone = nullptr;
    bool _boneTransformDirty = true;
    e2d::Mat4 _worldTransform;
    BaseData* _worldInfo = nullptr;
    Bone* _armatureParentBone = nullptr;
    float _dataVersion = 0.0f;
    e2d::Vector<Bone*> _childBones;

    friend class Armature;
    friend class Tween;
};

} // namespace editor
