/*
 * Tests the block allocator, the stack allocator and the millisecond timer against fixed numbers.
 * The block allocator tests cover rounding requests up to size classes, cutting chunks into
 * blocks, reusing freed blocks and sending large requests to the heap. The stack allocator tests
 * cover last-in-first-out frees, spilling to the heap once the buffer is too small, keeping a
 * spare spill block, and the entry limit. A CheckRecorder captures the text of failed checks, so a
 * test can assert which precondition refused a call.
 */
#include "physics/common/phBlockAllocator.h"
#include "physics/common/phStackAllocator.h"
#include "physics/common/phTimer.h"
#include "tests/physics/PhysicsTestSupport.h"

#include <chrono>
#include <thread>

namespace {

TEST(phBlockAllocator, MapsRequestSizesToBlockSizes)
{
    // Worked cases: 17 rounds up to the 32 class and 513 to 640. 641 lies above the largest class,
    // so it maps to 0, meaning no class.
    struct Case {
        int32_t request;
        int32_t block;
    } cases[] = {
        {1, 16}, {16, 16}, {17, 32}, {65, 96}, {208, 224}, {300, 320}, {513, 640}, {640, 640}, {641, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(phBlockAllocator::GetBlockSize(c.request), c.block) << "request " << c.request;
    }
}

TEST(phBlockAllocator, CutsChunksIntoBlocksAndReusesFreedOnes)
{
    phBlockAllocator allocator;
    std::vector<void*> blocks;
    // 16384 / 224 = 73 blocks of 224 bytes fit in one chunk.
    for (int i = 0; i < 73; ++i) {
        blocks.push_back(allocator.Allocate(208));
    }
    EXPECT_EQ(allocator.GetChunkCount(), 1);
    for (size_t i = 1; i < blocks.size(); ++i) {
        // Each block lies exactly one 224-byte stride after the one before it, so the chunk is
        // handed out in rising address order.
        EXPECT_EQ(static_cast<char*>(blocks[i]) - static_cast<char*>(blocks[i - 1]), 224);
    }
    // The 74th request finds no room in the first chunk, so a second chunk is made.
    void* spill = allocator.Allocate(208);
    EXPECT_EQ(allocator.GetChunkCount(), 2);

    // A freed block is the next one handed out for the same size class.
    allocator.Free(blocks[10], 208);
    // 200 rounds to the same 224 class as 208, so the freed block is reused and no chunk is added.
    EXPECT_EQ(allocator.Allocate(200), blocks[10]);
    EXPECT_EQ(allocator.GetChunkCount(), 2);
    allocator.Free(spill, 208);
}

TEST(phBlockAllocator, LargeRequestsGoToTheHeap)
{
    phBlockAllocator allocator;
    void* big = allocator.Allocate(641);
    ASSERT_NE(big, nullptr);
    // A heap allocation adds no chunk. Freeing it with the same size 641 sends it back the way it
    // came.
    EXPECT_EQ(allocator.GetChunkCount(), 0);
    allocator.Free(big, 641);
}

TEST(phBlockAllocator, RefusesEmptyAndNegativeSizes)
{
    phtest::CheckRecorder checks;
    phBlockAllocator allocator;
    // A zero size yields null silently, while a negative size also trips the "0 < size" check.
    EXPECT_EQ(allocator.Allocate(0), nullptr);
    EXPECT_TRUE(checks.Reports().empty());
    EXPECT_EQ(allocator.Allocate(-4), nullptr);
    EXPECT_TRUE(checks.Saw("0 < size"));
    EXPECT_EQ(allocator.GetChunkCount(), 0);
}

TEST(phStackAllocator, ServesFromItsBufferAndSpillsToTheHeap)
{
    phStackAllocator stack;
    void* a = stack.Allocate(1000);
    // GE rather than EQ, because the index may be rounded up past the 1000 bytes asked for.
    EXPECT_GE(stack.GetIndex(), 1000);
    int32_t indexAfterA = stack.GetIndex();

    // Too big for what is left of the 102400-byte buffer: heap.
    void* big = stack.Allocate(120000);
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(stack.GetIndex(), indexAfterA);
    // The allocation total counts requested bytes from both the buffer and the heap: 1000 +
    // 120000.
    EXPECT_EQ(stack.GetAllocation(), 121000);
    EXPECT_EQ(stack.GetEntryCount(), 2);

    // A block after a spill still comes from the buffer.
    void* b = stack.Allocate(64);
    // b starts right at the index left by a, and the index keeps it 16-byte aligned.
    EXPECT_EQ(static_cast<char*>(b), static_cast<char*>(a) + indexAfterA);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(b) % 16, 0u);

    stack.Free(b);
    stack.Free(big);
    EXPECT_EQ(stack.GetIndex(), indexAfterA);
    stack.Free(a);
    EXPECT_EQ(stack.GetIndex(), 0);
    EXPECT_EQ(stack.GetAllocation(), 0);
    EXPECT_EQ(stack.GetEntryCount(), 0);
    // The peak, 1000 + 120000 + 64, was reached while b was live.
    EXPECT_EQ(stack.GetMaxAllocation(), 121064);

    // The spilled block, with half again the room asked for, is kept for the
    // next spill at the same depth, even a somewhat larger one.
    EXPECT_EQ(stack.GetSpareBytes(), 180000);
    void* first = stack.Allocate(1000);
    // 170000 fits in the 180000 spare bytes (120000 × 1.5), so the spilled block is handed back.
    void* again = stack.Allocate(170000);
    EXPECT_EQ(again, big);
    EXPECT_EQ(stack.GetSpareBytes(), 0);
    stack.Free(again);
    stack.Free(first);
    EXPECT_EQ(stack.GetSpareBytes(), 180000);
}

TEST(phStackAllocator, RefusesOutOfOrderFreesAndTooManyEntries)
{
    phtest::CheckRecorder checks;
    phStackAllocator stack;
    void* a = stack.Allocate(16);
    void* b = stack.Allocate(16);
    // a is not on top, so the free is refused and both entries remain.
    stack.Free(a);
    EXPECT_TRUE(checks.Saw("p == entry->data"));
    EXPECT_EQ(stack.GetEntryCount(), 2);
    stack.Free(b);
    stack.Free(a);
    EXPECT_EQ(stack.GetEntryCount(), 0);

    // Freeing on an empty stack trips the entry-count check.
    stack.Free(a);
    EXPECT_TRUE(checks.Saw("m_entryCount > 0"));

    std::vector<void*> blocks;
    for (int i = 0; i < ph_maxStackEntries; ++i) {
        blocks.push_back(stack.Allocate(8));
    }
    // Once ph_maxStackEntries entries are live, the next request yields null.
    EXPECT_EQ(stack.Allocate(8), nullptr);
    EXPECT_TRUE(checks.Saw("m_entryCount < ph_maxStackEntries"));
    // Frees go in reverse order, because only the top entry may be freed.
    for (auto it = blocks.rbegin(); it != blocks.rend(); ++it) {
        stack.Free(*it);
    }
    EXPECT_EQ(stack.GetIndex(), 0);
}

TEST(phTimer, CountsMillisecondsFromReset)
{
    phTimer timer;
    timer.Reset();
    EXPECT_LT(timer.GetMilliseconds(), 50.0f);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    float elapsed = timer.GetMilliseconds();
    // The lower bound sits 1 ms under the sleep and the upper bound is wide, so clock granularity
    // or scheduling delay does not fail the test.
    EXPECT_GE(elapsed, 19.0f);
    EXPECT_LT(elapsed, 2000.0f);
}

} // namespace
