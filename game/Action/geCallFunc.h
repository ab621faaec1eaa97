#pragma once
// geCallFunc: an instant action that calls a Lua function when it runs.
// The function lives in the Lua registry under the action's light userdata
// (the action bindings store it); the action is bound (Lua id = its
// address), so the ref listener clears that entry when the action dies.
// Clones and reverses get their own identity and the same function, so a
// call-func inside a cloned or reversed sequence still calls back.
// The call uses the current Lua state under _TRACKBACK_; a value that is not
// a function makes the call fail into the handler, and the action completes
// either way. Main thread only.

#include "engine/scene/Action.h"

class geCallFunc : public e2d::ActionInstant {
public:
    // Autoreleased and bound, with no function yet; null when out of memory.
    static geCallFunc* create();

    geCallFunc* clone() const override;
    // The same as clone().
    geCallFunc* reverse() const override;
    // Calls registry[this]() with no arguments and no results.
    void update(float time) override;

    // Calls registry[object]() with no arguments and no results in the
    // current Lua state under _TRACKBACK_, the object kept alive meanwhile
    // (the script may drop it); the stack is left as it was. Nothing without
    // a state.
    static void callRegistryFunction(e2d::Ref* object);

protected:
    geCallFunc() = default;
};
