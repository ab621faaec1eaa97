#pragma once
// A bound on coroutines resumed inside coroutines.
//
// LuaJIT counts neither: each coroutine has a Lua stack of its own, so a
// coroutine that resumes a new one, which resumes a new one ..., never meets
// LuaJIT's "stack overflow", while every level holds the native frames of its
// resume (about 80 bytes) and the new coroutine's memory (about a kilobyte):
// on the default 8 MB stack the game crashed after some 104,600 levels, and
// on a larger stack it would first fill gigabytes. So before any script
// runs, countResumes() replaces coroutine.resume and coroutine.wrap with
// functions that count the resumes under way, across every coroutine, and
// refuse one more past kMostNestedResumes, as a Lua error: coroutine.resume
// answers false and "nested coroutine resumes <= 1000" (the coroutine stays
// suspended), a function from coroutine.wrap raises it. Below the bound they
// behave as the library's own, errors of a wrapped coroutine included: a
// string error goes on with where the wrapped function was called, and as
// many values pass each way; a coroutine runs ("cannot resume running
// coroutine") while it takes part in a resume under way, so one that a stack
// overflow in the values passed to it left with frames but not running is
// resumed as the library resumes it. They resume through the C API
// (lua_resume) and keep no library function: the library's resume and wrap
// are dropped, so no upvalue, registry entry, environment or stack frame
// leads a script back to an uncounted resume (nor does loading the library
// again, CModules). A resume is refused the same way, with
// ScriptStack::kOverflowText, when the scripts' stack has not the room for
// it (ScriptStack). Main thread only.

struct lua_State;

namespace ResumeNesting {

// Resumes under way beyond which the next is refused.
constexpr int kMostNestedResumes = 1000;

// Replaces coroutine.resume and coroutine.wrap in `L`, on which no script has
// run yet.
void countResumes(lua_State* L);

// Resumes under way (for tests).
int depth();

} // namespace ResumeNesting
