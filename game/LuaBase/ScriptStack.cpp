#include "game/LuaBase/ScriptStack.h"

namespace ScriptStack {

void setBounds(uintptr_t lowest, size_t size)
{
    if (size == 0 || lowest == 0) {
        detail::s_lowestWayIn = 0;
        return;
    }
    // The same share of a smaller stack: 96 of 256 MB.
    detail::s_lowestWayIn = lowest + (size >= kFullSize ? kCallRoom : size / 8 * 3);
}

} // namespace ScriptStack
