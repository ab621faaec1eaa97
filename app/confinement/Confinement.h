#pragma once
// The game's confinement, in the place of the phone's app sandbox: what
// holds, and where each guarantee lives. Nothing here is code; the pieces:
//
// - StopGuard.h: the process started as `game`. It first closes every
//   descriptor it was started with but the standard ones, makes the
//   game's places (PrivateTemporaryFolder, the caches' folders, the
//   screenshot file), resolves its folders (--root and the places) before
//   the view is made, starts the URL helper
//   (engine/platform/linux/DesktopOpener.h) and the sound relay
//   (host/audio/SoundRelayProgram.h) with the user's own environment, and
//   runs the game in its view (GameView.h). It alone keeps the terminal:
//   the game's standard input is /dev/null, and where its output is a
//   terminal the game writes to pipes that the guard
//   copies there, so no script reaches a terminal setting (Ctrl-C stays the
//   guard's, which hands it on). It hands on the stop signals and ends the
//   game, and everything the game started, when it does not end in time.
//   The game starts in a session keyring of its own. Without the view the
//   guard is the game's subreaper: a process the game started that left
//   its parent (a double fork, a setsid child) stays below the guard, which
//   ends every one of them with the game.
// - GameView.h: the view, made by bwrap. Namespaces of the game's own for
//   users, process ids, System V IPC, the host name and the network (but
//   with --share-network); of the machine only what the game needs,
//   read-only (the system, its resource root, its executable's folder), but
//   the game's places; an /etc of its own (OwnSettings.h: what every user
//   may read there, as it was at the start); its own /tmp, /run and empty
//   home; the user's run-time folder an empty one of the view's own (a
//   Wayland window's socket alone bound in); no sound server's socket and
//   no sound card; the view's own /dev. No process in the view holds a
//   capability, as root neither.
// - ViewIdentity.h: a game started as root is an ordinary user in its view
//   and on the machine, a user of its own for the run (GameUser.h: held by
//   no other process, shared with no other game, never 65534), its places
//   shown to it through id-mapped mounts: it reads no more than an
//   ordinary user would, and no process outside its tree but root's
//   reaches its processes, namespaces or places.
// - host/audio/SoundRing.h, SoundRelay.h: the game's sound leaves its view
//   as samples alone. OpenAL Soft renders through its loopback device into
//   a sealed ring of fixed size (engine/audio/RingOutput.h) that the sound
//   relay, outside, plays through the user's server; the relay takes
//   nothing else from the game, and ends with it. Without the view the
//   game plays through the server itself, as it reaches the rest of the
//   machine.
// - NetworkRelay.h: pasta, which keeps the view's network namespace on the
//   machine's network; where it cannot start (missing, or /dev/net/tun
//   closed to the user) the game runs offline, with one line.
// - LoopbackRelay.h: of the machine's loopback the game reaches only the
//   ports it is told about (its servers' URLs, --reach-loopback), with
//   pasta or offline, also where their server starts after the game.
// - ProcessSandbox.h: the second layer, the one layer without the view.
//   Landlock confines writes to the places (and scopes signals where the
//   kernel can, and abstract sockets where the game shares the machine's
//   network: with --share-network always; without the view where it
//   reaches no X display); the metadata filter (seccomp) refuses metadata
//   changes, set-id bits at a file's making, user namespaces (so no
//   process of the game's gains a capability in one of its own), socket
//   families the game has no use for (vsock among them), io_uring,
//   TIOCSTI and TIOCLINUX, the keyring calls (keyctl, add_key,
//   request_key) and files by handle (open_by_handle_at,
//   name_to_handle_at); run as root, the game gives up every capability.
//   Without the view the filter also keeps the calls that act on other
//   processes to the game's own.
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
//
// What holds, as root and as a user:
// - with pasta: the game reaches the network as the machine does, and of
//   the machine's loopback the ports it is told about (and the resolver's,
//   where /etc/resolv.conf names one there); abstract socket names are its
//   own;
// - without pasta: the same, offline;
// - with --share-network: the machine's network and every port of its
//   loopback; it connects to no abstract socket made outside its
//   confinement (Landlock, version 6: Linux 6.12 and later), but may take
//   an abstract name no one holds yet;
// - without the view (no bwrap, user namespaces refused): Landlock, the
//   filter and the guard alone, sharing the machine's network.
