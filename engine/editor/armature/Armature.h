#pragma once
// Armature: a skeletal armature, a node that owns a tree of bones built from
// the armature data registered under its name with the data manager, and an
// animation player that plays the movements of the animation data of the
// same name. It updates its whole skeleton once a frame while it is in the
// running scene, and draws its bones' displays itself, in child order, in
// its own space: skins as quads already transformed into the armature's
// space, nested armatures through their own bones, other displays visited.
//
// The node sits with its data's origin at its position; its content size is
// the bounding box of the bones' displays and moving the anchor point moves
// the skeleton against that origin.
//
// create() answers an autoreleased armature. The armature retains its bones
// (by name, as top-level bones and as children) and its armature data, and
// owns its player. Main thread only.

#include "engine/core/BlendFunc.h"
#include "engine/core/Map.h"
#include "engine/core/Vector.h"
#include "engine/scene/BlendProtocol.h"
#include "engine/scene/Node.h"

#include <string>
#include <vector>

namespace editor {

class ArmatureAnimation;
class ArmatureData;
class Bone;

class Armature : public e2d::Node, public e2d::BlendProtocol {
public:
    // The name, and the name of the data registered, of an armature made
    // without a name.
    static constexpr const char* kNewArmatureName = "new_armature";

    // An empty armature, registered as "new_armature"; null when init fails.
    static Armature* create();
    // The armature of the registered data `name`, shown by `parentBone`
    // when not null.
    static Armature* create(const std::string& name, Bone* parentBone = nullptr);

    ~Armature() override;

    // --- Node --------------------------------------------------------------------------
    // Moves the skeleton against the data's origin.
    void setAnchorPoint(const e2d::Vec2& point) override;
    // Anchor point times content size, without the origin's offset.
    const e2d::Vec2& getAnchorPointInPoints() const override { return _realAnchorPointInPoints; }
    // Also (un)schedules the per-frame update.
    void onEnter() override;
    void onExit() override;
    void draw(e2d::Renderer* renderer, const e2d::Mat4& transform, uint32_t flags) override;
    // Loads the director's model-view stack with this node's transform
    // around draw; bones are not visited separately.
    void visit(e2d::Renderer* renderer, const e2d::Mat4& parentTransform, uint32_t parentFlags) override;
    // The bones' display boxes merged, in the parent's space.
    e2d::Rect getBoundingBox() const override;
    // Plays the animation, then updates every bone.
    void update(float delta) override;
    // Notes a transform change for the bones' displays.
    const e2d::Mat4& getNodeToParentTransform() const override;
    bool init() override { return init(""); }

    // --- its own -------------------------------------------------------------------------
    // Rebuilds the bones and the player from the data registered under
    // `name`; "" makes an empty armature registered as "new_armature".
    // Missing data is logged and gives an empty armature. True.
    virtual bool init(const std::string& name);
    virtual bool init(const std::string& name, Bone* parentBone);
    // Puts the bone under the bone named `parentName` (top-level when there
    // is none), registers it by name and adds it as a child node.
    virtual void addBone(Bone* bone, const std::string& parentName);
    // The bone of that name, or null.
    virtual Bone* getBone(const std::string& name) const;
    // Moves the bone under the bone named `parentName` (top-level when
    // there is none).
    virtual void changeBoneParent(Bone* bone, const std::string& parentName);
    // Takes the bone out of the armature (with its sub-tree, with `recursion`).
    virtual void removeBone(Bone* bone, bool recursion);
    void setBlendFunc(const e2d::BlendFunc& blendFunc) override { _blendFunc = blendFunc; }
    const e2d::BlendFunc& getBlendFunc() const override { return _blendFunc; }
    // Content size and anchor point from the bounding box.
    virtual void updateOffsetPoint();
    virtual const e2d::Vec2& getOffsetPoints() const { return _offsetPoint; }
    // Owned from now on (the old one is released).
    virtual void setAnimation(ArmatureAnimation* animation);
    virtual ArmatureAnimation* getAnimation() const { return _animation; }
    virtual bool getArmatureTransformDirty() const { return _armatureTransformDirty; }
    // Draws every collider's contour (a debugging aid; GL context current).
    virtual void drawContour();
    // Retained, so that the bones' data outlives its removal from the data
    // manager.
    virtual void setArmatureData(ArmatureData* armatureData);
    virtual ArmatureData* getArmatureData() const { return _armatureData; }
    // Also tells every bone.
    virtual void setParentBone(Bone* parentBone);
    virtual Bone* getParentBone() const { return _parentBone; }
    virtual void setVersion(float version) { _version = version; }
    virtual float getVersion() const { return _version; }
    virtual void setBatchNode(e2d::Node* batchNode) { _batchNode = batchNode; }
    virtual e2d::Node* getBatchNode() const { return _batchNode; }

    const e2d::Map<std::string, Bone*>& getBoneDic() const { return _boneDic; }
    const e2d::Vector<Bone*>& getTopBoneList() const { return _topBoneList; }
    // The bone of that name, made (with its parents) from the armature data
    // when it does not exist yet; null when the data has no such bone.
    Bone* createBone(const std::string& boneName);

protected:
    Armature() = default;

    // Drops the bones and the player.
    void clearBones();

    ArmatureData* _armatureData = nullptr;
    e2d::Node* _batchNode = nullptr;
    Bone* _parentBone = nullptr;
    float _version = 0.0f;
    mutable bool _armatureTransformDirty = true;
    e2d::Map<std::string, Bone*> _boneDic;
    e2d::Vector<Bone*> _topBoneList;
    e2d::BlendFunc _blendFunc = e2d::BlendFunc::ALPHA_PREMULTIPLIED;
    e2d::Vec2 _offsetPoint;
    e2d::Vec2 _realAnchorPointInPoints;
    ArmatureAnimation* _animation = nullptr;

private:
    // Empty armature and animation data named `name`, registered with the
    // data manager when `registered`.
    void initEmpty(const std::string& name, bool registered);
    // createBone, remembering the bones on the way (to break parent cycles).
    Bone* createBone(const std::string& boneName, std::vector<std::string>& making);
};

} // namespace editor
