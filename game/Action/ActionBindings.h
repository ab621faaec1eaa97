#pragma once
// The action module of lib2d: constructors of the engine's actions (moves,
// scales, fades, jumps, Bezier paths, blinks, delays, sequences, spawns,
// repeats and the 33 easing wrappers) and of the game's own geCallFunc and
// geRemoveAction. The actions are run with geNode_runAction.
//
// Arguments follow BindingArguments.h; an action argument must be an engine
// action of the kind the engine call takes (an interval action for repeats
// forever and easings, a finite one for sequences, spawns and repeats):
// anything else is reported to logError ("action") and the constructor
// answers nil, as it does when the engine answers null. A Bezier
// configuration is cdata of at least six floats (end point x, y, first
// control point x, y, second control point x, y); anything else is
// reported ("config"). Reports name the source "Classes/Action".
//
// The editor timeline rows (geActionTimeline_*) drive the timeline of a node
// built from a scene file (geNode_getActionTimeline): play from a frame or
// an animation by name, pause at a frame, pause and resume, time speed,
// duration in frames, and one end listener, a Lua function kept in the
// registry under the timeline and called each time playback passes the end
// frame (nil removes it). Self must be an editor timeline ("self").
//
// Sequences, spawns, repeats and easings hold their actions, and the engine
// follows them recursively (start, update, stop, clone, reverse, release):
// these rows refuse, with the report of the limit's expression, to build an
// action nested deeper than kMaxActionNesting levels (a lone action is 1). A
// list folds as Sequence::create and Spawn::create fold it: from the left,
// one level per action after the first (and a spawn may pad a shorter half
// with one more), whenever that stays within kDeepestLeftFold (1,000)
// levels, so a flat sequence of up to 1,000 actions; a list that would go
// deeper folds into a balanced tree a few levels above its deepest action
// (about log2(n) for n actions, one more per instant after an action up to
// 64 of them, and a spawn may pad a shorter half with one more level at each
// of those), so a flat list of any length fits. The limit leaves
// kWrappingRoom levels above the deepest fold from the left, so that a list
// given whole can be wrapped (in an ease, a repeat, a sequence or spawn with
// other actions) at every length, as games do: a list of 1,000 as well as
// one of 999 or 1,001. Nothing is created when the result is still too deep,
// and the row answers nil.
//
// Main thread only.

#include "engine/scene/ActionComposite.h"

struct lua_State;

// Levels for the actions that hold a list folded from the left to its deepest.
constexpr int kWrappingRoom = 24;
constexpr int kMaxActionNesting = e2d::kDeepestLeftFold + kWrappingRoom;

void register_action_bindings(lua_State* L);
