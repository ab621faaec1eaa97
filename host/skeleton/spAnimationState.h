#pragma once
// The animation state of the skeleton kit: plays animations on numbered
// tracks, mixes one animation into the next, queues animations, and tells a
// listener when entries start, end and complete and when keyed events fire.
//
// Tracks: each holds at most one current entry. setAnimation replaces it at
// once; addAnimation queues an entry after the last one on the track, to
// start `delay` seconds into the entry before it (delay <= 0: at that
// entry's end time plus delay); on an empty track it starts at once. When
// one entry follows another and spAnimationStateData gives a mix duration
// for the pair, the old entry keeps playing underneath while the new one is
// applied with a weight rising from 0 to 1 over that duration. Tracks are
// applied in order, so a higher track overrides what a lower one keys.
//
// Notices (spEventType):
// - start: an entry became its track's current entry;
// - end: an entry stopped being current (replaced, followed by its queued
//   entry, or cleared); it may still be mixing out underneath;
// - complete: an entry reached its end time (once for a non-looping entry,
//   at every pass for a looping one, with the number of passes so far);
// - event: a keyed event of the entry's animation passed (update fires them
//   for the span of time it moves over: each event exactly once per pass).
// Notices are delivered after the operation that caused them has finished,
// in order, so a listener may call back into the state (set, queue, clear,
// update) safely; an entry a notice names stays readable until the notices
// have all been delivered. Notices caused inside a listener are delivered in
// the same round. Queued entries dropped before they start, and everything
// the destructor drops, send no notice.
//
// The state owns its entries, and its mix data. Main thread only.

#include "host/skeleton/spAnimation.h"

#include <functional>
#include <map>
#include <utility>
#include <vector>

class spAnimationState;
class spSkeleton;
class spSkeletonData;

enum spEventType {
    SP_ANIMATION_START = 0,
    SP_ANIMATION_END = 1,
    SP_ANIMATION_COMPLETE = 2,
    SP_ANIMATION_EVENT = 3,
};

// Mix durations between pairs of animations (seconds).
class spAnimationStateData {
public:
    // Holds a reference to `skeletonData` (not null).
    explicit spAnimationStateData(spSkeletonData* skeletonData);
    ~spAnimationStateData();
    spAnimationStateData(const spAnimationStateData&) = delete;
    spAnimationStateData& operator=(const spAnimationStateData&) = delete;

    spSkeletonData* getSkeletonData() const { return _skeletonData; }

    // The mix for pairs without one of their own.
    float defaultMix = 0.0f;

    void setMix(const spAnimation* from, const spAnimation* to, float duration);
    // By the data's animation names; false (nothing stored) when either is
    // not an animation of the data.
    bool setMixByName(const std::string& from, const std::string& to, float duration);
    float getMix(const spAnimation* from, const spAnimation* to) const;

private:
    spSkeletonData* _skeletonData;
    std::map<std::pair<const spAnimation*, const spAnimation*>, float> _mixes;
};

struct spTrackEntry {
    spAnimationState* state = nullptr;
    int trackIndex = 0;
    spAnimation* animation = nullptr;
    bool loop = false;
    float delay = 0.0f;       // queued: the time of the entry before it at which it starts
    float time = 0.0f;        // seconds played (scaled by timeScale), growing past the end
    float lastTime = 0.0f;    // time before the last update
    float endTime = 0.0f;     // when it completes: the animation's duration
    float timeScale = 1.0f;   // how fast its time runs against the state's
    float mixTime = 0.0f;     // seconds since it started mixing in
    float mixDuration = 0.0f; // how long it mixes in over `previous`
    spTrackEntry* next = nullptr;     // the entry queued after this one
    spTrackEntry* previous = nullptr; // the entry mixing out underneath
};

class spAnimationState {
public:
    // Track indices from 0 to kMaxTracks - 1.
    static constexpr int kMaxTracks = 256;

    using Listener = std::function<void(int trackIndex, spEventType type, spTrackEntry* entry,
                                        const spEvent* event, int loopCount)>;

    // A state with no tracks and mix data of its own for `skeletonData`.
    explicit spAnimationState(spSkeletonData* skeletonData);
    ~spAnimationState();
    spAnimationState(const spAnimationState&) = delete;
    spAnimationState& operator=(const spAnimationState&) = delete;

    spAnimationStateData& getData() { return _data; }
    void setListener(Listener listener) { _listener = std::move(listener); }

    // The track array: entry i is track i's current entry, or null.
    const std::vector<spTrackEntry*>& getTracks() const { return _tracks; }
    // Null for an empty or unknown track.
    spTrackEntry* getCurrent(int trackIndex) const;

    // The new current entry of the track; null (nothing changed) for a null
    // animation or a track index outside 0 ... kMaxTracks - 1.
    spTrackEntry* setAnimation(int trackIndex, spAnimation* animation, bool loop);
    // The queued entry (the current one on an empty track); null as above.
    spTrackEntry* addAnimation(int trackIndex, spAnimation* animation, bool loop, float delay);

    // Moves every track on by `dt` seconds (a non-finite dt is ignored):
    // times, mixes, queued entries that are due, events and completions.
    void update(float dt);
    // Poses the skeleton from the tracks (bones and slots; world transforms
    // are left to the caller).
    void apply(spSkeleton& skeleton) const;

    void clearTrack(int trackIndex);
    void clearTracks();

private:
    struct Notice {
        int trackIndex;
        spEventType type;
        spTrackEntry* entry;
        const spEvent* event; // owned by the animation, which the entry keeps alive
        int loopCount;
    };

    spTrackEntry* newEntry(int trackIndex, spAnimation* animation, bool loop);
    void setCurrent(int trackIndex, spTrackEntry* entry);
    // Moves the entry's time on by `amount` and queues its events and completions.
    void advance(spTrackEntry* entry, float amount);
    void notify(spTrackEntry* entry, spEventType type, const spEvent* event = nullptr, int loopCount = 0);
    // Delivers the queued notices (unless a delivery is already under way
    // further up the stack), then frees the dropped entries.
    void deliver();
    // The entry, the entries queued after it and the one mixing out under it
    // go to the graveyard (freed after delivery).
    void drop(spTrackEntry* entry);
    void freeGraveyard();
    // The track's slot, the array grown to hold it; null for a bad index.
    spTrackEntry** trackSlot(int trackIndex);

    spAnimationStateData _data;
    std::vector<spTrackEntry*> _tracks;
    Listener _listener;
    std::vector<Notice> _notices;
    std::vector<spTrackEntry*> _graveyard;
    bool _delivering = false;
};
