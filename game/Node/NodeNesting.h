#pragma once
// How deep the scripts may nest nodes. Drawing, entering and leaving the
// stage, cleaning up, destroying, colour cascades and event ordering all
// follow a node's children recursively, so a tree deeper than the stack can
// hold would end the game. The rows that put one node under another
// (geNode_addChild, geListView_pushBackCustomItem,
// geListView_pushBackDefaultItem, gePageView_addPage) and the row that makes
// a node a clipping node's stencil (geClippingNode_create) refuse, with the
// row's script error, to make a tree deeper than kMaxNodeNesting levels.
//
// Levels count every node from the root down to the deepest leaf, the
// engine's own in-between nodes included (a scroll view's inner container,
// a widget's protected children); a clipping node's stencil counts as a
// child of the clipping node. Main thread only.

#include <lua.hpp>

namespace e2d {
class ClippingNode;
class Node;
class Ref;
} // namespace e2d

namespace NodeNesting {

// The deepest tree the scripts can build, in levels (a lone node is 1).
constexpr int kMaxNodeNesting = 1000;

// Levels of the tree below `node`, `node` included (1 for a leaf); counted
// no further than kMaxNodeNesting + 1.
int heightOf(const e2d::Node* node);

// Whether `child` may go under `parent` (into the node the engine really
// puts it under: a scroll view's inner container, say) without a tree deeper
// than the limit. Otherwise reports `expression` at `file`:`line` to the
// script (reportCppError) and answers false; so is a child that would
// become its own ancestor through a stencil.
bool checkNesting(lua_State* L, const e2d::Node* parent, const e2d::Node* child, const char* expression,
                  const char* file, int line);

// Whether `stencil` may become a new clipping node's stencil (one level
// below it) within the limit; otherwise reported as checkNesting does.
bool checkStencil(lua_State* L, const e2d::Node* stencil, const char* expression, const char* file, int line);
// Records that `stencil` is drawn as part of `clip`.
void noteStencil(const e2d::ClippingNode* clip, const e2d::Node* stencil);
// Forgets a dying object (a clipping node or a stencil); cheap when the
// scripts made no clipping node.
void forget(const e2d::Ref* ref);

} // namespace NodeNesting
