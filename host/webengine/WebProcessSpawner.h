#pragma once
// WebProcessSpawner: starts WebKit's sandboxed processes (its web content
// processes in bwrap) from outside the game's own confinement, where bwrap
// can still make its namespaces (a process in a Landlock domain may not
// mount).
//
// start() forks the spawner before the game confines itself. From then on
// WebKit's launches of bwrap (g_subprocess_launcher_spawnv, which the game
// executable provides in GLib's place and exports) go over a socket to the
// spawner with the launch's words, the few variables WebKit's processes
// need and the descriptors WebKit hands them; other launches (the network
// process) stay the game's children, confined with it.
//
// Anything may send to the spawner (a script reaches its socket through
// ffi, and may call the exported launcher itself), so the spawner starts
// only what checkLaunch() accepts, which is what WebKitGTK 2.50's own
// launches pass and no more:
// - bwrap (its path as found when the spawner started) with WebKit's
//   "--args FD -- PROGRAM NUMBERS..." form, PROGRAM WebKit's web process
//   (in its libexec folder), then only numbers;
// - in the options file, only the words WebKit passes: --unshare-uts,
//   --unshare-pid, --unshare-net and --unshare-ipc; read-only binds,
//   writable binds and tried device binds each of a path onto itself;
//   --dev /dev and --proc /proc; WebKit's own --tmpfs/--dir places (under
//   /tmp, /run or a writable place), its two /var symlinks, its
//   flatpak-info data, --info-fd, --seccomp, --unsetenv, and --setenv of
//   the variables below. Anything else (--cap-add, --userns, --bind-fd,
//   --chmod, --uid, --file, --remount-ro, --chdir, --add-seccomp-fd, a bind
//   onto another path, a bind of /proc or of a folder holding it, such as
//   /, a nested --args, ...) refuses the launch, with a log line;
// - descriptors: each one handed over is named, once at most by bwrap's
//   words (the options file, --info-fd, --seccomp, the flatpak-info data)
//   or by a number of the program's, and none is a folder or a bare path
//   (O_PATH): bwrap may not be given a way to any place but through the
//   binds;
// - the sources of binds are pinned: the spawner resolves each path, opens
//   what it found without following links and hands bwrap that descriptor
//   (--bind-fd, --ro-bind-fd), so a link the game swaps in later changes
//   nothing. A source inside /proc, or one whose way passes a process's
//   own links (/proc/self/fd/N, /dev/fd, ...), is refused: the spawner
//   would resolve it through its own descriptors. A writable bind stays
//   writable only where the game may write itself (its writable, caches
//   and temporary folders and the library places of its confinement);
//   anywhere else (WebKit binds the user's ~/.cache, the sound servers'
//   folders, the X socket) it is made read-only. A device bind stays one
//   only for the game's own device places (bound by path: they are no
//   links); else it is made a read-only bind;
// - destinations: bwrap resolves every destination itself, in the
//   sandbox's new root and following links. The spawner walks each one
//   there the same way, over what the options before it made, and takes
//   it only where the walk passes no link but WebKit's /var/run and
//   /var/tmp, stays out of /proc and /dev's links (there bwrap would go
//   through its own descriptors, working folder and root) and out of the
//   game's places shown by an earlier bind (a link the game made there
//   would lead bwrap anywhere, also to the real root, which it sees as
//   /oldroot). WebKit's own launch makes and binds its places in the
//   game's folders before anything shows them;
// - the variables: the spawner's own (the game's at start) plus DISPLAY
//   and XAUTHORITY as the game had them at start or else ":N" and inside a
//   writable place (the engine's own display), XDG_RUNTIME_DIR (inside a
//   writable place) and the engine's switches NO_AT_BRIDGE, GSETTINGS_BACKEND and
//   WEBKIT_DISABLE_*, each with the one value the engine sets.
// To what it accepts the spawner adds its own: a pid namespace, the
// child's end with bwrap, a new session, as root no capabilities, else a
// user namespace in which the sandbox's processes may make none of their
// own (--disable-userns), and the game's metadata filter beside WebKit's
// (--add-seccomp-fd), which refuses them user namespaces too.
//
// Each request (a launch, the sandbox question) goes over a connection of
// its own: the game makes a socket pair, hands one end to the spawner
// through the spawner's socket and reads the answer from the other. An
// answer reaches only the request it belongs to; what a script sends or
// leaves unread on its own connections touches no other. A launch whose
// answer does not come fails: WebKit's process then does not start, never
// without its sandbox. No message ends a launch: the spawner's processes
// end when the game does.
//
// At most kMaxRunning processes run at once. A launch whose WebKit process
// has not started within kMaxStartSeconds (bwrap's set-up held, say, by a
// descriptor it reads that nothing closes) is ended; at the cap the oldest
// launch still in its set-up is ended to make room, so held launches never
// keep WebKit's next one from starting. At most kMaxConnections stay open;
// the oldest makes room for a new one.
//
// The spawner ends its processes, and itself, when the game's process ends
// (it watches the game's process, so a fork of the game that holds its
// socket keeps nothing running). Main thread only.

