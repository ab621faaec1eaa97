/*
 * Samples keyframes and writes them onto a skeleton's bones and slots. Each value timeline asks
 * spKeys::sample for the values at a given time, then moves the bone's or slot's current value
 * toward a target, by alpha, where the target is built from the setup pose. Attachment keys switch
 * without blending. spAnimation::apply wraps the time for loops and runs the timelines in their
 * stored order; collectEvents binary-searches the time-sorted events; updateDuration takes the
 * latest key found in the timelines and events.
 */
#include "host/skeleton/spAnimation.h"

#include "host/skeleton/spSkeleton.h"

#include <algorithm>
#include <cmath>

namespace {

// The signed difference to go from `from` to `to` the short way round, in
// (-180, 180].
float shortestTurn(float from, float to)
{
    // fmod keeps the sign of its first argument, so the result is folded into (-180, 180]: going
    // from 350 to 10 gives -340 + 360 = 20, and going from 10 to 350 gives 340 - 360 = -20.
    float turn = std::fmod(to - from, 360.0f);
    if (turn > 180.0f) {
        turn -= 360.0f;
    } else if (turn <= -180.0f) {
        turn += 360.0f;
    }
    return turn;
}

} // namespace

template <int N>
bool spKeys<N>::sample(float time, float out[N]) const
{
    // With no keys, or a time before the first key, sample answers false and the caller leaves its
    // bone or slot alone.
    if (keys.empty() || time < keys.front().time) {
        return false;
    }
    // The first key later than `time`; the one before it starts the segment.
    auto later = std::upper_bound(keys.begin(), keys.end(), time,
                                  [](float t, const Key& key) { return t < key.time; });
    // Because time is at least the first key's time, later is never begin(), so later - 1 is a
    // valid key.
    const Key& from = *(later - 1);
    // At or after the last key, the last key's values hold.
    if (later == keys.end() || from.stepped) {
        std::copy(from.values, from.values + N, out);
        return true;
    }
    const Key& to = *later;
    // Here to.time is strictly greater than time, and time is at least from.time, so the divisor
    // is positive. With keys at 1 s (10) and 3 s (30), time 2 gives share 0.5 and a value of 20.
    const float share = (time - from.time) / (to.time - from.time);
    for (int i = 0; i < N; ++i) {
        out[i] = from.values[i] + (to.values[i] - from.values[i]) * share;
    }
    return true;
}

// sample is defined only in this file, so only these three widths are available to other files.
template struct spKeys<1>;
template struct spKeys<2>;
template struct spKeys<4>;

void spRotateTimeline::apply(spSkeleton& skeleton, float time, float alpha) const
{
    spBone* bone = skeleton.getBone(boneIndex);
    float angle[1];
    if (!bone || !keys.sample(time, angle)) {
        return;
    }
    const float target = bone->data->rotation + angle[0];
    // At full weight the rotation is set outright; below that it moves the short way round.
    if (alpha >= 1.0f) {
        bone->rotation = target;
    } else {
        bone->rotation += shortestTurn(bone->rotation, target) * alpha;
    }
}

void spTranslateTimeline::apply(spSkeleton& skeleton, float time, float alpha) const
{
    spBone* bone = skeleton.getBone(boneIndex);
    float offset[2];
    if (!bone || !keys.sample(time, offset)) {
        return;
    }
    // With setup x 5, key offset 10, current x 0 and alpha 0.5, the new x is 0 + (15 - 0) * 0.5 =
    // 7.5.
    bone->x += (bone->data->x + offset[0] - bone->x) * alpha;
    bone->y += (bone->data->y + offset[1] - bone->y) * alpha;
}

void spScaleTimeline::apply(spSkeleton& skeleton, float time, float alpha) const
{
    spBone* bone = skeleton.getBone(boneIndex);
    float factor[2];
    if (!bone || !keys.sample(time, factor)) {
        return;
    }
    // Scale keys multiply the setup scale; they do not add to it.
    bone->scaleX += (bone->data->scaleX * factor[0] - bone->scaleX) * alpha;
    bone->scaleY += (bone->data->scaleY * factor[1] - bone->scaleY) * alpha;
}

void spColorTimeline::apply(spSkeleton& skeleton, float time, float alpha) const
{
    spSlot* slot = skeleton.getSlot(slotIndex);
    float colour[4];
    if (!slot || !keys.sample(time, colour)) {
        return;
    }
    slot->r += (colour[0] - slot->r) * alpha;
    slot->g += (colour[1] - slot->g) * alpha;
    slot->b += (colour[2] - slot->b) * alpha;
    slot->a += (colour[3] - slot->a) * alpha;
}

void spAttachmentTimeline::apply(spSkeleton& skeleton, float time, float) const
{
    spSlot* slot = skeleton.getSlot(slotIndex);
    // Before the first key the slot keeps whatever attachment it has.
    if (!slot || keys.empty() || time < keys.front().time) {
        return;
    }
    auto later = std::upper_bound(keys.begin(), keys.end(), time,
                                  [](float t, const Key& key) { return t < key.time; });
    const std::string& name = (later - 1)->name;
    // The key in force is the last one at or before time; alpha plays no part.
    slot->attachment = name.empty() ? nullptr : skeleton.getAttachment(slotIndex, name);
}

void spAnimation::apply(spSkeleton& skeleton, float time, bool loop, float alpha) const
{
    // A zero duration is not wrapped, which avoids fmod by zero. With duration 2, time 5 wraps to
    // 1.
    if (loop && duration > 0.0f) {
        time = std::fmod(time, duration);
    }
    for (const auto& timeline : timelines) {
        timeline->apply(skeleton, time, alpha);
    }
}

void spAnimation::collectEvents(float from, float to, bool includeEnd, std::vector<const spEvent*>& out) const
{
    // The search starts at the first event at or after from.
    auto first = std::lower_bound(events.begin(), events.end(), from,
                                  [](const spEvent& event, float t) { return event.time < t; });
    for (auto it = first; it != events.end(); ++it) {
        // Events past to end the scan; an event exactly at to is taken only when includeEnd is
        // set.
        if (it->time > to || (it->time == to && !includeEnd)) {
            break;
        }
        out.push_back(&*it);
    }
}

void spAnimation::updateDuration()
{
    // Events count toward the duration as well as keys.
    float last = events.empty() ? 0.0f : events.back().time;
    for (const auto& timeline : timelines) {
        last = std::max(last, timeline->getLastTime());
    }
    duration = last;
}
