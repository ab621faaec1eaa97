#pragma once
// The view of the machine the game runs in, built from what the game needs
// rather than from the machine's root: read-only the system (/usr and the
// root's links into it, /opt, /sys, fontconfig's caches), an /etc of its
// own (OwnSettings.h), the game's resource root and, of what lies beside
// its executable, what it runs (each file alone); writable the game's
// places; its own /proc, /dev, /tmp, /run and an empty home; in user,
// process-id, System V IPC, host-name and network namespaces of its own,
// and a session of its own. The stop guard (StopGuard.h) starts the game
// through bubblewrap (for a game started as root, as a user of its own for
// the run: ViewIdentity.h) as
//   bwrap --ro-bind /usr /usr
//         --symlink usr/bin /bin ... --perms 0755 --tmpfs /etc
//         [--dir D] [--symlink T L] [--file FD F] ... --remount-ro /etc
//         --ro-bind-try /opt /opt --ro-bind /sys /sys ... --proc /proc
//         --dev /dev --tmpfs /tmp --tmpfs /run --tmpfs $HOME
//         --tmpfs $XDG_RUNTIME_DIR [--ro-bind WAYLAND-SOCKET]
//         --ro-bind-fd FD ROOT ... --bind-fd FD PLACE ... --remount-ro /
//         --unshare-pid --unshare-ipc --unshare-uts --cap-drop ALL
//         [--unshare-net] --new-session --die-with-parent --info-fd N -- GAME
// so the game and every process it starts (its helpers, Xvfb, the WebKit
// spawner with its own bwrap nested inside, WebKit's processes, programs a
// script runs, a script's fork children) see the machine through it:
// - nothing is seen but what is bound: of the user's home and the machine's
//   /tmp and /run nothing shows but the game's places and the sockets bound
//   on purpose (a window's display's); the home folder ($HOME, which WebKit
//   needs) is an empty one of the view's own; beside the executable
//   nothing shows but the files the game runs, each bound alone from a
//   descriptor opened without following a link (what else lies there, a
//   file its owner keeps to itself, would be the game's own where a game
//   started as root sees root's files as its own);
// - /etc shows what every user may read there, as it was when the game
//   started: a file the machine replaces or changes later shows nothing
//   new, and one others may not read never shows;
// - a read-only bind refuses every change in the kernel (content, modes,
//   owners, times, extended attributes, inode flags and versions, through
//   any path, link or descriptor, io_uring's too) but in the places bound
//   writable: sandboxWritablePaths' list (ProcessSandbox.h), the one list
//   of the game's places, as the guard made it. A place inside another one
//   (as written, or once its links are resolved) is not bound again: a
//   link the game left there in an earlier run would lead the bind out.
//   Each place is bound from the descriptor it was opened as (bwrap's
//   --bind-fd), reached without following a link inside the places
//   (PlaceOpener.h): nothing is looked up by name again. The view's own
//   /tmp, /run and home are bound below no place of the machine's;
// - no capability: every process in the view holds none (effective,
//   permitted, inheritable, ambient, bounding). As a user the view is in a
//   user namespace of the user's; a game started as root is in one of its
//   own user's (GameUser.h), as that user there and on the machine (its
//   places show root's files as its own, and its devices and display stay
//   its; it reads nothing past others' modes);
// - /dev is a minimal one of the view's own (null, zero, full, random,
//   urandom, tty, its own pseudo-terminals and a private /dev/shm), with
//   the list's device places (GL's render nodes) and the controllers'
//   input devices bound in; no disk, console or sound device;
// - /proc shows the namespace's processes only, and the kernel's settings
//   there are the kernel's (in a user namespace, read-only). Signals,
//   limits (prlimit64), priorities, the scheduler, I/O priorities, tracing
//   and pidfds name no process outside it, the guard included, and when
//   the namespace's first process ends, every process in it ends;
// - System V objects (shared memory, semaphores, message queues) and the
//   host name are the view's own;
// - a network namespace of its own (but with --share-network): abstract
//   socket names are the namespace's own, and no socket outside is
//   reached through its loopback but at the ports the game is told about,
//   which LoopbackRelay.h carries to the machine's loopback. pasta
//   (NetworkRelay.h) keeps it on the machine's network; where pasta is
//   missing or cannot open the tunnel device (as a user where
//   /dev/net/tun is root's) the game runs offline, and one line says why.
//   With --share-network the view shares the machine's network: Landlock
//   then keeps the game from connecting to abstract sockets made outside
//   (ProcessSandbox.h), and a window's X display is reached through its
//   socket file, bound under a number whose abstract name no server holds
//   (an X client falls back from a missing abstract name to the file, not
//   from a refused one), with a copy of its cookie for that number in the
//   game's caches folder (Display/Xauthority; a game started as root, who
//   may not read root's authority file, gets one there too);
// - no sound server is reached: neither PulseAudio's socket (pulse/native)
//   nor PipeWire's (pipewire-0) nor the sound cards are in the view, for
//   whoever holds a server's socket holds the server (it loads modules on
//   request, and lists, mutes, moves and records every stream). The
//   game's sound leaves as samples alone, in the sound ring that the
//   sound relay outside plays (host/audio/SoundRelay.h);
// - the user's run-time folder is an empty one of the view's own, with
//   a Wayland window's display socket bound read-only;
//   a window's X display's socket is bound from the machine's
//   /tmp/.X11-unix, its authority file read-only;
// - no controlling terminal: TIOCSTI cannot push into the user's;
// - without a display (DISPLAY unset) the game starts Xvfb, whose sockets'
//   folder and keymaps go to the view's own /tmp: nothing is made in the
//   machine's.
// It needs user namespaces (Debian, Fedora and most distributions allow
// them; as root too, where user.max_user_namespaces is above 0). For a
// game started as root it needs besides a user of its own (GameUser.h: a
// lock for it in /run) and its places shown to that user (ViewIdentity.h:
// id-mapped mounts): where one is missing the view is not made, and the
// guard does not start that game at all (StopGuard.h), rather than run it
// as root. Main thread, in the guard, before it starts threads.