#include <linux/filter.h>
#include <sys/types.h>

#include <string>
#include <vector>

namespace host {
namespace web {
namespace process_spawner {

// Most descriptors one launch may pass.
constexpr size_t kMaxDescriptors = 16;
// Most bytes of a launch's message and of its options file.
constexpr size_t kMaxMessageBytes = 64 * 1024;
constexpr size_t kMaxOptionsBytes = 256 * 1024;
// Most processes the spawner keeps running at once.
constexpr size_t kMaxRunning = 64;
// Seconds a launch may take to start WebKit's process before it is ended.
constexpr int kMaxStartSeconds = 10;
// Most connections the spawner keeps open at once.
constexpr size_t kMaxConnections = 16;

// What the spawner allows.
struct Policy {
    std::string bwrap;                 // bwrap's full path
    std::string webkitFolder;          // WebKit's process executables' folder
    std::vector<std::string> writable; // where the game may write (links resolved)
    std::vector<std::string> startDisplay; // DISPLAY=, XAUTHORITY= of the game at start
    bool asRoot = false;                   // bwrap then keeps capabilities unless told
};

// One launch as WebKit asks for it.
struct Request {
    std::vector<std::string> argv;
    std::vector<std::string> environment; // NAME=value, those sent
    std::vector<int> targets;             // the passed descriptors' numbers in the child
    std::string options;                  // the --args file's content
};

// What is started for an accepted request: bwrap's options (a bind but a
// device place's as "--bind-fd PATH DEST" or "--ro-bind-fd PATH DEST", PATH
// opened by the spawner) and the variables set over the spawner's own.
struct Plan {
    bool accepted = false;
    std::string refusal; // why not, when not
    std::vector<std::string> options;
    std::vector<std::string> environment;
};

Plan checkLaunch(const Policy& policy, const Request& request);

// WebKit's process executables' folder, from where its library lies.
std::string webkitProcessFolder();
// Whether bwrap can make the sandbox WebKit's processes would run in, here
// and now (a Landlock domain, some containers cannot).
bool bwrapSandboxWorks();

// Forks the spawner; `writable` is where the game may write, `filter` the
// game's metadata filter. Call before the confinement, before threads.
// False (logged) when it cannot.
bool start(const std::vector<std::string>& writable, const std::vector<sock_filter>& filter);
// Whether the spawner was started: WebKit's launches of bwrap then go to
// it (and fail when it does not answer).
bool isRunning();
// Whether the pages use WebKit's sandbox. Asked of the spawner when it was
// started (it probes bwrap as it starts, before any script runs): true
// also when it does not answer, whose launches then fail. Else probed here.
bool sandboxWorks();

// Sends one launch to the spawner: `descriptors` (open here) go to the
// child as `targets`. The new process's id, or 0 when refused, when the
// answer does not come or when no spawner runs.
pid_t launch(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
             const std::vector<int>& descriptors, const std::vector<int>& targets);

} // namespace process_spawner
} // namespace web
} // namespace host
