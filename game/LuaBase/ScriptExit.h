#pragma once
// The script's os.exit, the game's own in place of the library's: the host
// hears of the exit first (its teardown starts there: the deadline that
// bounds the rest, and no more calls into the script), then the process
// exits (exit(3)) with the status asked for: EXIT_SUCCESS for true or
// nothing, EXIT_FAILURE for false, else the number. The state is closed by
// the exit (the application's end), its finalizers run then, within the
// teardown's time; so a second argument that asks for the close first, as
// the library's takes, changes nothing. The exit's handlers hold the game
// thread as the host's (ScriptHold), even when os.exit was called from an
// onExit of the teardown.
//
// Main thread only.

struct lua_State;

namespace ScriptExit {

// Called as a script's os.exit starts (may be null).
using ExitObserver = void (*)();
void setObserver(ExitObserver observer);

// Puts the game's os.exit in the os table of `L` (the standard libraries
// opened).
void replaceOsExit(lua_State* L);

} // namespace ScriptExit
