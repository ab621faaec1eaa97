/*
 * Poses the bones and slots of a skeleton built from shared skeleton data. The constructor mirrors
 * the data's bone and slot arrays index for index, links each bone to its parent and each slot to
 * its bone, then applies the setup pose. Callers set local bone values and slot attachments, then
 * call updateWorldTransform, which walks the bones in array order, so a parent must come before
 * its children. A skeleton can hang its root bone under another skeleton's bone; leader and
 * follower lists record that link so that destroying either side cuts it. The own data, and any
 * other data that lends an attachment, stays retained until destruction.
 */
#include "host/skeleton/spSkeleton.h"

#include "host/skeleton/spDisposeListener.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kDegreesToRadians = 3.14159265358979f / 180.0f;

} // namespace

// --- spBone ----------------------------------------------------------------------------

void spBone::setToSetupPose()
{
    x = data->x;
    y = data->y;
    rotation = data->rotation;
    scaleX = data->scaleX;
    scaleY = data->scaleY;
    // The data holds no mirror, so the setup pose always clears the bone's own flips.
    flipX = 0;
    flipY = 0;
}

void spBone::updateWorldTransform()
{
    if (parent) {
        // The local offset goes through the parent's 2x2 matrix, which already holds the parent's
        // rotation, scale and mirrors, and then moves by the parent's world position.
        worldX = parent->m00 * x + parent->m01 * y + parent->worldX;
        worldY = parent->m10 * x + parent->m11 * y + parent->worldY;
        // With a parent world scale of 2 and an own scale of 1.5, the world scale is 3 when
        // inheritScale is set and 1.5 when it is not.
        worldScaleX = data->inheritScale ? parent->worldScaleX * scaleX : scaleX;
        worldScaleY = data->inheritScale ? parent->worldScaleY * scaleY : scaleY;
        worldRotation = data->inheritRotation ? parent->worldRotation + rotation : rotation;
    } else {
        // The root stands in the skeleton's own space, mirrored with it.
        worldX = skeleton->flipX ? -x : x;
        worldY = skeleton->flipY ? -y : y;
        worldScaleX = scaleX;
        worldScaleY = scaleY;
        worldRotation = rotation;
    }
    // Example: with worldRotation 90 and both scales 1, c is 0 and s is 1, so m00 = 0, m01 = -1,
    // m10 = 1 and m11 = 0, which turns the local x axis onto world y.
    const float radians = worldRotation * kDegreesToRadians;
    const float c = std::cos(radians);
    const float s = std::sin(radians);
    m00 = c * worldScaleX;
    m01 = -s * worldScaleY;
    m10 = s * worldScaleX;
    m11 = c * worldScaleY;
    // The bone's own mirrors turn its axes round ...
    if (flipX) {
        m00 = -m00;
        m10 = -m10;
    }
    if (flipY) {
        m01 = -m01;
        m11 = -m11;
    }
    // ... the skeleton's mirror the space it is drawn in.
    if (skeleton->flipX) {
        m00 = -m00;
        m01 = -m01;
    }
    if (skeleton->flipY) {
        m10 = -m10;
        m11 = -m11;
    }
}

// --- spSkeleton ----------------------------------------------------------------------------

spSkeleton::spSkeleton(spSkeletonData* data) : _data(data)
{
    // Retained here and released in the destructor, so the data outlives every skeleton built from
    // it.
    _data->retain();
    _bones.resize(data->bones.size());
    for (size_t i = 0; i < _bones.size(); ++i) {
        spBone& bone = _bones[i];
        bone.data = data->bones[i].get();
        bone.skeleton = this;
        // The parent pointers point into _bones, which was sized once above, so adding elements
        // cannot move them afterwards.
        bone.parent = bone.data->parent ? &_bones[static_cast<size_t>(bone.data->parent->index)] : nullptr;
    }
    _slots.resize(data->slots.size());
    _drawOrder.reserve(_slots.size());
    for (size_t i = 0; i < _slots.size(); ++i) {
        _slots[i].data = data->slots[i].get();
        _slots[i].bone = &_bones[static_cast<size_t>(_slots[i].data->boneData->index)];
        _drawOrder.push_back(&_slots[i]);
    }
    // The skeleton starts on the data's default skin, which may be null.
    _skin = data->getDefaultSkin();
    setToSetupPose();
}

spSkeleton::~spSkeleton()
{
    // The links are cut first so that no follower keeps a parent pointer into these bones and no
    // leader keeps this skeleton in its list.
    unlinkRootParents();
    spNotifyDisposed(this);
    for (const spBone& bone : _bones) {
        spNotifyDisposed(&bone);
    }
    for (const spSlot& slot : _slots) {
        spNotifyDisposed(&slot);
    }
    // The borrowed data is released before the own data.
    for (spSkeletonData* borrowed : _borrowedData) {
        borrowed->release();
    }
    _data->release();
}

