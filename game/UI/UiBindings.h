#pragma once
// The ui module of lib2d (115 rows): the engine's widgets for the scripts.
// - geui_setCallback(kind, fn): the one Lua function of each kind of widget
//   event ("EditBox", "CheckBox", "PageView", "ListView", "ScrollView",
//   "VideoPlayer"), called fn(widget, code) with the engine's event code;
//   a widget reports only once its addEventListener row has run (edit
//   boxes always report their return, with code 1). geui_doLayout(node)
//   refreshes the layout components of the node's children.
// - Plain widgets, image views, layouts, colour layers; list, page and
//   scroll views; bitmap-font texts, texts and text fields; check boxes;
//   edit boxes; the video player; and a pair of class-name rows per class.
//
// Arguments follow BindingArguments.h. Self must be an object of the class
// the operation belongs to (a list view's scroll rows take any scroll view,
// the flip and touch rows any widget); a null pointer, an object destroyed
// since or another kind of object is reported as "self" and the row does
// nothing. Object arguments are reported by name (a list item that is no
// widget is logged as "is not geWidget"); direction, gravity and texture
// codes outside their enumeration are reported by name and change nothing.
// Reports name the source "Classes/LuaBase". Main thread only.

#include <lua.hpp>

void register_ui_bindings(lua_State* L);

// The module's rows in their fixed order, null-terminated.
const luaL_Reg* uiBindingRows();
