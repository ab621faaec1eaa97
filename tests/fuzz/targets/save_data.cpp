// The scripts' save data: the input is the text a game saved; it is
// enciphered with the save key into a file in a temporary folder and loaded
// back through lib2d.geFileUtils_loadLuaDataFromFile, as a script does.
#include "game/Application/FileCipherSettings.h"
#include "game/Application/XXTEA.h"
#include "game/LuaBase/FileUtilsBindings.h"
#include "tests/fuzz/FuzzSupport.h"

#include <lua.hpp>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

lua_State* state()
{
    static lua_State* const L = [] {
        lua_State* L = luaL_newstate();
        luaL_openlibs(L);
        register_fileutils_bindings(L);
        return L;
    }();
    return L;
}

const char kLoad[] =
    "local path = ...\n"
    "local fu = lib2d.geFileUtils_getInstance()\n"
    "return lib2d.geFileUtils_loadLuaDataFromFile(fu, path, false)\n";

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Small enough that a save that loops is stopped fast, large enough for
    // every seed.
    SaveDataBudget budget;
    budget.instructions = 20000;
    budget.instructionsPerByte = 4;
    budget.heapBytes = size_t{8} << 20;
    setSaveDataBudget(budget);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = e2d::fuzz::fuzzTempFolder() + "save.dat";
    const std::string& key = geFileCipher::getSaveKey();
    size_t cipherLength = 0;
    unsigned char* cipher = xxteaEncrypt(data, size, reinterpret_cast<const unsigned char*>(key.data()),
                                         key.size(), &cipherLength);
    if (!cipher) {
        return 0;
    }
    FILE* out = std::fopen(path.c_str(), "wb");
    if (out) {
        std::fwrite(cipher, 1, cipherLength, out);
        std::fclose(out);
    }
    std::free(cipher);
    if (!out) {
        return 0;
    }
    lua_State* L = state();
    if (luaL_loadstring(L, kLoad) == 0) {
        lua_pushstring(L, path.c_str());
        lua_pcall(L, 1, 1, 0);
    }
    lua_settop(L, 0);
    lua_gc(L, LUA_GCCOLLECT, 0);
    return 0;
}
