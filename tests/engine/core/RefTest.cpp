/*
 * Tests for reference counting, the autorelease pools run by PoolManager, the ref-destruction
 * listener and the log function. Probe objects append their names to a vector when destroyed, so
 * each test checks which objects died, and in what order, after a release or a pool drain. The
 * pool tests cover drains that autorelease further objects, nested pools and tearing down the
 * manager. The log tests capture stdout through GoogleTest.
 */
#include "engine/core/AutoreleasePool.h"
#include "engine/core/Log.h"
#include "engine/core/Ref.h"
#include "tests/engine/core/Probes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace e2d {
namespace {

using test::Probe;
using test::RecordingListener;

TEST(Ref, AutoreleasedObjectDiesAtDrainUnlessRetained)
{
    std::vector<std::string> died;
    auto* kept = new Probe(&died, "kept");
    auto* dropped = new Probe(&died, "dropped");
    kept->autorelease();
    dropped->autorelease();
    // new gives a count of 1 and retain raises it to 2, so the drain's single release leaves kept
    // alive at 1.
    kept->retain();
    EXPECT_EQ(kept->getReferenceCount(), 2u);
    // Draining releases each entry once per autorelease call.
    PoolManager::getInstance()->getCurrentPool()->clear();
    EXPECT_EQ(died, std::vector<std::string>{"dropped"});
    EXPECT_EQ(kept->getReferenceCount(), 1u);
    kept->release();
    EXPECT_EQ(died, (std::vector<std::string>{"dropped", "kept"}));
}

TEST(Ref, AutoreleasedTwiceIsReleasedTwiceInInsertionOrder)
{
    std::vector<std::string> died;
    auto* a = new Probe(&died, "a");
    auto* b = new Probe(&died, "b");
    a->retain();
    // a starts at 2 and is queued twice, with b between. The drain releases a (to 1), then b (to
    // 0, dies), then a (to 0, dies), so "b" dies before "a".
    a->autorelease();
    b->autorelease();
    a->autorelease();
    PoolManager::getInstance()->getCurrentPool()->clear();
    EXPECT_EQ(died, (std::vector<std::string>{"b", "a"}));
}

TEST(Ref, ListenerHearsEveryDestructionOnce)
{
    std::vector<std::string> died;
    {
        // Installs itself as the process-wide listener until the end of this block.
        RecordingListener listener;
        auto* a = new Probe(&died, "a");
        // Dropping the only reference destroys a and reports it to the listener exactly once.
        a->release();
        ASSERT_EQ(listener.destroyed.size(), 1u);
        EXPECT_EQ(listener.destroyed[0], a);
    }
    // With no listener installed nothing is called (and nothing crashes).
    auto* b = new Probe(&died, "b");
    // The listener's destructor has already cleared the global, so this destruction is reported to
    // nobody.
    b->release();
    EXPECT_EQ(died, (std::vector<std::string>{"a", "b"}));
}

// A destructor that autoreleases another object while the pool drains: the
// new entry must be released (now or at the next drain), never lost.
struct Chained : Ref {
    explicit Chained(Ref* next) : next(next) {}
    ~Chained() override
    {
        if (next) {
            // Runs while a pool is draining, so it adds to a pool in the middle of its clear.
            next->autorelease();
        }
    }
    Ref* next;
};

TEST(AutoreleasePool, AutoreleaseDuringDrainIsKeptForTheNextDrain)
{
    std::vector<std::string> died;
    auto* tail = new Probe(&died, "tail");
    (new Chained(tail))->autorelease();
    auto* pool = PoolManager::getInstance()->getCurrentPool();
    // The first drain destroys Chained, whose destructor queues tail in the same pool. tail must
    // survive until the next drain.
    pool->clear();
    EXPECT_TRUE(died.empty());
    EXPECT_TRUE(pool->contains(tail));
    pool->clear();
    EXPECT_EQ(died, std::vector<std::string>{"tail"});
}

TEST(AutoreleasePool, DestroyInstanceReleasesWhatThePoolHolds)
{
    std::vector<std::string> died;
    (new Probe(&died, "x"))->autorelease();
    // Tearing down the manager releases what its pool still holds.
    PoolManager::destroyInstance();
    EXPECT_EQ(died, std::vector<std::string>{"x"});
    // A fresh manager comes back with its one pool.
    EXPECT_EQ(PoolManager::getInstance()->getCurrentPool()->getName(), "e2d autorelease pool");
}

TEST(AutoreleasePool, NestedPoolTakesAutoreleasesUntilItIsDestroyed)
{
    std::vector<std::string> died;
    AutoreleasePool* outer = PoolManager::getInstance()->getCurrentPool();
    // Constructing a pool makes it the current one.
    auto* inner = new AutoreleasePool("inner");
    EXPECT_EQ(PoolManager::getInstance()->getCurrentPool(), inner);
    (new Probe(&died, "in inner"))->autorelease();
    EXPECT_EQ(inner->size(), 1u);
    // Deleting the pool releases its contents and restores the outer pool as current.
    delete inner;
    EXPECT_EQ(died, std::vector<std::string>{"in inner"});
    EXPECT_EQ(PoolManager::getInstance()->getCurrentPool(), outer);
}

TEST(AutoreleasePool, DestroyingAPoolReleasesWhatItsDrainAutoreleases)
{
    // The pool's own destruction drains a destructor that autoreleases into
    // the same pool: that entry must be released too, not dropped.
    std::vector<std::string> died;
    auto* pool = new AutoreleasePool("short-lived");
    (new Chained(new Probe(&died, "tail")))->autorelease();
    // Destroying the pool drains Chained, whose destructor queues tail in that same pool, and tail
    // must still be released.
    delete pool;
    EXPECT_EQ(died, std::vector<std::string>{"tail"});
}

TEST(Log, LongLinesAreCutAndEndWithANewline)
{
    // 20000 characters exceed the line limit; the test expects exactly 16380 of them followed by
    // one newline.
    std::string message(20000, 'x');
    testing::internal::CaptureStdout();
    log("%s", message.c_str());
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, std::string(16380, 'x') + "\n");

    testing::internal::CaptureStdout();
    // A newline is appended even when the message already ends in one.
    log("ends with newline\n");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "ends with newline\n\n");
}

// The forwarder lambda captures nothing, so it reaches the test's string through this global.
std::string* s_forwarded = nullptr;

TEST(Log, ForwardsToTheInstalledForwarderOnly)
{
    std::string forwarded;
    s_forwarded = &forwarded;
    setLogForwarder([](const char* line) { *s_forwarded += line; });
    testing::internal::CaptureStdout();
    log("one %d", 1);
    // After nullptr is installed, "two" reaches only stdout; the forwarder sees "one 1" with its
    // newline.
    setLogForwarder(nullptr);
    log("two");
    // Ends the capture so that the printed lines do not leak into later output.
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(forwarded, "one 1\n");
    s_forwarded = nullptr;
}

} // namespace
} // namespace e2d
