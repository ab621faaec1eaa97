#pragma once
// Native modules a script loads (package.loadlib, and require through the C
// searchers of package.cpath), kept from the Lua library itself.
//
// A script that loads luaopen_base (or any luaopen_* function) from LuaJIT's
// own library would open the library's coroutine.resume and wrap again,
// which count no resume (ResumeNesting), and luaopen_package the library's
// loaders with them. So once the standard libraries are open,
// keepLuaLibraryOut() puts the game's package.loadlib and C searchers in
// place of the library's: they load as the library's do (the library's
// functions run in their place, called directly from C, so that none of them
// is ever a value or a frame a script could reach), and refuse, as a Lua
// error, a function that lies in the library the scripts run on, whatever
// path named it (a link, another spelling, the program's own symbols), or in
// any other library that defines the Lua C API itself (a copy of it). Other
// native modules load as before. Main thread only.

struct lua_State;

namespace CModules {

// What a refusal says.
constexpr const char* kRefusalText = "it is the Lua library the scripts run on, whose functions are not loaded again";

// Replaces package.loadlib and the C searchers (package.loaders[3] and [4])
// in `L`, on which no script has run yet.
void keepLuaLibraryOut(lua_State* L);

// Whether `function` lies in the Lua library the scripts run on, or in a
// library (or program) that defines the Lua C API itself.
bool isLuaLibraryFunction(int (*function)(lua_State*));

} // namespace CModules
