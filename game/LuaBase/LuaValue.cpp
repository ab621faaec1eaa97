/*
 * Converts an e2d::Value into a Lua value by picking a pusher through s_valuePushers by its type.
 * The vector and map pushers call pushValue for each element, so nested containers become nested
 * tables. Each pusher leaves exactly one new value on the stack, which lets the container pushers
 * store it into the table below.
 */
#include "game/LuaBase/LuaValue.h"

using e2d::Value;

namespace {

// Room for a container's table, one key and one value.
void checkRoomForContainer(lua_State* L)
{
    // While a table is being filled, one level holds at most its table, a key and a value.
    // Checking three slots per level lets deep nesting raise a Lua error instead of overrunning
    // the stack.
    luaL_checkstack(L, 3, "value nested too deeply");
}

void pushNone(lua_State* L, const Value&)
{
    lua_pushnil(L);
}

void pushByte(lua_State* L, const Value& value)
{
    lua_pushinteger(L, value.asByte());
}

void pushInteger(lua_State* L, const Value& value)
{
    lua_pushinteger(L, value.asInt());
}

void pushFloat(lua_State* L, const Value& value)
{
    lua_pushnumber(L, value.asFloat());
}

void pushDouble(lua_State* L, const Value& value)
{
    lua_pushnumber(L, value.asDouble());
}

void pushBoolean(lua_State* L, const Value& value)
{
    lua_pushboolean(L, value.asBool());
}

void pushString(lua_State* L, const Value& value)
{
    const std::string text = value.asString();
    lua_pushlstring(L, text.data(), text.size());
}

void pushVector(lua_State* L, const Value& value)
{
    checkRoomForContainer(L);
    const e2d::ValueVector& elements = value.asValueVector();
    lua_createtable(L, static_cast<int>(elements.size()), 0);
    int index = 1;
    for (const Value& element : elements) {
        pushValue(L, element);
        // Keys start at 1: three elements go to keys 1, 2 and 3. -2 is the table under the value
        // just pushed.
        lua_rawseti(L, -2, index++);
    }
}

void pushMap(lua_State* L, const Value& value)
{
    checkRoomForContainer(L);
    const e2d::ValueMap& entries = value.asValueMap();
    lua_createtable(L, 0, static_cast<int>(entries.size()));
    for (const auto& entry : entries) {
        lua_pushlstring(L, entry.first.data(), entry.first.size());
        pushValue(L, entry.second);
        // -3 is the new table under the key and the value; lua_rawset pops both.
        lua_rawset(L, -3);
    }
}

void pushIntKeyMap(lua_State* L, const Value& value)
{
    checkRoomForContainer(L);
    const e2d::ValueMapIntKey& entries = value.asIntKeyMap();
    lua_createtable(L, 0, static_cast<int>(entries.size()));
    for (const auto& entry : entries) {
        lua_pushinteger(L, entry.first);
        pushValue(L, entry.second);
        lua_rawset(L, -3);
    }
}

} // namespace

// The table below must follow the order of Value::Type. Only the last enumerator's value is
// checked against the table size of ten.
static_assert(static_cast<int>(Value::Type::INT_KEY_MAP) == 9, "one pusher per value type");

const ValuePusher s_valuePushers[10] = {
    pushNone,   // NONE
    pushByte,   // BYTE
    pushInteger, // INTEGER
    pushFloat,  // FLOAT
    pushDouble, // DOUBLE
    pushBoolean, // BOOLEAN
    pushString, // STRING
    pushVector, // VECTOR
    pushMap,    // MAP
    pushIntKeyMap, // INT_KEY_MAP
};

void pushValue(lua_State* L, const Value& value)
{
    // The type's enumerator value is the index, so dispatch is one array lookup.
    s_valuePushers[static_cast<size_t>(value.getType())](L, value);
}
