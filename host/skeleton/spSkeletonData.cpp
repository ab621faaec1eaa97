/*
 * Implements the region attachment's corner maths, the skin's attachment map and the counted
 * lifetime of spSkeletonData. updateOffset turns an attachment's placement into four bone-space
 * corners once; computeWorldVertices then maps those corners through a bone's world matrix each
 * time they are needed. The data is deleted only through release, when its count reaches zero, and
 * its destructor first passes the data and its bones, events and animations to spNotifyDisposed.
 */
#include "host/skeleton/spSkeletonData.h"

#include "host/skeleton/spDisposeListener.h"
#include "host/skeleton/spSkeleton.h"

#include <cmath>

namespace {

constexpr float kDegreesToRadians = 3.14159265358979f / 180.0f;

// Linear search that returns the first item whose name matches byte for byte; null when none does.
template <class T>
T* findByName(const std::vector<std::unique_ptr<T>>& items, const std::string& name)
{
    for (const auto& item : items) {
        if (item->name == name) {
            return item.get();
        }
    }
    return nullptr;
}

} // namespace

// --- spRegionAttachment ----------------------------------------------------------------

void spRegionAttachment::updateOffset()
{
    // Example: width 10, height 4, scale 1, rotation 90, centred at (2, 3). Then c = 0 and s = 1,
    // so the bottom-left corner (-5, -2) lands at (2 + 2, 3 - 5) = (4, -2). Rerun this after any
    // of these fields changes.
    const float halfWidth = width * scaleX / 2;
    const float halfHeight = height * scaleY / 2;
    const float radians = rotation * kDegreesToRadians;
    const float c = std::cos(radians);
    const float s = std::sin(radians);
    // Corners around the centre, turned, then moved to (x, y).
    const float corners[8] = {-halfWidth, -halfHeight, -halfWidth, halfHeight,
                              halfWidth,  halfHeight,  halfWidth,  -halfHeight};
    for (int i = 0; i < 8; i += 2) {
        _offset[i] = x + corners[i] * c - corners[i + 1] * s;
        _offset[i + 1] = y + corners[i] * s + corners[i + 1] * c;
    }
}

void spRegionAttachment::computeWorldVertices(const spBone& bone, float vertices[8]) const
{
    for (int i = 0; i < 8; i += 2) {
        const float ox = _offset[i];
        const float oy = _offset[i + 1];
        // Applies the bone's matrix, then adds its world position. With no rotation and a world
        // scale of 2, offset (-5, -2) under a bone at (100, 50) gives (90, 46).
        vertices[i] = bone.worldX + ox * bone.m00 + oy * bone.m01;
        vertices[i + 1] = bone.worldY + ox * bone.m10 + oy * bone.m11;
    }
}

// --- spSkin ------------------------------------------------------------------------------

spSkin::~spSkin()
{
    // The destructor body runs before the map is destroyed, so each attachment still exists when
    // it is passed on.
    for (const auto& entry : _attachments) {
        spNotifyDisposed(entry.second.get());
    }
}

bool spSkin::addAttachment(int slotIndex, std::unique_ptr<spAttachment> attachment)
{
    const std::string attachmentName = attachment->name;
    // The key is (slot index, name). On a key that is already taken, second is false and the
    // attachment handed in is deleted.
    return _attachments.emplace(std::make_pair(slotIndex, attachmentName), std::move(attachment)).second;
}

spAttachment* spSkin::getAttachment(int slotIndex, const std::string& attachmentName) const
{
    auto it = _attachments.find(std::make_pair(slotIndex, attachmentName));
    return it == _attachments.end() ? nullptr : it->second.get();
}

// --- spSkeletonData ------------------------------------------------------------------------

spSkeletonData::spSkeletonData() = default;

spSkeletonData::~spSkeletonData()
{
    // The skins are not passed here. Each skin passes its own attachments from its destructor,
    // which runs after this body as the skins vector is destroyed.
    spNotifyDisposed(this);
    for (const auto& bone : bones) {
        spNotifyDisposed(bone.get());
    }
    for (const auto& event : events) {
        spNotifyDisposed(event.get());
    }
    for (const auto& animation : animations) {
        spNotifyDisposed(animation.get());
    }
}

void spSkeletonData::release()
{
    // The destructor is private, so this is the only path that deletes. With the creator's
    // reference plus two skeletons, the count goes 3, 2, 1, 0, and only the last release deletes.
    if (--_references == 0) {
        delete this;
    }
}

bool spSkeletonData::releaseCreatorReference()
{
    // The flag keeps a second call from dropping a reference that a skeleton or track entry still
    // holds.
    if (_creatorReleased) {
        return false;
    }
    _creatorReleased = true;
    release();
    return true;
}

spBoneData* spSkeletonData::findBone(const std::string& name) const
{
    return findByName(bones, name);
}

spSlotData* spSkeletonData::findSlot(const std::string& name) const
{
    return findByName(slots, name);
}

int spSkeletonData::findSlotIndex(const std::string& name) const
{
    const spSlotData* slot = findSlot(name);
    // The slot's stored index, which the reader sets to its position in the slots list.
    return slot ? slot->index : -1;
}

spSkin* spSkeletonData::findSkin(const std::string& name) const
{
    return findByName(skins, name);
}

spEventData* spSkeletonData::findEvent(const std::string& name) const
{
    return findByName(events, name);
}

spAnimation* spSkeletonData::findAnimation(const std::string& name) const
{
    return findByName(animations, name);
}
