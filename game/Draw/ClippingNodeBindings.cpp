/*
 * Lua rows for clipping nodes. The setters resolve argument 1 through checkRef inside
 * withClippingNode and change the node only when it is accepted. create resolves the stencil
 * instead, lets NodeNesting vet it, wraps it in a new ClippingNode and records the pair with
 * NodeNesting. register_clipping_node_bindings adds the rows to the lib2d module.
 */
#include "game/Draw/ClippingNodeBindings.h"

#include "engine/scene/ClippingNode.h"
#include "game/LuaBase/BindingArguments.h"
#include "game/Node/NodeNesting.h"

using e2d::ClippingNode;
using namespace binding_args;

namespace {

constexpr const char* kSourcePath = "Classes/Node";

// Shared by the setters. A refused self returns 0, so the script gets no values back; an accepted
// one returns the lambda's result count.
template <class Use>
int withClippingNode(lua_State* L, Use use)
{
    ClippingNode* node = checkRef<ClippingNode>(L, 1, "self", kSourcePath, __LINE__);
    return node ? use(*node) : 0;
}

int geClippingNode_getClassID(lua_State* L)
{
    return pushTypeName<ClippingNode>(L);
}

int geClippingNode_getClassName(lua_State* L)
{
    return pushTypeName<ClippingNode>(L);
}

int geClippingNode_create(lua_State* L)
{
    e2d::Node* stencil = checkRef<e2d::Node>(L, 1, "stencil", kSourcePath, __LINE__);
    // Answers nil both for a stencil that checkRef refuses and for one that
    // NodeNesting::checkStencil rejects; the check is handed the text "height(stencil) < 1000"
    // with this source and line.
    if (!stencil || !NodeNesting::checkStencil(L, stencil, "height(stencil) < 1000", kSourcePath, __LINE__)) {
        lua_pushnil(L);
        return 1;
    }
    ClippingNode* clip = ClippingNode::create(stencil);
    // noteStencil runs only when create gave a node; a failed create is pushed as it is.
    if (clip) {
        NodeNesting::noteStencil(clip, stencil);
    }
    pushObject(L, clip);
    return 1;
}

int geClippingNode_setInverted(lua_State* L)
{
    // Read before self is checked.
    const bool inverted = toBool(L, 2);
    return withClippingNode(L, [inverted](ClippingNode& node) {
        node.setInverted(inverted);
        return 0;
    });
}

// A missing or non-numeric threshold counts as 0.
int geClippingNode_setAlphaThreshold(lua_State* L)
{
    const float threshold = static_cast<float>(lua_tonumber(L, 2));
    return withClippingNode(L, [threshold](ClippingNode& node) {
        node.setAlphaThreshold(threshold);
        return 0;
    });
}

const luaL_Reg kClippingNodeRows[] = {
    GE_LUA_ROW(geClippingNode_getClassID),
    GE_LUA_ROW(geClippingNode_getClassName),
    GE_LUA_ROW(geClippingNode_create),
    GE_LUA_ROW(geClippingNode_setInverted),
    GE_LUA_ROW(geClippingNode_setAlphaThreshold),
    {nullptr, nullptr},
};

} // namespace

void register_clipping_node_bindings(lua_State* L)
{
    registerLuaModule(L, "lib2d", kClippingNodeRows);
}
