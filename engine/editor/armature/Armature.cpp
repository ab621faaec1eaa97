/*
 * Builds and drives a skeletal armature: a node whose children are Bones made from named
 * ArmatureData registered with ArmatureDataManager, and whose ArmatureAnimation advances them.
 * init makes a fresh animation, creates each bone parents-first through createBone, poses it from
 * the first movement's first frame and sizes the node from the bones' bounding box. Bones are
 * indexed by name in _boneDic, and the roots are kept in _topBoneList. update runs the animation
 * and then each root bone, and draw renders each bone's current display node directly instead of
 * visiting the bones. clearBones detaches the bones before both containers are dropped, so init
 * can run again on an armature already in use.
 */
#include "engine/editor/armature/Armature.h"

#include "engine/core/AffineTransform.h"
#include "engine/core/Log.h"
#include "engine/editor/armature/ArmatureAnimation.h"
#include "engine/editor/armature/ArmatureData.h"
#include "engine/editor/armature/ArmatureDataManager.h"
#include "engine/editor/armature/Bone.h"
#include "engine/editor/armature/ColliderDetector.h"
#include "engine/editor/armature/DisplayManager.h"
#include "engine/editor/armature/Skin.h"
#include "engine/render/GLProgramState.h"
#include "engine/render/Texture2D.h"
#include "engine/scene/Director.h"
#include "engine/scene/DrawPrimitives.h"

#include <algorithm>
#include <new>

