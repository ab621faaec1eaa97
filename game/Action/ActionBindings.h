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
// action nested deeper than kMaxActionNesting levels (a lone action is 1),
// where a list given whole to a sequence or spawn row counts as one level
// above its deepest action (Action::getNestingLevels), whatever its length:
// so the room left for wrappers (an ease, a repeat, a sequence or spawn with
// other actions) is the same at every length, a list of 1,000 as well as one
// of 999 or 1,001. A list folds as Sequence::create and Spawn::create fold
// it: from the left, one real level per action after the first, whenever
// that stays within kDeepestLeftFold (1,000) levels; a longer one folds into
// a balanced tree a few levels above its deepest action. The real levels,
// which the engine's recursion follows, are bounded too: at most
// kMaxActionDepth, room for one list folded to its deepest and two real
// levels for each counted one above it. Nothing is created when the result
// is too deep either way, and the row answers nil.
//
// Main thread only.

#include "engine/scene/ActionComposite.h"

struct lua_State;

// Levels for the actions that hold a list folded from the left to its deepest.
constexpr int kWrappingRoom = 24;
constexpr int kMaxActionNesting = e2d::kDeepestLeftFold + kWrappingRoom;
// Real levels of an action the rows build, at most.
constexpr int kMaxActionDepth = e2d::kDeepestLeftFold + 2 * kMaxActionNesting;
static_assert(kMaxActionDepth == 3048, "the bound the header names");

void register_action_bindings(lua_State* L);
