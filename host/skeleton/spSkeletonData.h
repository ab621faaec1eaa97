#pragma once
// The shared, read-only side of a skeleton, as the kit's skeleton file
// describes it (host/skeleton/SkeletonFormat.md): bones with their setup
// pose, slots with their setup colour and attachment, skins of region
// attachments, event kinds and animations. Any number of skeletons (and
// skeleton nodes) are built on one spSkeletonData.
//
// spSkeletonData is counted: the reader hands it out with one reference
// (its creator's); every skeleton built on it, and every track entry playing
// one of its animations, holds one more, so the data and everything in it
// live until the last holder has gone. Names are compared byte for byte.
// Main thread only.

#include "host/skeleton/spAnimation.h"

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

struct spBone;

struct spBoneData {
    std::string name;
    int index = 0;                   // position in the data's bone list
    spBoneData* parent = nullptr;    // null for the root
    float length = 0.0f;             // as drawn in the editor (scaled)
    float x = 0.0f, y = 0.0f;        // setup position in the parent's space (scaled)
    float rotation = 0.0f;           // setup rotation, degrees anticlockwise
    float scaleX = 1.0f, scaleY = 1.0f;
    bool inheritScale = true;        // world scale multiplies the parent's
    bool inheritRotation = true;     // world rotation adds the parent's
};

struct spSlotData {
    std::string name;
    int index = 0;                   // position in the data's slot list
    spBoneData* boneData = nullptr;
    float r = 1.0f, g = 1.0f, b = 1.0f, a = 1.0f; // setup colour, 0 ... 1
    std::string attachmentName;      // setup attachment; empty for none
};

enum spAttachmentType {
    SP_ATTACHMENT_REGION = 0, // an image from the atlas
};

class spAttachment {
public:
    virtual ~spAttachment() = default;
    spAttachment(const spAttachment&) = delete;
    spAttachment& operator=(const spAttachment&) = delete;

    const std::string name;
    const spAttachmentType type;

    // The data whose skin holds it.
    spSkeletonData* getOwner() const { return _owner; }

protected:
    spAttachment(std::string attachmentName, spAttachmentType attachmentType, spSkeletonData* owner)
        : name(std::move(attachmentName)), type(attachmentType), _owner(owner)
    {
    }

private:
    spSkeletonData* _owner;
};

// A rectangle of an atlas page placed in its bone's space: centred on (x, y),
// turned by `rotation` and scaled; width and height are its size before the
// scale (scaled by the reader's scale like every length).
class spRegionAttachment : public spAttachment {
public:
    spRegionAttachment(std::string attachmentName, spSkeletonData* owner)
        : spAttachment(std::move(attachmentName), SP_ATTACHMENT_REGION, owner)
    {
    }

    // Corners in the order bottom left, top left, top right, bottom right.
    enum Corner { BL = 0, TL = 1, TR = 2, BR = 3 };

    std::string image;               // the atlas page's image
    int regionX = 0, regionY = 0;    // the region in page pixels, from the top left
    int regionWidth = 0, regionHeight = 0;
    float x = 0.0f, y = 0.0f, rotation = 0.0f, scaleX = 1.0f, scaleY = 1.0f;
    float width = 0.0f, height = 0.0f;

    // Fills the corner offsets (bone space) from the fields above.
    void updateOffset();
    // The four corners in the skeleton's space under `bone`'s world
    // transform: x, y pairs in Corner order.
    void computeWorldVertices(const spBone& bone, float vertices[8]) const;

private:
    float _offset[8] = {};
};

// Attachments by (slot index, attachment name).
class spSkin {
public:
    explicit spSkin(std::string skinName) : name(std::move(skinName)) {}
    ~spSkin();
    spSkin(const spSkin&) = delete;
    spSkin& operator=(const spSkin&) = delete;

    const std::string name;

    // Takes the attachment; false (and the attachment deleted) when the slot
    // already has one of that name in this skin.
    bool addAttachment(int slotIndex, std::unique_ptr<spAttachment> attachment);
    // Null when there is none.
    spAttachment* getAttachment(int slotIndex, const std::string& attachmentName) const;
    size_t getAttachmentCount() const { return _attachments.size(); }

private:
    std::map<std::pair<int, std::string>, std::unique_ptr<spAttachment>> _attachments;
};

class spSkeletonData {
public:
    // Empty data with one reference (the caller's).
    spSkeletonData();
    spSkeletonData(const spSkeletonData&) = delete;
    spSkeletonData& operator=(const spSkeletonData&) = delete;

    void retain() { ++_references; }
    // Drops one reference; the last one deletes the data.
    void release();
    int getReferenceCount() const { return _references; }
    // Drops the creator's reference, once: false (nothing dropped) when it
    // has been dropped already.
    bool releaseCreatorReference();

    float width = 0.0f, height = 0.0f; // the skeleton's size as the editor gives it (scaled)
    std::vector<std::unique_ptr<spBoneData>> bones;     // parents before their children
    std::vector<std::unique_ptr<spSlotData>> slots;     // in setup drawing order
    std::vector<std::unique_ptr<spSkin>> skins;         // the default skin first, when there is one
    std::vector<std::unique_ptr<spEventData>> events;
    std::vector<std::unique_ptr<spAnimation>> animations;

    // Lookups by exact name; null (or -1) when there is none.
    spBoneData* findBone(const std::string& name) const;
    spSlotData* findSlot(const std::string& name) const;
    int findSlotIndex(const std::string& name) const;
    spSkin* findSkin(const std::string& name) const;
    spEventData* findEvent(const std::string& name) const;
    spAnimation* findAnimation(const std::string& name) const;
    // The skin named "default"; null when the file has none.
    spSkin* getDefaultSkin() const { return _defaultSkin; }
    void setDefaultSkin(spSkin* skin) { _defaultSkin = skin; }

private:
    ~spSkeletonData();

    int _references = 1;
    bool _creatorReleased = false;
    spSkin* _defaultSkin = nullptr;
};
