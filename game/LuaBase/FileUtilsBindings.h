#pragma once
// The geFileUtils module of lib2d: the engine's file utilities for the
// scripts (search paths, the writable folder, existence, folders and files,
// reads through the file-data hook) and the scripts' save data.
//
// Save data is the source of one Lua expression (a table constructor,
// usually), stored enciphered with the save key (XXTEA, no signature).
// Loading evaluates it as data: the chunk "return <text>" runs with an empty
// table as its environment, so constructors and literals work and globals
// read as nil. Saving replaces the file through a temporary file.
// Main thread only.

struct lua_State;

void register_fileutils_bindings(lua_State* L);
