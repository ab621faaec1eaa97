#include "game/LuaBase/CModules.h"

#include <dlfcn.h>
#include <link.h>

#include <lua.hpp>

namespace CModules {

namespace {

// The library's own package.loadlib and C searchers, run by the game's in
// their place; never pushed, so no script reaches them.
lua_CFunction s_libraryLoadlib = nullptr;
lua_CFunction s_libraryCSearcher = nullptr;
lua_CFunction s_libraryCRootSearcher = nullptr;
// The object (shared library or program) that holds the library's code.
link_map* s_library = nullptr;

// The loaded object whose code holds `address`; null when none does.
link_map* objectHolding(const void* address)
{
    Dl_info info;
    void* object = nullptr;
    if (dladdr1(address, &info, &object, RTLD_DL_LINKMAP) == 0) {
        return nullptr;
    }
    return static_cast<link_map*>(object);
}

// Whether `object` itself defines lua_resume. A handle's symbols are looked
// up in the object first, then in what it needs; the program's (empty name)
// in the program first.
bool definesLuaApi(link_map* object)
{
    void* handle = dlopen(object->l_name[0] != '\0' ? object->l_name : nullptr, RTLD_LAZY | RTLD_NOLOAD);
    if (!handle) {
        return true; // it cannot be told: taken for one
    }
    void* resume = dlsym(handle, "lua_resume");
    dlclose(handle);
    return resume && objectHolding(resume) == object;
}

void* address(lua_CFunction function)
{
    return reinterpret_cast<void*>(function);
}

// The library's file that holds `function`, for a message.
const char* fileHolding(lua_CFunction function)
{
    Dl_info info;
    return dladdr(address(function), &info) != 0 && info.dli_fname ? info.dli_fname : "?";
}

// `results` values a C searcher left on top of L's stack, or the refusal
// when the module it found is a function of the Lua library.
int checkedModule(lua_State* L, int results)
{
    const lua_CFunction found = results == 1 ? lua_tocfunction(L, -1) : nullptr;
    if (!found || !isLuaLibraryFunction(found)) {
        return results;
    }
    // Dropped before the error, whose handler could read the frame's values.
    lua_pop(L, 1);
    return luaL_error(L, "error loading module '%s' from file '%s':\n\t%s", lua_tostring(L, 1), fileHolding(found),
                      kRefusalText);
}

// package.loadlib(path, name).
int loadlib(lua_State* L)
{
    const int results = s_libraryLoadlib(L);
    const lua_CFunction found = results == 1 ? lua_tocfunction(L, -1) : nullptr;
    if (!found || !isLuaLibraryFunction(found)) {
        return results;
    }
    lua_pop(L, 1);
    return luaL_error(L, "cannot load '%s' from '%s': %s", lua_tostring(L, 2), lua_tostring(L, 1), kRefusalText);
}

int cSearcher(lua_State* L)
{
    return checkedModule(L, s_libraryCSearcher(L));
}

int cRootSearcher(lua_State* L)
{
    return checkedModule(L, s_libraryCRootSearcher(L));
}

// Keeps in *kept the library's function `at` stands on top of L's stack
// (not one of the game's, when the state was guarded before) and pops it.
// False when it is no C function.
bool keep(lua_State* L, lua_CFunction* kept, lua_CFunction game)
{
    const lua_CFunction function = lua_tocfunction(L, -1);
    lua_pop(L, 1);
    if (!function) {
        return false;
    }
    if (function != game) {
        *kept = function;
    }
    return true;
}

// Pushes the game's `function` with the environment at `environment`, the one
// the library's gave the function it stands in for.
void pushWithEnvironment(lua_State* L, lua_CFunction function, int environment)
{
    lua_pushcfunction(L, function);
    lua_pushvalue(L, environment);
    lua_setfenv(L, -2);
}

} // namespace

bool isLuaLibraryFunction(lua_CFunction function)
{
    link_map* object = objectHolding(address(function));
    return !object || object == s_library || definesLuaApi(object);
}

void keepLuaLibraryOut(lua_State* L)
{
    const int top = lua_gettop(L);
    lua_getfield(L, LUA_GLOBALSINDEX, "package");
    const int package = lua_gettop(L);
    if (!lua_istable(L, package)) {
        lua_settop(L, top);
        return;
    }
    lua_getfield(L, package, "loaders");
    const int loaders = lua_gettop(L);
    lua_getfield(L, package, "loadlib");
    const bool loadlibKept = keep(L, &s_libraryLoadlib, loadlib);
    bool searchersKept = lua_istable(L, loaders);
    if (searchersKept) {
        lua_rawgeti(L, loaders, 3);
        searchersKept = keep(L, &s_libraryCSearcher, cSearcher);
        lua_rawgeti(L, loaders, 4);
        searchersKept = keep(L, &s_libraryCRootSearcher, cRootSearcher) && searchersKept;
    }
    if (s_libraryLoadlib) {
        s_library = objectHolding(address(s_libraryLoadlib));
    }
    // The library's loadlib runs with the globals as its environment, its
    // searchers with the package table, which holds cpath.
    if (loadlibKept) {
        pushWithEnvironment(L, loadlib, LUA_GLOBALSINDEX);
        lua_setfield(L, package, "loadlib");
    } else {
        lua_pushnil(L);
        lua_setfield(L, package, "loadlib");
    }
    if (searchersKept) {
        pushWithEnvironment(L, cSearcher, package);
        lua_rawseti(L, loaders, 3);
        pushWithEnvironment(L, cRootSearcher, package);
        lua_rawseti(L, loaders, 4);
    } else if (lua_istable(L, loaders)) {
        // Not the library's searchers: no native module is searched for.
        lua_pushnil(L);
        lua_rawseti(L, loaders, 4);
        lua_pushnil(L);
        lua_rawseti(L, loaders, 3);
    }
    lua_settop(L, top);
}

} // namespace CModules
