#include "physics/common/phStackAllocator.h"

namespace {
// Blocks start on 16-byte boundaries so that arrays of any element type can follow each other.
constexpr int32_t kAlignment = 16;
}

phStackAllocator::phStackAllocator()
    : m_index(0), m_allocation(0), m_maxAllocation(0), m_entryCount(0)
{
}

phStackAllocator::~phStackAllocator()
{
    phCheck(m_index == 0);
    phCheck(m_entryCount == 0);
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
        entry->data = static_cast<char*>(phAlloc(size));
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
        phFree(p);
    } else {
        m_index -= entry->used;
    }
    m_allocation -= entry->size;
    --m_entryCount;
}
