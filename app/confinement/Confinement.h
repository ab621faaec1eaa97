#pragma once
// The game's confinement, in the place of the phone's app sandbox: what
// holds, and where each guarantee lives. Nothing here is code; the pieces:
//
// - StopGuard.h: the process started as `game`. It makes the game's places
//   (PrivateTemporaryFolder, the caches' folders, the screenshot file),
//   starts the URL helper (engine/platform/linux/DesktopOpener.h) and the
//   sound relay (host/audio/SoundRelayProgram.h) with the user's own
//   environment, and runs the game in its view (GameView.h). It
//   alone keeps the terminal: the game's standard input is /dev/null, and
//   where its output is a terminal the game writes to pipes that the guard
//   copies there, so no script reaches a terminal setting (Ctrl-C stays the
//   guard's, which hands it on). It hands on the stop signals and ends the
//   game, and everything the game started, when it does not end in time.
//   The game starts in a session keyring of its own. Without the view the
//   guard is the game's subreaper: a process the game started that left
//   its parent (a double fork, a setsid child) stays below the guard, which
//   ends every one of them with the game.
// - GameView.h: the view, made by bwrap. Namespaces of the game's own for
//   process ids, System V IPC, the host name and, with pasta, the network;
//   of the machine only what the game needs, read-only (the system, its
//   resource root, its executable's folder), but the game's places; its
//   own /tmp, /run and empty home; the user's run-time folder an empty one
//   of the view's own (a Wayland window's socket alone bound in); no sound
//   server's socket and no sound card; /proc's kernel settings read-only
//   as root (in a user namespace they are already the kernel's); the
//   view's own /dev.
// - host/audio/SoundRing.h, SoundRelay.h: the game's sound leaves its view
//   as samples alone. OpenAL Soft renders through its loopback device into
//   a sealed ring of fixed size (engine/audio/RingOutput.h) that the sound
//   relay, outside, plays through the user's server; the relay takes
//   nothing else from the game, and ends with it. Without the view the
//   game plays through the server itself, as it reaches the rest of the
//   machine.
// - NetworkRelay.h: pasta, which keeps the view's network namespace on the
//   machine's network and its loopback on the machine's listening ports.
// - ProcessSandbox.h: the second layer, the one layer without the view.
//   Landlock confines writes to the places (and scopes signals where the
//   kernel can, and abstract sockets where the view shares the machine's
//   network); the metadata filter (seccomp) refuses metadata changes,
//   io_uring, TIOCSTI and TIOCLINUX, and the keyring calls (keyctl,
//   add_key, request_key); as root the game gives up its capabilities but
//   a few. Without the view the filter also keeps the calls that act on
//   other processes to the game's own.
// - PrivateTemporaryFolder.h: the game's own temporary folder and its
//   remover.
// - PlaceOpener.h: no link is followed inside the game's places, where the
//   game can leave them: the guard makes and opens the places inside
//   others (the caches' Mesa folder) a name at a time with O_NOFOLLOW, refuses one
//   that is a link (one line; the game goes without it), and the view
//   binds the places from those descriptors (--bind-fd); the Landlock
//   rules are opened the same way. The screenshot file is opened with
//   O_NOFOLLOW.
// - WebKit's processes start in WebKit's own sandbox through the spawner
//   (host/webengine/WebProcessSpawner.h), forked before the second layer.
