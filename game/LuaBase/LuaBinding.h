#pragma once
// The conventions that every lib2d binding module follows, and the one way
// the host calls into Lua.
//
// - Module: a null-terminated luaL_Reg table registered into the global table
//   lib2d with registerLuaModule. Rows are written GE_LUA_ROW(function) so each
//   function runs behind luaBinding<>, which stops a C++ exception (a failed
//   allocation in a std::string, say) at the C boundary and raises it as a Lua
//   error instead.
// - Objects cross as light userdata holding the address of their e2d::Ref base
//   (single inheritance keeps it at the object's own address), or of the
//   object itself for the other kinds (physics, unzip, application); Lua never
//   owns one. A script can hand back any address at all, so the rule for every
//   row is: hand objects out only through pushObject, which remembers each one
//   with its kind in ScriptObjects, and take them in only through checkObject
//   (checkRef for engine objects), which refuses, with a report, any address
//   that is not a living object of the kind the row works on, before
//   following it. Whatever destroys objects of a kind forgets them there (see
//   ScriptObjects.h). Addresses that are no objects of a row (shader sources,
//   manifolds for the foreign-function library) go out with pushAddress and
//   no row accepts them. luaSelf reads an address without checking it: only
//   for rows that never follow it.
// - Per-object entries: registry[lightuserdata(object)] holds the object's
//   script table or callback function. Module-wide callbacks live under the
//   light userdata of a fixed key string (its address, not its text).
// - Calls into Lua: push the script's message handler _TRACKBACK_, push the
//   function and its arguments, lua_pcall with that handler, then put the
//   stack back to its height before the handler, after success and failure
//   alike (LuaCallbackScope packages this for registry callbacks). Fields the
//   host looks up on its way in are read with pushFieldProtected, so a
//   metamethod that raises cannot escape the protected call; a binding reads
//   the fields of its arguments with getFieldInBinding. Functions the
//   host needs from the standard library are taken before any script runs,
//   never looked up where a script can have replaced them.
// - Failed native checks call the script's global
//   logError("\ncpp error", expression, source path, line) and the binding
//   carries on as its module says (reportCppError).
// - Every call into Lua is counted and bounded by ScriptCallGuard (callProtected
//   and reportCppError enter one): past the bound, or once the game is
//   stopping, the call is not made.
//
// Main thread only: other threads never touch a Lua state.

#include "game/LuaBase/ScriptObjects.h"

#include <lua.hpp>

#include <cstdio>
#include <exception>

// luaL_register into the global table `name` (created when missing, extended
// otherwise), then pops the table.
void registerLuaModule(lua_State* L, const char* name, const luaL_Reg* rows);
// The same, with the table's __index set to the table itself, so that it can
// serve as the metatable of its instances.
void registerLuaClass(lua_State* L, const char* name, const luaL_Reg* rows);

// Inside a binding: calls logError("\ncpp error", expression, file, line)
// unprotected; an error it raises propagates to the calling script. Calls
// nested too deep for it (ScriptCallGuard) raise their refusal instead.
void reportCppError(lua_State* L, const char* expression, const char* file, int line);
// Inside a binding: pushes value[name] for the value at `index` as the
// script's own read would (metamethods apply; an error they raise propagates
// to the calling script). A function __index is a call the binding makes for
// the script (ScriptCallGuard): a read nested too deep raises the refusal.
void getFieldInBinding(lua_State* L, int index, const char* name);
// From host code with no script on the call stack (the ref listener, script
// scenes): the same call made under protection with _TRACKBACK_ as handler, so
// a missing or failing logError cannot abort the host. The stack is left as
// it was. Made as a callback of ScriptCallGuard's (nothing when refused).
void reportCppErrorFromHost(lua_State* L, const char* expression, const char* file, int line);

// When `failed` is non-zero: prints the error value on top of the stack
// between the start-up error banners (four game-log lines) and pops it.
void reportLuaError(lua_State* L, int failed);

// Pushes the global _TRACKBACK_ (whatever it holds, nil when missing) and
// answers its absolute stack index.
int pushTraceback(lua_State* L);

// Pushes value[name] exactly as an ordinary field read would (metatables
// apply), but no error escapes: chains of tables and __index tables are
// walked with raw reads; anything that needs a metamethod call is read under
// lua_pcall with `handler` (an absolute index, 0 for none), and a read that
// fails pushes nil. `index` may be relative or a pseudo-index.
void pushFieldProtected(lua_State* L, int index, const char* name, int handler);

// lua_pcall(L, nargs, nresults, handler). When the handler slot holds no
// function the call runs without one and a failure's error text is written
// to the game log instead of being lost. Answers the lua_pcall status; the
// caller restores the stack. A callback that ScriptCallGuard refuses is not
// made: the function and its arguments are replaced by the refusal's text
// and the answer is LUA_ERRRUN, as for a call that failed.
int callProtected(lua_State* L, int nargs, int nresults, int handler);

// Runs `work` on `L` under lua_cpcall, with `data` as its one argument (a
// light userdata): no Lua error it raises leaves it (no memory, in the
// work or in a finalizer the collector runs meanwhile; a stack that cannot
// grow), which matters where an error cannot unwind, in a destructor or a
// listener called from one. A failure is logged ("lua error in <what>:
// ...", unless `what` is null) and the answer is false; the stack is left
// as it was either way.
bool runProtected(lua_State* L, lua_CFunction work, void* data, const char* what);

