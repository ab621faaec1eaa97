#pragma once
// The objects the scripts hold. Scripts see every object as a bare address
// (a light userdata), so an address alone says nothing about what is there:
// a script may hand a row a body where a node belongs, a node it released
// long ago, a context it freed twice, or an address it made up (pointer()).
// This set is how the rows tell.
//
// - Every object a row hands to a script goes through pushObject (LuaBinding.h),
//   which remembers its address here with its kind (and, for an engine
//   object, its dynamic type).
// - Every row reads its objects through checkObject / checkRef, which look the
//   address up here before anything follows it: an address that was never
//   handed out, whose object has been destroyed since, or whose kind differs
//   is refused without being touched.
// - Whatever destroys a kind of object forgets it here: the ref listener for
//   every engine object (geRefListener::onRefDestroy), the physics world for
//   its bodies, shapes and contacts (phPhysics), the unzip context's
//   destructor (unzip_free), the application's destructor, the skeleton
//   kit's dispose listener for its objects (SkeletonBindings). (The simple
//   audio engine is never destroyed.)
//   A new kind of script object needs a ScriptKind, a scriptKindOf overload
//   below, and a forget call where its objects die.
//
// The table is a flat open-addressing hash set (linear probing, at most half
// full, backward-shift removal), so a lookup is a multiply, a shift and
// usually one slot. It is never freed: objects die until the process ends.
// Main thread only, like the engine's reference counts (no object that was
// handed to a script is released on another thread).

#include "engine/core/Ref.h"

#include <cstddef>
#include <cstdint>
#include <typeinfo>

class geApplication;
class phPhysics;
class phBody;
class phFixture;
class phContact;
class UnzipContext;
class spAtlas;
class spSkeletonData;
class spAnimation;
struct spBoneData;
struct spEventData;
class spAttachment;
class spSkeleton;
struct spBone;
struct spSlot;
class spAnimationState;
struct spTrackEntry;
namespace sound {
class SimpleAudioEngine;
}

enum class ScriptKind : uint8_t {
    None = 0,       // not an object handed to a script, or destroyed since
    Engine,         // an e2d::Ref: nodes, actions, textures, the director, ...
    Application,    // the geApplication singleton
    PhysicsWorld,   // phPhysics
    PhysicsBody,    // phBody
    PhysicsShape,   // phFixture
    PhysicsContact, // phContact
    UnzipContext,   // UnzipContext
    SkeletonAtlas,      // spAtlas
    SkeletonData,       // spSkeletonData
    SkeletonAnimation,  // spAnimation
    SkeletonBoneData,   // spBoneData
    SkeletonEventData,  // spEventData
    SkeletonAttachment, // spAttachment
    Skeleton,           // spSkeleton
    SkeletonBone,       // spBone
    SkeletonSlot,       // spSlot
    AnimationState,     // spAnimationState
    TrackEntry,         // spTrackEntry
    SimpleAudioEngine, // the sound::SimpleAudioEngine singleton
    Count
};

// The kind of each type of script object: C++ picks the overload, so an
// object of a derived class (a Sprite, a geCallFunc) takes its base's kind.
// A type with no overload cannot be pushed or checked.
constexpr ScriptKind scriptKindOf(const e2d::Ref*) { return ScriptKind::Engine; }
constexpr ScriptKind scriptKindOf(const geApplication*) { return ScriptKind::Application; }
constexpr ScriptKind scriptKindOf(const phPhysics*) { return ScriptKind::PhysicsWorld; }
constexpr ScriptKind scriptKindOf(const phBody*) { return ScriptKind::PhysicsBody; }
constexpr ScriptKind scriptKindOf(const phFixture*) { return ScriptKind::PhysicsShape; }
constexpr ScriptKind scriptKindOf(const phContact*) { return ScriptKind::PhysicsContact; }
constexpr ScriptKind scriptKindOf(const UnzipContext*) { return ScriptKind::UnzipContext; }
constexpr ScriptKind scriptKindOf(const spAtlas*) { return ScriptKind::SkeletonAtlas; }
constexpr ScriptKind scriptKindOf(const spSkeletonData*) { return ScriptKind::SkeletonData; }
constexpr ScriptKind scriptKindOf(const spAnimation*) { return ScriptKind::SkeletonAnimation; }
constexpr ScriptKind scriptKindOf(const spBoneData*) { return ScriptKind::SkeletonBoneData; }
constexpr ScriptKind scriptKindOf(const spEventData*) { return ScriptKind::SkeletonEventData; }
constexpr ScriptKind scriptKindOf(const spAttachment*) { return ScriptKind::SkeletonAttachment; }
constexpr ScriptKind scriptKindOf(const spSkeleton*) { return ScriptKind::Skeleton; }
constexpr ScriptKind scriptKindOf(const spBone*) { return ScriptKind::SkeletonBone; }
constexpr ScriptKind scriptKindOf(const spSlot*) { return ScriptKind::SkeletonSlot; }
constexpr ScriptKind scriptKindOf(const spAnimationState*) { return ScriptKind::AnimationState; }
constexpr ScriptKind scriptKindOf(const spTrackEntry*) { return ScriptKind::TrackEntry; }
constexpr ScriptKind scriptKindOf(const sound::SimpleAudioEngine*) { return ScriptKind::SimpleAudioEngine; }

