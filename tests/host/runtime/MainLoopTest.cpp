/*
 * Checks host::MainLoop, the shared task queue returned by MainLoop::main(), together with Timer,
 * the dispatch queues and the engine clock hook. Tasks are posted to run now or after a delay,
 * optionally under an owner pointer so they can be cancelled together. Nothing runs until the test
 * drives the loop with runPending, advance or runUntil. advance runs each task at its own due
 * time, then leaves the clock at the target. The fixture binds the loop to the test's thread, so
 * isMainThread is true there and false on workers.
 */
#include "host/runtime/DispatchQueue.h"
#include "host/runtime/MainLoop.h"
#include "host/runtime/Timer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

using host::MainLoop;
using host::Timer;

namespace {

class MainLoopTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Resetting before binding means no task or timer left by an earlier test runs here, and
        // the thread running the test counts as the main thread.
        loop().reset();
        loop().bindToCurrentThread();
    }
    // Resetting again on the way out stops anything posted here from running after the test's
    // captured locals are gone.
    void TearDown() override { loop().reset(); }
    static MainLoop& loop() { return MainLoop::main(); }
};

TEST_F(MainLoopTest, TasksRunInDueOrderThenPostingOrder)
{
    std::vector<std::string> order;
    loop().postAfter(2.0, [&] { order.push_back("b@2"); });
    loop().post([&] { order.push_back("now1"); });
    loop().postAfter(1.0, [&] { order.push_back("a@1"); });
    loop().postAfter(2.0, [&] { order.push_back("c@2"); });
    loop().post([&] { order.push_back("now2"); });
    // runPending runs only the tasks that are due now and returns how many ran, so 2 here: the
    // delayed three wait.
    EXPECT_EQ(loop().runPending(), 2u);
    EXPECT_EQ(order, (std::vector<std::string>{"now1", "now2"}));
    // Advancing to 1.5 runs a@1 only; b@2 and c@2 wait for 2.0.
    loop().advance(1.5);
    EXPECT_EQ(order.back(), "a@1");
    EXPECT_DOUBLE_EQ(loop().now(), 1.5);
    loop().advance(0.5);
    // b@2 and c@2 share a due time, so they run in posting order.
    EXPECT_EQ(order, (std::vector<std::string>{"now1", "now2", "a@1", "b@2", "c@2"}));
}

TEST_F(MainLoopTest, TaskSeesItsOwnDueTimeAndItsPostsForNowRunInTheSameDrive)
{
    double seen = -1;
    bool inner = false;
    loop().postAfter(3.0, [&] {
        // Inside the task, now() is its due time 3.0, not the target 10; after advance returns,
        // the clock reads 10.
        seen = loop().now();
        // A task posted for now from inside a running task still runs within the same advance.
        loop().post([&] { inner = true; });
    });
    loop().advance(10);
    EXPECT_DOUBLE_EQ(seen, 3.0);
    EXPECT_TRUE(inner);
    EXPECT_DOUBLE_EQ(loop().now(), 10.0);
}

TEST_F(MainLoopTest, CancelForgetsOneTaskOrAllOfAnOwner)
{
    int ran = 0;
    int owner = 0;
    host::TaskId single = loop().postAfter(1, [&] { ran += 1; });
    loop().postAfter(1, [&] { ran += 10; }, &owner);
    loop().postAfter(2, [&] { ran += 100; }, &owner);
    loop().postAfter(2, [&] { ran += 1000; });
    // cancel returns true once and false for a task already cancelled; cancelAll returns how many
    // of the owner's tasks it removed, here 2.
    EXPECT_TRUE(loop().cancel(single));
    EXPECT_FALSE(loop().cancel(single));
    EXPECT_EQ(loop().cancelAll(&owner), 2u);
    loop().advance(5);
    // Only the task adding 1000 was left to run.
    EXPECT_EQ(ran, 1000);
    EXPECT_EQ(loop().pendingCount(), 0u);
}

TEST_F(MainLoopTest, WorkFromOtherThreadsRunsOnTheMainThreadWhenDriven)
{
    std::atomic<bool> ranOnMain{false};
    std::atomic<bool> done{false};
    std::thread worker([&] {
        EXPECT_FALSE(loop().isMainThread());
        loop().post([&] {
            ranOnMain = loop().isMainThread();
            done = true;
        });
    });
    worker.join();
    // The worker has been joined, so its post is already queued, yet nothing has run. runUntil
    // drives the loop until the predicate holds or the limit of 5 passes, and reports which
    // happened.
    EXPECT_FALSE(done); // nothing runs until the loop is driven
    EXPECT_TRUE(loop().runUntil([&] { return done.load(); }, 5));
    EXPECT_TRUE(ranOnMain);
}

TEST_F(MainLoopTest, RunSyncFromAWorkerWaitsForTheMainThread)
{
    std::atomic<int> value{0};
    std::atomic<bool> workerDone{false};
    host::dispatchGlobal([&] {
        // runSync blocks the worker until the main thread runs the task, so value is set before
        // workerDone. The test thread must keep driving the loop with runUntil, or the worker
        // stays blocked.
        loop().runSync([&] { value = loop().isMainThread() ? 7 : -1; });
        workerDone = true;
    });
    EXPECT_TRUE(loop().runUntil([&] { return workerDone.load(); }, 5));
    EXPECT_EQ(value, 7);
}

