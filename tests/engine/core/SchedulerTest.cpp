/*
 * Tests for Scheduler: per-frame updates ordered by priority, keyed and selector timers, pausing,
 * time scaling, unscheduling during the update walk, and functions posted from other threads. The
 * fixture gives each test a fresh Scheduler, a stable address per name to use as the target, and a
 * calls log that callbacks append to. frame() clears the log, runs one update and returns what
 * ran. Many tests change the schedule from inside callbacks, checking that the walk neither skips
 * nor repeats entries and that removals take effect after it.
 */
#include "engine/core/Scheduler.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace e2d {
namespace {

using Calls = std::vector<std::string>;

class SchedulerTest : public ::testing::Test {
protected:
    SchedulerTest() : scheduler(new Scheduler()) {}
    // The scheduler is reference counted: this release balances the new in the constructor.
    ~SchedulerTest() override { scheduler->release(); }

    // A stable address per name, used as the scheduling target.
    void* target(const std::string& name) { return &targets[name]; }

    // Schedules a per-frame update that records its name.
    void perFrame(const std::string& name, int priority, bool paused = false)
    {
        // name is captured by value so that the callback keeps its own copy after perFrame
        // returns.
        scheduler->schedulePerFrame([this, name](float) { calls.push_back(name); }, target(name), priority, paused);
    }

    // Schedules a keyed timer on `owner` that records "owner.key".
    void timer(const std::string& owner, const std::string& key, float interval, bool paused = false)
    {
        // Repeats forever with no delay; key names the timer within its owner.
        scheduler->schedule([this, owner, key](float) { calls.push_back(owner + "." + key); }, target(owner),
                            interval, Scheduler::REPEAT_FOREVER, 0.0f, paused, key);
    }

    // The calls one update makes.
    Calls frame(float dt = 1.0f / 60)
    {
        // Cleared first, so the result holds only this update's calls.
        calls.clear();
        scheduler->update(dt);
        return calls;
    }

