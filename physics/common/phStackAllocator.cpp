#include "physics/common/phStackAllocator.h"

#include <cstdint>

namespace {
// Blocks start on 16-byte boundaries so that arrays of any element type can follow each other.
constexpr int32_t kAlignment = 16;
}

phStackAllocator::phStackAllocator()
    : m_index(0), m_allocation(0), m_maxAllocation(0), m_entryCount(0)
{
    for (Spare& spare : m_spares) {
        spare = Spare{nullptr, 0};
    }
}

phStackAllocator::~phStackAllocator()
{
    phCheck(m_index == 0);
    phCheck(m_entryCount == 0);
    for (Spare& spare : m_spares) {
        phFree(spare.data);
    }
}

int32_t phStackAllocator::GetSpareBytes() const
{
    int32_t total = 0;
    for (const Spare& spare : m_spares) {
        total += spare.capacity;
    }
    return total;
}

void* phStackAllocator::Allocate(int32_t size)
{
    if (!phCheck(m_entryCount < ph_maxStackEntries)) {
        return nullptr;
    }
    if (!phCheck(size >= 0)) {
        return nullptr;
    }

    Entry* entry = m_entries + m_entryCount;
    entry->size = size;
    int32_t used = (size + kAlignment - 1) & ~(kAlignment - 1);
    if (m_index + used > ph_stackSize) {
        // Spill to the heap, reusing the block kept at this depth when it is big enough.
        Spare& spare = m_spares[m_entryCount];
        if (spare.data != nullptr && spare.capacity >= size) {
            entry->data = spare.data;
            entry->heapCapacity = spare.capacity;
            spare = Spare{nullptr, 0};
        } else {
            // Half again the room asked for, so that islands that grow a little
            // every step keep reusing one block instead of taking (and first
            // touching) fresh heap memory each time.
            int32_t capacity = size <= INT32_MAX / 3 * 2 ? size + size / 2 : size;
            entry->data = static_cast<char*>(phAlloc(capacity));
            entry->heapCapacity = capacity;
        }
        entry->used = 0;
        entry->usedMalloc = true;
    } else {
        entry->data = m_data + m_index;
        entry->used = used;
        entry->usedMalloc = false;
        m_index += used;
    }

    m_allocation += size;
    if (m_allocation > m_maxAllocation) {
        m_maxAllocation = m_allocation;
    }
    ++m_entryCount;
    return entry->data;
}

void phStackAllocator::Free(void* p)
{
    if (!phCheck(m_entryCount > 0)) {
        return;
    }
    Entry* entry = m_entries + m_entryCount - 1;
    if (!phCheck(p == entry->data)) {
        return;
    }
    if (entry->usedMalloc) {
        // Keep the larger of this block and the one already kept at this depth.
        Spare& spare = m_spares[m_entryCount - 1];
        if (entry->heapCapacity > spare.capacity) {
            phFree(spare.data);
            spare = Spare{entry->data, entry->heapCapacity};
        } else {
            phFree(p);
        }
    } else {
        m_index -= entry->used;
    }
    m_allocation -= entry->size;
    --m_entryCount;
}
