/*
 * Runs tracks of queued animation entries, mixes a replaced entry out under the one that replaces
 * it, and reports what happens as notices. Operations never call the listener directly: notify
 * appends to _notices, and deliver drains them at the end of each public operation. Entries are
 * not freed when they leave a track. drop moves them, with their queues, to _graveyard, and
 * freeGraveyard deletes them only after delivery, so a listener can still read every entry it was
 * told about. Each entry retains its animation's skeleton data from newEntry until it is freed.
 */
#include "host/skeleton/spAnimationState.h"

#include "host/skeleton/spDisposeListener.h"
#include "host/skeleton/spSkeletonData.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace {

// A looping entry moved over more passes than this in one update skips the
// passes before the last ones: their events and completions are not sent.
constexpr long kMaxPassesPerUpdate = 64;

} // namespace

// --- spAnimationStateData ------------------------------------------------------------------

spAnimationStateData::spAnimationStateData(spSkeletonData* skeletonData) : _skeletonData(skeletonData)
{
    // The skeleton data is retained for the state data's lifetime, so setMixByName can always look
    // up its animations.
    _skeletonData->retain();
}

spAnimationStateData::~spAnimationStateData()
{
    _skeletonData->release();
}

void spAnimationStateData::setMix(const spAnimation* from, const spAnimation* to, float duration)
{
    // The key is an ordered pointer pair: a mix from A to B and one from B to A are separate, and
    // setting the same pair again overwrites it.
    _mixes[std::make_pair(from, to)] = duration;
}

bool spAnimationStateData::setMixByName(const std::string& from, const std::string& to, float duration)
{
    const spAnimation* fromAnimation = _skeletonData->findAnimation(from);
    const spAnimation* toAnimation = _skeletonData->findAnimation(to);
    // An unknown name leaves the mix table unchanged.
    if (!fromAnimation || !toAnimation) {
        return false;
    }
    setMix(fromAnimation, toAnimation, duration);
    return true;
}

float spAnimationStateData::getMix(const spAnimation* from, const spAnimation* to) const
{
    auto it = _mixes.find(std::make_pair(from, to));
    // Pairs with no mix set fall back to defaultMix.
    return it == _mixes.end() ? defaultMix : it->second;
}

// --- spAnimationState ------------------------------------------------------------------------

spAnimationState::spAnimationState(spSkeletonData* skeletonData) : _data(skeletonData) {}

spAnimationState::~spAnimationState()
{
    // Silently: nobody is told about entries that go with the state.
    _notices.clear();
    for (spTrackEntry*& entry : _tracks) {
        if (entry) {
            // drop also takes the entry's queued successors and any entry mixing out under it.
            drop(entry);
            entry = nullptr;
        }
    }
    // _notices is now empty, so freeGraveyard's guard cannot hold anything back and every entry is
    // freed here.
    freeGraveyard();
    spNotifyDisposed(this);
}

spTrackEntry** spAnimationState::trackSlot(int trackIndex)
{
    // Valid indices grow the vector with empty tracks: index 3 on an empty state gives size 4,
    // with tracks 0 to 2 null.
    if (trackIndex < 0 || trackIndex >= kMaxTracks) {
        return nullptr;
    }
    if (static_cast<size_t>(trackIndex) >= _tracks.size()) {
        _tracks.resize(static_cast<size_t>(trackIndex) + 1, nullptr);
    }
    return &_tracks[static_cast<size_t>(trackIndex)];
}

spTrackEntry* spAnimationState::getCurrent(int trackIndex) const
{
    // Unlike trackSlot, this never grows the vector.
    return trackIndex >= 0 && static_cast<size_t>(trackIndex) < _tracks.size()
               ? _tracks[static_cast<size_t>(trackIndex)]
               : nullptr;
}

spTrackEntry* spAnimationState::newEntry(int trackIndex, spAnimation* animation, bool loop)
{
    auto* entry = new spTrackEntry();
    entry->state = this;
    entry->trackIndex = trackIndex;
    entry->animation = animation;
    entry->loop = loop;
    // endTime is the animation's duration at the moment the entry is made; a later updateDuration
    // does not change it.
    entry->endTime = animation->duration;
    // The animation's data lives while an entry plays it, whoever else lets go.
    animation->getOwner()->retain();
    return entry;
}

void spAnimationState::setCurrent(int trackIndex, spTrackEntry* entry)
{
    spTrackEntry** slot = trackSlot(trackIndex);
    spTrackEntry* current = *slot;
    if (current) {
        // Entries queued behind the replaced one are discarded without any notice.
        if (current->next) {
            drop(current->next);
            current->next = nullptr;
        }
        // The old entry is told END before the new one is told START, and both go out in the same
        // delivery.
        notify(current, SP_ANIMATION_END);
        const float mix = _data.getMix(current->animation, entry->animation);
        // With no mix time, the old entry goes to the graveyard at once.
        if (mix > 0.0f) {
            // The old entry mixes out under the new one; one level deep only.
            if (current->previous) {
                drop(current->previous);
                current->previous = nullptr;
            }
            entry->previous = current;
            entry->mixDuration = mix;
            entry->mixTime = 0.0f;
        } else {
            drop(current);
        }
    }
    *slot = entry;
    notify(entry, SP_ANIMATION_START);
}