namespace editor {
namespace {

// Set on the armature at the end of each successful init, whether or not data was found for the
// name.
constexpr const char* kArmatureProgram = "ShaderPositionTextureColor";

// Whether `bone` lies in the sub-tree under `root` (root included).
bool inSubTree(const Bone* bone, const Bone* root)
{
    // Walks up the parent chain. With A > B > C, inSubTree(C, A) is true and inSubTree(A, C) is
    // false.
    for (; bone; bone = bone->getParentBone()) {
        if (bone == root) {
            return true;
        }
    }
    return false;
}

} // namespace

Armature* Armature::create()
{
    return e2d::initAndAutorelease(new (std::nothrow) Armature());
}

Armature* Armature::create(const std::string& name, Bone* parentBone)
{
    return e2d::initAndAutorelease(new (std::nothrow) Armature(), name, parentBone);
}

Armature::~Armature()
{
    clearBones();
    E2D_SAFE_RELEASE(_animation);
    E2D_SAFE_RELEASE(_armatureData);
}

void Armature::clearBones()
{
    // Bones held elsewhere must not point back here, nor particle displays
    // placed in this armature's space.
    for (const auto& entry : _boneDic) {
        Bone* bone = entry.second;
        for (DecorativeDisplay* display : bone->getDisplayManager()->getDecorativeDisplayList()) {
            e2d::Node* node = display->getDisplay();
            // Only display nodes whose parent pointer is this armature but which are not listed
            // among its children are detached here.
            if (node && node->getParent() == this && !_children.contains(node)) {
                node->setParent(nullptr);
            }
        }
        bone->setArmature(nullptr);
    }
    // Both containers are dropped together, so _boneDic and _topBoneList never name different
    // bones.
    _boneDic.clear();
    _topBoneList.clear();
}

bool Armature::init(const std::string& name, Bone* parentBone)
{
    // The named init never touches _parentBone, so the nesting set here survives it.
    _parentBone = parentBone;
    return init(name);
}

bool Armature::init(const std::string& name)
{
    // Old children and bones go first, so a second init does not keep the previous bones;
    // createBone would otherwise return them by name.
    removeAllChildren();
    clearBones();
    E2D_SAFE_RELEASE_NULL(_animation);
    _animation = new (std::nothrow) ArmatureAnimation();
    // On failure init returns false before the name, the blend function or any bones are set.
    if (!_animation || !_animation->init(this)) {
        return false;
    }
    // draw compares each bone against this default to decide whether to switch to the
    // non-premultiplied pair.
    _blendFunc = e2d::BlendFunc::ALPHA_PREMULTIPLIED;
    setName(name);

    ArmatureDataManager* manager = ArmatureDataManager::getInstance();
    // An empty name makes a new empty armature whose data is registered with the manager. A name
    // with no loaded data gets an empty armature that adds nothing to the manager.
    if (name.empty()) {
        setName(kNewArmatureName);
        initEmpty(kNewArmatureName, true);
    } else {
        ArmatureData* armatureData = manager ? manager->getArmatureData(name) : nullptr;
        if (!armatureData) {
            e2d::log("Armature: no armature data named '%s' is loaded; the armature is empty", name.c_str());
            initEmpty(name, false);
        } else {
            AnimationData* animationData = manager->getAnimationData(name);
            if (!animationData) {
                e2d::log("Armature '%s' has no animation data", name.c_str());
            } else if (animationData->movementNames.empty() && !armatureData->boneDataDic.empty()) {
                e2d::log("Armature '%s' has no movements", name.c_str());
            }
            _animation->setAnimationData(animationData);
            setArmatureData(armatureData);

            // Each bone (its parents first), posed by the first movement's
            // first key frame when that movement animates it.
            const MovementData* firstMovement =
                animationData && !animationData->movementNames.empty()
                    ? animationData->getMovement(animationData->movementNames.front())
                    : nullptr;
            // The chain of bones being made, which createBone uses to spot parent cycles; it is
            // empty again after each outer call.
            std::vector<std::string> making;
            for (const auto& entry : armatureData->boneDataDic) {
                Bone* bone = createBone(entry.first, making);
                const MovementBoneData* movementBone =
                    bone && firstMovement ? firstMovement->getMovementBoneData(bone->getName()) : nullptr;
                if (movementBone && !movementBone->frameList.empty()) {
                    // The first key frame's tween values are copied into the bone, and its display
                    // index picks the bone's display.
                    FrameData* frame = movementBone->getFrameData(0);
                    bone->getTweenData()->copy(frame);
                    bone->changeDisplayWithIndex(frame->displayIndex, false);
                }
            }
        }
        // update(0) applies the poses without advancing time, so updateOffsetPoint measures the
        // posed bones. The empty-name case skips both steps.
        update(0);
        updateOffsetPoint();
    }

    setGLProgramState(e2d::GLProgramState::getOrCreateWithGLProgramName(kArmatureProgram));
    setCascadeOpacityEnabled(true);
    setCascadeColorEnabled(true);
    return true;
}

void Armature::initEmpty(const std::string& name, bool registered)
{
    ArmatureData* armatureData = ArmatureData::create();
    AnimationData* animationData = AnimationData::create();
    if (!armatureData || !animationData) {
        return;
    }
    armatureData->name = name;
    animationData->name = name;
    setArmatureData(armatureData);
    _animation->setAnimationData(animationData);
    if (registered) {
        if (ArmatureDataManager* manager = ArmatureDataManager::getInstance()) {
            manager->addArmatureData(name, armatureData);
            manager->addAnimationData(name, animationData);
        }
    }
}

void Armature::setArmatureData(ArmatureData* armatureData)
{
    e2d::replaceRetained(_armatureData, armatureData);
}

Bone* Armature::createBone(const std::string& boneName)
{
    // Starts a fresh cycle-detection chain.
    std::vector<std::string> making;
    return createBone(boneName, making);
}

Bone* Armature::createBone(const std::string& boneName, std::vector<std::string>& making)
{
    // A bone made earlier, directly or as another bone's parent, is returned as it is, so each
    // name is made once.
    if (Bone* existing = getBone(boneName)) {
        return existing;
    }
    BoneData* boneData = _armatureData ? _armatureData->getBoneData(boneName) : nullptr;
    if (!boneData) {
        return nullptr;
    }

    // Parents exist before their children. A parent that is missing, or
    // that is being made further up this chain (a cycle), leaves the bone
    // at the top.
    std::string parentName = boneData->parentName;
    if (!parentName.empty()) {
        // Example: A names parent B and B names parent A. Making A pushes A and makes B; B's
        // parent A is on the chain, so B becomes top-level. Back in A, B now exists, so A becomes
        // B's child. A bone naming itself is caught by the second test.
        if (std::find(making.begin(), making.end(), parentName) != making.end() || parentName == boneName) {
            e2d::log("Armature '%s': bone '%s' and its parent '%s' form a cycle; '%s' becomes a top-level bone",
                     getName().c_str(), boneName.c_str(), parentName.c_str(), boneName.c_str());
            parentName.clear();
        } else {
            making.push_back(boneName);
            Bone* parent = createBone(parentName, making);
            making.pop_back();
            if (!parent) {
                e2d::log("Armature '%s': bone '%s' names a missing parent '%s'; it becomes a top-level bone",
                         getName().c_str(), boneName.c_str(), parentName.c_str());
                parentName.clear();
            }
        }
    }
    // Making the parent may have made this bone (through a cycle).
    if (Bone* existing = getBone(boneName)) {
        return existing;
    }

    Bone* bone = Bone::create(boneName);
    if (!bone) {
        return nullptr;
    }
    // The bone joins the tree and the dictionary before its data is set.
    addBone(bone, parentName);
    bone->setBoneData(boneData);
    bone->getDisplayManager()->changeDisplayWithIndex(-1, false);
    return bone;
}

void Armature::addBone(Bone* bone, const std::string& parentName)
{
    if (!bone) {
        return;
    }
    // A name that is not yet registered gives null here, so a new bone passes this check.
    if (_boneDic.at(bone->getName()) == bone) {
        e2d::log("Armature '%s': bone '%s' is added already", getName().c_str(), bone->getName().c_str());
        return;
    }
    // A parent name that is not in the dictionary leaves the bone at the top.
    Bone* parent = parentName.empty() ? nullptr : _boneDic.at(parentName);
    if (parent) {
        parent->addChildBone(bone);
    } else {
        _topBoneList.pushBack(bone);
    }
    bone->setArmature(this);
    _boneDic.insert(bone->getName(), bone);
    // Every bone is also a child node of the armature, and draw walks those children.
    addChild(bone);
}

Bone* Armature::getBone(const std::string& name) const
{
    return _boneDic.at(name);
}

void Armature::removeBone(Bone* bone, bool recursion)
{
    if (!bone) {
        return;
    }
    // The retain keeps the bone alive while it leaves the dictionary and the child list, which may
    // hold its last references.
    bone->retain();
    bone->setArmature(nullptr);
    bone->removeFromParent(recursion);
    _topBoneList.eraseObject(bone);
    // The entry is erased only when it is this very bone, so another bone registered under the
    // same name stays.
    if (_boneDic.at(bone->getName()) == bone) {
        _boneDic.erase(bone->getName());
    }
    removeChild(bone, true);
    bone->release();
}

void Armature::changeBoneParent(Bone* bone, const std::string& parentName)
{
    if (!bone) {
        return;
    }
    bone->retain();
    // The bone leaves its old parent first, but it stays in _boneDic and among the armature's
    // children.
    if (Bone* oldParent = bone->getParentBone()) {
        oldParent->_childBones.eraseObject(bone);
        bone->setParentBone(nullptr);
    }
    Bone* parent = parentName.empty() ? nullptr : _boneDic.at(parentName);
    // Example: moving A under its child B. inSubTree(B, A) walks B→A and is true, so A goes to the
    // top instead.
    if (parent && inSubTree(parent, bone)) {
        // A bone under itself would update itself for ever.
        e2d::log("Armature '%s': bone '%s' cannot move under its own sub-tree ('%s'); it becomes a top-level bone",
                 getName().c_str(), bone->getName().c_str(), parentName.c_str());
        parent = nullptr;
    }
    if (parent) {
        parent->addChildBone(bone);
        _topBoneList.eraseObject(bone);
    } else if (!_topBoneList.contains(bone)) {
        _topBoneList.pushBack(bone);
    }
    bone->release();
}

void Armature::setParentBone(Bone* parentBone)
{
    _parentBone = parentBone;
    for (const auto& entry : _boneDic) {
        entry.second->setArmature(this);
    }
}

void Armature::setAnimation(ArmatureAnimation* animation)
{
    // Returning early for the same pointer keeps the release below from destroying the animation
    // being set.
    if (animation == _animation) {
        return;
    }
    E2D_SAFE_RELEASE(_animation);
    // The new animation is not retained here; the armature releases it when it is replaced or
    // destroyed.
    _animation = animation;
}

void Armature::setAnchorPoint(const e2d::Vec2& point)
{
    if (point.equals(_anchorPoint)) {
        return;
    }
    _anchorPoint = point;
    // Example: content 100x50, anchor (0.5,0.5) and offset (20,10) give _anchorPointInPoints
    // (30,15) and _realAnchorPointInPoints (50,25).
    _anchorPointInPoints.set(_contentSize.width * point.x - _offsetPoint.x,
                             _contentSize.height * point.y - _offsetPoint.y);
    _realAnchorPointInPoints.set(_contentSize.width * point.x, _contentSize.height * point.y);
    markTransformDirty();
}

void Armature::updateOffsetPoint()
{
    // Example: bones spanning x -20..80 and y -10..40 give size 100x50, offset (20,10) and anchor
    // (0.2,0.2). setAnchorPoint then gives anchor points (0,0), on the armature's own origin.
    const e2d::Rect rect = getBoundingBox();
    setContentSize(rect.size);
    _offsetPoint.set(-rect.origin.x, -rect.origin.y);
    // A zero width or height would divide by zero, so the anchor is then left unchanged.
    if (rect.size.width != 0 && rect.size.height != 0) {
        setAnchorPoint(e2d::Vec2(_offsetPoint.x / rect.size.width, _offsetPoint.y / rect.size.height));
    }
}

void Armature::onEnter()
{
    Node::onEnter();
    // The armature animates only while it is in a running scene.
    scheduleUpdate();
}

void Armature::onExit()
{
    Node::onExit();
    unscheduleUpdate();
}

const e2d::Mat4& Armature::getNodeToParentTransform() const
{
    if (_transformDirty) {
        // A pending transform change is recorded in _armatureTransformDirty until the next update
        // clears it.
        _armatureTransformDirty = true;
    }
    return Node::getNodeToParentTransform();
}

void Armature::update(float delta)
{
    _animation->update(delta);
    // By index: an event handler may change the bones.
    for (ssize_t i = 0; i < _topBoneList.size(); ++i) {
        _topBoneList.at(i)->update(delta);
    }
    _armatureTransformDirty = false;
}

void Armature::visit(e2d::Renderer* renderer, const e2d::Mat4& parentTransform, uint32_t parentFlags)
{
    if (!_visible || !isVisitableByVisitingCamera()) {
        return;
    }
    // The node's usual child loop is skipped; draw renders the children with the armature's
    // model-view matrix.
    const uint32_t flags = processParentFlags(parentTransform, parentFlags);
    // The matrix is loaded for the draw and then restored, so drawing beyond this armature keeps
    // its own matrix.
    _director->pushMatrix(e2d::MatrixStackType::MODELVIEW);
    _director->loadMatrix(e2d::MatrixStackType::MODELVIEW, _modelViewTransform);
    // Children are sorted first, so bones draw in z order.
    sortAllChildren();
    draw(renderer, _modelViewTransform, flags);
    _director->popMatrix(e2d::MatrixStackType::MODELVIEW);
}

void Armature::draw(e2d::Renderer* renderer, const e2d::Mat4& transform, uint32_t flags)
{
    for (ssize_t i = 0; i < _children.size(); ++i) {
        e2d::Node* child = _children.at(i);
        auto* bone = dynamic_cast<Bone*>(child);
        // Children that are not bones are visited as usual.
        if (!bone) {
            child->visit(renderer, transform, flags);
            continue;
        }
        e2d::Node* node = bone->getDisplayRenderNode();
        // A bone with no current display draws nothing.
        if (!node) {
            continue;
        }
        switch (bone->getDisplayRenderNodeType()) {
        case kDisplaySprite: {
            auto* skin = dynamic_cast<Skin*>(node);
            if (!skin) {
                break;
            }
            // The skin's transform is refreshed here because the skin is drawn directly rather
            // than visited.
            skin->updateTransform();
            // The default pair means "the armature's"; for a texture whose
            // colours are not multiplied by alpha, the non-premultiplied pair.
            const e2d::BlendFunc& boneBlend = bone->getBlendFunc();
            // Example: armature and bone both at the default pair, with a texture without
            // premultiplied alpha, give ALPHA_NON_PREMULTIPLIED. A custom armature pair is used
            // whatever the texture.
            if (boneBlend == e2d::BlendFunc::ALPHA_PREMULTIPLIED) {
                const e2d::Texture2D* texture = skin->getTexture();
                const bool premultiplied = texture && texture->hasPremultipliedAlpha();
                skin->setBlendFunc(_blendFunc == e2d::BlendFunc::ALPHA_PREMULTIPLIED && !premultiplied
                                       ? e2d::BlendFunc::ALPHA_NON_PREMULTIPLIED
                                       : _blendFunc);
            } else {
                skin->setBlendFunc(boneBlend);
            }
            skin->draw(renderer, transform, flags);
            break;
        }
        // A nested armature is drawn directly so that its own draw handles its bones; other
        // display kinds are visited.
        case kDisplayArmature: node->draw(renderer, transform, flags); break;
        default: node->visit(renderer, transform, flags); break;
        }
    }
}

e2d::Rect Armature::getBoundingBox() const
{
    bool first = true;
    float minX = 0, minY = 0, maxX = 0, maxY = 0;
    for (const e2d::Node* child : _children) {
        const auto* bone = dynamic_cast<const Bone*>(child);
        if (!bone) {
            continue;
        }
        const e2d::Rect r = bone->getDisplayManager()->getBoundingBox();
        // An all-zero box counts as no display, so it does not pull the union toward the origin.
        if (r.origin.x == 0 && r.origin.y == 0 && r.size.width == 0 && r.size.height == 0) {
            continue;
        }
        if (first) {
            minX = r.getMinX(), minY = r.getMinY(), maxX = r.getMaxX(), maxY = r.getMaxY();
            first = false;
        } else {
            minX = std::min(minX, r.getMinX());
            minY = std::min(minY, r.getMinY());
            maxX = std::max(maxX, r.getMaxX());
            maxY = std::max(maxY, r.getMaxY());
        }
    }
    // With no displayed bone, the result is the zero rectangle at the origin, taken into parent
    // space.
    return e2d::RectApplyTransform(e2d::Rect(minX, minY, maxX - minX, maxY - minY), getNodeToParentTransform());
}

void Armature::drawContour()
{
    // Outlines every collider body as a closed polygon; bones without a detector and bodies
    // without computed vertices are skipped.
    for (const auto& entry : _boneDic) {
        ColliderDetector* detector = entry.second->getColliderDetector();
        if (!detector) {
            continue;
        }
        for (const ColliderBody* body : detector->getColliderBodyList()) {
            const std::vector<e2d::Vec2>& vertices = body->getCalculatedVertexList();
            if (!vertices.empty()) {
                e2d::DrawPrimitives::drawPoly(vertices.data(), static_cast<unsigned int>(vertices.size()), true);
            }
        }
    }
}

} // namespace editor
