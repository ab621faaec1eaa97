#pragma once
// phStackAllocator: last-in first-out scratch memory for one time step (island
// and solver arrays). Requests are served from a fixed 100 KB buffer; one that
// does not fit spills to the heap, with half again the room asked for. A
// spilled block is kept, by stack depth, for the next spill at that depth, so a
// world whose islands outgrow the buffer stops calling the heap after its first
// steps; kept blocks go back to the heap when the allocator dies. Blocks must
// be freed in reverse order of allocation, and all of them before the
// allocator dies. Main thread only.

#include "physics/common/phSettings.h"

constexpr int32_t ph_stackSize = 100 * 1024;
constexpr int32_t ph_maxStackEntries = 32;

class phStackAllocator {
public:
    phStackAllocator();
    ~phStackAllocator();
    phStackAllocator(const phStackAllocator&) = delete;
    phStackAllocator& operator=(const phStackAllocator&) = delete;

    // Null when all 32 entries are in use.
    void* Allocate(int32_t size);
    // p must be the block most recently allocated and not yet freed.
    void Free(void* p);

    // Bytes of the fixed buffer in use (heap spills not counted).
    int32_t GetIndex() const { return m_index; }
    // Bytes handed out and not yet freed, heap spills included.
    int32_t GetAllocation() const { return m_allocation; }
    int32_t GetEntryCount() const { return m_entryCount; }
    // The largest allocation total seen.
    int32_t GetMaxAllocation() const { return m_maxAllocation; }
    // Heap bytes kept for the next spills.
    int32_t GetSpareBytes() const;

private:
    struct Entry {
        char* data;
        int32_t size;   // as requested
        int32_t used;   // bytes of the buffer taken (size rounded up for alignment)
        int32_t heapCapacity; // size of the heap block when usedMalloc
        bool usedMalloc;
    };

    // A heap block kept after its spill was freed.
    struct Spare {
        char* data;
        int32_t capacity;
    };

    alignas(16) char m_data[ph_stackSize];
    int32_t m_index;
    int32_t m_allocation;
    int32_t m_maxAllocation;
    Entry m_entries[ph_maxStackEntries];
    int32_t m_entryCount;
    Spare m_spares[ph_maxStackEntries];
};
