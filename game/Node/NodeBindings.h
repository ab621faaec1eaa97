#pragma once
// The geNode module of lib2d: the scene-graph node for the scripts. Every
// row works on any e2d::Node (sprites, labels, widgets, ...), so the other
// modules add only what is particular to their class. Rows: creation and
// class name, retain and release, position, rotation and scale, children,
// actions, event listeners (geNode_addListener: scene-graph priority, or a
// fixed priority when one is given), names and tags, coordinate
// conversions, pause and resume, visibility, content size, opacity and
// colour, anchor point, the first running action, the GL program state the
// node draws with, and the bounding box in the space of the enclosing scene
// root.
//
// Arguments follow BindingArguments.h. Self (argument 1) must be a node;
// a null pointer or an object of another kind is reported to logError as
// "self" and the row does nothing and answers nothing. geNode_retain and
// geNode_release take any engine object (scripts keep actions with them
// too). Reports name the source "Classes/Node".
//
// Editor scene files: geNode_createFromCSFile builds a file's node tree
// through the editor-file node cache (CSNodeCache) and answers the root and
// nil or the list of nodes with a custom class name; geNode_getCustomClassName
// answers a node's (nil when it has none). geNode_getActionTimeline gives
// the root's timeline to the geActionTimeline rows.
//
// Main thread only.

struct lua_State;

// The tag that marks the root of an editor scene: bounding boxes of the
// nodes below stop climbing there.
constexpr int kSceneRootTag = 888888;

void register_node_bindings(lua_State* L);
