#pragma once
// Ref: the intrusive reference count that every engine object carries.
// An object is born with a count of 1; autorelease() hands that reference to
// the current autorelease pool, which the director drains once a frame.
// RefListener is the process-wide hook through which the script host learns
// when any object dies and when nodes enter, exit and update.
// Main thread only (see AutoreleasePool.h for the one exception).

#include <cstdint>

namespace e2d {

class Node;
class Ref;

// The engine's hook into the script host. Exactly four operations; the host
// implements them and publishes its listener in s_refListener.
class RefListener {
public:
    virtual void onRefDestroy(Ref* ref) = 0;
    virtual void onNodeEnter(Node* node) = 0;
    virtual void onNodeExit(Node* node) = 0;
    virtual void onNodeUpdate(Node* node, float delta) = 0;

protected:
    ~RefListener() = default; // owned by the host, never deleted through this type
};

// Null unless the host application installed its listener. Set before the main
// loop starts and cleared after it ends, so it is read without a lock.
extern RefListener* s_refListener;

class Ref {
public:
    void retain() { ++_referenceCount; }
    // Destroys the object when the count reaches exactly 0.
    void release();
    // Hands one reference to the current autorelease pool; the count is
    // unchanged. Each call adds one pool entry.
    Ref* autorelease();
    uint32_t getReferenceCount() const { return _referenceCount; }

    virtual ~Ref();

protected:
    Ref() = default;
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;

    uint32_t _referenceCount = 1;

public:
    // Script binding id; 0 means "not bound". The engine sets it to 0 and never
    // reads it; the script host writes it when it binds the object.
    uint32_t _scriptId = 0;
};

// The body of a create() factory: runs the new object's init with the
// arguments; on success autoreleases the object and answers it, on failure
// (or for a null object, a failed nothrow allocation) deletes it and answers
// null.
template <class T, class... Args>
T* initAndAutorelease(T* object, Args&&... args)
{
    if (object && object->init(static_cast<Args&&>(args)...)) {
        object->autorelease();
        return object;
    }
    delete object;
    return nullptr;
}

// Points a retaining field at `value`: retains the new value, releases the
// old one; nothing when they are the same. Either may be null.
template <class T>
void replaceRetained(T*& field, T* value)
{
    if (field == value) {
        return;
    }
    if (value) {
        value->retain();
    }
    if (field) {
        field->release();
    }
    field = value;
}

// Clonable: objects that can make a copy of themselves (autoreleased).
class Clonable {
public:
    virtual Clonable* clone() const = 0;
    virtual ~Clonable() = default;
};

} // namespace e2d

#define E2D_SAFE_RELEASE(p) do { if (p) { (p)->release(); } } while (0)
#define E2D_SAFE_RELEASE_NULL(p) do { if (p) { (p)->release(); (p) = nullptr; } } while (0)
#define E2D_SAFE_RETAIN(p) do { if (p) { (p)->retain(); } } while (0)
#define E2D_SAFE_DELETE(p) do { delete (p); (p) = nullptr; } while (0)
#define E2D_SAFE_DELETE_ARRAY(p) do { delete[] (p); (p) = nullptr; } while (0)
#define E2D_SAFE_FREE(p) do { if (p) { free(p); (p) = nullptr; } } while (0)
