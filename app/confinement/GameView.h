#pragma once
// The view of the machine the game runs in, built from what the game needs
// rather than from the machine's root: read-only the system (/usr and the
// root's links into it, /etc, /opt, /sys, fontconfig's caches), the game's
// resource root and its executable's folders; writable the game's places;
// its own /proc, /dev, /tmp, /run and an empty home; in process-id, System
// V IPC, host-name and, where pasta can keep it on the network, network
// namespaces of its own, and a session of its own. The stop guard
// (StopGuard.h) starts the game through bubblewrap as
//   bwrap --ro-bind /usr /usr --symlink usr/bin /bin ... --ro-bind /etc /etc
//         --ro-bind-try /opt /opt --ro-bind /sys /sys ... --proc /proc
//         --dev /dev --tmpfs /tmp --tmpfs /run --tmpfs $HOME
//         [--ro-bind /proc/sys ...] --tmpfs $XDG_RUNTIME_DIR
//         [--ro-bind WAYLAND-SOCKET] --ro-bind ROOT ROOT ...
//         --bind-fd FD PLACE ... --remount-ro / --unshare-pid --unshare-ipc
//         --unshare-uts [--unshare-net] --new-session --die-with-parent
//         --info-fd N -- GAME
// so the game and every process it starts (its helpers, Xvfb, the WebKit
// spawner with its own bwrap nested inside, WebKit's processes, programs a
// script runs, a script's fork children) see the machine through it:
// - nothing is seen but what is bound: of the user's home and the machine's
//   /tmp and /run nothing shows but the game's places and the sockets bound
//   on purpose (a window's display's); the home folder ($HOME, which WebKit
//   needs) is an empty one of the view's own;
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
// - /dev is a minimal one of the view's own (null, zero, full, random,
//   urandom, tty, its own pseudo-terminals and a private /dev/shm), with
//   the list's device places (GL's render nodes) and the controllers'
//   input devices bound in; no disk, console or sound device;
// - /proc shows the namespace's processes only. Signals, limits
//   (prlimit64), priorities, the scheduler, I/O priorities, tracing and
//   pidfds name no process outside it, the guard included, and when the
//   namespace's first process ends, every process in it ends;
// - System V objects (shared memory, semaphores, message queues) and the
//   host name are the view's own;
// - with a network namespace of its own (ownNetwork()), no socket outside
//   is reached through the loopback or an abstract name: pasta
//   (NetworkRelay.h) keeps the game on the machine's network, and carries
//   its connections to the ports that listen on the machine's loopback;
//   abstract socket names are the namespace's own. Without pasta, or where
//   pasta cannot open the tunnel device (as a user where /dev/net/tun is
//   root's), the game shares the machine's network, and, where it reaches
//   no X display, Landlock keeps it from abstract sockets outside
//   (ProcessSandbox.h; an X client gives up on a display whose abstract
//   socket is refused);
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
// - run as root, the kernel's settings in /proc are read-only (in a user
//   namespace they are the kernel's already);
// - no controlling terminal: TIOCSTI cannot push into the user's;
// - without a display (DISPLAY unset) the game starts Xvfb, whose sockets'
//   folder and keymaps go to the view's own /tmp: nothing is made in the
//   machine's.
// Run as root, bwrap makes the view without a user namespace and the
// game's capabilities stay as they were (the game gives up its own:
// ProcessSandbox.h); as a user it needs user namespaces. Main thread, in
// the guard, before it starts threads.

#include <string>
#include <vector>

class GameView {
public:
    // The view for the places of `writable` (absolute; those missing are
    // left out) and the folders of `readable` (bound read-only where they
    // are, links resolved), with a display of the game's own when
    // `ownDisplay`.
    GameView(const std::vector<std::string>& writable, const std::vector<std::string>& readable, bool ownDisplay);
    ~GameView();
    GameView(const GameView&) = delete;
    GameView& operator=(const GameView&) = delete;

    // bwrap's path; empty (with the reason in `why`) when there is none.
    const std::string& bwrap(std::string* why) const;

    // Whether the view has a network namespace of its own (pasta is there
    // and can open the tunnel device); when not, `why` says why.
    bool ownNetwork(std::string* why) const;
    // pasta's path (empty when the view shares the machine's network).
    const std::string& pasta() const { return _pasta; }

    // bwrap's words that run `program` (a path inside the view) with
    // `arguments` (the first one is the program's name) in the view, and
    // write the namespace's first process's id to the descriptor `infoFd`.
    std::vector<std::string> command(const std::string& program, char** arguments, int infoFd) const;

    // The descriptors the view's places are bound from (closed on exec:
    // the child that runs bwrap keeps them).
    const std::vector<int>& descriptors() const { return _descriptors; }

private:
    // Binds the folder open as `fd` (which the view keeps) writable at
    // `destination`; nothing when `fd` is -1.
    void bindFolder(int fd, const std::string& destination);

    std::string _bwrap;
    std::string _pasta;
    std::string _noNetwork; // why the view shares the machine's network
    std::vector<int> _descriptors;
    std::vector<std::string> _places;
};
