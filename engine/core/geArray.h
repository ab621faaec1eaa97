#pragma once
// geArray and geCArray: the plain growable arrays behind the scheduler's timer
// lists and the action manager's action lists, where removing by index in the
// middle of a walk must be cheap. geArray holds Ref pointers and owns one
// reference to each element it appends; geCArray holds pointer-sized values
// and never retains or releases. Both are C-style structures allocated with
// malloc/calloc and grown by doubling with realloc; allocation failure is not
// handled. Main thread only.

#include <sys/types.h>

// The index answered for "not found".
#define E2D_INVALID_INDEX (-1)

namespace e2d {

class Ref;

struct geArray {
    ssize_t num; // element count
    ssize_t max; // capacity
    Ref** arr;
};

// Capacity 0 (or less) gives the default capacity 7; the storage is
// zero-filled.
geArray* geArrayNew(ssize_t capacity);
// Releases every element, frees the storage and the structure and sets the
// caller's pointer to null. A null array is ignored.
void geArrayFree(geArray*& arr);
void geArrayDoubleCapacity(geArray* arr);
// Doubles the capacity until `extra` more elements fit.
void geArrayEnsureExtraCapacity(geArray* arr, ssize_t extra);
// E2D_INVALID_INDEX when the object is not held.
ssize_t geArrayGetIndexOfObject(geArray* arr, Ref* object);
bool geArrayContainsObject(geArray* arr, Ref* object);
// Retains and appends. Does not grow the array: the caller ensures capacity
// first (geArrayEnsureExtraCapacity).
void geArrayAppendObject(geArray* arr, Ref* object);
// geArrayEnsureExtraCapacity(arr, 1), then geArrayAppendObject.
void geArrayAppendObjectWithResize(geArray* arr, Ref* object);
// Releases from the last element to the first; the count already excludes
// each element when its release runs.
void geArrayRemoveAllObjects(geArray* arr);
// Removes the element at `index`, moving the tail down by one, and releases it
// (when `releaseObject` is set and it is non-null) once the array is
// consistent again. An index outside the array is logged and ignored.
void geArrayRemoveObjectAtIndex(geArray* arr, ssize_t index, bool releaseObject = true);

struct geCArray {
    ssize_t num; // value count
    ssize_t max; // capacity
    void** arr;
};

// Capacity 0 (or less) gives the default capacity 7; the storage is left
// uninitialised.
geCArray* geCArrayNew(ssize_t capacity);
// Frees the storage and the structure. A null array is ignored.
void geCArrayFree(geCArray* arr);
// Doubles the capacity first when the insert would fill the last slot, then
// moves the values from `index` on up by one. `index` may equal the count
// (append); beyond that the call is logged and ignored.
void geCArrayInsertValueAtIndex(geCArray* arr, void* value, ssize_t index);
// Moves the values after `index` down by one. An index outside the array is
// logged and ignored.
void geCArrayRemoveValueAtIndex(geCArray* arr, ssize_t index);
// E2D_INVALID_INDEX when the value is not held.
ssize_t geCArrayGetIndexOfValue(geCArray* arr, void* value);

} // namespace e2d
