/*
 * Checks how the engine's containers own reference-counted objects: the C-style geArray and
 * geCArray, and the Vector and Map templates. Probes made by the fixture record their names in a
 * shared list when they are destroyed. After dropCreatorReferences, the container under test holds
 * the only reference, so each expectation on that list pins down exactly when, and in what order,
 * a container releases. Some elements observe their container from their destructor to check the
 * count it reports while they die. Reference counts are read directly wherever an operation must
 * leave them unchanged.
 */
#include "engine/core/Map.h"
#include "engine/core/Vector.h"
#include "engine/core/geArray.h"
#include "tests/engine/core/Probes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

namespace e2d {
namespace {

using test::Probe;
using test::RecordingListener;
using Names = std::vector<std::string>;

// Makes probes that log into one shared list; the fixture drops the creating
// reference of each, so the container under test is the only owner.
class Containers : public ::testing::Test {
protected:
    // Every probe shares the died list, so the order of its entries is the order of destruction
    // across all probes.
    Probe* make(const std::string& name)
    {
        auto* probe = new Probe(&died, name);
        created.push_back(probe);
        return probe;
    }
    // Hands the creating references over: the containers now own them.
    void dropCreatorReferences()
    {
        // This must run only after the probes are inside a container; otherwise their last
        // reference drops and they die at once.
        for (Probe* probe : created) {
            probe->release();
        }
        created.clear();
    }
    Names died;
    std::vector<Probe*> created;
};

// --- geArray / geCArray -------------------------------------------------------------

TEST(GeArray, DefaultCapacityIsSeven)
{
    // Requesting 0 gets the default capacity of 7.
    geArray* arr = geArrayNew(0);
    EXPECT_EQ(arr->max, 7);
    EXPECT_EQ(arr->num, 0);
    EXPECT_EQ(arr->arr[6], nullptr); // zero-filled
    geArrayFree(arr);
    // geArrayFree also nulls the variable passed to it, as this check shows.
    EXPECT_EQ(arr, nullptr);

    geCArray* values = geCArrayNew(0);
    EXPECT_EQ(values->max, 7);
    geCArrayFree(values);
}

TEST_F(Containers, GeArrayRemoveAllReleasesLastFirstWithTheCountAlreadyLowered)
{
    // Each element checks, while it dies, how many the array still counts.
    struct Counted : Ref {
        Counted(geArray** arr, std::vector<ssize_t>* seen) : arr(arr), seen(seen) {}
        // Reads through the address of the test's arr variable, so it sees the array's count at
        // the moment of destruction.
        ~Counted() override { seen->push_back((*arr)->num); }
        geArray** arr;
        std::vector<ssize_t>* seen;
    };
    geArray* arr = geArrayNew(2);
    std::vector<ssize_t> seen;
    RecordingListener listener;
    Ref* objects[3];
    for (Ref*& object : objects) {
        object = new Counted(&arr, &seen);
        geArrayAppendObjectWithResize(arr, object); // grows past 2
        // After this release, the array holds each object's only reference.
        object->release();
    }
    // Appending the third object doubled the capacity from 2 to 4.
    EXPECT_EQ(arr->max, 4);
    EXPECT_EQ(geArrayGetIndexOfObject(arr, objects[1]), 1);
    geArrayRemoveAllObjects(arr);
    // Removal starts at the last element and lowers num before releasing it, so the elements see
    // 2, then 1, then 0.
    EXPECT_EQ(seen, (std::vector<ssize_t>{2, 1, 0}));
    EXPECT_EQ(listener.destroyed, (std::vector<Ref*>{objects[2], objects[1], objects[0]}));
    geArrayFree(arr);
}

TEST_F(Containers, GeArrayRemoveAtIndexShiftsTheTailAndReleasesOnRequest)
{
    geArray* arr = geArrayNew(0);
    EXPECT_EQ(geArrayGetIndexOfObject(arr, nullptr), E2D_INVALID_INDEX);
    Probe* a = make("a");
    Probe* b = make("b");
    Probe* c = make("c");
    geArrayEnsureExtraCapacity(arr, 3);
    for (Probe* p : {a, b, c}) {
        geArrayAppendObject(arr, p);
    }
    dropCreatorReferences();

    b->retain(); // removed without release below: we keep the array's reference
    geArrayRemoveObjectAtIndex(arr, 1, false);
    // Removing without release leaves the array's former reference plus the retain above: 2.
    EXPECT_EQ(b->getReferenceCount(), 2u);
    b->release();
    // The second release drops the reference the array gave up, so b dies before a.
    b->release();
    geArrayRemoveObjectAtIndex(arr, 0, true);
    EXPECT_EQ(arr->num, 1);
    EXPECT_EQ(arr->arr[0], c);
    EXPECT_FALSE(geArrayContainsObject(arr, a));
    // b died at the release above; a died when it was removed with release requested.
    EXPECT_EQ(died, (Names{"b", "a"}));

    geArrayRemoveObjectAtIndex(arr, 5, true); // outside: ignored
    EXPECT_EQ(arr->num, 1);
    geArrayFree(arr);
    // Freeing the array releases what it still holds.
    EXPECT_EQ(died, (Names{"b", "a", "c"}));
}

TEST(GeCArray, InsertGrowsBeforeTheLastSlotIsTaken)
{
    geCArray* arr = geCArrayNew(0);
    int values[8] = {};
    // Six values in a capacity of 7 leave one free slot.
    for (int i = 0; i < 6; ++i) {
        geCArrayInsertValueAtIndex(arr, &values[i], i);
    }
    EXPECT_EQ(arr->num, 6);
    EXPECT_EQ(arr->max, 7);
    // This insert would take the last slot, so the capacity doubles from 7 to 14 first; the
    // existing values then shift right by one.
    geCArrayInsertValueAtIndex(arr, &values[6], 0);
    EXPECT_EQ(arr->max, 14);
    EXPECT_EQ(arr->num, 7);
    EXPECT_EQ(arr->arr[0], &values[6]);
    EXPECT_EQ(arr->arr[1], &values[0]);

    // Removing at 0 shifts the rest left, which puts values[0] back at the front.
    geCArrayRemoveValueAtIndex(arr, 0);
    EXPECT_EQ(arr->num, 6);
    EXPECT_EQ(arr->arr[0], &values[0]);
    EXPECT_EQ(geCArrayGetIndexOfValue(arr, &values[5]), 5);
    EXPECT_EQ(geCArrayGetIndexOfValue(arr, &values[7]), E2D_INVALID_INDEX);

    geCArrayInsertValueAtIndex(arr, &values[7], 9); // past the end: ignored
    geCArrayRemoveValueAtIndex(arr, -1);            // ignored
    EXPECT_EQ(arr->num, 6);
    geCArrayFree(arr);
}

// --- Vector ---------------------------------------------------------------------------

TEST_F(Containers, VectorHoldsOneReferencePerElement)
{
    RecordingListener listener;
    {
        Vector<Probe*> v;
        v.pushBack(make("a"));
        v.pushBack(make("c"));
        v.insert(1, make("b"));
        dropCreatorReferences();
        // Each probe now has one reference, held by v.
        ASSERT_EQ(v.size(), 3);
        EXPECT_EQ(v.at(1)->name, "b");
        EXPECT_EQ(v.front()->getReferenceCount(), 1u);

        {
            Vector<Probe*> copy(v); // retains again
            EXPECT_EQ(v.back()->getReferenceCount(), 2u);
        }
        // Destroying the copy released its extra references.
        EXPECT_EQ(v.back()->getReferenceCount(), 1u);

        // popBack releases c, whose only owner was v.
        v.popBack();
        EXPECT_EQ(died, (Names{"c"}));
        v.erase(0);
        EXPECT_EQ(died, (Names{"c", "a"}));
        EXPECT_EQ(v.size(), 1);
    }
    // The destructor released the last one; every object died exactly once.
    EXPECT_EQ(died, (Names{"c", "a", "b"}));
    EXPECT_EQ(listener.destroyed.size(), 3u);
}

TEST_F(Containers, VectorClearReleasesFirstToLast)
{
    Vector<Probe*> v;
    for (const char* name : {"1", "2", "3"}) {
        v.pushBack(make(name));
    }
    dropCreatorReferences();
    // clear releases elements front to back, giving the order 1, 2, 3.
    v.clear();
    EXPECT_TRUE(v.empty());
    EXPECT_EQ(died, (Names{"1", "2", "3"}));
}

TEST_F(Containers, VectorCopyAssignmentRetainsNewBeforeReleasingOld)
{
    Vector<Probe*> a;
    Vector<Probe*> b;
    Probe* shared = make("shared");
    a.pushBack(shared);
    a.pushBack(make("only in a"));
    b.pushBack(shared);
    dropCreatorReferences();

    a = b; // "only in a" dies; "shared" goes from 2 references to 2 again
    EXPECT_EQ(died, (Names{"only in a"}));
    EXPECT_EQ(shared->getReferenceCount(), 2u);

    a = a; // self-assignment changes nothing
    EXPECT_EQ(shared->getReferenceCount(), 2u);

    b.clear();
    // b is empty after clear, so a ends up empty. shared lost b's reference at the clear and a's
    // at this move, so it dies.
    a = std::move(b); // the moved-into vector releases what it held
    EXPECT_EQ(died, (Names{"only in a", "shared"}));
    EXPECT_TRUE(a.empty());
}

TEST_F(Containers, VectorReplaceWithTheSameObjectKeepsItAlive)
{
    Vector<Probe*> v;
    Probe* only = make("only");
    v.pushBack(only);
    dropCreatorReferences();
    // Replacing an element with itself must not release before retaining; otherwise the only
    // reference would drop to zero.
    v.replace(0, only);
    EXPECT_TRUE(died.empty());
    EXPECT_EQ(only->getReferenceCount(), 1u);

    // "only" dies here. "new" is held by v and by our creating reference until the drop below.
    v.replace(0, make("new"));
    dropCreatorReferences();
    EXPECT_EQ(died, (Names{"only"}));
    EXPECT_EQ(v.at(0)->name, "new");
}

TEST_F(Containers, VectorIgnoresBadIndicesAndNulls)
{
    Vector<Probe*> v;
    v.popBack(); // empty: nothing
    // Null pointers are refused, so the vector stays empty.
    v.pushBack(nullptr);
    v.insert(0, nullptr);
    EXPECT_TRUE(v.empty());

    v.pushBack(make("a"));
    v.insert(3, make("beyond")); // refused: still owned by us
    EXPECT_TRUE(v.erase(7) == v.end());
    // created.back() is "beyond". The negative index here and the out-of-range swap below are
    // ignored, so its count stays 1.
    v.replace(-1, created.back());
    v.swap(0, 4);
    EXPECT_EQ(v.size(), 1);
    EXPECT_EQ(created.back()->getReferenceCount(), 1u);
    dropCreatorReferences();
    // Only "beyond" dies; "a" is still held by v.
    EXPECT_EQ(died, (Names{"beyond"}));
}

TEST_F(Containers, VectorEraseObjectAndLookups)
{
    Vector<Probe*> v;
    Probe* a = make("a");
    Probe* b = make("b");
    for (Probe* p : {a, b, a, b}) {
        v.pushBack(p);
    }
    // a and b each have two references, one per occurrence.
    dropCreatorReferences();
    EXPECT_EQ(v.getIndex(b), 1);
    EXPECT_TRUE(v.contains(a));

    v.eraseObject(a); // the first only
    EXPECT_EQ(v.size(), 3);
    EXPECT_EQ(v.at(0), b);
    v.eraseObject(b, true); // every occurrence, one release each
    EXPECT_EQ(died, (Names{"b"}));
    EXPECT_EQ(v.size(), 1);
    EXPECT_EQ(v.getIndex(b), E2D_INVALID_INDEX);

    v.pushBack(v); // appending itself doubles it
    EXPECT_EQ(v.size(), 2);
    // a appears twice, with one reference per entry.
    EXPECT_EQ(a->getReferenceCount(), 2u);
    v.erase(v.begin(), v.end());
    // Erasing the whole range releases both of a's references.
    EXPECT_EQ(died, (Names{"b", "a"}));
}

TEST_F(Containers, VectorClearToleratesDestructorsThatReadTheVector)
{
    // A dying element looks at its container: it must see a consistent one.
    struct Watcher : Ref {
        explicit Watcher(Vector<Watcher*>* owner, std::vector<ssize_t>* sizes) : owner(owner), sizes(sizes) {}
        // Reads size() while this element is being destroyed.
        ~Watcher() override { sizes->push_back(owner->size()); }
        Vector<Watcher*>* owner;
        std::vector<ssize_t>* sizes;
    };
    std::vector<ssize_t> sizes;
    Vector<Watcher*> v;
    for (int i = 0; i < 3; ++i) {
        auto* w = new Watcher(&v, &sizes);
        v.pushBack(w);
        w->release();
    }
    v.erase(1);
    v.clear();
    // erase(1) takes the element out before releasing it, so its destructor sees 2. clear empties
    // the vector before releasing, so the remaining two both see 0.
    EXPECT_EQ(sizes, (std::vector<ssize_t>{2, 0, 0}));
}

// --- Map ------------------------------------------------------------------------------

TEST_F(Containers, MapRetainsValuesAndReleasesReplacedOnes)
{
    RecordingListener listener;
    {
        Map<std::string, Probe*> map;
        map.insert("hero", make("hero v1"));
        map.insert("enemy", make("enemy"));
        dropCreatorReferences();
        EXPECT_EQ(map.size(), 2);
        EXPECT_EQ(map.at("hero")->name, "hero v1");
        // A missing key gives null from at rather than an exception.
        EXPECT_EQ(map.at("nobody"), nullptr);
        EXPECT_TRUE(map.find("nobody") == map.end());

        // Inserting under a taken key releases the old value; hero v1 had only the map's
        // reference, so it dies.
        map.insert("hero", make("hero v2"));
        dropCreatorReferences();
        EXPECT_EQ(died, (Names{"hero v1"}));
        EXPECT_EQ(map.at("hero")->name, "hero v2");

        Probe* same = map.at("enemy");
        map.insert("enemy", same); // re-inserting the held value keeps it
        EXPECT_EQ(same->getReferenceCount(), 1u);

        // erase returns the number of removed entries: 1, then 0 for the now missing key.
        EXPECT_EQ(map.erase("enemy"), 1u);
        EXPECT_EQ(map.erase("enemy"), 0u);
        EXPECT_EQ(died, (Names{"hero v1", "enemy"}));
    }
    // Leaving the scope destroys the map, which releases hero v2.
    EXPECT_EQ(died, (Names{"hero v1", "enemy", "hero v2"}));
    EXPECT_EQ(listener.destroyed.size(), 3u);
}

TEST_F(Containers, MapKeysCopiesAndIteration)
{
    Map<std::string, Probe*> map;
    Probe* shared = make("shared");
    map.insert("a", shared);
    map.insert("b", shared);
    map.insert("c", make("c"));
    map.insert("null", nullptr); // refused
    dropCreatorReferences();
    // shared has one reference for each key that holds it.
    EXPECT_EQ(shared->getReferenceCount(), 2u);

    // The keys are sorted before comparing, so the test does not depend on their order.
    std::vector<std::string> keys = map.keys();
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys, (std::vector<std::string>{"a", "b", "c"}));
    std::vector<std::string> sharedKeys = map.keys(shared);
    std::sort(sharedKeys.begin(), sharedKeys.end());
    EXPECT_EQ(sharedKeys, (std::vector<std::string>{"a", "b"}));

    int visited = 0;
    for (const auto& entry : map) {
        EXPECT_EQ(entry.second, map.at(entry.first));
        ++visited;
    }
    EXPECT_EQ(visited, 3);

    {
        Map<std::string, Probe*> copy;
        copy = map;
        // The copy also holds shared under a and b: 2 + 2 = 4.
        EXPECT_EQ(shared->getReferenceCount(), 4u);
    }
    EXPECT_EQ(shared->getReferenceCount(), 2u);

    for (auto it = map.begin(); it != map.end();) {
        // erase(it) returns the next iterator, so the loop never advances from a removed entry.
        it = it->first == "c" ? map.erase(it) : std::next(it);
    }
    EXPECT_EQ(died, (Names{"c"}));
    map.clear();
    // clear drops both of shared's references.
    EXPECT_EQ(died, (Names{"c", "shared"}));
    EXPECT_TRUE(map.empty());
}

} // namespace
} // namespace e2d
