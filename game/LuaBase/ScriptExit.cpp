#include "game/LuaBase/ScriptExit.h"

#include "game/LuaBase/LuaBinding.h"
#include "game/LuaBase/ScriptHold.h"

#include <cstdlib>

namespace {

ScriptExit::ExitObserver s_observer = nullptr;

int exitStatusOf(lua_State* L)
{
    if (lua_isboolean(L, 1)) {
        return lua_toboolean(L, 1) ? EXIT_SUCCESS : EXIT_FAILURE;
    }
    return static_cast<int>(luaL_optinteger(L, 1, EXIT_SUCCESS));
}

int osExit(lua_State* L)
{
    const int status = exitStatusOf(L);
    if (s_observer) {
        s_observer();
    }
    // The exit's handlers are the host's work, though they run inside the
    // script's call (the state's close in them is the script's again).
    const ScriptHold::Scope exitHandlers(ScriptHold::kHost);
    std::exit(status);
}

} // namespace

namespace ScriptExit {

void setObserver(ExitObserver observer)
{
    s_observer = observer;
}

void replaceOsExit(lua_State* L)
{
    lua_getglobal(L, "os");
    if (lua_istable(L, -1)) {
        lua_pushcfunction(L, &luaBinding<osExit>);
        lua_setfield(L, -2, "exit");
    }
    lua_pop(L, 1);
}

} // namespace ScriptExit
