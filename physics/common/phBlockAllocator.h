#pragma once
// phBlockAllocator: the small-object allocator behind every body, fixture,
// shape, contact and proxy array of a world. Sizes up to 640 bytes are served
// from 16 KB chunks cut into blocks of 14 fixed sizes; freed blocks go back to
// their size's free list and the chunks stay until the allocator dies (or
// Clear). Larger sizes go straight to the heap. The caller gives the size back
// on Free. Main thread only.

#include "physics/common/phSettings.h"

constexpr int32_t ph_chunkSize = 16 * 1024;
constexpr int32_t ph_maxBlockSize = 640;
constexpr int32_t ph_blockSizes = 14;
constexpr int32_t ph_chunkArrayIncrement = 128;

class phBlockAllocator {
public:
    phBlockAllocator();
    ~phBlockAllocator();
    phBlockAllocator(const phBlockAllocator&) = delete;
    phBlockAllocator& operator=(const phBlockAllocator&) = delete;

    // A block of at least size bytes; null for size 0 or less.
    void* Allocate(int32_t size);
    // Gives a block back; size must be the size it was allocated with.
    void Free(void* p, int32_t size);
    // Frees every chunk: all blocks handed out become invalid.
    void Clear();

    int32_t GetChunkCount() const { return m_chunkCount; }
    // The block size that serves a request of size bytes (0 when the heap does).
    static int32_t GetBlockSize(int32_t size);

private:
    struct Block {
        Block* next;
    };
    struct Chunk {
        int32_t blockSize;
        Block* blocks;
    };

    Chunk* m_chunks;
    int32_t m_chunkCount;
    int32_t m_chunkSpace;
    Block* m_freeLists[ph_blockSizes];
};
