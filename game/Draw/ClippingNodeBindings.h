#pragma once
// The geClippingNode module of lib2d: what clipping nodes add to the node
// rows -- creating one around a stencil node, inverting it, and the alpha
// threshold below which stencil pixels do not count.
//
// Arguments follow BindingArguments.h. Self must be a clipping node and the
// stencil a node; a null pointer or another kind of object is reported as
// "self" or "stencil" and the row does nothing (create answers nil). Reports
// name the source "Classes/Node".
// Main thread only.

struct lua_State;

void register_clipping_node_bindings(lua_State* L);
