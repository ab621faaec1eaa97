#pragma once
// The geFileUtils module of lib2d: the engine's file utilities for the
// scripts (search paths, the writable folder, existence, folders and files,
// reads through the file-data hook) and the scripts' save data.
//
// Save data is the source of one Lua expression (a table constructor,
// usually), stored enciphered with the save key (XXTEA, no signature).
// Loading evaluates it as data: the chunk "return <text>" runs with an empty
// table as its environment, so constructors and literals work and globals
// read as nil. The chunk runs interpreted, without the string methods, and
// within a budget of instructions and heap growth far above what data of
// its size needs; a save that exceeds it is refused. The chunk reaches the
// script only through its values' metatables (a string's __call, say); that
// call counts as one the binding makes (ScriptCallGuard), so a script that
// loads save data again from there is stopped with "nested script calls <=
// 80". Saving replaces the file through a temporary file.
// Main thread only.

#include <cstddef>

struct lua_State;

void register_fileutils_bindings(lua_State* L);

// The budget of a save's chunk: instructions executed and bytes the Lua heap
// may grow by, each a floor plus an allowance per byte of the save's text.
struct SaveDataBudget {
    long instructions = 10000000;
    long instructionsPerByte = 64;
    size_t heapBytes = size_t{64} << 20;
    size_t heapBytesPerByte = 64;
};
const SaveDataBudget& getSaveDataBudget();
void setSaveDataBudget(const SaveDataBudget& budget);
