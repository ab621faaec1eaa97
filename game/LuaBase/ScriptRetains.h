#pragma once
// The references to engine objects that the scripts own. geNode_retain takes
// one more reference for the script; geNode_release gives back one of those,
// and only those: a script cannot give back a reference it never took (the
// one of the autorelease pool, of a parent, of the action manager), so it
// can never free an object under its owner. Counted per object:
//   - an object that dies is forgotten (geRefListener::onRefDestroy), so a
//     new object at the same address starts with no script references;
//   - when a Lua state closes (a reload, the end of the game), the references
//     its scripts still own are given back: a new state cannot reach them,
//     and nothing else would ever give them back.
// Main thread only, like the reference counts themselves.

#include <cstddef>

namespace e2d {
class Ref;
}

namespace ScriptRetains {

// Takes a reference to `ref` for the script.
void retain(e2d::Ref* ref);
// Gives back one of the script's references to `ref` (which may destroy
// it); false, with nothing done, when the script owns none.
bool release(e2d::Ref* ref);
// How many references the script owns to `ref`.
unsigned countOf(const e2d::Ref* ref);
// Forgets `ref` (it is dying); nothing when the script owns none.
void forget(const e2d::Ref* ref);
// Gives back every reference the scripts own, and forgets them all.
void releaseAll();
// How many objects the scripts own references to.
size_t size();

} // namespace ScriptRetains
