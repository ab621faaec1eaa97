#pragma once
// What of the game's script holds the game thread now, for a watcher on
// another thread: the executable's teardown deadline (TeardownDeadline)
// counts the time the script holds the teardown, and only that, against the
// script's share of it; the host's own steps are bounded apart.
//
// The teardown runs the script in two places: the onExit calls of the nodes
// and scenes leaving the stage (ScriptCallGuard::NodeExitScope, once the game
// is stopping), and the state's close, whose finalizers are the script's
// (geApplication::closeLuaState). Each is a Scope, which names its holder
// for as long as it lives, whatever the script does in it (runs, waits for a
// program, blocks in a read or a write), and gives the previous holder back
// when it ends: scopes nest (a finalizer run by a close inside an onExit
// that called os.exit). A Scope of kHost marks the host's own work inside a
// script call (os.exit's exit handlers).
//
// Scopes on the game thread (main thread) only; current() on any thread
// (lock-free, async-signal-safe).

namespace ScriptHold {

enum Holder : int {
    kHost = 0,    // the host's own code (or no script at all)
    kOnExit,      // the onExit of a node or scene leaving the stage
    kFinalizer,   // a finalizer of the script, at the state's close
};

// What holds the game thread now.
Holder current();

// How the teardown's line names `holder` ("an onExit of the script", ...).
const char* describe(Holder holder);

class Scope {
public:
    explicit Scope(Holder holder);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

private:
    Holder _previous;
};

} // namespace ScriptHold
