/*
 * Runs one bone of an armature on each update. The bone owns a tween that writes the current
 * key-frame values into _tweenData, a display manager built from its BoneData, and _worldInfo, the
 * composed transform. update() combines the rest data, the tween data and the node's own
 * transform, applies the parent's world result and builds _worldTransform. It then refreshes the
 * display and recurses into the child bones, so a parent is always computed before its children in
 * the same pass. Child bones keep a back link that removal and destruction clear.
 */
#include "engine/editor/armature/Bone.h"

#include "engine/core/AffineTransform.h"
#include "engine/core/MathUtil.h"
#include "engine/core/Utils.h"
#include "engine/editor/armature/Armature.h"
#include "engine/editor/armature/ArmatureData.h"
#include "engine/editor/armature/DisplayBuilder.h"
#include "engine/editor/armature/DisplayManager.h"
#include "engine/editor/armature/TransformMath.h"
#include "engine/editor/armature/Tween.h"

#include <algorithm>
#include <cstdint>
#include <new>

namespace editor {
namespace {

// A colour channel times a tween channel (both 0-255), truncated.
uint8_t scaleChannel(int channel, int tweenChannel)
{
    // The product is computed in 64 bits and clamped to 0-255. Example: channel 200 with tween 128
    // gives 200 * 128 / 255 = 100.
    return static_cast<uint8_t>(std::clamp<int64_t>(int64_t{channel} * tweenChannel / 255, 0, 255));
}

} // namespace

Bone* Bone::create()
{
    return create("");
}

Bone* Bone::create(const std::string& name)
{
    return e2d::initAndAutorelease(new (std::nothrow) Bone(), name);
}

Bone::~Bone()
{
    // Each child is told it has no parent, so none keeps pointing at this bone.
    for (Bone* child : _childBones) {
        child->setParentBone(nullptr);
    }
    E2D_SAFE_RELEASE(_tween);
    E2D_SAFE_RELEASE(_displayManager);
    E2D_SAFE_RELEASE(_tweenData);
    E2D_SAFE_RELEASE(_worldInfo);
    E2D_SAFE_RELEASE(_boneData);
    E2D_SAFE_RELEASE(_childArmature);
}

bool Bone::init(const std::string& name)
{
    setName(name);
    // Dropping whatever an earlier init made lets init run again on the same bone.
    E2D_SAFE_RELEASE_NULL(_tween);
    E2D_SAFE_RELEASE_NULL(_displayManager);
    E2D_SAFE_RELEASE_NULL(_tweenData);
    E2D_SAFE_RELEASE_NULL(_worldInfo);
    E2D_SAFE_RELEASE_NULL(_boneData);

    // The tween writes into the tween data, and the display manager builds
    // from the (empty) bone data: both exist before them.
    _tweenData = new (std::nothrow) FrameData();
    _boneData = new (std::nothrow) BoneData();
    _worldInfo = new (std::nothrow) BaseData();
    if (!_tweenData || !_boneData || !_worldInfo) {
        return false;
    }
    _tween = new (std::nothrow) Tween();
    if (!_tween || !_tween->init(this)) {
        return false;
    }
    _displayManager = new (std::nothrow) DisplayManager();
    return _displayManager && _displayManager->init(this);
}

void Bone::setBoneData(BoneData* boneData)
{
    // A null data leaves the bone unchanged.
    if (!boneData) {
        return;
    }
    // The bone takes the data's name and rest z order, and its displays are rebuilt from the
    // data's list.
    e2d::replaceRetained(_boneData, boneData);
    setName(_boneData->name);
    _localZOrder = _boneData->zOrder;
    _displayManager->initDisplayList(_boneData);
}

void Bone::setArmature(Armature* armature)
{
    _armature = armature;
    if (armature) {
        _tween->setAnimation(armature->getAnimation());
        if (const ArmatureData* data = armature->getArmatureData()) {
            // Without armature data, the bone keeps its previous data version.
            _dataVersion = data->dataVersion;
        }
        _armatureParentBone = armature->getParentBone();
    } else {
        // Out of its armature a bone queues no events with the armature's player.
        _tween->setAnimation(nullptr);
        _armatureParentBone = nullptr;
    }
}

void Bone::setChildArmature(Armature* childArmature)
{
    // Setting the same armature again returns early and touches no reference count.
    if (_childArmature == childArmature) {
        return;
    }
    if (!childArmature && _childArmature) {
        // The old child armature's back link to this bone is cut only when clearing, before it is
        // released.
        _childArmature->setParentBone(nullptr);
    }
    e2d::replaceRetained(_childArmature, childArmature);
}

void Bone::addChildBone(Bone* child)
{
    // A bone already listed is ignored, so each child appears once.
    if (!child || _childBones.contains(child)) {
        return;
    }
    if (_childBones.empty()) {
        _childBones.reserve(4);
    }
    _childBones.pushBack(child);
    child->setParentBone(this);
}

void Bone::removeChildBone(Bone* child, bool recursion)
{
    if (!child || !_childBones.contains(child)) {
        return;
    }
    if (recursion) {
        // The grandchildren are copied first, because each recursive removal erases from
        // child->_childBones while it is being walked.
        const e2d::Vector<Bone*> grandChildren = child->_childBones;
        for (Bone* grandChild : grandChildren) {
            child->removeChildBone(grandChild, recursion);
        }
    }
    child->setParentBone(nullptr);
    // The removed bone's current display is cleared as well.
    child->getDisplayManager()->setCurrentDecorativeDisplay(nullptr);
    _childBones.eraseObject(child);
}

void Bone::removeFromParent(bool recursion)
{
    if (_parentBone) {
        _parentBone->removeChildBone(this, recursion);
    }
}

void Bone::setLocalZOrder(int localZOrder)
{
    // The node setter is called only when the value changes.
    if (localZOrder != _localZOrder) {
        Node::setLocalZOrder(localZOrder);
    }
}

void Bone::setBlendFunc(const e2d::BlendFunc& blendFunc)
{
    if (blendFunc != _blendFunc) {
        _blendFunc = blendFunc;
        // Only a real change marks the blend as dirty.
        _blendDirty = true;
    }
}

void Bone::updateZOrder()
{
    // Example at version 0.3 or later: tween z 2 over rest z 5 gives 7. Below that version, the
    // key frame's z is absolute and used alone.
    if (_dataVersion >= kVersionOffsetTransforms) {
        // Both come from the file: their sum is kept within an int.
        setLocalZOrder(e2d::utils::truncateToInt(static_cast<double>(_tweenData->zOrder) + _boneData->zOrder));
    } else {
        setLocalZOrder(_tweenData->zOrder);
    }
}

ColliderDetector* Bone::getColliderDetector() const
{
    const DecorativeDisplay* display = _displayManager->getCurrentDecorativeDisplay();
    return display ? display->getColliderDetector() : nullptr;
}

e2d::Node* Bone::getDisplayRenderNode() const
{
    return _displayManager->getDisplayRenderNode();
}

int Bone::getDisplayRenderNodeType() const
{
    return _displayManager->getDisplayRenderNodeType();
}

void Bone::changeDisplayWithIndex(int index, bool force)
{
    _displayManager->changeDisplayWithIndex(index, force);
}

e2d::Mat4 Bone::getNodeToWorldTransform() const
{
    // Without an armature, the bone's own transform serves as its world transform.
    return _armature ? e2d::TransformConcat(_armature->getNodeToWorldTransform(), _worldTransform) : _worldTransform;
}

void Bone::updateDisplayedColor(const e2d::Color3B& parentColor)
{
    // The bone's own colour and opacity are reset, so the displayed values come from the parent
    // alone. The key-frame colour is applied later, in updateColor.
    _realColor = e2d::Color3B::WHITE;
    Node::updateDisplayedColor(parentColor);
}

void Bone::updateDisplayedOpacity(uint8_t parentOpacity)
{
    _realOpacity = 255;
    Node::updateDisplayedOpacity(parentOpacity);
}

void Bone::updateColor()
{
    e2d::Node* display = _displayManager ? _displayManager->getDisplayRenderNode() : nullptr;
    if (!display) {
        return;
    }
    display->setColor(e2d::Color3B(scaleChannel(_displayedColor.r, _tweenData->r),
                                   scaleChannel(_displayedColor.g, _tweenData->g),
                                   scaleChannel(_displayedColor.b, _tweenData->b)));
    display->setOpacity(scaleChannel(_displayedOpacity, _tweenData->a));
}

void Bone::update(float delta)
{
    if (_parentBone) {
        // A bone is recomputed when it or its parent changed. The parent, updated first, still
        // reports dirty because its flag is cleared only after its children have run.
        _boneTransformDirty = _boneTransformDirty || _parentBone->isTransformDirty();
    }
    if (_armatureParentBone && !_boneTransformDirty) {
        _boneTransformDirty = _armatureParentBone->isTransformDirty();
    }

    if (_boneTransformDirty) {
        _worldInfo->copy(_tweenData);
        if (_dataVersion >= kVersionOffsetTransforms) {
            // The rest transform plus the animated offset; both scales are
            // stored as offsets from 1.
            TransformMath::nodeConcat(*_worldInfo, *_boneData);
            _worldInfo->scaleX -= 1;
            _worldInfo->scaleY -= 1;
        }
        // Then what was set on the bone node itself.
        _worldInfo->x += _position.x;
        _worldInfo->y += _position.y;
        _worldInfo->scaleX *= _scaleX;
        _worldInfo->scaleY *= _scaleY;
        // Node rotation enters the skews in radians, added to x and taken from y, the same signs
        // subtract() uses for whole turns.
        _worldInfo->skewX += _skewX + _rotationZ_X * e2d::kDegreesToRadians;
        _worldInfo->skewY += _skewY - _rotationZ_Y * e2d::kDegreesToRadians;

        // A parent bone in this armature takes precedence over the bone that owns the armature.
        if (_parentBone) {
            applyParentTransform(_parentBone);
        } else if (_armatureParentBone) {
            applyParentTransform(_armatureParentBone);
        }
        TransformMath::nodeToMatrix(*_worldInfo, _worldTransform);
        if (_armatureParentBone && _armature) {
            // For a nested armature, the armature's own placement under its owning bone is
            // appended.
            _worldTransform = e2d::TransformConcat(_worldTransform, _armature->getNodeToParentTransform());
        }
    }

    // The display is refreshed when this bone or the whole armature moved.
    DisplayBuilder::updateDisplay(this, delta,
                                  _boneTransformDirty || (_armature && _armature->getArmatureTransformDirty()));

    // By index: a display's update may change the tree.
    for (ssize_t i = 0; i < _childBones.size(); ++i) {
        _childBones.at(i)->update(delta);
    }
    _boneTransformDirty = false;
}

void Bone::applyParentTransform(Bone* parent)
{
    const float x = _worldInfo->x;
    const float y = _worldInfo->y;
    const float* m = parent->_worldTransform.m;
    const BaseData* parentInfo = parent->_worldInfo;
    // Only the parent's 2D linear part and world position move the point. Example: an identity
    // parent at (10, 0) moves a child at (5, 0) to (15, 0). Scales multiply and skews add
    // directly, outside the matrix.
    _worldInfo->x = x * m[0] + y * m[4] + parentInfo->x;
    _worldInfo->y = x * m[1] + y * m[5] + parentInfo->y;
    _worldInfo->scaleX *= parentInfo->scaleX;
    _worldInfo->scaleY *= parentInfo->scaleY;
    _worldInfo->skewX += parentInfo->skewX;
    _worldInfo->skewY += parentInfo->skewY;
}

} // namespace editor
