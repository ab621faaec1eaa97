#pragma once
// The geTiledMap module of lib2d: fast tile maps for the scripts -- creating
// one from a TMX file (every layer node is named after its layer, so scripts
// find layers with geNode_getChildByName), its size in cells, its tile size
// in points, its object groups as plain tables ({ name = ..., objectList =
// { object, ... } }, objects as tables of their fields), and a light reading
// of a TMX file that only collects what a level needs preloaded: its tileset
// images and the object names of the "Npc", "Effect" and "Loot" groups. The
// geTMXLayer rows name the layer class.
//
// Arguments follow BindingArguments.h. A map argument that is null or not a
// fast tile map is reported as "map" and the row answers nothing. Reports
// name the source "Classes/LuaBase".
// Main thread only.

struct lua_State;

void register_tiled_map_bindings(lua_State* L);