TEST_F(MainLoopTest, OneShotTimerFiresOnceAtItsTime)
{
    std::vector<double> fired;
    // The timer is scheduled with a 2.0 interval and no repeat; its callback records the loop time
    // at which it fires.
    std::shared_ptr<Timer> timer = Timer::scheduled(2.0, false, [&](Timer&) { fired.push_back(loop().now()); });
    loop().advance(1.9);
    EXPECT_TRUE(fired.empty());
    EXPECT_TRUE(timer->isValid());
    // Advancing past 2.0 fires the timer once, at exactly 2.0, after which it is no longer valid.
    loop().advance(5);
    EXPECT_EQ(fired, std::vector<double>{2.0});
    EXPECT_FALSE(timer->isValid());
}

TEST_F(MainLoopTest, RepeatingTimerKeepsItsScheduleAndStopsWhenInvalidated)
{
    std::vector<double> fired;
    std::weak_ptr<Timer> weak;
    {
        // Only the weak_ptr is kept outside this block, so the timer stays alive only through the
        // loop.
        std::shared_ptr<Timer> timer = Timer::scheduled(1.0, true, [&](Timer& t) {
            fired.push_back(loop().now());
            if (fired.size() == 3) {
                t.invalidate();
            }
        });
        weak = timer;
    } // the loop holds a valid timer
    for (int i = 0; i < 10; ++i) {
        // Ten steps of 0.7 reach 7.0, but the timer fires on its own schedule (1.0, 2.0, 3.0), not
        // at step times, and stops after its third callback invalidates it.
        loop().advance(0.7);
    }
    EXPECT_EQ(fired, (std::vector<double>{1.0, 2.0, 3.0}));
    // Once the timer is invalid, the loop drops its hold on it.
    EXPECT_TRUE(weak.expired()); // once invalid, nothing holds it
}

TEST_F(MainLoopTest, TimersAndDelayedTasksInterleaveByTime)
{
    std::vector<std::string> order;
    auto t = Timer::scheduled(1.0, true, [&](Timer&) { order.push_back("tick"); });
    loop().postAfter(1.5, [&] { order.push_back("task"); });
    loop().advance(2.0);
    t->invalidate();
    // A tick at 1.0, the task at 1.5 and a tick at 2.0 show that timers and tasks share one time
    // order.
    EXPECT_EQ(order, (std::vector<std::string>{"tick", "task", "tick"}));
}

TEST(DispatchQueueTest, SerialQueueRunsInOrderAndGlobalQueueRunsConcurrently)
{
    // The serial queue runs one task at a time in posting order, so order is pushed to without a
    // lock. waitUntilIdle reports whether the queue emptied within its limit.
    host::SerialQueue serial("test-serial");
    std::vector<int> order;
    for (int i = 0; i < 50; ++i) {
        serial.async([&order, i] { order.push_back(i); });
    }
    ASSERT_TRUE(serial.waitUntilIdle(5));
    for (int i = 0; i < 50; ++i) {
        ASSERT_EQ(order[i], i);
    }

    // Two tasks that each wait for the other can only finish side by side.
    std::atomic<int> arrived{0};
    std::atomic<int> finished{0};
    for (int i = 0; i < 2; ++i) {
        host::globalQueue().async([&] {
            ++arrived;
            // Each task waits, for up to 5000 sleeps of 1 ms, for the other to arrive; finished
            // reaches 2 only if both ran at the same time on the global queue.
            for (int spin = 0; spin < 5000 && arrived < 2; ++spin) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            if (arrived == 2) {
                ++finished;
            }
        });
    }
    ASSERT_TRUE(host::globalQueue().waitUntilIdle(10));
    EXPECT_EQ(finished, 2);
}

} // namespace

#include "engine/core/Scheduler.h"
#include "host/runtime/EngineClock.h"

namespace {

TEST(EngineClockTest, EachEngineFrameAdvancesTheMainLoop)
{
    MainLoop::main().reset();
    e2d::Scheduler* scheduler = new e2d::Scheduler();
    // Once attached, each scheduler update advances the loop by its delta. Two updates of 0.5 give
    // 1.0, and the 0.7 task runs during the second update, seeing 0.7 as now().
    host::attachMainLoop(*scheduler);
    std::vector<double> ran;
    MainLoop::main().postAfter(0.7, [&] { ran.push_back(MainLoop::main().now()); });
    scheduler->update(0.5f);
    EXPECT_TRUE(ran.empty());
    scheduler->update(0.5f);
    EXPECT_EQ(ran, std::vector<double>{0.7});
    EXPECT_DOUBLE_EQ(MainLoop::main().now(), 1.0);
    host::detachMainLoop(*scheduler);
    // After detaching, updates leave the loop clock at 1.0.
    scheduler->update(0.5f);
    EXPECT_DOUBLE_EQ(MainLoop::main().now(), 1.0);
    scheduler->release();
    MainLoop::main().reset();
}

} // namespace
