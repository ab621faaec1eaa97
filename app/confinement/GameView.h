#pragma once
// The view of the machine the game runs in: everything read-only but the
// game's own places, in process-id, System V IPC and host-name namespaces
// and a session of its own. The stop guard (StopGuard.h) starts the game
// through bubblewrap as
//   bwrap --ro-bind / / --dev /dev --proc /proc [--ro-bind /proc/sys ...]
//         --tmpfs $XDG_RUNTIME_DIR [--ro-bind SOUND-SOCKET ...]
//         --bind-fd FD PLACE ... --unshare-pid --unshare-ipc --unshare-uts
//         --new-session --die-with-parent --info-fd N -- GAME
// so the game and every process it starts (its helpers, Xvfb, the WebKit
// spawner with its own bwrap nested inside, WebKit's processes, programs a
// script runs, a script's fork children) see the machine through it:
// - a read-only bind refuses every change in the kernel (content, modes,
//   owners, times, extended attributes, inode flags and versions, through
//   any path, link or descriptor, io_uring's too) but in the places bound
//   writable: sandboxWritablePaths' list (ProcessSandbox.h), the one list
//   of the game's places, as the guard made it. A place inside another one
//   (as written, or once its links are resolved) is not bound again: a
//   link the game left there in an earlier run would lead the bind out.
//   Each place is bound from the descriptor it was opened as (bwrap's
//   --bind-fd), reached without following a link inside the places
//   (PlaceOpener.h): nothing is looked up by name again;
// - /dev is a minimal one of the view's own (null, zero, full, random,
//   urandom, tty, its own pseudo-terminals and a private /dev/shm), with
//   the list's device places (GL's render nodes, the sound devices) and
//   the controllers' input devices bound in; no disk or console device;
// - /proc shows the namespace's processes only. Signals, limits
//   (prlimit64), priorities, the scheduler, I/O priorities, tracing and
//   pidfds name no process outside it, the guard included, and when the
//   namespace's first process ends, every process in it ends;
// - System V objects (shared memory, semaphores, message queues) and the
//   host name are the view's own;
// - the user's run-time folder is an empty one of the view's own, with
//   the sound servers' sockets (and a Wayland window's) bound read-only;
// - run as root, the kernel's settings in /proc are read-only (in a user
//   namespace they are the kernel's already);
// - no controlling terminal: TIOCSTI cannot push into the user's;
// - without a display (DISPLAY unset) the game starts Xvfb, which makes its
//   socket in /tmp/.X11-unix and compiles its keymap into /var/lib/xkb
//   (/tmp for a user): where Xvfb is installed, two folders of the game's
//   (in its temporary folder, else in its caches folder) are bound there
//   (the sockets' folder is made on the machine when missing, open to all
//   and sticky, as Xvfb itself makes it; a link there is refused, and the
//   display then has no sockets' folder). Those folders are made inside the
//   places without following a link.
//   Outside the view the display is reached through its abstract socket,
//   which its cookie guards.
// Run as root, bwrap makes the view without a user namespace and the
// game's capabilities stay as they were (the game gives up its own:
// ProcessSandbox.h); as a user it needs user namespaces. Main thread, in
// the guard, before it starts threads.

#include <string>
#include <vector>

class GameView {
public:
    // The view for the places of `writable` (absolute; those missing are
    // left out), with the virtual display's folders made in `displayFolder`
    // (one of the places) when `ownDisplay`.
    GameView(const std::vector<std::string>& writable, const std::string& displayFolder, bool ownDisplay);
    ~GameView();
    GameView(const GameView&) = delete;
    GameView& operator=(const GameView&) = delete;

    // bwrap's path; empty (with the reason in `why`) when there is none.
    const std::string& bwrap(std::string* why) const;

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
    std::vector<int> _descriptors;
    std::vector<std::string> _places;
};