spTrackEntry* spAnimationState::setAnimation(int trackIndex, spAnimation* animation, bool loop)
{
    // trackSlot grows the track vector as a side effect.
    if (!animation || !trackSlot(trackIndex)) {
        return nullptr;
    }
    spTrackEntry* entry = newEntry(trackIndex, animation, loop);
    setCurrent(trackIndex, entry);
    deliver();
    return entry;
}

spTrackEntry* spAnimationState::addAnimation(int trackIndex, spAnimation* animation, bool loop, float delay)
{
    spTrackEntry** slot = animation ? trackSlot(trackIndex) : nullptr;
    if (!slot) {
        return nullptr;
    }
    spTrackEntry* entry = newEntry(trackIndex, animation, loop);
    // On an empty track the entry starts at once and its delay is ignored.
    if (!*slot) {
        setCurrent(trackIndex, entry);
    } else {
        spTrackEntry* last = *slot;
        while (last->next) {
            last = last->next;
        }
        last->next = entry;
        // A positive delay is used as given; zero or negative counts back from the end of the
        // entry it follows. With an endTime of 2, a delay of -0.5 gives 1.5 and -3 gives 0. The
        // delay is compared with that entry's time.
        entry->delay = delay > 0.0f ? delay : std::max(0.0f, last->endTime + delay);
    }
    deliver();
    return entry;
}

void spAnimationState::update(float dt)
{
    // A non-finite dt leaves every track as it is.
    if (!std::isfinite(dt)) {
        return;
    }
    for (size_t i = 0; i < _tracks.size(); ++i) {
        spTrackEntry* entry = _tracks[i];
        if (!entry) {
            continue;
        }
        if (spTrackEntry* previous = entry->previous) {
            // The entry mixing out moves its time directly, not through advance, so it sends no
            // events or completions.
            previous->lastTime = previous->time;
            previous->time += dt * previous->timeScale;
            entry->mixTime += dt;
            // Once the mix is complete, the old entry is dropped.
            if (entry->mixTime >= entry->mixDuration) {
                drop(previous);
                entry->previous = nullptr;
            }
        }
        // Play up to where the queued entry is due, hand over, and go on with
        // what is left of dt in the next one.
        float remaining = dt;
        for (;;) {
            spTrackEntry* next = entry->next;
            const float scale = entry->timeScale;
            // With time 1.8, next delay 2.0, dt 0.5 and scale 1, 0.2 is played, 0.3 remains, and
            // the next entry advances 0.3 times its own scale. A scale of zero or less never hands
            // over.
            if (next && scale > 0.0f && entry->time + remaining * scale >= next->delay) {
                const float played = std::max(0.0f, next->delay - entry->time);
                advance(entry, played);
                remaining = std::max(0.0f, remaining - played / scale);
                // The link is cut first so that setCurrent does not drop next along with the entry
                // it replaces.
                entry->next = nullptr;
                setCurrent(static_cast<int>(i), next);
                entry = next;
                continue;
            }
            advance(entry, remaining * scale);
            break;
        }
    }
    deliver();
}

