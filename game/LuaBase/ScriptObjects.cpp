#include "game/LuaBase/ScriptObjects.h"

#include "game/Application/GameLog.h"

#include <cstdlib>

namespace {

// The first table grows to this many slots.
constexpr size_t kFirstCapacity = 1024;

} // namespace

ScriptObjects::Slot ScriptObjects::s_emptySlot = {0, 0};
ScriptObjects::Table ScriptObjects::s_table = {&s_emptySlot, 0, 63, 0};

void ScriptObjects::remember(const void* object, Tag tag)
{
    const uintptr_t key = reinterpret_cast<uintptr_t>(object);
    if (key == 0) {
        return;
    }
    Table& table = s_table;
    size_t i = table.homeOf(key);
    for (; table.slots[i].key != 0; i = (i + 1) & table.mask) {
        if (table.slots[i].key == key) {
            table.slots[i].value = tag;
            return;
        }
    }
    // At most half full, so probes stay short; fuller only when no memory
    // for more, and never without an empty slot to end the probes.
    if (2 * (table.count + 1) > table.mask + 1) {
        if (grow()) {
            i = table.homeOf(key);
            while (table.slots[i].key != 0) {
                i = (i + 1) & table.mask;
            }
        } else if (table.count + 2 > table.mask + 1) {
            logMessage("script objects: no memory to remember %p; rows will refuse it", object);
            return;
        }
    }
    table.slots[i] = Slot{key, tag};
    ++table.count;
}

void ScriptObjects::forget(const void* object)
{
    const uintptr_t key = reinterpret_cast<uintptr_t>(object);
    if (key == 0) {
        return;
    }
    Table& table = s_table;
    size_t hole = table.homeOf(key);
    while (table.slots[hole].key != key) {
        if (table.slots[hole].key == 0) {
            return;
        }
        hole = (hole + 1) & table.mask;
    }
    // Backward shift: every later entry of the run that may move into the
    // hole (its home is not cyclically inside (hole, j]) moves back, so no
    // lookup meets an empty slot before its key.
    for (size_t j = (hole + 1) & table.mask; table.slots[j].key != 0; j = (j + 1) & table.mask) {
        const size_t home = table.homeOf(table.slots[j].key);
        const bool stays = hole < j ? (hole < home && home <= j) : (hole < home || home <= j);
        if (!stays) {
            table.slots[hole] = table.slots[j];
            hole = j;
        }
    }
    table.slots[hole] = Slot{0, 0};
    --table.count;
}

bool ScriptObjects::grow()
{
    Table& table = s_table;
    const size_t oldCapacity = table.mask + 1;
    const size_t capacity = oldCapacity < kFirstCapacity ? kFirstCapacity : 2 * oldCapacity;
    auto* slots = static_cast<Slot*>(std::calloc(capacity, sizeof(Slot)));
    if (!slots) {
        return false;
    }
    unsigned shift = 64;
    for (size_t c = capacity; c > 1; c >>= 1) {
        --shift;
    }
    Slot* old = table.slots;
    table.slots = slots;
    table.mask = capacity - 1;
    table.shift = shift;
    for (size_t k = 0; k < oldCapacity; ++k) {
        if (old[k].key != 0) {
            size_t i = table.homeOf(old[k].key);
            while (slots[i].key != 0) {
                i = (i + 1) & table.mask;
            }
            slots[i] = old[k];
        }
    }
    if (old != &s_emptySlot) {
        std::free(old);
    }
    return true;
}
