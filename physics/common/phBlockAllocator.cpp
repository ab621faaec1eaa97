/*
 * Serves requests of up to ph_maxBlockSize bytes from ph_chunkSize heap chunks, each cut into
 * equal blocks, and keeps one free list per block size; larger requests go straight to phAlloc.
 * Allocate first pops the free list for the request's size and otherwise carves a new chunk. Free
 * pushes onto the list chosen by the size it is given. Chunks are released only by Clear or the
 * destructor.
 */
#include "physics/common/phBlockAllocator.h"

#include <cstring>

namespace {

constexpr int32_t kBlockSizes[ph_blockSizes] = {
    16, 32, 64, 96, 128, 160, 192, 224, 256, 320, 384, 448, 512, 640,
};

// Maps every request size 1..640 to the index of the smallest block that holds it.
struct BlockSizeLookup {
    // j moves to the next block size as soon as i exceeds the current one: 16 maps to index 0, 17
    // to 1 (32 bytes), 96 to 3 and 97 to 4 (128 bytes).
    BlockSizeLookup()
    {
        int32_t j = 0;
        index[0] = 0;
        for (int32_t i = 1; i <= ph_maxBlockSize; ++i) {
            if (i > kBlockSizes[j]) {
                ++j;
            }
            index[i] = static_cast<uint8_t>(j);
        }
    }
    uint8_t index[ph_maxBlockSize + 1];
};

const BlockSizeLookup& blockSizeLookup()
{
    // Built once, on first use.
    static const BlockSizeLookup lookup;
    return lookup;
}

} // namespace

phBlockAllocator::phBlockAllocator()
{
    m_chunkSpace = ph_chunkArrayIncrement;
    m_chunkCount = 0;
    // Zeroed so that records past m_chunkCount hold null block pointers.
    m_chunks = static_cast<Chunk*>(phAlloc(m_chunkSpace * static_cast<int32_t>(sizeof(Chunk))));
    std::memset(m_chunks, 0, sizeof(Chunk) * static_cast<size_t>(m_chunkSpace));
    std::memset(m_freeLists, 0, sizeof(m_freeLists));
    // Builds the table before the first Allocate.
    blockSizeLookup();
}

phBlockAllocator::~phBlockAllocator()
{
    for (int32_t i = 0; i < m_chunkCount; ++i) {
        phFree(m_chunks[i].blocks);
    }
    phFree(m_chunks);
}

int32_t phBlockAllocator::GetBlockSize(int32_t size)
{
    if (size <= 0 || size > ph_maxBlockSize) {
        return 0;
    }
    // For example, 100 maps to index 4, which gives 128.
    return kBlockSizes[blockSizeLookup().index[size]];
}

void* phBlockAllocator::Allocate(int32_t size)
{
    if (size == 0) {
        return nullptr;
    }
    if (!phCheck(0 < size)) {
        return nullptr;
    }
    if (size > ph_maxBlockSize) {
        return phAlloc(size);
    }

    int32_t index = blockSizeLookup().index[size];
    // A freed block stores its next link in its own first bytes, which fits because the smallest
    // block is 16 bytes.
    if (Block* block = m_freeLists[index]) {
        m_freeLists[index] = block->next;
        return block;
    }

    // The chunk array is full, so it grows by ph_chunkArrayIncrement records: the old records are
    // copied and the new ones are zeroed.
    if (m_chunkCount == m_chunkSpace) {
        Chunk* oldChunks = m_chunks;
        m_chunkSpace += ph_chunkArrayIncrement;
        m_chunks = static_cast<Chunk*>(phAlloc(m_chunkSpace * static_cast<int32_t>(sizeof(Chunk))));
        std::memcpy(m_chunks, oldChunks, sizeof(Chunk) * static_cast<size_t>(m_chunkCount));
        std::memset(m_chunks + m_chunkCount, 0, sizeof(Chunk) * ph_chunkArrayIncrement);
        phFree(oldChunks);
    }

    // Cut a fresh chunk into blocks of this size and keep all but the first.
    Chunk* chunk = m_chunks + m_chunkCount;
    chunk->blocks = static_cast<Block*>(phAlloc(ph_chunkSize));
    int32_t blockSize = kBlockSizes[index];
    chunk->blockSize = blockSize;
    // For example, 16384 / 640 gives 25 blocks and leaves 384 bytes unused; 16384 / 96 gives 170
    // blocks.
    int32_t blockCount = ph_chunkSize / blockSize;
    char* base = reinterpret_cast<char*>(chunk->blocks);
    for (int32_t i = 0; i < blockCount - 1; ++i) {
        Block* block = reinterpret_cast<Block*>(base + blockSize * i);
        block->next = reinterpret_cast<Block*>(base + blockSize * (i + 1));
    }
    reinterpret_cast<Block*>(base + blockSize * (blockCount - 1))->next = nullptr;

    // The list was empty here, so the other blocks become the whole list.
    m_freeLists[index] = chunk->blocks->next;
    ++m_chunkCount;
    return chunk->blocks;
}

void phBlockAllocator::Free(void* p, int32_t size)
{
    if (size == 0 || p == nullptr) {
        return;
    }
    if (!phCheck(0 < size)) {
        return;
    }
    // This must see the same size Allocate saw, so the block goes back to the heap rather than
    // onto a list.
    if (size > ph_maxBlockSize) {
        phFree(p);
        return;
    }
    int32_t index = blockSizeLookup().index[size];
    Block* block = static_cast<Block*>(p);
    // Freed blocks never return to their chunk; the most recently freed block is handed out first.
    block->next = m_freeLists[index];
    m_freeLists[index] = block;
}

void phBlockAllocator::Clear()
{
    for (int32_t i = 0; i < m_chunkCount; ++i) {
        phFree(m_chunks[i].blocks);
    }
    m_chunkCount = 0;
    // The array keeps its m_chunkSpace capacity. The free lists are cleared because their blocks
    // pointed into the freed chunks.
    std::memset(m_chunks, 0, sizeof(Chunk) * static_cast<size_t>(m_chunkSpace));
    std::memset(m_freeLists, 0, sizeof(m_freeLists));
}
