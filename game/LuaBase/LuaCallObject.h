#pragma once
// The records of the Lua event queue: a call of the script's global
// onJniCall(id[, value[, text]]) that another thread asked for. The SDK and
// analytics bridges post them (postLuaCall and friends, any thread); the
// application queues them under its mutex and delivers them on the main
// thread after the script's frame update (geApplication::dispatchLuaCalls).
// The queue owns a record from posting to delivery.
//
// Event numbers the bridges use: 1 payment succeeded (LuaCall_Int: product
// id), 2 payment failed (LuaCall_Int_String: result state, order id), 5 an
// interstitial or video ad was shown, 800 the analytics configuration is
// ready, and the number a script passed to sdk_showVideo when that rewarded
// video completes.

#include <string>

struct lua_State;

class LuaCallObject {
public:
    explicit LuaCallObject(int id) : _id(id) {}
    virtual ~LuaCallObject() = default;

    // Delivers the record to onJniCall in the current state s_luaState under
    // the protected call pattern; the stack is left as it was. With no state:
    // "lua_state is nil" in the game log.
    void call();
    // Pushes the arguments after the id; answers how many.
    virtual int pushArgs(lua_State* L);

    int getId() const { return _id; }

private:
    int _id;
};

class LuaCall_Int : public LuaCallObject {
public:
    LuaCall_Int(int id, int value) : LuaCallObject(id), _value(value) {}
    int pushArgs(lua_State* L) override;

private:
    int _value;
};

class LuaCall_Int_String : public LuaCallObject {
public:
    // The text is copied up to its first zero byte; null reads as empty.
    LuaCall_Int_String(int id, int value, const char* text)
        : LuaCallObject(id), _value(value), _text(text ? text : "")
    {
    }
    int pushArgs(lua_State* L) override;

private:
    int _value;
    std::string _text;
};

// Queue a call of onJniCall(id), onJniCall(id, value) or
// onJniCall(id, value, text) on geApplication::getInstance(). Any thread.
void postLuaCall(int id);
void postLuaCallInt(int id, int value);
void postLuaCallIntString(int id, int value, const char* text);
