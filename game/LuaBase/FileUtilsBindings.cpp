#include "game/LuaBase/FileUtilsBindings.h"

#include "engine/platform/FileUtils.h"
#include "engine/platform/linux/FileSandbox.h"
#include "engine/platform/linux/RegularFileOpen.h"
#include "game/Application/FileCipherSettings.h"
#include "game/Application/GameLog.h"
#include "game/Application/XXTEA.h"
#include "game/LuaBase/LuaBinding.h"
#include "game/LuaBase/ScriptCallGuard.h"

#include <lua.hpp>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

using MallocBuffer = std::unique_ptr<unsigned char, decltype(&std::free)>;

const char kSaveChunkPrefix[] = "return ";

// Save data is data, but the chunk that holds it is run, so a tampered save
// could loop or grow without end. The chunk runs interpreted (never
// compiled, so the count hook sees every instruction it executes), without
// the string methods (a string method is one instruction that can take
// unbounded time or memory), and within the save-data budget.
SaveDataBudget g_saveDataBudget;

struct SaveBudget {
    long instructionsLeft = 0;
    int heapLimitKb = 0;
    bool exceeded = false;
};

// The budget of the chunk being run. A chunk reaches the script's functions
// only through the metatables of its values (calling a string reaches the
// string metatable's __call, which the script may set), and such a function
// may load save data again: the inner chunk runs within its own budget, and
// the outer one's is put back when it ends.
SaveBudget* g_saveBudget = nullptr;

void checkSaveBudget(lua_State* L, lua_Debug*)
{
    SaveBudget* budget = g_saveBudget;
    if (!budget) {
        return;
    }
    if (--budget->instructionsLeft < 0 || lua_gc(L, LUA_GCCOUNT, 0) > budget->heapLimitKb) {
        budget->exceeded = true;
        luaL_error(L, "save data exceeds its budget");
    }
}

// Calls the save chunk on top of the stack and puts its one result, or the
// error value when it fails (answering the status), in its place;
// `budgetExceeded` tells whether the budget stopped it.
int callSaveChunk(lua_State* L, size_t textLength, bool& budgetExceeded)
{
    luaJIT_setmode(L, -1, LUAJIT_MODE_ALLFUNC | LUAJIT_MODE_OFF);
    const int chunk = lua_gettop(L);

    // The string metatable's __index (the string library) is set aside, read
    // and written raw: the metatable may have a metatable of the script's.
    int meta = 0;
    lua_pushliteral(L, "");
    if (lua_getmetatable(L, -1)) {
        lua_remove(L, -2);
        meta = lua_gettop(L);
        lua_pushliteral(L, "__index");
        lua_rawget(L, meta);
        lua_pushliteral(L, "__index");
        lua_pushnil(L);
        lua_rawset(L, meta);
    } else {
        lua_pop(L, 1);
    }

    SaveBudget budget;
    const SaveDataBudget& limits = g_saveDataBudget;
    const size_t counted = std::min<size_t>(textLength, size_t{1} << 24);
    budget.instructionsLeft = limits.instructions + limits.instructionsPerByte * static_cast<long>(counted);
    const size_t heapLimitKb = static_cast<size_t>(lua_gc(L, LUA_GCCOUNT, 0)) +
                               (limits.heapBytes + limits.heapBytesPerByte * counted) / 1024;
    budget.heapLimitKb = static_cast<int>(std::min<size_t>(heapLimitKb, INT_MAX));

    const lua_Hook previousHook = lua_gethook(L);
    const int previousMask = lua_gethookmask(L);
    const int previousCount = lua_gethookcount(L);
    SaveBudget* previousBudget = g_saveBudget;
    g_saveBudget = &budget;
    lua_sethook(L, checkSaveBudget, LUA_MASKCOUNT, 1);
    lua_pushvalue(L, chunk);
    const int status = lua_pcall(L, 0, 1, 0);
    lua_sethook(L, previousHook, previousMask, previousCount);
    g_saveBudget = previousBudget;

    if (meta) {
        lua_pushliteral(L, "__index");
        lua_pushvalue(L, meta + 1);
        lua_rawset(L, meta);
    }
    lua_replace(L, chunk);
    lua_settop(L, chunk);
    budgetExceeded = budget.exceeded;
    return status;
}

// The file utilities for a function whose argument 1 is the object from
// geFileUtils_getInstance. The instance is asked for afresh, so a script's
// old pointer never outlives the object it named.
e2d::FileUtils* checkFileUtils(lua_State* L)
{
    luaSelf<e2d::FileUtils>(L);
    e2d::FileUtils* files = e2d::FileUtils::getInstance();
    if (!files) {
        luaL_error(L, "the file utilities are not available");
    }
    return files;
}

