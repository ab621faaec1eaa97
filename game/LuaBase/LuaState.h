#pragma once
// Setting up a Lua state for the game: the standard libraries and the host
// globals, the lib2d table with every binding module in its fixed order, and
// the script loader that finds scripts through the engine's search paths and
// reads them through the file-data hook (so enciphered and zipped scripts
// load like plain ones). geApplication::createLuaState runs these in order.
// Main thread only.

#include <cstddef>

struct lua_State;

// The largest script file read: a game's scripts are kilobytes each, its
// largest (generated tables, a whole game's compiled bytecode in one file)
// a few megabytes.
constexpr size_t kMaxScriptFileBytes = size_t(32) << 20;

// Standard libraries (ffi through require; coroutine.resume and wrap
// counted, ResumeNesting; package.loadlib and the C searchers kept from the
// Lua library's own functions, CModules; the cdata size probe made,
// LuaCData), then the host
// globals: pointer(value), print(...) (tab-joined through tostring, one line
// on standard output), os.system_cls(), the game's os.exit (ScriptExit),
// TARGET_PLATFORM = 1 and the RunTime class.
void openLuaBaseLibs(lua_State* L);

// Registers every binding module into lib2d, in the fixed order the scripts
// were written against (the application table first).
void registerLib2d(lua_State* L);

// The package.loaders function: argument 1 is the module name that require
// passes. The name is cut at its last ".lua", dots become "/", and name.lua
// is looked up through the search paths and read through the hook. Answers
// the compiled chunk (chunk name: the changed name) or the compiler's message,
// or nothing when the file is missing, reads empty or passes
// kMaxScriptFileBytes (with a game-log line).
int luaLoader(lua_State* L);

// Inserts luaLoader at position 2 of package.loaders: after the preload
// searcher, before the standard file searchers.
void addLuaLoader(lua_State* L);
