#include "game/LuaBase/ScriptStack.h"

namespace ScriptStack {

namespace {

size_t s_neededRoom = 0;

} // namespace

void setBounds(uintptr_t lowest, size_t size)
{
    if (size == 0 || lowest == 0) {
        s_neededRoom = 0;
        detail::s_lowestWayIn = 0;
        return;
    }
    // The same share of a smaller stack: 96 of 256 MB.
    s_neededRoom = size >= kFullSize ? kCallRoom : size / 8 * 3;
    detail::s_lowestWayIn = lowest + s_neededRoom;
}

size_t neededRoom()
{
    return s_neededRoom;
}

} // namespace ScriptStack
