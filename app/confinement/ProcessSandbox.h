#pragma once
// The game's own sandbox, in the place of the phone's app sandbox: once the
// game knows its folders it gives up, with Landlock (the kernel's
// unprivileged sandbox), the right to change the file system anywhere else.
// Scripts write through lib2d, but also through io, os and ffi; from then on
// none of them (nor any library, nor any process the game starts, which
// inherit the sandbox) can create, write, truncate, rename, link or remove
// anything outside the allowed places. Reading stays open everywhere. URLs
// open outside it: DesktopOpener's helper process starts before it. Where
// Landlock scopes signals (version 6), neither can they signal a process
// outside the sandbox: not the helpers started before it (which end on
// their own when the game's end closes their sockets), nor any other.
//
// Landlock has no rights for a file's metadata: a second layer, a seccomp
// filter (refuseMetadataChanges, made with libseccomp), refuses the calls
// that change modes, owners, times, extended attributes and inode flags
// everywhere, since the game makes its files with their modes and never
// changes them later, set-id bits at a file's making, user namespaces,
// the socket families the game has no use for (vsock among them),
// io_uring, whose operations seccomp never sees, and
// files by handle (open_by_handle_at, name_to_handle_at), which reach a
// whole file system past every mount; and run as root, the game gives up
// every capability (dropCapabilities).
//
// The game runs in a read-only view of the machine that leaves the same
// places writable (GameView.h): there this is a second layer, and the one
// layer where the view cannot be made.
//
// The allowed places are one list, sandboxWritablePaths(): add a place there.
// On a kernel without Landlock one line says so and the game runs
// unconfined; an older Landlock confines what it knows of (a line says when
// signals are not scoped).

#include <linux/filter.h>

#include <string>
#include <vector>


// What stays writable: the writable folder and the caches folder (as set
// before the call), `temporaryFolder` (the game's private one,
// PrivateTemporaryFolder; none when empty), and what the libraries write
// (device files for GL, sound and shared memory, the font and shader caches,
// the sound server's runtime folder, OpenAL Soft's log and wave output
// files). Neither the screenshot file (opened before: openScreenshotFile)
// nor the X display sockets and keymaps (the virtual display starts outside:
// WebPages.h) are among them. Absolute paths; places that may not exist are
// included, but a place inside another one that is reached only through a
// link is left out.
std::vector<std::string> sandboxWritablePaths(const std::string& temporaryFolder);

// Makes the folders the libraries' caches go to, which they could not make
// once the sandbox holds: Mesa's shader cache (MESA_SHADER_CACHE_DIR, set to
// "Mesa" in the caches folder when unset) and fontconfig's cache. Inside
// the caches folder no link is followed (PlaceOpener.h): a folder reached
// through one is not made, and `log` says so. Call before
// sandboxWritablePaths().
void prepareLibraryCaches(bool log);

// Confines every later write of this process and its children to `paths`
// (a folder with everything below it, or a single file); paths that do not
// exist are skipped. Where the kernel can, their signals are confined to
// the same domain; one line says when they are not. With
// `scopeAbstractSockets`, where the kernel can (Landlock version 6), they
// connect to no abstract Unix socket made outside the domain either (one
// line says when they can). False (with one line on standard error) when
// the kernel has no Landlock or the sandbox cannot be set up: the process
// then goes on unconfined.
bool confineFileWrites(const std::vector<std::string>& paths, bool scopeAbstractSockets);

// Confines every later write of this process to `folder`, everything in it
// and removing it (and other empty folders beside it): for removing a folder
// whose content others wrote. False (with one line) as confineFileWrites.
bool confineToRemoving(const std::string& folder);

// Refuses, from now on in this process and its children, every call that
// changes a file's mode, owner, times, extended attributes, inode flags or
// version (chmod, chown, utimensat, setxattr, file_setattr and their kin,
// on paths and on descriptors alike, and the ioctls FS_IOC_SETFLAGS,
// FS_IOC_FSSETXATTR and FS_IOC_SETVERSION), a file made with a set-id bit
// (open, openat, creat, mkdir, mkdirat, mknod, mknodat whose mode holds
// 06000), a user namespace (unshare and clone with CLONE_NEWUSER), leases
// (F_SETLEASE), the terminal's TIOCSTI and TIOCLINUX, the keyrings
// (keyctl, add_key, request_key) and files by handle (open_by_handle_at,
// name_to_handle_at), with EPERM, every system call of another
// architecture's table with EPERM; socket families other than Unix, IPv4,
// IPv6 and netlink with EAFNOSUPPORT; and io_uring, openat2 and clone3
// (whose arguments lie where the filter cannot read them) with ENOSYS, as
// a kernel without them (libc falls back to openat and clone): `program`
// is metadataFilter()'s. False (with one line on standard error) when the
// filter cannot be installed (or `program` is empty: it could not be
// made).
bool refuseMetadataChanges(const std::vector<sock_filter>& program);
// That filter's program (also for processes started outside this one's
// filter); empty (logged) when it cannot be made. With `ownProcessOnly`
// (for a game outside a process-id namespace of its own: StopGuard.h) it
// also refuses with EPERM the calls that act on another process by its id
// (prlimit64, setpriority, sched_setscheduler, sched_setparam,
// sched_setattr, sched_setaffinity, ioprio_set) unless the id is 0 or this
// process's own: not its threads', nor its children's, whose own calls may
// name only 0; and setpriority and ioprio_set for a group or a user.
std::vector<sock_filter> metadataFilter(bool ownProcessOnly = false);

// Gives up every capability: effective, permitted, inheritable, ambient,
// and the bounding set, so no program this process starts gets one back.
// (In its view the game holds none from the start: GameView.h.)
void dropCapabilities();
