#pragma once
// spSkeleton: one posable instance of skeleton data: a bone for every bone
// of the data (local pose and world transform), a slot for every slot
// (colour and attachment), the drawing order of the slots and the skin.
//
// World transforms: updateWorldTransform walks the bones in data order
// (parents first). A bone's world position is its local position under its
// parent's world matrix; its world rotation and scale add to (multiply) its
// parent's when its data inherits them, else they are its own. The matrix
// m00 m01 / m10 m11 maps bone space into the skeleton's space:
//   m00 = cos(r) sx   m01 = -sin(r) sy
//   m10 = sin(r) sx   m11 =  cos(r) sy      (r = worldRotation, degrees)
// A bone's own flipX / flipY mirror its x / y axis (its attachment, and
// where its children sit). The skeleton's flipX / flipY mirror the whole
// skeleton about its origin; worldRotation stays the unmirrored angle.
//
// The root bone is the data's first bone. It may be made to follow a bone of
// any skeleton (setRootParent): its world transform then starts from that
// bone's as any child's does. When either skeleton goes, the link is undone.
//
// Holds a reference to its data (and to other data whose attachments it
// has been given). Main thread only.

#include "host/skeleton/spSkeletonData.h"

#include <string>
#include <vector>

class spSkeleton;

struct spBone {
    const spBoneData* data = nullptr;
    spSkeleton* skeleton = nullptr;
    spBone* parent = nullptr;
    float x = 0.0f, y = 0.0f, rotation = 0.0f, scaleX = 1.0f, scaleY = 1.0f;
    int flipX = 0, flipY = 0;
    float m00 = 1.0f, m01 = 0.0f, m10 = 0.0f, m11 = 1.0f;
    float worldX = 0.0f, worldY = 0.0f, worldRotation = 0.0f, worldScaleX = 1.0f, worldScaleY = 1.0f;

    // The local pose of the data's setup pose (flips cleared).
    void setToSetupPose();
    // The world transform from the local pose and the parent's world transform.
    void updateWorldTransform();
};

struct spSlot {
    const spSlotData* data = nullptr;
    spBone* bone = nullptr;
    float r = 1.0f, g = 1.0f, b = 1.0f, a = 1.0f;
    const spAttachment* attachment = nullptr;
};

class spSkeleton {
public:
    // A skeleton in the setup pose (world transforms not yet computed), with
    // the default skin; holds a reference to `data` (not null).
    explicit spSkeleton(spSkeletonData* data);
    ~spSkeleton();
    spSkeleton(const spSkeleton&) = delete;
    spSkeleton& operator=(const spSkeleton&) = delete;

    spSkeletonData* getData() const { return _data; }
    int getBoneCount() const { return static_cast<int>(_bones.size()); }
    // The bone at `index`; null outside 0 ... count - 1.
    spBone* getBone(int index);
    spBone* getRootBone() { return _bones.empty() ? nullptr : &_bones.front(); }
    spBone* findBone(const std::string& name);
    int getSlotCount() const { return static_cast<int>(_slots.size()); }
    spSlot* getSlot(int index);
    // The slots in the order they are drawn (the first lowest).
    const std::vector<spSlot*>& getDrawOrder() const { return _drawOrder; }

    int flipX = 0, flipY = 0;

    // The attachment of that name for the slot at `slotIndex`: the skin's,
    // else the default skin's; null when neither has one.
    const spAttachment* getAttachment(int slotIndex, const std::string& attachmentName) const;
    // Sets the slot's attachment by name ("" clears it); false (nothing
    // changed) when there is no such slot or attachment.
    bool setAttachment(const std::string& slotName, const std::string& attachmentName);
    // Shows `attachment` (null for none) in a slot of this skeleton. An
    // attachment of other data keeps that data alive as long as the skeleton.
    void setSlotAttachment(spSlot& slot, const spAttachment* attachment);
    // Makes the skin of that name current. Slots showing an attachment that
    // the new skin also has (by name) switch to the new skin's. False (the
    // skin kept) when the data has no skin of that name.
    bool setSkin(const std::string& skinName);
    const spSkin* getSkin() const { return _skin; }

    void updateWorldTransform();
    void setToSetupPose();
    void setBonesToSetupPose();
    // Setup colours and attachments, and the setup drawing order.
    void setSlotsToSetupPose();

    // The root bone follows `parent` (any skeleton's bone, or null for none).
    // Nothing without a root bone.
    void setRootParent(spBone* parent);

private:
    // Undoes every link between this skeleton and others.
    void unlinkRootParents();

    spSkeletonData* _data;
    std::vector<spBone> _bones;  // never resized: bones point at each other
    std::vector<spSlot> _slots;
    std::vector<spSlot*> _drawOrder;
    const spSkin* _skin = nullptr;
    // The skeleton whose bone our root follows, and the skeletons whose
    // roots follow one of our bones.
    spSkeleton* _leader = nullptr;
    std::vector<spSkeleton*> _followers;
    // Other data whose attachments have been shown here (one reference each).
    std::vector<spSkeletonData*> _borrowedData;
};
