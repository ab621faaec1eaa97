#pragma once
// The skeleton module of lib2d (67 rows): skeleton data and atlases of the
// skeleton kit, the skeleton node (geSkeletonNode) with its tracks, mixes,
// slots and bones, the kit's bones, slots and track entries.
//
// Arguments follow BindingArguments.h. Kit objects (skeleton data, atlases,
// animations, bone data, event data, track entries, bones, slots,
// attachments, skeletons, animation states) travel as light userdata, null
// as nil, and are checked like every script object (ScriptObjects.h). Self
// must be a skeleton node (or the kit object the row works on): a null
// pointer, an object destroyed since or another kind of object is reported
// as "self" and the row does nothing; other object arguments are reported by
// name. Reports name the source "Classes/SkeletonNode". Main thread only.

struct lua_State;

void register_skeleton_bindings(lua_State* L);
