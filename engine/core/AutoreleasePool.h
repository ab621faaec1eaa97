#pragma once
// AutoreleasePool and PoolManager: the stack of pools that take the initial
// reference of autoreleased objects. There is one pool, "e2d autorelease
// pool", created with the manager and drained by the director once a frame.
// Main thread only; a worker thread may create and retain objects that nobody
// else touches until it hands them to the main thread.

#include <string>
#include <vector>

namespace e2d {

class Ref;

class AutoreleasePool {
public:
    // Pushes itself on the manager's stack.
    explicit AutoreleasePool(const std::string& name);
    // Drains until empty (objects autoreleased by the drain included), then
    // pops the manager's stack.
    ~AutoreleasePool();
    AutoreleasePool(const AutoreleasePool&) = delete;
    AutoreleasePool& operator=(const AutoreleasePool&) = delete;

    void addObject(Ref* object);
    // Releases every object once, in insertion order, then empties the list.
    // Objects autoreleased by a destructor during the drain stay for the next
    // drain.
    void clear();
    bool contains(Ref* object) const;
    size_t size() const { return _managedObjects.size(); }
    const std::string& getName() const { return _name; }

private:
    std::vector<Ref*> _managedObjects;
    std::string _name;
};

class PoolManager {
public:
    static PoolManager* getInstance();
    // Destroys every pool from the top of the stack (releasing what they
    // hold), then the manager.
    static void destroyInstance();

    AutoreleasePool* getCurrentPool() const;
    void push(AutoreleasePool* pool);
    void pop();

private:
    PoolManager();
    ~PoolManager();

    std::vector<AutoreleasePool*> _releasePoolStack;
};

} // namespace e2d
