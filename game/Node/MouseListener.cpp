/*
 * Binds the mouse listener to Lua. Each listener's down, up and move callbacks forward the
 * engine's mouse event as seven values to the one Lua function stored under kMouseEventKey, and
 * the two rows create listeners and store that function.
 */
#include "game/Node/MouseListener.h"

#include "engine/core/EventMouse.h"
#include "game/Application/geApplication.h"
#include "game/LuaBase/CallbackKeys.h"
#include "game/LuaBase/LuaBinding.h"

#include <new>

namespace {

// Registry key of the Lua function: the address of this string.
const char kMouseEventKey[] = "ge_mouse_event_key";

void callMouse(const MouseListener* listener, const char* kind, const e2d::Event* event)
{
    lua_State* L = s_luaState;
    // Without a Lua state the event is dropped.
    if (!L) {
        return;
    }
    LuaCallbackScope call(L, kMouseEventKey);
    // When the scope reports it cannot call, the event is dropped quietly.
    if (!call.isReady()) {
        return;
    }
    // Only the mouse callbacks set in the constructor call this, so the event is taken as a mouse
    // event without a check.
    const auto* mouse = static_cast<const e2d::EventMouse*>(event);
    call.pushObject(listener);
    call.pushString(kind);
    call.pushNumber(mouse->getCursorPosition().x);
    call.pushNumber(mouse->getCursorPosition().y);
    call.pushNumber(mouse->getScrollData().x);
    call.pushNumber(mouse->getScrollData().y);
    call.pushInteger(mouse->getMouseButton());
    call.call();
}

int geMouseListener_create(lua_State* L)
{
    pushObject(L, MouseListener::create());
    return 1;
}

int geMouseListener_setCallback(lua_State* L)
{
    // Argument 1 is stored under the shared key, so it serves every mouse listener.
    storeCallback(L, kMouseEventKey, 1);
    return 0;
}

const luaL_Reg kMouseListenerRows[] = {
    GE_LUA_ROW(geMouseListener_create),
    GE_LUA_ROW(geMouseListener_setCallback),
    {nullptr, nullptr},
};

} // namespace

MouseListener::MouseListener()
{
    onMouseDown = [this](e2d::Event* event) { callMouse(this, "onDown", event); };
    onMouseUp = [this](e2d::Event* event) { callMouse(this, "onUp", event); };
    onMouseMove = [this](e2d::Event* event) { callMouse(this, "onMove", event); };
    // Scrolls get an empty callback instead of the Lua function.
    onMouseScroll = [](e2d::Event*) {};
}

MouseListener* MouseListener::create()
{
    auto* listener = new (std::nothrow) MouseListener();
    return listener ? e2d::initAndAutorelease(listener) : nullptr;
}

// A fresh listener, whose lambdas capture the new object rather than this one.
MouseListener* MouseListener::clone()
{
    return create();
}

void register_mouse_listener_bindings(lua_State* L)
{
    registerLuaModule(L, "lib2d", kMouseListenerRows);
}
