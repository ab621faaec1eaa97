#pragma once
// geRefListener: the game's side of the engine's ref-listener hook. Scripts
// give an engine object behaviour by storing a Lua table in the registry under
// the object's light userdata and marking the object bound (initLuaID gives it
// a non-zero Lua id). The listener then
//   - forgets every dying object in ScriptObjects, so no row follows its
//     address again, in ScriptRetains and in NodeNesting;
//   - clears the table's integer key 0 and the registry entry when a bound
//     object dies, so scripts holding the table can see that it is gone
//     (under runProtected: in the object's destructor, an error there, no
//     memory say, is logged and never unwinds);
//   - calls the table's onEnter / onExit when a bound node enters or leaves
//     the running scene (onExit also once the game is stopping: the
//     teardown, ScriptCallGuard);
//   - tells the particles whose stop ancestor died (geParticle::onRefDestroy).
// All Lua work uses the current state s_luaState and the protected call
// pattern of LuaBinding.h; with no state nothing happens. One instance lives
// in geApplication, which publishes it in e2d::s_refListener.
// Main thread only.

#include "engine/core/Ref.h"

class geRefListener : public e2d::RefListener {
public:
    // Where the listener's failed checks say they come from.
    static constexpr const char* kSourcePath = "Classes/LuaBase";
    static constexpr int kEnterExitCheckLine = 88;
    static constexpr int kUpdateCheckLine = 97;

    void onRefDestroy(e2d::Ref* ref) override;
    // callBoundMethod(node, "onEnter"): last in Node::onEnter, so children's
    // run before their parent's.
    void onNodeEnter(e2d::Node* node) override;
    // callBoundMethod(node, "onExit"): in Node::onExit before the children
    // exit, so a parent's runs before its children's.
    void onNodeExit(e2d::Node* node) override;
    // Does nothing.
    void onNodeUpdate(e2d::Node* node, float delta) override;

    // registry[object][method](registry[object]) when the object is bound
    // (non-zero Lua id). A missing table is reported through logError
    // ("lua_type(L, -1) != LUA_TNIL", kSourcePath, kEnterExitCheckLine) and no
    // call is made; a field that is not a function is reported
    // ("lua_type(L, -1) == LUA_TFUNCTION") and the call is made anyway, so the
    // failure reaches _TRACKBACK_.
    static void callBoundMethod(e2d::Ref* object, const char* method);

    // The same call whatever the Lua id, reporting with `checkLine`; with
    // `dt` the time step goes along as the second argument (a script scene's
    // update).
    static void callScriptMethod(e2d::Ref* object, const char* method, int checkLine, const float* dt = nullptr);
};
