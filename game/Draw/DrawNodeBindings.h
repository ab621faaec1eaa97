#pragma once
// The geDrawNode module of lib2d: what draw nodes add to the node rows --
// creating one, filling rectangles of a colour given as bytes, and clearing
// the drawing.
//
// Arguments follow BindingArguments.h. Self must be a draw node; a null
// pointer or another kind of object is reported as "self" and the row does
// nothing. Reports name the source "Classes/Node".
// Main thread only.

struct lua_State;

void register_draw_node_bindings(lua_State* L);
