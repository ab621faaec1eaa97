#include "game/LuaBase/ScriptRetains.h"

#include "engine/core/Ref.h"

#include <unordered_map>
#include <utility>

namespace ScriptRetains {

namespace {

using Counts = std::unordered_map<const e2d::Ref*, unsigned>;

// Never destroyed: objects may die during the exit.
Counts& counts()
{
    static Counts* held = new Counts();
    return *held;
}

} // namespace

void retain(e2d::Ref* ref)
{
    ++counts()[ref];
    ref->retain();
}

bool release(e2d::Ref* ref)
{
    Counts& held = counts();
    auto it = held.find(ref);
    if (it == held.end()) {
        return false;
    }
    // Counted down before the release: a destructor it runs may reach here.
    if (--it->second == 0) {
        held.erase(it);
    }
    ref->release();
    return true;
}

unsigned countOf(const e2d::Ref* ref)
{
    const Counts& held = counts();
    auto it = held.find(ref);
    return it == held.end() ? 0 : it->second;
}

void forget(const e2d::Ref* ref)
{
    Counts& held = counts();
    if (!held.empty()) {
        held.erase(ref);
    }
}

void releaseAll()
{
    // Taken out first: the objects that die meanwhile forget themselves in
    // the (now empty) table.
    Counts owned;
    owned.swap(counts());
    for (const auto& [ref, count] : owned) {
        for (unsigned i = 0; i < count; ++i) {
            const_cast<e2d::Ref*>(ref)->release();
        }
    }
}

size_t size()
{
    return counts().size();
}

} // namespace ScriptRetains