spBone* spSkeleton::getBone(int index)
{
    return index >= 0 && index < getBoneCount() ? &_bones[static_cast<size_t>(index)] : nullptr;
}

spBone* spSkeleton::findBone(const std::string& name)
{
    for (spBone& bone : _bones) {
        if (bone.data->name == name) {
            return &bone;
        }
    }
    return nullptr;
}

spSlot* spSkeleton::getSlot(int index)
{
    return index >= 0 && index < getSlotCount() ? &_slots[static_cast<size_t>(index)] : nullptr;
}

const spAttachment* spSkeleton::getAttachment(int slotIndex, const std::string& attachmentName) const
{
    if (_skin) {
        if (const spAttachment* attachment = _skin->getAttachment(slotIndex, attachmentName)) {
            return attachment;
        }
    }
    const spSkin* defaultSkin = _data->getDefaultSkin();
    // Falls back to the default skin, but skips it when it is the current skin, since that was
    // already searched above.
    return defaultSkin && defaultSkin != _skin ? defaultSkin->getAttachment(slotIndex, attachmentName) : nullptr;
}

bool spSkeleton::setAttachment(const std::string& slotName, const std::string& attachmentName)
{
    const int index = _data->findSlotIndex(slotName);
    if (index < 0) {
        return false;
    }
    const spAttachment* attachment = nullptr;
    // An empty name clears the slot. A name that no skin holds leaves the slot unchanged and
    // returns false.
    if (!attachmentName.empty()) {
        attachment = getAttachment(index, attachmentName);
        if (!attachment) {
            return false;
        }
    }
    _slots[static_cast<size_t>(index)].attachment = attachment;
    return true;
}

void spSkeleton::setSlotAttachment(spSlot& slot, const spAttachment* attachment)
{
    spSkeletonData* owner = attachment ? attachment->getOwner() : nullptr;
    // An attachment owned by other skeleton data keeps that data alive: the data is retained once,
    // however many slots use it, and released in the destructor.
    if (owner && owner != _data && std::find(_borrowedData.begin(), _borrowedData.end(), owner) == _borrowedData.end()) {
        owner->retain();
        _borrowedData.push_back(owner);
    }
    slot.attachment = attachment;
}

bool spSkeleton::setSkin(const std::string& skinName)
{
    const spSkin* skin = _data->findSkin(skinName);
    if (!skin) {
        return false;
    }
    for (spSlot& slot : _slots) {
        if (slot.attachment) {
            // Each attached slot switches to the new skin's attachment of the same name when there
            // is one, and keeps its current attachment otherwise; empty slots stay empty.
            if (const spAttachment* same = skin->getAttachment(slot.data->index, slot.attachment->name)) {
                slot.attachment = same;
            }
        }
    }
    _skin = skin;
    return true;
}

void spSkeleton::updateWorldTransform()
{
    for (spBone& bone : _bones) {
        bone.updateWorldTransform();
    }
}

void spSkeleton::setToSetupPose()
{
    setBonesToSetupPose();
    setSlotsToSetupPose();
}

void spSkeleton::setBonesToSetupPose()
{
    for (spBone& bone : _bones) {
        bone.setToSetupPose();
    }
}

void spSkeleton::setSlotsToSetupPose()
{
    for (size_t i = 0; i < _slots.size(); ++i) {
        spSlot& slot = _slots[i];
        slot.r = slot.data->r;
        slot.g = slot.data->g;
        slot.b = slot.data->b;
        slot.a = slot.data->a;
        slot.attachment =
            slot.data->attachmentName.empty() ? nullptr : getAttachment(static_cast<int>(i), slot.data->attachmentName);
        // Restores the draw order to plain slot order.
        _drawOrder[i] = &slot;
    }
}

void spSkeleton::setRootParent(spBone* parent)
{
    spBone* root = getRootBone();
    // When there is no root bone, the call does nothing.
    if (!root) {
        return;
    }
    // Leaves any earlier leader's follower list first, so a skeleton follows at most one leader.
    if (_leader) {
        auto& followers = _leader->_followers;
        followers.erase(std::remove(followers.begin(), followers.end(), this), followers.end());
        _leader = nullptr;
    }
    root->parent = parent;
    // A parent in this same skeleton creates no leader link; a parent in another skeleton
    // registers this skeleton as that skeleton's follower.
    if (parent && parent->skeleton != this) {
        _leader = parent->skeleton;
        _leader->_followers.push_back(this);
    }
}

void spSkeleton::unlinkRootParents()
{
    setRootParent(nullptr);
    // The followers' roots are detached directly rather than through setRootParent, which would
    // erase from _followers while this loop walks it.
    for (spSkeleton* follower : _followers) {
        follower->_leader = nullptr;
        if (spBone* root = follower->getRootBone()) {
            root->parent = nullptr;
        }
    }
    _followers.clear();
}