// checkObject's refusal: the argument error when `index` holds no light
// userdata, else the report.
void refuseObject(lua_State* L, int index, const char* expression, const char* file, int line);

// Pushes an object as light userdata (remembered as a script object of its
// kind), a null object as nil.
template <class T>
void pushObject(lua_State* L, T* object)
{
    if (object) {
        lua_pushlightuserdata(L, const_cast<void*>(rememberScriptObject(object)));
    } else {
        lua_pushnil(L);
    }
}

// Pushes an address that is no script object (nil for null): no row takes
// it as one.
inline void pushAddress(lua_State* L, const void* address)
{
    if (address) {
        lua_pushlightuserdata(L, const_cast<void*>(address));
    } else {
        lua_pushnil(L);
    }
}

// The object at `index` as a T when it is a living script object of T's kind
// (for an engine object: whose dynamic type is a T). Anything but a light
// userdata raises the argument error; null, an address no row handed out, a
// destroyed object or one of another kind goes to logError with `expression`,
// `file` and `line` (reportCppError) and answers null, untouched.
//
// The lookup comes first: an address the set holds is a light userdata's
// (no full userdata lives where a living object does), so only a refusal
// needs the type test. For engine objects the set keeps each object's dynamic
// type, and the last type accepted for T is remembered, so rows called again
// and again on objects of one class make one lookup and one comparison.
template <class T>
T* checkObject(lua_State* L, int index, const char* expression, const char* file, int line)
{
    constexpr ScriptKind kind = scriptKindOf(static_cast<const T*>(nullptr));
    void* address = lua_touserdata(L, index);
    const ScriptObjects::Tag tag = ScriptObjects::find(address);
    if constexpr (kind == ScriptKind::Engine) {
        // Starts as no tag at all: the first object takes the full check.
        static ScriptObjects::Tag s_lastAccepted = ~ScriptObjects::Tag(0);
        if (tag == s_lastAccepted) {
            return static_cast<T*>(static_cast<e2d::Ref*>(address));
        }
        if (tag >= ScriptObjects::kFirstTypeTag) {
            if (T* object = dynamic_cast<T*>(static_cast<e2d::Ref*>(address))) {
                s_lastAccepted = tag;
                return object;
            }
        }
    } else if (tag == ScriptObjects::tagOf(kind)) {
        return static_cast<T*>(address);
    }
    refuseObject(L, index, expression, file, line);
    return nullptr;
}

// `index` as an absolute stack index: a negative (relative) index counts
// from the top; positive indices and pseudo-indices stay as they are.
inline int absoluteIndex(lua_State* L, int index)
{
    return (index < 0 && index > LUA_REGISTRYINDEX) ? lua_gettop(L) + index + 1 : index;
}

// The address at argument 1, unchecked; raises the argument error for
// anything but a light userdata. May be null. Never follow it: rows that use
// their object take it with checkObject.
template <class T>
T* luaSelf(lua_State* L)
{
    luaL_checktype(L, 1, LUA_TLIGHTUSERDATA);
    return static_cast<T*>(lua_touserdata(L, 1));
}

// A call into a Lua function kept in the registry under a key, following the
// call pattern above. Construction pushes the handler and, when the entry is
// a function, the function (ready); arguments are pushed through the scope
// (or pushed directly and counted with addPushed); call() runs it; the stack
// is restored when the scope ends.
class LuaCallbackScope {
public:
    LuaCallbackScope(lua_State* L, const void* key);
    ~LuaCallbackScope();
    LuaCallbackScope(const LuaCallbackScope&) = delete;
    LuaCallbackScope& operator=(const LuaCallbackScope&) = delete;

    bool isReady() const { return _ready; }
    lua_State* getState() const { return _state; }

    void pushNumber(lua_Number value);
    void pushInteger(lua_Integer value);
    void pushBoolean(bool value);
    // A null text pushes nil.
    void pushString(const char* text);
    void pushString(const char* bytes, size_t length);
    template <class T>
    void pushObject(T* object)
    {
        ::pushObject(_state, object);
        ++_pushed;
    }
    // Counts values the caller pushed on getState() itself.
    void addPushed(int count = 1) { _pushed += count; }

    // lua_pcall(pushed, results, handler) when ready; true when the call ran
    // and succeeded (a failure has reached the handler). The results stay on
    // the stack, on top, until the scope ends.
    bool call(int results = 0);

private:
    lua_State* _state;
    int _pushed = 0;
    int _top;
    int _handler;
    bool _ready = false;
};

// Runs a binding, turning a C++ exception into a Lua error raised after the
// exception is gone, so no exception crosses into the Lua runtime. Lua's own
// errors are not std::exceptions and pass through untouched.
template <lua_CFunction F>
int luaBinding(lua_State* L)
{
    char what[256];
    try {
        return F(L);
    } catch (const std::exception& e) {
        std::snprintf(what, sizeof(what), "%s", e.what());
    }
    return luaL_error(L, "C++ exception: %s", what);
}

// One luaL_Reg row whose Lua name is the C++ function's name.
#define GE_LUA_ROW(function) { #function, &luaBinding<function> }
