// The kit's animation state: mixing one animation into another, queued
// animations starting in turn, the order of start, end, complete and event
// notices (looping and not), listeners that change the state while notices
// are delivered, and the data that entries keep alive.
#include "tests/host/skeleton/SkeletonKitFixture.h"

#include "host/skeleton/spAnimationState.h"
#include "host/skeleton/spDisposeListener.h"
#include "host/skeleton/spSkeleton.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace e2d::test {
namespace {

// The tolerance allowed on angles computed through mixing and time stepping.
constexpr float kNear = 1e-4f;

// Records every notice from the state as one text line, such as "complete beat@1 1", for the tests
// to compare. Through react, a test can also act on a notice as it arrives.
class AnimationState : public KitSkeletonTest {
protected:
    void SetUp() override
    {
        KitSkeletonTest::SetUp();
        ASSERT_NE(data, nullptr);
        state = std::make_unique<spAnimationState>(data.get());
        state->setListener([this](int track, spEventType type, spTrackEntry* entry, const spEvent* event, int loops) {
            // Indexed by the event type value, in the order start, end, complete, event. The track
            // is added only when it is not 0, and the loop count only for complete notices.
            static const char* const kTypes[] = {"start", "end", "complete", "event"};
            std::string line = std::string(kTypes[type]) + " " + entry->animation->name;
            if (track != 0) {
                line += "@" + std::to_string(track);
            }
            if (type == SP_ANIMATION_COMPLETE) {
                line += " " + std::to_string(loops);
            }
            if (event) {
                line += " " + event->data->name + ":" + std::to_string(event->intValue) + ":" + event->stringValue;
            }
            notices.push_back(line);
            if (react) {
                react(type, entry);
            }
        });
    }

    spAnimation* animation(const char* name) { return data->findAnimation(name); }
    float upperRotation()
    {
        // Poses the skeleton from the current tracks before reading the bone. The kit's setup
        // rotation of upper is 90, so animation angles add to 90.
        state->apply(*skeleton);
        return skeleton->findBone("upper")->rotation;
    }
    // The notices since the last call.
    std::vector<std::string> taken()
    {
        std::vector<std::string> out;
        // Swapping hands the caller the collected lines and leaves the list empty for the next
        // step.
        out.swap(notices);
        return out;
    }

