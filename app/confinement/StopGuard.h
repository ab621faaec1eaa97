#pragma once
// The stop guard: the process the user starts as `game` and signals, kept
// outside the game so that no script can keep the game from ending, and
// the one that puts the game in its view of the machine (GameView.h).
//
// A script with LuaJIT's ffi can ignore or block SIGINT, SIGTERM and SIGALRM
// in the game's own process, and StopSignals then never runs. So the
// process started as the game becomes a small guard: it starts the game
// again (the same executable and words, executed anew, as the libraries'
// threads do not survive a fork), hands it each SIGINT and SIGTERM it
// receives (and SIGHUP, SIGQUIT, SIGUSR1 and SIGUSR2 unless they were
// ignored), and ends as the game ends (below); a signal that comes before
// the game has started ends the start, and the guard by that signal. When
// the game has not ended kStopGraceSeconds after the first stop signal
// (and kGuardMarginMillis), the guard ends it and everything it started
// with SIGKILL and itself by that signal, as StopSignals would; likewise
// at once on a second stop signal. Once the game has told the guard that
// its frame clock stopped for the signal (reportTeardown), the game has
// kTeardownSeconds from then. The deadline is the guard's own, an instant
// of the monotonic clock checked at every wake-up: nothing the game
// writes holds it back. The game cannot lower the guard's priority or
// limits (below), and, in a session of its own, it is scheduled as a group
// of its own where the kernel groups sessions (autogroup).
//
// The guard first closes every descriptor above the standard ones that it
// was started with (a launcher's, an editor's, a shell's `exec 3>`): the
// game, its helpers and the URL helper start with the standard ones and
// what the guard hands them on purpose, each named to it (Handed, in
// StopGuard.cpp), and a helper the guard starts gets its own the same way.
//
// Before it starts the game the guard makes what the game will need from
// outside its view: the game's folders and its private temporary folder
// (PrivateTemporaryFolder, whose remover is the guard's), the library
// caches' folders, the screenshot file (opened here), the helper that
// opens URLs (DesktopOpener, which must stay outside so that the browser
// can write its profile), and the sound relay (host/audio/SoundRelayProgram.h),
// which plays through the user's sound server the samples the game renders
// into the sound ring it is handed, and which the guard ends with the game
// (without the view the game plays through the server itself, and the
// relay is ended before it starts). It then starts the game in its view: bwrap, in
// a process group of its own, runs the game in a process-id namespace and
// a session of its own (no terminal), with the places writable. The game
// is started with its folders (--root, --data, --caches) as the guard
// resolved and made them, so that it finds them in its view as they are
// bound there. Once bwrap has made the view's network namespace, the
// guard starts the relay of the loopback ports the game is told about
// (LoopbackRelay.h) and pasta (NetworkRelay.h), or tells the game at once
// that it runs offline. The game
// and all it starts can name no process outside that namespace: not the
// guard (not its limits, priorities or signals), not the user's. The guard
// learns the game's process id (in its own namespace) when the game
// reports its start, and hands it the signals from then. When the game
// ends, or the guard ends it, the namespace ends with everything in it,
// before the guard ends. A game that dies by a signal N shows through bwrap
// as the exit status 128 + N: the guard ends by the stop signal when that
// is the one it handed on (or when it ended the game), else with that
// status, as a shell shows it.
//
// Where the view cannot be made (no bwrap; user namespaces refused by the
// kernel or its policy), one line says why and the guard starts the game
// as its own child, in a session of its own, as before: Landlock then
// confines its writes and scopes its signals (ProcessSandbox.h), and the
// game's filter refuses the calls that act on other processes
// (metadataFilter's ownProcessOnly; gameInView() is false). Not so a game
// started as root, which plays only in its view, as a user of its own
// (GameUser.h, ViewIdentity.h): as root outside it a script would read and
// reach what root may. Where its view cannot be had (no user of its own,
// no lock for one, no bwrap, namespaces refused, the guard itself unable to
// start), one line says why and what plays it instead (an ordinary user;
// --no-sandbox, unconfined, for development), and the process ends with
// kRootRefusalStatus, before the game starts. A game's script can end with
// that status too: a launcher that acts on the refusal names a descriptor
// with --refusal-fd, where the guard writes the same line, and only then.
// The guard takes it before it closes what it inherited, keeps it
// close-on-exec and out of the words the game is started with: the game,
// its helpers and its view never hold it.
//
// The one thing the guard takes from the game is its report, a byte on a
// pipe, read once after a stop signal: a script that writes it can
// lengthen a pending stop to kTeardownSeconds, no more.
//
// start() on the main thread, before the game forks helpers or confines
// itself; reportTeardown() on the main thread.

#include <sys/types.h>

#include <cstdint>
#include <string>

struct GameOptions;

namespace stop_guard {

// How long after the game's own deadlines the guard ends it: the game's own
// stop comes first, and the end of its view (the namespace's processes,
// then its mounts: a few hundred milliseconds on a loaded machine) still
// falls within four seconds of the first stop signal.
constexpr int64_t kGuardMarginMillis = 100;

// The exit status of a game started as root that does not start, as its
// view cannot be had (EX_UNAVAILABLE's number: what it needs is not there).
constexpr int kRootRefusalStatus = 69;

// In the process started as the game: starts the game under the guard and
// does not return (the process ends as the game does). In the game so
// started, or when the guard cannot start it (logged), returns.
void start(char** argv, const GameOptions& options);

// In the game: the guard's process id; 0 when the game runs without one,
// or in its view (where the guard has none).
pid_t guardProcess();

// In the game: whether it runs in its view (GameView.h), in a process-id
// namespace of its own.
bool gameInView();

// In the game: whether its view has a network namespace of its own
// (GameView.h): its abstract socket names are then its own.
bool gameHasOwnNetwork();
// In the game, before its scripts run: waits until the view's network is
// there (pasta's, NetworkRelay.h, which pasta sets up while the game
// starts, and the relay of its loopback ports, LoopbackRelay.h); at once
// without a network namespace of its own. One line when pasta failed (the
// game then has its loopback alone).
void awaitNetwork();

// In the game: whether the guard made its places (then temporaryFolder()
// and screenshotFile() are the game's).
bool madePlaces();
// The game's private temporary folder, as the guard made it; empty when
// none could be made.
const std::string& temporaryFolder();
// The screenshot file the guard opened (openScreenshotFile); -1 when none.
int screenshotFile();

// In the game: its frame clock has stopped for a stop signal. The guard
// learns it from the first call. Async-signal-safe.
void reportTeardown();

} // namespace stop_guard
