#pragma once
// Skin: the sprite a bone shows for a sprite display. Its transform is not
// made from its own position, scale and skews in the scene graph but from
// its bone's world transform times its own offset transform (its skin
// data), so it lies in the armature's space; the armature asks it to write
// its quad and to queue it, in the armature's model-view matrix.
//
// create() factories answer autoreleased skins (null when the frame is
// missing). A skin refers to its bone and armature without retaining them;
// its decorative display owns it. Main thread only.

#include "engine/core/Mat4.h"
#include "engine/editor/armature/ArmatureData.h"
#include "engine/render/QuadCommand.h"
#include "engine/scene/Sprite.h"

#include <string>

namespace editor {

class Armature;
class Bone;

class Skin : public e2d::Sprite {
public:
    // A skin without texture.
    static Skin* create();
    // The sprite-frame cache's frame of that name; null (silently) when the
    // cache has none.
    static Skin* createWithSpriteFrameName(const std::string& spriteFrameName);
    static Skin* create(const std::string& fileName);

    // Queues the quad (already in the armature's space) with the director's
    // model-view matrix; `transform` is not used.
    void draw(e2d::Renderer* renderer, const e2d::Mat4& transform, uint32_t flags) override;
    // Writes the quad's corners from the armature-space transform; an
    // invisible skin writes a degenerate quad at the origin.
    void updateTransform() override;
    // The armature's node-to-world transform after the skin's.
    e2d::Mat4 getNodeToWorldTransform() const override;
    bool initWithSpriteFrameName(const std::string& spriteFrameName) override;
    bool initWithFile(const std::string& fileName) override;

    // Takes the offset transform (radians) and sets the sprite's scale,
    // rotation skews and position from it.
    virtual void setSkinData(const BaseData& data);
    virtual const BaseData& getSkinData() const { return _skinData; }
    // Also picks up the bone's armature.
    virtual void setBone(Bone* bone);
    virtual Bone* getBone() const { return _bone; }
    // The frame name or file the skin was made from.
    virtual const std::string& getDisplayName() const { return _displayName; }

    // Replaces the cached node-to-parent transform with the bone's world
    // transform times the skin transform, without marking it dirty.
    void updateArmatureTransform();
    // The offset transform as a matrix.
    const e2d::Mat4& getSkinTransform() const { return _skinTransform; }
    Armature* getArmature() const { return _armature; }
    // The command the last draw queued.
    const e2d::QuadCommand& getQuadCommand() const { return _quadCommand; }

protected:
    Skin() = default;

    BaseData _skinData;
    Bone* _bone = nullptr;
    Armature* _armature = nullptr;
    e2d::Mat4 _skinTransform;
    std::string _displayName;
};

} // namespace editor
