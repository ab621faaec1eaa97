#pragma once
// The geSprite and geSpriteFrameCache modules of lib2d: what sprites and
// sprite sheets add to the node rows -- creating sprites from image files,
// frames and textures, flipping, frames, textures and texture rectangles;
// loading and dropping sprite sheets and looking frames up by their exact
// name.
//
// Arguments follow BindingArguments.h. Self must be a sprite (or the frame
// cache); a null pointer or another kind of object is reported as "self" and
// the row does nothing. Null frames and textures are reported as "frame" and
// "texture"; reports name the source "Classes/Sprite".
// Main thread only.

struct lua_State;

void register_sprite_bindings(lua_State* L);
void register_sprite_frame_cache_bindings(lua_State* L);