const unsigned char* keyBytes(const std::string& key)
{
    return reinterpret_cast<const unsigned char*>(key.data());
}

// The most of a save file that is read: save data is the text of a
// script's table, enciphered, kilobytes in a game; its run's budget
// (callSaveChunk) counts at most 16 MB of text.
constexpr size_t kMaxSaveDataBytes = size_t(32) << 20;

// The whole file at `path` (as passed, no search) and a zero byte after it,
// or null when it cannot be opened, is empty, is no regular file (a FIFO or a
// device at the name is refused with a line, never waited on) or passes
// kMaxSaveDataBytes (refused with a line).
MallocBuffer readPlainFile(const char* path, size_t* size)
{
    unsigned char* bytes = nullptr;
    e2d::regular_file::readFile(path, "geFileUtils", kMaxSaveDataBytes, 1, &bytes, size);
    MallocBuffer buffer(bytes, &std::free);
    if (*size == 0) {
        buffer.reset();
    }
    return buffer;
}

// No script object: the rows read the instance afresh (checkFileUtils).
int geFileUtils_getInstance(lua_State* L)
{
    pushAddress(L, e2d::FileUtils::getInstance());
    return 1;
}

int geFileUtils_addSearchPath(lua_State* L)
{
    e2d::FileUtils* files = checkFileUtils(L);
    files->addSearchPath(luaL_checkstring(L, 2), lua_toboolean(L, 3) != 0);
    return 0;
}

int geFileUtils_getWritablePath(lua_State* L)
{
    const std::string path = checkFileUtils(L)->getWritablePath();
    lua_pushlstring(L, path.data(), path.size());
    return 1;
}

// (fu, path) -> the boolean answer of one of the file utilities' path operations.
int answerForPath(lua_State* L, bool (e2d::FileUtils::*operation)(const std::string&))
{
    e2d::FileUtils* files = checkFileUtils(L);
    lua_pushboolean(L, (files->*operation)(luaL_checkstring(L, 2)));
    return 1;
}

// (fu, path) -> the boolean answer of an operation that creates or removes
// the path; false, with nothing done, when the path is not the scripts' to
// change (FileSandbox).
int answerForChange(lua_State* L, const char* row, bool (e2d::FileUtils::*operation)(const std::string&),
                    e2d::FileSandbox::Scope scope = e2d::FileSandbox::Scope::Inside)
{
    e2d::FileUtils* files = checkFileUtils(L);
    const std::string path = luaL_checkstring(L, 2);
    lua_pushboolean(L, e2d::FileSandbox::allows(path, row, scope) && (files->*operation)(path));
    return 1;
}

int geFileUtils_isDirectoryExist(lua_State* L)
{
    return answerForPath(L, &e2d::FileUtils::isDirectoryExist);
}

int geFileUtils_isFileExist(lua_State* L)
{
    return answerForPath(L, &e2d::FileUtils::isFileExist);
}

int geFileUtils_createDirectory(lua_State* L)
{
    return answerForChange(L, "geFileUtils_createDirectory", &e2d::FileUtils::createDirectory,
                           e2d::FileSandbox::Scope::FolderToo);
}

int geFileUtils_removeFile(lua_State* L)
{
    return answerForChange(L, "geFileUtils_removeFile", &e2d::FileUtils::removeFile);
}

// (fu, text, flag, path[, path2]): enciphers the text with the save key and
// writes it to path, and to path2 when that is a string; a path that is not
// the scripts' to write (FileSandbox) is skipped. The flag is read and not
// used.
int geFileUtils_saveDataToFile(lua_State* L)
{
    e2d::FileUtils* files = checkFileUtils(L);
    size_t length = 0;
    const char* text = luaL_checklstring(L, 2, &length);
    (void)lua_toboolean(L, 3);
    const char* path = luaL_checkstring(L, 4);
    const char* secondPath = lua_type(L, 5) == LUA_TSTRING ? lua_tostring(L, 5) : nullptr;

    const std::string& key = geFileCipher::getSaveKey();
    size_t cipherLength = 0;
    MallocBuffer cipher(xxteaEncrypt(reinterpret_cast<const unsigned char*>(text), length, keyBytes(key),
                                     key.size(), &cipherLength),
                        &std::free);
    if (!cipher || cipherLength == 0) {
        return 0;
    }
    for (const char* target : {path, secondPath}) {
        if (target && e2d::FileSandbox::allows(target, "geFileUtils_saveDataToFile")) {
            files->writeBytesToFile(cipher.get(), cipherLength, target);
        }
    }
    return 0;
}

