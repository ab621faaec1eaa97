#pragma once
// Animations of the skeleton kit: named sets of timelines that pose a
// skeleton at a time, and the keyed events they carry.
//
// A timeline holds keys sorted by time (seconds); between two keys the value
// moves in a straight line, or holds the earlier key's value when that key is
// stepped. Before its first key a timeline leaves its bone or slot alone;
// after its last key it holds the last value. Bone values are relative to the
// setup pose: a rotate key adds degrees to the setup rotation, a translate key
// adds to the setup position, a scale key multiplies the setup scale. Slot
// colours and attachments are absolute. Applying with an alpha below 1 moves
// each value that share of the way from where it is now to the key's value
// (rotations the short way round), which is how the animation state mixes
// one animation into another. An animation's duration is its last key's time.
//
// Owned by their spSkeletonData. Main thread only.

#include <memory>
#include <string>
#include <vector>

class spSkeleton;
class spSkeletonData;

struct spEventData {
    std::string name;
    // The values an event of this kind carries unless its key says otherwise.
    int intValue = 0;
    float floatValue = 0.0f;
    std::string stringValue;
};

// One event as it fires: its kind, the key's time and its values.
struct spEvent {
    const spEventData* data = nullptr;
    float time = 0.0f;
    int intValue = 0;
    float floatValue = 0.0f;
    std::string stringValue;
};

class spTimeline {
public:
    virtual ~spTimeline() = default;
    // Poses `skeleton` at `time` (seconds into the animation) with `alpha`
    // (0 ... 1). Bones and slots beyond the skeleton's are left alone.
    virtual void apply(spSkeleton& skeleton, float time, float alpha) const = 0;
    // The time of the last key (0 without keys).
    virtual float getLastTime() const = 0;
};

// Keys of N floats each, plus the stepping flag.
template <int N>
struct spKeys {
    struct Key {
        float time = 0.0f;
        float values[N] = {};
        bool stepped = false;
    };
    std::vector<Key> keys;

    // The values at `time` into out; false before the first key.
    bool sample(float time, float out[N]) const;
    float lastTime() const { return keys.empty() ? 0.0f : keys.back().time; }
};

class spRotateTimeline : public spTimeline {
public:
    int boneIndex = 0;
    spKeys<1> keys; // degrees added to the setup rotation
    void apply(spSkeleton& skeleton, float time, float alpha) const override;
    float getLastTime() const override { return keys.lastTime(); }
};

class spTranslateTimeline : public spTimeline {
public:
    int boneIndex = 0;
    spKeys<2> keys; // x, y added to the setup position (scaled)
    void apply(spSkeleton& skeleton, float time, float alpha) const override;
    float getLastTime() const override { return keys.lastTime(); }
};

class spScaleTimeline : public spTimeline {
public:
    int boneIndex = 0;
    spKeys<2> keys; // factors of the setup scale
    void apply(spSkeleton& skeleton, float time, float alpha) const override;
    float getLastTime() const override { return keys.lastTime(); }
};

class spColorTimeline : public spTimeline {
public:
    int slotIndex = 0;
    spKeys<4> keys; // r, g, b, a, 0 ... 1
    void apply(spSkeleton& skeleton, float time, float alpha) const override;
    float getLastTime() const override { return keys.lastTime(); }
};

// Attachment changes happen at their keys (always stepped) whatever the
// alpha; a key with no name empties the slot. Names are looked up in the
// skeleton's skin, then the default skin, when applied.
class spAttachmentTimeline : public spTimeline {
public:
    struct Key {
        float time = 0.0f;
        std::string name; // empty: no attachment
    };
    int slotIndex = 0;
    std::vector<Key> keys;
    void apply(spSkeleton& skeleton, float time, float alpha) const override;
    float getLastTime() const override { return keys.empty() ? 0.0f : keys.back().time; }
};

class spAnimation {
public:
    spAnimation(std::string animationName, spSkeletonData* owner) : name(std::move(animationName)), _owner(owner) {}
    spAnimation(const spAnimation&) = delete;
    spAnimation& operator=(const spAnimation&) = delete;

    const std::string name;
    float duration = 0.0f; // seconds: the last key's time
    std::vector<std::unique_ptr<spTimeline>> timelines;
    std::vector<spEvent> events; // keyed events, sorted by time

    // The data the animation belongs to.
    spSkeletonData* getOwner() const { return _owner; }

    // Poses the skeleton at `time`; a looping animation wraps the time into
    // its duration.
    void apply(spSkeleton& skeleton, float time, bool loop, float alpha = 1.0f) const;

    // Appends to `out` the events keyed at from <= t < to, and at t == to as
    // well when `includeEnd`. Times are within one pass (0 ... duration).
    void collectEvents(float from, float to, bool includeEnd, std::vector<const spEvent*>& out) const;

    // Sets `duration` to the latest key of the timelines and events.
    void updateDuration();

private:
    spSkeletonData* _owner;
};
