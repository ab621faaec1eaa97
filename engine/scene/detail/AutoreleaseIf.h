#pragma once
// The tail of every two-phase create(): the freshly allocated object is
// answered autoreleased when its init succeeded, and deleted otherwise.

#include <new>

namespace e2d {
namespace detail {

// `object` may be null (allocation failed); then null is answered.
template <class T>
T* autoreleaseIf(T* object, bool initialised)
{
    if (object && initialised) {
        object->autorelease();
        return object;
    }
    delete object;
    return nullptr;
}

} // namespace detail
} // namespace e2d
