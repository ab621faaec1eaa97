/*
 * Defines 17 lib2d functions that do nothing but check arguments. The kinds in each name drive
 * checkArguments, and the result letter picks the answer<> instantiation.
 * register_jni_call_bindings installs them all from one table.
 */
#include "game/SdkBridge/JniCallBindings.h"

#include "game/LuaBase/LuaBinding.h"

namespace {

// Checks the arguments: two texts, then one of `kinds` each ('s' text, 'i'
// integer), from the first on.
void checkArguments(lua_State* L, const char* kinds)
{
    luaL_checkstring(L, 1);
    luaL_checkstring(L, 2);
    // Kinds start at the third argument. For "iiss", arguments 1–2 are checked as strings, 3–4 as
    // integers and 5–6 as strings. Any letter other than 'i' is checked as a string.
    int index = 3;
    for (const char* kind = kinds; *kind; ++kind, ++index) {
        if (*kind == 'i') {
            luaL_checkinteger(L, index);
        } else {
            luaL_checkstring(L, index);
        }
    }
}

// A row of no result ('v') or of a nil result.
template <char kResult>
int answer(lua_State* L)
{
    // kResult is fixed per instantiation: 'v' returns no values, and 'b', 's' and 'i' each leave a
    // single nil.
    if (kResult == 'v') {
        return 0;
    }
    lua_pushnil(L);
    return 1;
}

#define GE_JNI_ROW(name, result, kinds)    \
    int name(lua_State* L)                 \
    {                                      \
        checkArguments(L, kinds);          \
        return answer<result>(L);          \
    }

GE_JNI_ROW(jni_call_v_s, 'v', "s")
GE_JNI_ROW(jni_call_v_ss, 'v', "ss")
GE_JNI_ROW(jni_call_v_sss, 'v', "sss")
GE_JNI_ROW(jni_call_v_ssss, 'v', "ssss")
GE_JNI_ROW(jni_call_v_iiss, 'v', "iiss")
GE_JNI_ROW(jni_call_v_iisss, 'v', "iisss")
GE_JNI_ROW(jni_call_v_ssis, 'v', "ssis")
GE_JNI_ROW(jni_call_v_ssiis, 'v', "ssiis")
GE_JNI_ROW(jni_call_v_ssiss, 'v', "ssiss")
GE_JNI_ROW(jni_call_v_i, 'v', "i")
GE_JNI_ROW(jni_call_v_is, 'v', "is")
GE_JNI_ROW(jni_call_v, 'v', "")
GE_JNI_ROW(jni_call_b, 'b', "")
GE_JNI_ROW(jni_call_s, 's', "")
GE_JNI_ROW(jni_call_i, 'i', "")
GE_JNI_ROW(jni_call_i_si, 'i', "si")
GE_JNI_ROW(jni_call_s_ss, 's', "ss")

#undef GE_JNI_ROW

const luaL_Reg kJniRows[] = {
    GE_LUA_ROW(jni_call_v_s),    GE_LUA_ROW(jni_call_v_ss),    GE_LUA_ROW(jni_call_v_sss),
    GE_LUA_ROW(jni_call_v_ssss), GE_LUA_ROW(jni_call_v_iiss),  GE_LUA_ROW(jni_call_v_iisss),
    GE_LUA_ROW(jni_call_v_ssis), GE_LUA_ROW(jni_call_v_ssiis), GE_LUA_ROW(jni_call_v_ssiss),
    GE_LUA_ROW(jni_call_v_i),    GE_LUA_ROW(jni_call_v_is),    GE_LUA_ROW(jni_call_v),
    GE_LUA_ROW(jni_call_b),      GE_LUA_ROW(jni_call_s),       GE_LUA_ROW(jni_call_i),
    GE_LUA_ROW(jni_call_i_si),   GE_LUA_ROW(jni_call_s_ss),    {nullptr, nullptr},
};

} // namespace

int register_jni_call_bindings(lua_State* L)
{
    // The closing {nullptr, nullptr} row marks the end of the list that registerLuaModule reads.
    registerLuaModule(L, "lib2d", kJniRows);
    return 0;
}
