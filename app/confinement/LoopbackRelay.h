#pragma once
// Carries the game's connections to the loopback ports it is told about
// (loopbackPorts in GameOptions.h: its servers' URLs and --reach-loopback)
// to the same ports of the machine's loopback, and no others. The view's
// network namespace (GameView.h) has a loopback of its own, where nothing
// of the machine's listens: a short-lived joiner, forked from the guard,
// enters the view's user namespace (as a user) and network namespace,
// makes the listening sockets there (at every address of each port, IPv4
// and IPv6: bwrap brings the loopback up meanwhile) and hands them back
// over a socket pair. The relay, forked from the guard, stays in the machine's
// network namespace: it accepts on those sockets, connects each
// connection to the same loopback address and port of the machine's (a
// connection to another of the view's addresses is reset), and copies the
// bytes both ways. So a port the game was told about answers whether its
// server listens when the game starts or only later (each connection is
// made as it comes; one that finds no server is reset, as a refused one),
// and every other port of the machine's loopback is out of reach (nothing
// listens there in the view). With pasta or without (offline) alike.
//
// The relay keeps no capability and gains none (no_new_privs); it holds
// at most kMostConnections connections (one more is reset) with
// kBufferBytes of each direction's bytes in flight, allocates nothing
// after its fork (its buffers are its own mapping), and ends when the
// guard closes its end of the relay's pipe, or ends however it ends. In
// the guard, on its main thread.

#include "app/confinement/RelayProcess.h"

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

class LoopbackRelay {
public:
    // The most ports, connections at once, and bytes in flight a direction.
    static constexpr size_t kMostPorts = 32;
    static constexpr size_t kMostConnections = 64;
    static constexpr size_t kBufferBytes = 64 * 1024;
    // How long the guard waits for the joiner's sockets.
    static constexpr int kJoinMillis = 5000;

    // Makes the listening sockets at `ports` (the first kMostPorts) in the
    // network namespace of process `pid`, checked against the namespace's
    // number `netns` (bwrap's "net-namespace"; 0: unchecked), and starts the
    // relay. A port whose socket cannot be made is said in one line. Null,
    // with `why`, when none can be.
    static std::unique_ptr<LoopbackRelay> start(pid_t pid, unsigned long long netns, const std::vector<int>& ports,
                                                std::string* why);
    // Ends the relay and waits for it.
    ~LoopbackRelay() = default;

private:
    LoopbackRelay(pid_t relay, int life) : _relay(relay, life) {}

    RelayProcess _relay; // its pipe's end ends the relay
};
