/*
 * Lua rows for draw nodes. create pushes a new node. drawSolidRect turns its byte channels into
 * floats with checkChannel and reads all its numbers before withDrawNode resolves self and calls
 * the node. clear goes straight through withDrawNode. Both drawSolidRect and clear do nothing on a
 * refused self. register_draw_node_bindings adds the rows to lib2d.
 */
#include "game/Draw/DrawNodeBindings.h"

#include "engine/core/Color.h"
#include "engine/core/Vec2.h"
#include "engine/scene/DrawNode.h"
#include "game/LuaBase/BindingArguments.h"

using e2d::DrawNode;
using namespace binding_args;

namespace {

constexpr const char* kSourcePath = "Classes/Node";

template <class Use>
int withDrawNode(lua_State* L, Use use)
{
    DrawNode* node = checkRef<DrawNode>(L, 1, "self", kSourcePath, __LINE__);
    return node ? use(*node) : 0;
}

int geDrawNode_getClassID(lua_State* L)
{
    return pushTypeName<DrawNode>(L);
}

int geDrawNode_getClassName(lua_State* L)
{
    return pushTypeName<DrawNode>(L);
}

int geDrawNode_create(lua_State* L)
{
    // Nothing in this row retains the new node; it is pushed as the engine made it.
    pushObject(L, DrawNode::create());
    return 1;
}

// A colour channel given as a byte value (0 ... 255) as the 0 ... 1 float the
// engine takes.
float checkChannel(lua_State* L, int index)
{
    // There is no clamping. For example, 255 gives 1.0, 128 gives about 0.502, and 300 gives about
    // 1.18.
    return static_cast<float>(checkInt(L, index)) / 255.0f;
}

// (x, y, width, height, r, g, b, a): the rectangle from (x, y) to
// (x + width, y + height).
int geDrawNode_drawSolidRect(lua_State* L)
{
    // All eight arguments are read before self is checked.
    const float x = checkFloat(L, 2);
    const float y = checkFloat(L, 3);
    const float width = checkFloat(L, 4);
    const float height = checkFloat(L, 5);
    const e2d::Color4F color(checkChannel(L, 6), checkChannel(L, 7), checkChannel(L, 8), checkChannel(L, 9));
    return withDrawNode(L, [&](DrawNode& node) {
        // Worked example: (10, 20, 30, 40) gives the corners (10, 20) and (40, 60). A negative
        // width puts the second corner left of x.
        node.drawSolidRect(e2d::Vec2(x, y), e2d::Vec2(x + width, y + height), color);
        return 0;
    });
}

int geDrawNode_clear(lua_State* L)
{
    return withDrawNode(L, [](DrawNode& node) {
        node.clear();
        return 0;
    });
}

const luaL_Reg kDrawNodeRows[] = {
    GE_LUA_ROW(geDrawNode_getClassID),
    GE_LUA_ROW(geDrawNode_getClassName),
    GE_LUA_ROW(geDrawNode_create),
    GE_LUA_ROW(geDrawNode_drawSolidRect),
    GE_LUA_ROW(geDrawNode_clear),
    {nullptr, nullptr},
};

} // namespace

void register_draw_node_bindings(lua_State* L)
{
    registerLuaModule(L, "lib2d", kDrawNodeRows);
}
