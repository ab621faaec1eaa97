/*
 * Holds two growable arrays that share a default capacity and a doubling rule. geArray owns one
 * reference to each Ref it holds, and its removals release that reference. geCArray stores bare
 * pointer values and never retains or releases them. Both scan linearly to find an index by
 * pointer identity and close gaps with memmove, so the elements keep their order.
 */
#include "engine/core/geArray.h"

#include "engine/core/Log.h"
#include "engine/core/Ref.h"

#include <cstdlib>
#include <cstring>

namespace e2d {

namespace {

// Always positive, so doubling from it always grows and the capacity loops terminate.
constexpr ssize_t kDefaultCapacity = 7;

ssize_t capacityOrDefault(ssize_t capacity)
{
    // Keeps max above zero; a requested capacity of 0 or -3 becomes 7.
    return capacity > 0 ? capacity : kDefaultCapacity;
}

template <class Element>
void growTo(Element*& storage, ssize_t& max, ssize_t newMax)
{
    // The new capacity is stored before realloc and applies to whatever storage comes back.
    max = newMax;
    storage = static_cast<Element*>(realloc(storage, static_cast<size_t>(max) * sizeof(Element)));
}

} // namespace

geArray* geArrayNew(ssize_t capacity)
{
    auto* arr = static_cast<geArray*>(malloc(sizeof(geArray)));
    arr->num = 0;
    arr->max = capacityOrDefault(capacity);
    arr->arr = static_cast<Ref**>(calloc(static_cast<size_t>(arr->max), sizeof(Ref*)));
    return arr;
}

void geArrayFree(geArray*& arr)
{
    if (!arr) {
        return;
    }
    geArrayRemoveAllObjects(arr);
    free(arr->arr);
    free(arr);
    arr = nullptr;
}

void geArrayDoubleCapacity(geArray* arr)
{
    growTo(arr->arr, arr->max, arr->max * 2);
}

void geArrayEnsureExtraCapacity(geArray* arr, ssize_t extra)
{
    // Doubles until the extra elements fit: with max 7, num 7 and extra 1, one pass gives 14; with
    // extra 10, two passes give 28.
    while (arr->max < arr->num + extra) {
        geArrayDoubleCapacity(arr);
    }
}

ssize_t geArrayGetIndexOfObject(geArray* arr, Ref* object)
{
    // Compares pointers only, so the first slot holding the same object wins.
    for (ssize_t i = 0; i < arr->num; ++i) {
        if (arr->arr[i] == object) {
            return i;
        }
    }
    return E2D_INVALID_INDEX;
}

bool geArrayContainsObject(geArray* arr, Ref* object)
{
    return geArrayGetIndexOfObject(arr, object) != E2D_INVALID_INDEX;
}

void geArrayAppendObject(geArray* arr, Ref* object)
{
    object->retain();
    arr->arr[arr->num] = object;
    arr->num++;
}

void geArrayAppendObjectWithResize(geArray* arr, Ref* object)
{
    geArrayEnsureExtraCapacity(arr, 1);
    geArrayAppendObject(arr, object);
}

void geArrayRemoveAllObjects(geArray* arr)
{
    // Works from the end, so no slots are shifted while the array empties.
    while (arr->num > 0) {
        arr->num--;
        E2D_SAFE_RELEASE(arr->arr[arr->num]);
    }
}

void geArrayRemoveObjectAtIndex(geArray* arr, ssize_t index, bool releaseObject)
{
    if (index < 0 || index >= arr->num) {
        log("geArrayRemoveObjectAtIndex: index %zd outside an array of %zd", index, arr->num);
        return;
    }
    // Kept before the shift overwrites the slot, so it can be released afterwards.
    Ref* removed = arr->arr[index];
    arr->num--;
    // With num 5 and index 1, the count drops to 4 and the 3 pointers in slots 2..4 move to 1..3;
    // memmove is used because the two ranges overlap.
    memmove(arr->arr + index, arr->arr + index + 1, static_cast<size_t>(arr->num - index) * sizeof(Ref*));
    if (releaseObject) {
        E2D_SAFE_RELEASE(removed);
    }
}

geCArray* geCArrayNew(ssize_t capacity)
{
    auto* arr = static_cast<geCArray*>(malloc(sizeof(geCArray)));
    arr->num = 0;
    arr->max = capacityOrDefault(capacity);
    // Unlike geArrayNew, the slots are not zeroed; only the first num slots are ever read.
    arr->arr = static_cast<void**>(malloc(static_cast<size_t>(arr->max) * sizeof(void*)));
    return arr;
}

void geCArrayFree(geCArray* arr)
{
    if (!arr) {
        return;
    }
    arr->num = 0;
    free(arr->arr);
    free(arr);
}

void geCArrayInsertValueAtIndex(geCArray* arr, void* value, ssize_t index)
{
    if (index < 0 || index > arr->num) {
        log("geCArrayInsertValueAtIndex: index %zd outside an array of %zd", index, arr->num);
        return;
    }
    // Grow before the last slot is taken, so the array is never full.
    if (arr->num + 1 >= arr->max) {
        growTo(arr->arr, arr->max, arr->max * 2);
    }
    // Inserting at index == num moves zero values, which appends.
    memmove(arr->arr + index + 1, arr->arr + index, static_cast<size_t>(arr->num - index) * sizeof(void*));
    arr->arr[index] = value;
    arr->num++;
}

void geCArrayRemoveValueAtIndex(geCArray* arr, ssize_t index)
{
    if (index < 0 || index >= arr->num) {
        log("geCArrayRemoveValueAtIndex: index %zd outside an array of %zd", index, arr->num);
        return;
    }
    arr->num--;
    // Drops the pointer without any release; the caller keeps ownership of the value.
    memmove(arr->arr + index, arr->arr + index + 1, static_cast<size_t>(arr->num - index) * sizeof(void*));
}

ssize_t geCArrayGetIndexOfValue(geCArray* arr, void* value)
{
    for (ssize_t i = 0; i < arr->num; ++i) {
        if (arr->arr[i] == value) {
            return i;
        }
    }
    return E2D_INVALID_INDEX;
}

} // namespace e2d
