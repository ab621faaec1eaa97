#include "game/Node/TouchListener.h"

#include "engine/core/Touch.h"
#include "engine/scene/Director.h"
#include "game/Application/geApplication.h"
#include "game/LuaBase/BindingArguments.h"
#include "game/LuaBase/CallbackKeys.h"

#include <new>

namespace {

// Registry keys of the three Lua functions: the addresses of these strings.
const char kTouchBeganKey[] = "ge_touch_began_key";
const char kTouchMovedKey[] = "ge_touch_moved_key";
const char kTouchEndedKey[] = "ge_touch_ended_key";

constexpr const char* kSourcePath = "Classes/Node";

// Touches are kept in view coordinates; the scripts work in GL coordinates.
e2d::Vec2 toGL(const e2d::Vec2& inView)
{
    return e2d::Director::getInstance()->convertToGL(inView);
}

// Calls the function under `key` with (listener, x, y[, dx, dy], touchId)
// and answers whether the touch is claimed: only a boolean answer can
// refuse; no function, no state, a failed call (which leaves the handler's
// value) or any other answer claims.
bool callTouchFunction(const char* key, const TouchListener* listener, const e2d::Touch* touch, bool withDelta)
{
    lua_State* L = s_luaState;
    if (!L) {
        return true;
    }
    LuaCallbackScope call(L, key);
    if (!call.isReady()) {
        return true;
    }
    const e2d::Vec2 location = toGL(touch->getLocationInView());
    call.pushObject(listener);
    call.pushNumber(location.x);
    call.pushNumber(location.y);
    if (withDelta) {
        const e2d::Vec2 delta = location - toGL(touch->getPreviousLocationInView());
        call.pushNumber(delta.x);
        call.pushNumber(delta.y);
    }
    call.pushInteger(touch->getId());
    if (call.call(1) && lua_type(L, -1) == LUA_TBOOLEAN) {
        return lua_toboolean(L, -1) != 0;
    }
    return true;
}

int geTouchListener_create(lua_State* L)
{
    pushObject(L, TouchListener::create());
    return 1;
}

int geTouchListener_setCallback(lua_State* L)
{
    static const NamedCallbackKey kCallbacks[] = {
        {"OnBegan", kTouchBeganKey},
        {"OnMoved", kTouchMovedKey},
        {"OnEnded", kTouchEndedKey},
    };
    storeNamedCallback(L, kCallbacks);
    return 0;
}

int geTouchListener_setSwallowTouches(lua_State* L)
{
    auto* listener =
        binding_args::checkRef<e2d::EventListenerTouchOneByOne>(L, 1, "self", kSourcePath, __LINE__);
    if (listener) {
        listener->setSwallowTouches(binding_args::toBool(L, 2));
    }
    return 0;
}

const luaL_Reg kTouchListenerRows[] = {
    GE_LUA_ROW(geTouchListener_create),
    GE_LUA_ROW(geTouchListener_setCallback),
    GE_LUA_ROW(geTouchListener_setSwallowTouches),
    {nullptr, nullptr},
};

} // namespace

TouchListener::TouchListener()
{
    onTouchBegan = [this](e2d::Touch* touch, e2d::Event*) {
        return callTouchFunction(kTouchBeganKey, this, touch, false);
    };
    onTouchMoved = [this](e2d::Touch* touch, e2d::Event*) { callTouchFunction(kTouchMovedKey, this, touch, true); };
    onTouchEnded = [this](e2d::Touch* touch, e2d::Event*) { callTouchFunction(kTouchEndedKey, this, touch, false); };
}

TouchListener* TouchListener::create()
{
    auto* listener = new (std::nothrow) TouchListener();
    return listener ? e2d::initAndAutorelease(listener) : nullptr;
}

TouchListener* TouchListener::clone()
{
    TouchListener* copy = create();
    if (copy) {
        copy->setSwallowTouches(isSwallowTouches());
    }
    return copy;
}

void register_touch_listener_bindings(lua_State* L)
{
    registerLuaModule(L, "lib2d", kTouchListenerRows);
}