    std::unique_ptr<spAnimationState> state;
    std::vector<std::string> notices;
    std::function<void(spEventType, spTrackEntry*)> react;
};

using Lines = std::vector<std::string>;

TEST_F(AnimationState, MixesOneAnimationIntoTheNext)
{
    // Mix durations hold for one direction only: turn to hold is 1 s, and the reverse is still 0.
    state->getData().setMix(animation("turn"), animation("hold"), 1.0f);
    EXPECT_FLOAT_EQ(state->getData().getMix(animation("turn"), animation("hold")), 1.0f);
    EXPECT_FLOAT_EQ(state->getData().getMix(animation("hold"), animation("turn")), 0.0f);

    spTrackEntry* turn = state->setAnimation(0, animation("turn"), false);
    ASSERT_NE(turn, nullptr);
    state->update(1);
    // turn's last key is 90, added to upper's setup 90, which gives 180.
    EXPECT_NEAR(upperRotation(), 180, kNear);

    spTrackEntry* hold = state->setAnimation(0, animation("hold"), false);
    EXPECT_EQ(hold->previous, turn);
    EXPECT_FLOAT_EQ(hold->mixDuration, 1);
    // hold's single key of 45 gives 135. After 0.25 s of the 1 s mix, the expected angle is 180 +
    // (135 - 180) * 0.25 = 168.75.
    state->update(0.25f);
    // The old pose at full weight, the new one a quarter of the way in.
    EXPECT_NEAR(upperRotation(), 180 + (135 - 180) * 0.25f, kNear);
    state->update(0.5f);
    EXPECT_NEAR(upperRotation(), 180 + (135 - 180) * 0.75f, kNear);
    state->update(0.25f);
    // Once the full 1 s has passed, the mix is done and hold no longer keeps turn as previous.
    EXPECT_EQ(hold->previous, nullptr);
    EXPECT_NEAR(upperRotation(), 135, kNear);
    EXPECT_EQ(taken(), (Lines{"start turn", "complete turn 1", "end turn", "start hold", "complete hold 1"}));

    // By name, with a default for the other pairs.
    EXPECT_TRUE(state->getData().setMixByName("hold", "turn", 0.5f));
    EXPECT_FALSE(state->getData().setMixByName("hold", "spin", 0.5f));
    state->getData().defaultMix = 0.2f;
    EXPECT_FLOAT_EQ(state->getData().getMix(animation("hold"), animation("turn")), 0.5f);
    EXPECT_FLOAT_EQ(state->getData().getMix(animation("lift"), animation("turn")), 0.2f);
}

TEST_F(AnimationState, QueuedAnimationsStartInTurn)
{
    // The delay of 3 is ignored because the track is empty, so turn becomes current at once.
    spTrackEntry* turn = state->addAnimation(0, animation("turn"), false, 3); // empty track: at once
    ASSERT_EQ(state->getCurrent(0), turn);
    spTrackEntry* lift = state->addAnimation(0, animation("lift"), false, 0);   // at turn's end
    spTrackEntry* flash = state->addAnimation(0, animation("flash"), true, 0.5f); // 0.5 s into lift
    spTrackEntry* beat = state->addAnimation(0, animation("beat"), false, -0.25f); // 0.25 s before flash's end
    EXPECT_EQ(turn->next, lift);
    // A delay of zero or less counts from the end of the entry before. So 0 becomes turn's
    // duration, 1, and -0.25 becomes flash's 1 - 0.25 = 0.75. A positive delay, such as flash's
    // 0.5, is kept as given.
    EXPECT_FLOAT_EQ(lift->delay, 1);
    EXPECT_FLOAT_EQ(flash->delay, 0.5f);
    EXPECT_FLOAT_EQ(beat->delay, 0.75f);
    EXPECT_EQ(taken(), Lines{"start turn"});

    state->update(0.75f);
    EXPECT_EQ(state->getCurrent(0), turn);
    // The 0.75 + 0.5 = 1.25 s passes lift's delay of 1 by 0.25, which lift starts with.
    state->update(0.5f);
    EXPECT_EQ(state->getCurrent(0), lift);
    EXPECT_NEAR(lift->time, 0.25f, kNear); // what was left of the step
    // One step over two hand-overs.
    state->update(1.25f);
    EXPECT_EQ(state->getCurrent(0), beat);
    EXPECT_NEAR(beat->time, 0.25f, kNear);
    EXPECT_EQ(taken(), (Lines{"complete turn 1", "end turn", "start lift", "end lift", "start flash", "end flash",
                              "start beat", "event beat hit:7:bang"}));

    // Setting a track drops what was queued on it, without notices for it.
    state->addAnimation(0, animation("turn"), false, 0);
    // The queued turn is dropped silently, and only the current beat gets an end notice.
    state->setAnimation(0, animation("hold"), false);
    EXPECT_EQ(taken(), (Lines{"end beat", "start hold"}));
    EXPECT_EQ(state->getCurrent(0)->next, nullptr);
}

TEST_F(AnimationState, NoticesComeInOrderWithEventsOncePerPassAndGrowingLoopCounts)
{
    // The event keys are at 0, 0.5 and 1. A step fires the keys from its start up to, but not
    // including, its end, so the first 0.5 s fires only the key at 0.
    spTrackEntry* beat = state->setAnimation(0, animation("beat"), true);
    state->update(0.5f);
    EXPECT_EQ(taken(), (Lines{"start beat", "event beat hit:7:bang"}));
    // Reaching the end fires the keys at 0.5 and 1 and then completes the first loop. The key at
    // 0.5 has its own int of 1, and the key at 1 has its own string "end".
    state->update(0.5f);
    EXPECT_EQ(taken(), (Lines{"event beat hit:1:bang", "event beat hit:7:end", "complete beat 1"}));
    state->update(1.0f);
    EXPECT_EQ(taken(), (Lines{"event beat hit:7:bang", "event beat hit:1:bang", "event beat hit:7:end",
                              "complete beat 2"}));
    state->update(0); // standing still passes nothing
    EXPECT_EQ(taken(), Lines{});
    beat->timeScale = 2;
    // At timeScale 2, a 0.5 s step covers the whole 1 s animation, so every key fires once and the
    // loop count reaches 3.
    state->update(0.5f); // a whole pass at double speed
    EXPECT_EQ(taken(), (Lines{"event beat hit:7:bang", "event beat hit:1:bang", "event beat hit:7:end",
                              "complete beat 3"}));

    // Not looping: everything once, then the pose holds.
    state->clearTrack(0);
    state->setAnimation(1, animation("beat"), false);
    state->update(5);
    // The non-looping beat is far past its end after the 5 s step, so this second step adds no
    // notices.
    state->update(1);
    EXPECT_EQ(taken(), (Lines{"end beat", "start beat@1", "event beat@1 hit:7:bang", "event beat@1 hit:1:bang",
                              "event beat@1 hit:7:end", "complete beat@1 1"}));
}

TEST_F(AnimationState, ClearingEndsATrackAndBadRequestsChangeNothing)
{
    state->setAnimation(2, animation("turn"), true);
    // Setting track 2 makes room for tracks 0 and 1, which stay empty.
    EXPECT_EQ(state->getTracks().size(), 3u);
    EXPECT_EQ(state->getTracks()[0], nullptr);
    EXPECT_EQ(state->setAnimation(-1, animation("turn"), true), nullptr);
    // A negative or too-large track index and a null animation are refused with null, and the
    // track list keeps its size of 3.
    EXPECT_EQ(state->setAnimation(spAnimationState::kMaxTracks, animation("turn"), true), nullptr);
    EXPECT_EQ(state->addAnimation(0, nullptr, true, 0), nullptr);
    EXPECT_EQ(state->setAnimation(0, nullptr, true), nullptr);
    EXPECT_EQ(state->getCurrent(99), nullptr);
    EXPECT_EQ(state->getTracks().size(), 3u);
    // A NaN step is ignored, leaving turn's time at 0.
    state->update(std::nanf(""));
    EXPECT_FLOAT_EQ(state->getCurrent(2)->time, 0);
    // Clearing a track that does not exist is a no-op and gives no notice.
    state->clearTrack(99);
    state->clearTrack(2);
    EXPECT_EQ(state->getCurrent(2), nullptr);
    state->setAnimation(0, animation("turn"), true);
    state->setAnimation(1, animation("lift"), true);
    state->clearTracks();
    EXPECT_EQ(taken(), (Lines{"start turn@2", "end turn@2", "start turn", "start lift@1", "end turn", "end lift@1"}));
}

TEST_F(AnimationState, ListenersMayChangeTheStateWhileNoticesAreDelivered)
{
    state->setAnimation(0, animation("turn"), false);
    state->addAnimation(0, animation("lift"), false, 0);
    taken();
    // The listener both clears a track and sets and updates another while notices are still being
    // delivered. Notices caused this way join the end of the ones already pending.
    react = [this](spEventType type, spTrackEntry* entry) {
        if (type == SP_ANIMATION_COMPLETE) {
            state->clearTrack(entry->trackIndex); // ends lift, which has already replaced turn
        } else if (type == SP_ANIMATION_START && entry->animation == animation("lift")) {
            state->setAnimation(1, animation("beat"), false);
            state->update(0.25f); // moves beat on; lift is gone from track 0 by then
        }
    };
    // turn completes and lift replaces it within this one step. The complete notice then clears
    // track 0, ending lift, before lift's start notice sets beat on track 1 and steps it by 0.25.
    state->update(1.0f);
    EXPECT_EQ(taken(), (Lines{"complete turn 1", "end turn", "start lift", "end lift", "start beat@1",
                              "event beat@1 hit:7:bang"}));
    EXPECT_EQ(state->getCurrent(0), nullptr);
    ASSERT_NE(state->getCurrent(1), nullptr);
    EXPECT_NEAR(state->getCurrent(1)->time, 0.25f, kNear);
}

TEST_F(AnimationState, EntriesKeepTheirAnimationsDataAliveAndTheStateSaysWhatGoes)
{
    // Static, so that a lambda that captures nothing can still reach it. Listener calls for the
    // fixture's own objects would also land here, so the checks look only at specific pointers.
    static std::set<const void*> s_disposed;
    s_disposed.clear();
    spSetDisposeListener([](const void* object) { s_disposed.insert(object); });
    DataRef other = readSkeleton(kKitSkeleton);
    spSkeletonData* raw = other.get();
    spTrackEntry* entry = state->setAnimation(0, raw->findAnimation("turn"), false);
    spTrackEntry* queued = state->addAnimation(0, animation("lift"), false, 0);
    // The test lets go of its reference, yet raw stays alive because the entry playing its
    // animation holds it.
    other.reset();
    EXPECT_EQ(s_disposed.count(raw), 0u);
    // turn runs from the other data halfway, giving 90 + 45 = 135 on the fixture's skeleton.
    state->update(0.5f);
    EXPECT_NEAR(upperRotation(), 135, kNear);
    // Replacing the track disposes the playing entry, the queued lift entry, and with them the
    // last hold on raw.
    state->setAnimation(0, animation("hold"), false);
    EXPECT_EQ(s_disposed.count(raw), 1u);
    EXPECT_EQ(s_disposed.count(entry), 1u);
    EXPECT_EQ(s_disposed.count(queued), 1u);
    spAnimationState* gone = state.get();
    spTrackEntry* last = state->getCurrent(0);
    // Destroying the state disposes both the state and the entry still current on track 0.
    state.reset();
    EXPECT_EQ(s_disposed.count(gone), 1u);
    EXPECT_EQ(s_disposed.count(last), 1u);
    spSetDisposeListener(nullptr);
}

} // namespace
} // namespace e2d::test