// (fu, path, flag): the value saved at path, or nil. An error raised while
// evaluating the data propagates to the caller; a save that does not load
// within its budget (callSaveChunk) is refused with a log line (nil).
int geFileUtils_loadLuaDataFromFile(lua_State* L)
{
    checkFileUtils(L);
    const char* path = luaL_checkstring(L, 2);
    size_t length = 0;
    MallocBuffer cipher = readPlainFile(path, &length);
    if (!cipher) {
        lua_pushnil(L);
        return 1;
    }
    const std::string& key = geFileCipher::getSaveKey();
    size_t plainLength = 0;
    MallocBuffer plain(xxteaDecrypt(cipher.get(), length, keyBytes(key), key.size(), &plainLength), &std::free);
    cipher.reset();
    if (!plain || plainLength == 0) {
        logMessage("geFileUtils_loadLuaDataFromFile: %s is not save data of this game", path);
        lua_pushnil(L);
        return 1;
    }
    // The text up to its first zero byte, after "return ".
    const char* text = reinterpret_cast<const char*>(plain.get());
    const size_t textLength = std::strlen(text);
    const size_t prefixLength = sizeof(kSaveChunkPrefix) - 1;
    MallocBuffer chunk(static_cast<unsigned char*>(std::malloc(prefixLength + textLength)), &std::free);
    if (!chunk) {
        lua_pushnil(L);
        return 1;
    }
    std::memcpy(chunk.get(), kSaveChunkPrefix, prefixLength);
    std::memcpy(chunk.get() + prefixLength, text, textLength);
    plain.reset();
    lua_pushfstring(L, "@%s", path);
    int failed = luaL_loadbuffer(L, reinterpret_cast<const char*>(chunk.get()), prefixLength + textLength,
                                 lua_tostring(L, -1));
    chunk.reset();
    if (failed) {
        logMessage("geFileUtils_loadLuaDataFromFile: %s does not hold a Lua value", path);
        lua_pushnil(L);
        return 1;
    }
    // Data, not code: the chunk sees an empty environment. Its values'
    // metamethods are the script's, which may load save data again, and so
    // on: the chunk's call counts as one the binding makes for the script.
    lua_newtable(L);
    lua_setfenv(L, -2);
    ScriptCallGuard guard(L, ScriptCallGuard::Kind::InBinding);
    if (!guard.allowed()) {
        return luaL_error(L, "%s", guard.refusal());
    }
    bool budgetExceeded = false;
    if (callSaveChunk(L, textLength, budgetExceeded) != 0) {
        if (!budgetExceeded) {
            return lua_error(L);
        }
        logMessage("geFileUtils_loadLuaDataFromFile: %s does not load within the budget of save data; refused", path);
        lua_pop(L, 1);
        lua_pushnil(L);
    }
    return 1;
}

int geFileUtils_removeDirectory(lua_State* L)
{
    return answerForChange(L, "geFileUtils_removeDirectory", &e2d::FileUtils::removeDirectory);
}

int geFileUtils_getFileData(lua_State* L)
{
    e2d::FileUtils* files = checkFileUtils(L);
    ssize_t size = 0;
    MallocBuffer bytes(files->getFileData(luaL_checkstring(L, 2), "rb", &size), &std::free);
    if (bytes && size > 0) {
        lua_pushlstring(L, reinterpret_cast<const char*>(bytes.get()), static_cast<size_t>(size));
    } else {
        lua_pushnil(L);
    }
    return 1;
}

const luaL_Reg kFileUtilsRows[] = {
    GE_LUA_ROW(geFileUtils_getInstance),
    GE_LUA_ROW(geFileUtils_addSearchPath),
    GE_LUA_ROW(geFileUtils_getWritablePath),
    GE_LUA_ROW(geFileUtils_isDirectoryExist),
    GE_LUA_ROW(geFileUtils_isFileExist),
    GE_LUA_ROW(geFileUtils_createDirectory),
    GE_LUA_ROW(geFileUtils_removeFile),
    GE_LUA_ROW(geFileUtils_saveDataToFile),
    GE_LUA_ROW(geFileUtils_loadLuaDataFromFile),
    GE_LUA_ROW(geFileUtils_removeDirectory),
    GE_LUA_ROW(geFileUtils_getFileData),
    {nullptr, nullptr},
};

} // namespace

const SaveDataBudget& getSaveDataBudget()
{
    return g_saveDataBudget;
}

void setSaveDataBudget(const SaveDataBudget& budget)
{
    g_saveDataBudget = budget;
}

void register_fileutils_bindings(lua_State* L)
{
    registerLuaModule(L, "lib2d", kFileUtilsRows);
}