#include <memory>
#include <string>
#include <vector>

class OwnSettings;
class ViewIdentity;

class GameView {
public:
    // The view for the places of `writable` (absolute; those missing are
    // left out) and the files and folders of `readable` (absolute; each
    // bound read-only, a file alone, where it is named, from what its links
    // lead to), with a display of the game's own when `ownDisplay`, sharing
    // the machine's network with `shareNetwork`.
    GameView(const std::vector<std::string>& writable, const std::vector<std::string>& readable, bool ownDisplay,
             bool shareNetwork);
    ~GameView();
    GameView(const GameView&) = delete;
    GameView& operator=(const GameView&) = delete;

    // bwrap's path; empty (with the reason in `why`) when there is none.
    const std::string& bwrap(std::string* why) const;

    // Whether the view has a network namespace of its own (all but
    // --share-network).
    bool ownNetwork() const { return !_shareNetwork; }
    // pasta's path, when it can keep that namespace on the machine's
    // network; empty, with `why` (what would give the game a network),
    // when the game runs offline, or shares the machine's network.
    const std::string& pasta(std::string* why) const;

    // bwrap's words that run `program` (a path inside the view) with
    // `arguments` (the first one is the program's name) in the view, and
    // write the namespace's first process's id to the descriptor `infoFd`.
    std::vector<std::string> command(const std::string& program, char** arguments, int infoFd) const;

    // The descriptors the view is built from: its places, its /etc's files
    // and a display's authority (closed on exec: the child that runs bwrap
    // keeps them).
    std::vector<int> descriptors() const;
    // Closes the descriptors of its /etc's files here, once the child that
    // runs bwrap has them.
    void closeCopies();
    // In the child that runs bwrap, before it runs it (only calls safe
    // between fork and exec): for a game started as root, the view's own
    // user (ViewIdentity.h); false when that fails.
    bool enterIdentity() const;

private:
    // Binds the file or folder `path` (absolute; nothing where it is
    // missing or neither) read-only at `path`, from a descriptor of what its
    // links lead to opened without following a link; for a game started as
    // root, shown to its own user. A file is bound alone: nothing else of
    // its folder shows, and the folders above it in the view are the
    // view's own.
    void bindReadable(const std::string& path);
    // Binds the folder open as `fd` (which the view keeps) writable at
    // `destination`; nothing when `fd` is -1.
    void bindFolder(int fd, const std::string& destination);
    // A window's display (DISPLAY), through its socket file, and its
    // authority.
    void reachWindowDisplay(bool sharedNetwork);
    // A copy, for any display, of the cookie the authority file keeps for
    // the display `number`, owner-only in the game's caches folder (which
    // the view shows): its path; empty when it keeps none or the copy
    // cannot be made.
    std::string copyCookie(const std::string& authority, const std::string& number);

    std::string _bwrap;
    std::string _pasta;
    std::string _offline; // why the view's network has no pasta
    bool _shareNetwork;
    std::string _unmade; // why the view cannot be made, where it cannot
    std::unique_ptr<ViewIdentity> _identity;
    std::unique_ptr<OwnSettings> _settings;
    std::vector<int> _descriptors;
    std::vector<std::string> _places;
};
