/*
 * Builds and updates the render node that shows a bone's current display. createDisplay picks a
 * builder by the display data's type: a Skin for a sprite, a nested Armature, or a particle
 * system. The result is stored in the DecorativeDisplay, and a sprite's anchor and collider
 * contours come from texture data registered with ArmatureDataManager under the display name
 * without its extension. updateDisplay runs for the bone's current render node on each update. It
 * advances nested armatures and particle systems, refreshes a sprite's transform only when dirty,
 * and then moves the collider contours to where the display now sits.
 */
#include "engine/editor/armature/DisplayBuilder.h"

#include "engine/core/AffineTransform.h"
#include "engine/core/Log.h"
#include "engine/editor/armature/Armature.h"
#include "engine/editor/armature/ArmatureData.h"
#include "engine/editor/armature/ArmatureDataManager.h"
#include "engine/editor/armature/Bone.h"
#include "engine/editor/armature/ColliderDetector.h"
#include "engine/editor/armature/DisplayManager.h"
#include "engine/editor/armature/Skin.h"
#include "engine/editor/armature/TransformMath.h"
#include "engine/scene/ParticleSystemQuad.h"

#include <string>

namespace editor {
namespace {

// A display name without its extension (cut at the last '.').
std::string withoutExtension(const std::string& name)
{
    // The cut is at the last dot only: "arm.png" gives "arm", "a.b.png" gives "a.b", and a name
    // with no dot is returned as it is.
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

// Whether showing the armature `name` from `bone` would show an armature
// inside itself: the bone's armature, or one of the armatures it is nested in,
// has that name.
bool nestsItself(const Bone* bone, const std::string& name)
{
    // Climbs from the bone's armature through each armature's parent bone until no armature is
    // left. For example, a bone in "sword", which is nested in "hero", may not show "hero" or
    // "sword".
    for (const Armature* armature = bone ? bone->getArmature() : nullptr; armature;) {
        if (armature->getName() == name) {
            return true;
        }
        const Bone* parent = armature->getParentBone();
        armature = parent ? parent->getArmature() : nullptr;
    }
    return false;
}

} // namespace

void DisplayBuilder::createDisplay(Bone* bone, DecorativeDisplay* decorativeDisplay)
{
    const DisplayData* data = decorativeDisplay ? decorativeDisplay->getDisplayData() : nullptr;
    // A null decorative display, or one with no data, creates nothing and leaves the display as it
    // was; unknown display types also create nothing.
    if (!data) {
        return;
    }
    switch (data->displayType) {
    case kDisplaySprite: createSpriteDisplay(bone, decorativeDisplay); break;
    case kDisplayArmature: createArmatureDisplay(bone, decorativeDisplay); break;
    case kDisplayParticle: createParticleDisplay(bone, decorativeDisplay); break;
    default: break;
    }
}

void DisplayBuilder::createSpriteDisplay(Bone* bone, DecorativeDisplay* decorativeDisplay)
{
    const DisplayData* data = decorativeDisplay->getDisplayData();
    const std::string& displayName = data->displayName;
    const std::string textureName = withoutExtension(displayName);
    // An empty texture name gives a blank Skin; otherwise the sprite frame is "<name>.png", so
    // "arm" and "arm.png" both look up "arm.png". setDisplay receives the result even when
    // creation returned null.
    Skin* skin = textureName.empty() ? Skin::create() : Skin::createWithSpriteFrameName(textureName + ".png");
    decorativeDisplay->setDisplay(skin);
    if (!skin) {
        return;
    }
    skin->setBone(bone);
    // The full display name is passed on, and initSpriteDisplay strips the extension itself to
    // find the texture data.
    initSpriteDisplay(bone, decorativeDisplay, displayName.c_str(), skin);

    Armature* armature = bone ? bone->getArmature() : nullptr;
    if (!armature) {
        return;
    }
    // From version 0.3 on a sprite display carries its own offset from the
    // bone; before, it sits at the bone's rest transform.
    const ArmatureData* armatureData = armature->getArmatureData();
    const auto* spriteData = dynamic_cast<const SpriteDisplayData*>(data);
    // Under newer data, a display that is not sprite data gets a default BaseData as its offset.
    if (armatureData && armatureData->dataVersion >= kVersionOffsetTransforms) {
        if (spriteData) {
            skin->setSkinData(spriteData->skinData);
        } else {
            skin->setSkinData(BaseData());
        }
    } else if (bone->getBoneData()) {
        skin->setSkinData(*bone->getBoneData());
    }
}

void DisplayBuilder::initSpriteDisplay(Bone* bone, DecorativeDisplay* decorativeDisplay, const char* displayName,
                                       e2d::Node* skin)
{
    ArmatureDataManager* manager = ArmatureDataManager::getInstance();
    // Without texture data registered under the name, the anchor and colliders stay untouched.
    TextureData* textureData = manager ? manager->getTextureData(withoutExtension(displayName)) : nullptr;
    if (!textureData) {
        return;
    }
    skin->setAnchorPoint(e2d::Vec2(textureData->pivotX, textureData->pivotY));
    // A collider detector is made only when the texture has contours; if creation fails, none is
    // set.
    if (!textureData->contourDataList.empty()) {
        if (ColliderDetector* detector = ColliderDetector::create(bone)) {
            detector->addContourDataList(textureData->contourDataList);
            decorativeDisplay->setColliderDetector(detector);
        }
    }
}

void DisplayBuilder::createArmatureDisplay(Bone* bone, DecorativeDisplay* decorativeDisplay)
{
    const std::string& name = decorativeDisplay->getDisplayData()->displayName;
    // A display that would nest its own armature is logged and left unset, which also stops
    // endless nested creation.
    if (nestsItself(bone, name)) {
        e2d::log("Armature '%s' would show itself in bone '%s'; the display is left empty", name.c_str(),
                 bone->getName().c_str());
        return;
    }
    decorativeDisplay->setDisplay(Armature::create(name, bone));
}

void DisplayBuilder::createParticleDisplay(Bone* bone, DecorativeDisplay* decorativeDisplay)
{
    e2d::ParticleSystemQuad* system =
        e2d::ParticleSystemQuad::create(decorativeDisplay->getDisplayData()->displayName);
    if (system) {
        system->removeFromParentAndCleanup(true);
        system->cleanup();
        // The system lives in the armature's space without being its child:
        // the armature draws it as the bone's display.
        if (Armature* armature = bone ? bone->getArmature() : nullptr) {
            // Without an armature the system is left with no parent.
            system->setParent(armature);
        }
    }
    decorativeDisplay->setDisplay(system);
}

void DisplayBuilder::updateDisplay(Bone* bone, float dt, bool dirty)
{
    e2d::Node* display = bone->getDisplayRenderNode();
    if (!display) {
        return;
    }
    switch (bone->getDisplayRenderNodeType()) {
    case kDisplayParticle: updateParticleDisplay(bone, display, dt); break;
    case kDisplayArmature:
        // A nested armature is sorted and advanced by dt on every update, whether or not the bone
        // is dirty.
        if (auto* armature = dynamic_cast<Armature*>(display)) {
            armature->sortAllChildren();
            armature->update(dt);
        }
        break;
    case kDisplaySprite:
        if (dirty) {
            if (auto* skin = dynamic_cast<Skin*>(display)) {
                skin->updateArmatureTransform();
            }
        }
        break;
    // Any other display type takes the bone's node-to-armature transform as an additional
    // transform.
    default: {
        const e2d::Mat4 transform = bone->getNodeToArmatureTransform();
        display->setAdditionalTransform(&transform);
        break;
    }
    }

    // Collider contours move only when the bone is dirty.
    if (!dirty) {
        return;
    }
    const DecorativeDisplay* decorativeDisplay = bone->getDisplayManager()->getCurrentDecorativeDisplay();
    ColliderDetector* detector = decorativeDisplay ? decorativeDisplay->getColliderDetector() : nullptr;
    if (!detector) {
        return;
    }
    // The contours are relative to the display's anchor point.
    e2d::Mat4 transform = display->getNodeToParentTransform();
    // The translation is replaced by where the anchor lands under the display's transform. For a
    // transform that only translates by (5,5), an anchor at (10,20) points gives a translation of
    // (15,25).
    const e2d::Vec2 anchor = e2d::PointApplyTransform(display->getAnchorPointInPoints(), transform);
    transform.m[12] = anchor.x;
    transform.m[13] = anchor.y;
    if (Armature* armature = bone->getArmature()) {
        // Combining with the armature's own transform puts the contours in the armature's parent
        // space.
        transform = e2d::TransformConcat(armature->getNodeToParentTransform(), transform);
    }
    detector->updateTransform(transform);
}

void DisplayBuilder::updateParticleDisplay(Bone* bone, e2d::Node* display, float dt)
{
    BaseData place;
    // The bone's transform is split into parts, but only the position and scale are applied; the
    // system is then advanced by dt.
    TransformMath::matrixToNode(bone->getNodeToArmatureTransform(), place);
    display->setPosition(place.x, place.y);
    display->setScaleX(place.scaleX);
    display->setScaleY(place.scaleY);
    display->update(dt);
}

} // namespace editor