class ScriptObjects {
public:
    // What the set holds for an address: 0 when nothing; a ScriptKind below
    // kFirstTypeTag for objects of the other kinds; for an engine object the
    // address of its dynamic type's std::type_info (never that small).
    using Tag = uintptr_t;
    static constexpr Tag kNoTag = 0;
    static constexpr Tag kFirstTypeTag = static_cast<Tag>(ScriptKind::Count);

    static Tag tagOf(ScriptKind kind) { return static_cast<Tag>(kind); }
    static Tag tagOf(const std::type_info& type) { return reinterpret_cast<Tag>(&type); }
    static ScriptKind kindOfTag(Tag tag)
    {
        return tag >= kFirstTypeTag ? ScriptKind::Engine : static_cast<ScriptKind>(tag);
    }

    // The tag of `object`, kNoTag when it is not a living script object.
    static Tag find(const void* object)
    {
        const uintptr_t key = reinterpret_cast<uintptr_t>(object);
        const Table& table = s_table;
        for (size_t i = table.homeOf(key);; i = (i + 1) & table.mask) {
            const Slot& slot = table.slots[i];
            if (slot.key == key) {
                return slot.value;
            }
            if (slot.key == 0) {
                return kNoTag;
            }
        }
    }
    static ScriptKind kindOf(const void* object) { return kindOfTag(find(object)); }

    // Remembers (or re-tags) a non-null object. Without memory for a larger
    // table the object is logged and left out: rows then refuse it.
    static void remember(const void* object, Tag tag);
    // Forgets an object; nothing when it is not in the set.
    static void forget(const void* object);
    // How many objects the set holds.
    static size_t size() { return s_table.count; }

private:
    struct Slot {
        uintptr_t key; // 0: empty
        Tag value;
    };

    // One block, so a lookup reads one cache line of bookkeeping. Starts as
    // one empty slot (constant-initialised: usable before any constructor).
    struct Table {
        Slot* slots;
        size_t mask;    // capacity - 1 (the capacity is a power of 2)
        unsigned shift; // 64 - log2(capacity); 63 for the first single slot
        size_t count;

        // Fibonacci hashing: the top bits of the address times 2^64 / phi.
        size_t homeOf(uintptr_t key) const
        {
            return static_cast<size_t>((static_cast<uint64_t>(key) * 0x9E3779B97F4A7C15ull) >> shift) & mask;
        }
    };

    // False when there is no memory for a larger table.
    static bool grow();

    static Slot s_emptySlot;
    static Table s_table;
};

// Remembers `object` with its kind and answers the address to hand to the
// script: for an engine object the address of its e2d::Ref base, tagged with
// its dynamic type.
template <class T>
const void* rememberScriptObject(T* object)
{
    constexpr ScriptKind kind = scriptKindOf(static_cast<const T*>(nullptr));
    if constexpr (kind == ScriptKind::Engine) {
        const e2d::Ref* ref = object;
        ScriptObjects::remember(ref, ScriptObjects::tagOf(typeid(*ref)));
        return ref;
    } else {
        ScriptObjects::remember(object, ScriptObjects::tagOf(kind));
        return object;
    }
}
