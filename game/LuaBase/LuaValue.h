#pragma once
// Pushing the engine's typed values (e2d::Value) as Lua values: one pusher
// per Value::Type, each pushing exactly one value -- nil, integers for bytes
// and ints, numbers, booleans, strings, and new tables for vectors (keys 1,
// 2, 3, ...), string-keyed maps and int-keyed maps, whose elements are
// pushed by their own types' pushers. Main thread only.

#include "engine/core/Value.h"

#include <lua.hpp>

#include <cstddef>

using ValuePusher = void (*)(lua_State* L, const e2d::Value& value);

// Indexed by the value's type; all ten entries are filled.
extern const ValuePusher s_valuePushers[10];

// Pushes one Lua value for `value`. A container nested deeper than the Lua
// stack allows raises the Lua stack-overflow error.
void pushValue(lua_State* L, const e2d::Value& value);
