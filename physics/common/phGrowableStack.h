#pragma once
// phGrowableStack: a stack that lives on the caller's stack for its first N
// elements and moves to the heap (doubling) only when it grows past them.
// Used by tree queries so that a query needs no heap memory in the usual case.

#include "physics/common/phSettings.h"

#include <cstring>

// Doubles a heap array of count used elements when it is full (count == capacity).
template <typename T>
inline void phGrowIfFull(T** array, int32_t* capacity, int32_t count)
{
    if (count < *capacity) {
        return;
    }
    T* old = *array;
    *capacity *= 2;
    *array = static_cast<T*>(phAlloc(*capacity * static_cast<int32_t>(sizeof(T))));
    std::memcpy(*array, old, static_cast<size_t>(count) * sizeof(T));
    phFree(old);
}

template <typename T, int32_t N>
class phGrowableStack {
public:
    phGrowableStack() : m_stack(m_array), m_count(0), m_capacity(N) {}
    ~phGrowableStack()
    {
        if (m_stack != m_array) {
            phFree(m_stack);
        }
    }
    phGrowableStack(const phGrowableStack&) = delete;
    phGrowableStack& operator=(const phGrowableStack&) = delete;

    void Push(const T& element)
    {
        if (m_count == m_capacity) {
            T* old = m_stack;
            m_capacity *= 2;
            m_stack = static_cast<T*>(phAlloc(m_capacity * static_cast<int32_t>(sizeof(T))));
            std::memcpy(m_stack, old, static_cast<size_t>(m_count) * sizeof(T));
            if (old != m_array) {
                phFree(old);
            }
        }
        m_stack[m_count] = element;
        ++m_count;
    }

    // The caller checks GetCount() > 0 first.
    T Pop()
    {
        --m_count;
        return m_stack[m_count];
    }

    int32_t GetCount() const { return m_count; }
    bool IsOnHeap() const { return m_stack != m_array; }

private:
    T* m_stack;
    T m_array[N];
    int32_t m_count;
    int32_t m_capacity;
};