    Scheduler* scheduler;
    // std::map nodes never move, so addresses from target() stay valid as more names are added.
    std::map<std::string, int> targets;
    Calls calls;
};

// --- per-frame updates ---------------------------------------------------------------

TEST_F(SchedulerTest, UpdatesRunByPriorityThenSchedulingOrder)
{
    // SYSTEM_PRIORITY runs first and the rest run in ascending priority. Equal priorities keep
    // their scheduling order, and the paused entry never runs.
    perFrame("five-first", 5);
    perFrame("five-second", 5);
    perFrame("three", 3);
    perFrame("five-third", 5);
    perFrame("zero", 0);
    perFrame("minus-one", -1);
    perFrame("system", Scheduler::SYSTEM_PRIORITY);
    perFrame("paused", -1, true);
    EXPECT_EQ(frame(), (Calls{"system", "minus-one", "zero", "three", "five-first", "five-second", "five-third"}));
}

TEST_F(SchedulerTest, ChangingPriorityComparesWithTheEntrysOwnPriority)
{
    perFrame("a", -5);
    perFrame("b", -3);
    // b moves to -5 even though the head of its list already has -5 ...
    perFrame("b", -5);
    perFrame("c", -4);
    EXPECT_EQ(frame(), (Calls{"a", "b", "c"}));

    // ... and keeps its place and callback when its own priority is asked again.
    scheduler->schedulePerFrame([this](float) { calls.push_back("b replaced"); }, target("b"), -5, false);
    EXPECT_EQ(frame(), (Calls{"a", "b", "c"}));

    // Moving to another list works too.
    perFrame("a", 2);
    EXPECT_EQ(frame(), (Calls{"b", "c", "a"}));
}

TEST_F(SchedulerTest, UpdatesRemovedDuringTheWalkAreSkippedAndRemovedAfterIt)
{
    perFrame("b", 0);
    // a (priority -1) runs first and removes both itself and b (priority 0), the next entry,
    // before the walk reaches b.
    scheduler->schedulePerFrame(
        [this](float) {
            calls.push_back("a");
            scheduler->unscheduleUpdate(target("a")); // itself
            scheduler->unscheduleUpdate(target("b")); // its successor
        },
        target("a"), -1, false);
    perFrame("c", 1);
    EXPECT_EQ(frame(), (Calls{"a", "c"}));
    EXPECT_EQ(frame(), (Calls{"c"}));
    // Removed for good: scheduling again starts a fresh entry.
    perFrame("a", 2);
    EXPECT_EQ(frame(), (Calls{"c", "a"}));
}

TEST_F(SchedulerTest, UpdatesAddedDuringTheWalkRunOnlyWhenTheyLandAhead)
{
    scheduler->schedulePerFrame(
        [this](float) {
            calls.push_back("adder");
            // target("late") creates the map entry, so this branch runs only on the first frame.
            if (targets.count("late") == 0) {
                perFrame("early", -10); // lands before the walk's position
                perFrame("late", 10);   // lands after it
            }
        },
        target("adder"), 0, false);
    // early lands behind the walk's position and waits for the next frame; late lands ahead and
    // runs in this one.
    EXPECT_EQ(frame(), (Calls{"adder", "late"}));
    EXPECT_EQ(frame(), (Calls{"early", "adder", "late"}));
}

TEST_F(SchedulerTest, ReschedulingDuringTheWalkKeepsTheEntry)
{
    perFrame("b", 5);
    scheduler->schedulePerFrame(
        [this](float) {
            calls.push_back("a");
            scheduler->unscheduleUpdate(target("b"));
            // A new priority cannot take effect during the walk: b keeps 5 and
            // its callback, is no longer marked for deletion and takes the
            // paused flag.
            scheduler->schedulePerFrame([this](float) { calls.push_back("b new"); }, target("b"), -7, true);
        },
        target("a"), 0, false);
    // b never runs here: it was re-added paused with its old priority 5.
    EXPECT_EQ(frame(), (Calls{"a"}));
    EXPECT_TRUE(scheduler->isTargetPaused(target("b")));
    scheduler->unscheduleUpdate(target("a"));
    scheduler->resumeTarget(target("b"));
    // The resumed b runs its original callback, not "b new".
    EXPECT_EQ(frame(), (Calls{"b"}));
}

TEST_F(SchedulerTest, ScheduleUpdateCallsTheTargetsUpdateWithTheScaledStep)
{
    struct Updatable {
        void update(float dt) { steps.push_back(dt); }
        std::vector<float> steps;
    } object;
    // The target's update receives dt multiplied by the time scale: 0.25 · 2 = 0.5, then 0.25 · 1
    // = 0.25.
    scheduler->scheduleUpdate(&object, 0, false);
    scheduler->setTimeScale(2.0f);
    scheduler->update(0.25f);
    scheduler->setTimeScale(1.0f);
    scheduler->update(0.25f);
    EXPECT_EQ(object.steps, (std::vector<float>{0.5f, 0.25f}));
    // object is a local, so it is removed before it goes out of scope.
    scheduler->unscheduleUpdate(&object);
}

TEST_F(SchedulerTest, PauseAndResumeCoverTimersAndUpdates)
{
    perFrame("t", 0);
    timer("t", "tick", 0.0f);
    // An interval-0 timer does not fire on its first update, so this frame only starts it.
    frame(); // starts the timer
    scheduler->pauseTarget(target("t"));
    EXPECT_TRUE(scheduler->isTargetPaused(target("t")));
    EXPECT_EQ(frame(), Calls{});
    scheduler->resumeTarget(target("t"));
    // Resuming restores both; the per-frame update runs before the target's timer.
    EXPECT_EQ(frame(), (Calls{"t", "t.tick"}));
}

// --- timers ---------------------------------------------------------------------------

TEST_F(SchedulerTest, TimersFollowTheirIntervalDelayAndRepeat)
{
    struct Case {
        const char* name;
        float interval;
        unsigned int repeat;
        float delay;
        float dt;
        int updates;
        std::vector<int> firedAt; // update indices, 0 = the first update after scheduling
        std::vector<float> values;
        bool scheduledAfter;
    };
    // A finite repeat count gives repeat + 1 firings, after which the timer unschedules itself.
    // Forever timers stay scheduled.
    const unsigned int forever = Scheduler::REPEAT_FOREVER;
    // With interval 1 and dt 0.4, update 0 starts the timer and updates 1–3 add 1.2, so it fires
    // at 3 with 1.2. The overshoot is dropped, and 1.2 comes round again at update 6. A delay's
    // overshoot is kept instead: delay 0.3 fires at update 2 with 0.5, carries 0.2, and reaches
    // 1.2 at update 6.
    const Case cases[] = {
        {"interval 0 fires on every update but the first", 0.0f, forever, 0.0f, 0.1f, 4, {1, 2, 3}, {0.1f, 0.1f, 0.1f}, true},
        {"interval 1 on 0.4 s frames drops the overshoot", 1.0f, forever, 0.0f, 0.4f, 7, {3, 6}, {1.2f, 1.2f}, true},
        {"delay, then interval, three firings in all", 1.0f, 2, 0.5f, 0.25f, 12, {2, 6, 10}, {0.5f, 1.0f, 1.0f}, false},
        {"repeat 0 fires once", 0.5f, 0, 0.0f, 0.25f, 6, {2}, {0.5f}, false},
        {"delay before a forever timer", 1.0f, forever, 0.5f, 0.25f, 11, {2, 6, 10}, {0.5f, 1.0f, 1.0f}, true},
        {"the delay's overshoot counts towards the interval", 1.0f, 1, 0.3f, 0.25f, 9, {2, 6}, {0.5f, 1.2f}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own scheduler, so timers from different cases cannot interact.
        Scheduler* s = new Scheduler();
        int owner = 0;
        // The callback reads update by reference, so firedAt records which update fired.
        int update = 0;
        std::vector<int> firedAt;
        std::vector<float> values;
        s->schedule(
            [&](float elapsed) {
                firedAt.push_back(update);
                values.push_back(elapsed);
            },
            &owner, c.interval, c.repeat, c.delay, false, "timer");
        for (update = 0; update < c.updates; ++update) {
            s->update(c.dt);
        }
        EXPECT_EQ(firedAt, c.firedAt);
        ASSERT_EQ(values.size(), c.values.size());
        for (size_t i = 0; i < values.size(); ++i) {
            EXPECT_NEAR(values[i], c.values[i], 1e-5f) << "firing " << i;
        }
        // Finite timers are gone after their last firing; forever timers are still scheduled.
        EXPECT_EQ(s->isScheduled("timer", &owner), c.scheduledAfter);
        s->release();
    }
}

TEST_F(SchedulerTest, RemovingTimersDuringTheWalkNeitherSkipsNorRepeats)
{
    timer("t", "a", 0.0f);
    scheduler->schedule(
        [this](float) {
            calls.push_back("t.b");
            // b removes itself while running and stays alive until it returns. Removing a, which
            // lies earlier in the list, shifts the walk index back so that c still runs exactly
            // once.
            scheduler->unschedule("b", target("t")); // itself: stays alive until it returns
            scheduler->unschedule("a", target("t")); // an earlier one: the walk index moves back
        },
        target("t"), 0.0f, Scheduler::REPEAT_FOREVER, 0.0f, false, "b");
    timer("t", "c", 0.0f);
    // Interval-0 timers do not fire on their first update, so this frame only starts them.
    frame();
    EXPECT_EQ(frame(), (Calls{"t.a", "t.b", "t.c"}));
    EXPECT_EQ(frame(), (Calls{"t.c"}));
}

TEST_F(SchedulerTest, ATargetThatLosesAllItsTimersIsDroppedAfterItsWalk)
{
    scheduler->schedule(
        [this](float) {
            calls.push_back("t.clear");
            // Clears all of t's timers, including "after", which never runs. u's timer is
            // unaffected.
            scheduler->unscheduleAllForTarget(target("t"));
        },
        target("t"), 0.0f, Scheduler::REPEAT_FOREVER, 0.0f, false, "clear");
    timer("t", "after", 0.0f);
    timer("u", "other", 0.0f);
    frame();
    EXPECT_EQ(frame(), (Calls{"t.clear", "u.other"}));
    EXPECT_FALSE(scheduler->isScheduled("after", target("t")));
    // The record is gone: a new timer starts a new record with its own paused flag.
    timer("t", "again", 0.0f, true);
    EXPECT_TRUE(scheduler->isTargetPaused(target("t")));
}

TEST_F(SchedulerTest, APausedTargetKeepsNewTimersPaused)
{
    timer("t", "first", 0.0f, true);
    // The target is already paused, so the new timer joins it paused whatever it was asked for.
    timer("t", "second", 0.0f, false); // the record's flag wins
    EXPECT_TRUE(scheduler->isTargetPaused(target("t")));
    frame();
    EXPECT_EQ(frame(), Calls{});
}

struct Ticker : Ref {
    void tick(float elapsed) { ticks.push_back(elapsed); }
    std::vector<float> ticks;
};

TEST_F(SchedulerTest, SelectorTimersAreFoundBySelector)
{
    auto* ticker = new Ticker();
    // The selector identifies the timer, so no key is needed.
    scheduler->schedule(E2D_SCHEDULE_SELECTOR(Ticker::tick), ticker, 1.0f, false);
    // Same selector again: only the interval changes.
    scheduler->schedule(E2D_SCHEDULE_SELECTOR(Ticker::tick), ticker, 0.5f, false);
    EXPECT_TRUE(scheduler->isScheduled(E2D_SCHEDULE_SELECTOR(Ticker::tick), ticker));
    for (int i = 0; i < 3; ++i) {
        // The first update starts the timer, and the next two add 0.25 each, so it fires once with
        // 0.5.
        scheduler->update(0.25f);
    }
    EXPECT_EQ(ticker->ticks, std::vector<float>{0.5f});
    scheduler->unschedule(E2D_SCHEDULE_SELECTOR(Ticker::tick), ticker);
    EXPECT_FALSE(scheduler->isScheduled(E2D_SCHEDULE_SELECTOR(Ticker::tick), ticker));
    // Unscheduled before release, so the scheduler holds no timer on a destroyed target.
    ticker->release();
}

TEST_F(SchedulerTest, UnscheduleAllWithMinPriorityKeepsLowerUpdates)
{
    perFrame("system", Scheduler::SYSTEM_PRIORITY);
    perFrame("minus", -5);
    perFrame("zero", 0);
    perFrame("plus", 5);
    timer("x", "tick", 0.0f);
    // Per-frame updates at priority 0 and above are removed and the timer goes too;
    // SYSTEM_PRIORITY and -5 remain.
    scheduler->unscheduleAllWithMinPriority(0);
    EXPECT_FALSE(scheduler->isScheduled("tick", target("x")));
    EXPECT_EQ(frame(), (Calls{"system", "minus"}));
    // Everything is removed, including the system-priority update.
    scheduler->unscheduleAll();
    EXPECT_EQ(frame(), Calls{});
}

TEST_F(SchedulerTest, BadArgumentsChangeNothing)
{
    // Calls with a null target, an empty key or an unknown key are ignored, and nothing runs.
    scheduler->schedule([](float) {}, nullptr, 0.0f, 0, 0.0f, false, "key");
    scheduler->schedule([](float) {}, target("t"), 0.0f, 0, 0.0f, false, "");
    scheduler->schedulePerFrame([](float) {}, nullptr, 0, false);
    scheduler->unschedule("missing", target("t"));
    scheduler->unscheduleUpdate(nullptr);
    scheduler->unscheduleAllForTarget(nullptr);
    EXPECT_FALSE(scheduler->isScheduled("", target("t")));
    EXPECT_EQ(frame(), Calls{});

    // An empty callback fires silently but still counts and cancels.
    scheduler->schedule(SchedulerCallback(), target("t"), 0.0f, 0, 0.0f, false, "empty");
    EXPECT_TRUE(scheduler->isScheduled("empty", target("t")));
    frame();
    frame();
    EXPECT_FALSE(scheduler->isScheduled("empty", target("t")));
}

// --- posted functions ---------------------------------------------------------------------

TEST_F(SchedulerTest, FunctionsPostedFromSeveralThreadsRunInPostingOrder)
{
    // The threads take turns, so the posting order across threads is known.
    constexpr int kThreads = 4;
    constexpr int kRounds = 25;
    std::atomic<int> turn{0};
    std::vector<int> ran;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < kRounds; ++round) {
                // ticket = round · kThreads + t numbers the posts 0..99 across all threads. Each
                // thread waits for its ticket's turn, so posting follows ticket order.
                int ticket = round * kThreads + t;
                while (turn.load() != ticket) {
                    std::this_thread::yield();
                }
                // ran is touched only by the posted functions, which run during the main thread's
                // update.
                scheduler->postToMainThread([&ran, ticket] { ran.push_back(ticket); });
                // The turn moves on only after the post, so the next ticket always posts later.
                turn.store(ticket + 1);
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_TRUE(ran.empty()); // nothing runs before the next update
    // One update runs all 100 posts in posting order.
    frame();
    std::vector<int> expected(kThreads * kRounds);
    for (int i = 0; i < kThreads * kRounds; ++i) {
        expected[i] = i;
    }
    EXPECT_EQ(ran, expected);
}

TEST_F(SchedulerTest, ConcurrentPostsAllRunOnceInEachThreadsOrder)
{
    constexpr int kThreads = 6;
    constexpr int kPosts = 2000;
    std::vector<std::vector<int>> ran(kThreads);
    std::atomic<int> finished{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kPosts; ++i) {
                // Interleaving between threads is unknown, but each thread's own posts must run in
                // order and exactly once.
                scheduler->postToMainThread([&ran, t, i] { ran[t].push_back(i); });
            }
            finished.fetch_add(1);
        });
    }
    // The main thread keeps running frames while the workers post.
    while (finished.load() < kThreads) {
        // The main thread drains the queue while the workers are still posting to it.
        scheduler->update(0.0f);
    }
    for (auto& thread : threads) {
        thread.join();
    }
    // A final update runs whatever was posted after the loop's last update.
    scheduler->update(0.0f);
    for (int t = 0; t < kThreads; ++t) {
        ASSERT_EQ(ran[t].size(), static_cast<size_t>(kPosts)) << "thread " << t;
        for (int i = 0; i < kPosts; ++i) {
            ASSERT_EQ(ran[t][i], i) << "thread " << t;
        }
    }
}

TEST_F(SchedulerTest, AFunctionPostedByAPostedFunctionWaitsForTheNextUpdate)
{
    scheduler->postToMainThread([this] {
        calls.push_back("first");
        // Posted from inside a posted function, this runs at the next update, not in the current
        // one.
        scheduler->postToMainThread([this] { calls.push_back("second"); });
    });
    perFrame("update", 0);
    // In each frame, per-frame updates run before posted functions.
    EXPECT_EQ(frame(), (Calls{"update", "first"}));
    EXPECT_EQ(frame(), (Calls{"update", "second"}));
}

TEST_F(SchedulerTest, PostedFunctionsNotYetRunAreDroppedWithTheScheduler)
{
    bool ran = false;
    auto* other = new Scheduler();
    other->postToMainThread([&ran] { ran = true; });
    // Releasing the scheduler discards its pending posts without running them.
    other->release();
    EXPECT_FALSE(ran);
}

} // namespace
} // namespace e2d
