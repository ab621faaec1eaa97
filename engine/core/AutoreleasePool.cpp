#include "engine/core/AutoreleasePool.h"

#include "engine/core/Ref.h"

#include <algorithm>

namespace e2d {

namespace {
PoolManager* s_poolManager = nullptr;
constexpr size_t kPoolReserve = 150;
constexpr size_t kStackReserve = 10;
} // namespace

AutoreleasePool::AutoreleasePool(const std::string& name) : _name(name)
{
    _managedObjects.reserve(kPoolReserve);
    PoolManager::getInstance()->push(this);
}

AutoreleasePool::~AutoreleasePool()
{
    // A destructor run by the drain may autorelease into this pool (it is
    // still the current one): drain until nothing is left so no entry is
    // dropped unreleased.
    while (!_managedObjects.empty()) {
        clear();
    }
    PoolManager::getInstance()->pop();
}

void AutoreleasePool::addObject(Ref* object)
{
    _managedObjects.push_back(object);
}

void AutoreleasePool::clear()
{
    // Swap the list out first: a destructor run by a release may autorelease
    // new objects, which then land in the (now empty) list for the next drain
    // instead of reallocating the storage this loop walks.
    std::vector<Ref*> releasing;
    releasing.reserve(kPoolReserve);
    releasing.swap(_managedObjects);
    for (Ref* object : releasing) {
        object->release();
    }
}

bool AutoreleasePool::contains(Ref* object) const
{
    return std::find(_managedObjects.begin(), _managedObjects.end(), object) != _managedObjects.end();
}

PoolManager* PoolManager::getInstance()
{
    if (!s_poolManager) {
        // Store the singleton before the first pool exists: its constructor
        // pushes itself through getInstance().
        s_poolManager = new PoolManager();
        new AutoreleasePool("e2d autorelease pool");
    }
    return s_poolManager;
}

void PoolManager::destroyInstance()
{
    // The singleton stays set while the pools go, so their pop() reaches it.
    delete s_poolManager;
    s_poolManager = nullptr;
}

PoolManager::PoolManager()
{
    _releasePoolStack.reserve(kStackReserve);
}

PoolManager::~PoolManager()
{
    while (!_releasePoolStack.empty()) {
        delete _releasePoolStack.back(); // its destructor pops it
    }
}

AutoreleasePool* PoolManager::getCurrentPool() const
{
    return _releasePoolStack.back();
}

void PoolManager::push(AutoreleasePool* pool)
{
    _releasePoolStack.push_back(pool);
}

void PoolManager::pop()
{
    if (!_releasePoolStack.empty()) {
        _releasePoolStack.pop_back();
    }
}

} // namespace e2d