void spAnimationState::advance(spTrackEntry* entry, float amount)
{
    entry->lastTime = entry->time;
    entry->time += amount;
    // Time still moves for zero, negative or NaN amounts, but no events or completions are sent.
    if (!(amount > 0.0f)) {
        return; // standing still or going back: nothing passes
    }
    const spAnimation* animation = entry->animation;
    const double end = entry->endTime;
    const double from = std::max(0.0f, entry->lastTime); // nothing is keyed before 0
    const double to = entry->time;
    if (!(to > 0.0)) {
        return;
    }
    std::vector<const spEvent*> events;
    if (end <= 0.0) {
        // An animation of no length completes once, on its first move.
        if (from <= 0.0) {
            animation->collectEvents(0.0f, 0.0f, true, events);
            for (const spEvent* event : events) {
                notify(entry, SP_ANIMATION_EVENT, event);
            }
            notify(entry, SP_ANIMATION_COMPLETE, nullptr, 1);
        }
        return;
    }
    if (!entry->loop) {
        // Once from has reached end, nothing more is sent, so a one-shot entry completes exactly
        // once; the event at end is included only on the update that reaches it.
        if (from < end) {
            animation->collectEvents(static_cast<float>(from), static_cast<float>(std::min(to, end)), to >= end,
                                     events);
            for (const spEvent* event : events) {
                notify(entry, SP_ANIMATION_EVENT, event);
            }
            if (to >= end) {
                notify(entry, SP_ANIMATION_COMPLETE, nullptr, 1);
            }
        }
        return;
    }
    // Looping: each pass that ends fires its events up to and at its end,
    // then completes; the pass under way fires what it has reached.
    long pass = static_cast<long>(std::floor(from / end));
    const long lastPass = static_cast<long>(std::floor(to / end));
    double passFrom = from - pass * end;
    if (lastPass - pass > kMaxPassesPerUpdate) {
        // The skipped passes send nothing, and the kept passes start from their beginnings.
        pass = lastPass - kMaxPassesPerUpdate;
        passFrom = 0.0;
    }
    for (; pass < lastPass; ++pass) {
        events.clear();
        animation->collectEvents(static_cast<float>(passFrom), static_cast<float>(end), true, events);
        for (const spEvent* event : events) {
            notify(entry, SP_ANIMATION_EVENT, event);
        }
        // The loop count is capped at the largest int.
        notify(entry, SP_ANIMATION_COMPLETE, nullptr, static_cast<int>(std::min<long>(pass + 1, 0x7fffffff)));
        passFrom = 0.0;
    }
    events.clear();
    animation->collectEvents(static_cast<float>(passFrom), static_cast<float>(to - lastPass * end), false, events);
    for (const spEvent* event : events) {
        notify(entry, SP_ANIMATION_EVENT, event);
    }
}

void spAnimationState::apply(spSkeleton& skeleton) const
{
    // Tracks are applied in index order, so a higher track overwrites what a lower one set.
    for (const spTrackEntry* entry : _tracks) {
        if (!entry) {
            continue;
        }
        float alpha = 1.0f;
        if (const spTrackEntry* previous = entry->previous) {
            // The old entry is posed at full weight first, then the new one blends over it:
            // mixTime 0.1 of a 0.4 mix gives alpha 0.25.
            previous->animation->apply(skeleton, previous->time, previous->loop);
            alpha = entry->mixDuration > 0.0f ? std::min(1.0f, entry->mixTime / entry->mixDuration) : 1.0f;
        }
        entry->animation->apply(skeleton, entry->time, entry->loop, alpha);
    }
}

void spAnimationState::clearTrack(int trackIndex)
{
    spTrackEntry* current = getCurrent(trackIndex);
    if (!current) {
        return;
    }
    notify(current, SP_ANIMATION_END);
    // The track is emptied before drop, so the entry is no longer current when the listener hears
    // END.
    _tracks[static_cast<size_t>(trackIndex)] = nullptr;
    drop(current);
    deliver();
}

void spAnimationState::clearTracks()
{
    for (size_t i = 0; i < _tracks.size(); ++i) {
        if (spTrackEntry* current = _tracks[i]) {
            notify(current, SP_ANIMATION_END);
            _tracks[i] = nullptr;
            drop(current);
        }
    }
    deliver();
}

void spAnimationState::notify(spTrackEntry* entry, spEventType type, const spEvent* event, int loopCount)
{
    _notices.push_back({entry->trackIndex, type, entry, event, loopCount});
}

void spAnimationState::deliver()
{
    // A delivery started inside a listener returns here; its notices were appended to the same
    // vector and the outer loop reaches them.
    if (_delivering) {
        return; // the delivery further up the stack takes these too
    }
    _delivering = true;
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{_delivering};
    // Listeners may add notices; index, because the vector may grow.
    for (size_t i = 0; i < _notices.size(); ++i) {
        // The notice is copied because a listener's push_back may reallocate the vector.
        const Notice notice = _notices[i];
        if (_listener) {
            _listener(notice.trackIndex, notice.type, notice.entry, notice.event, notice.loopCount);
        }
    }
    _notices.clear();
    // _delivering is still true here, since reset's destructor has not run yet, but _notices is
    // empty, so the graveyard is freed.
    freeGraveyard();
}

void spAnimationState::drop(spTrackEntry* entry)
{
    // Along the queue without recursion: a script may queue any number.
    while (entry) {
        if (entry->previous) {
            // The previous entry is taken alone, because mixes never nest deeper than one level.
            _graveyard.push_back(entry->previous); // mixes are one level deep
            entry->previous = nullptr;
        }
        spTrackEntry* next = entry->next;
        entry->next = nullptr;
        _graveyard.push_back(entry);
        entry = next;
    }
}

void spAnimationState::freeGraveyard()
{
    // An entry may only be freed once nothing can name it any more.
    if (_delivering && !_notices.empty()) {
        return;
    }
    for (spTrackEntry* entry : _graveyard) {
        // Observers are told first, then the entry's retain on its skeleton data from newEntry is
        // released, then the entry is deleted.
        spNotifyDisposed(entry);
        entry->animation->getOwner()->release();
        delete entry;
    }
    _graveyard.clear();
}
