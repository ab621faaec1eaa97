#pragma once
// Intrusive doubly linked lists, as used for the world's bodies, contacts and
// joints (fields m_prev and m_next) and the bodies' contact and joint edges
// (fields prev and next). The lists own nothing.

// Links node at the head of the list.
template <typename T, T* T::*Prev, T* T::*Next>
inline void phListPushFront(T* node, T** head)
{
    node->*Prev = nullptr;
    node->*Next = *head;
    if (*head) {
        (*head)->*Prev = node;
    }
    *head = node;
}

// Unlinks node from the list (its own links are left as they were).
template <typename T, T* T::*Prev, T* T::*Next>
inline void phListRemove(T* node, T** head)
{
    if (node->*Prev) {
        (node->*Prev)->*Next = node->*Next;
    }
    if (node->*Next) {
        (node->*Next)->*Prev = node->*Prev;
    }
    if (node == *head) {
        *head = node->*Next;
    }
}

// The same for edge lists, whose links are named prev and next.
template <typename T>
inline void phEdgePushFront(T* edge, T** head)
{
    phListPushFront<T, &T::prev, &T::next>(edge, head);
}

template <typename T>
inline void phEdgeRemove(T* edge, T** head)
{
    phListRemove<T, &T::prev, &T::next>(edge, head);
}
