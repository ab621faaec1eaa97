#pragma once
// Keeps the game's view (GameView.h), which has a network namespace of its
// own, on the machine's network through pasta (the passt package): pasta
// gives the namespace a tunnel device with the machine's addresses and
// routes, and carries its connections out through the machine's sockets.
// Of the machine's loopback it reaches nothing through pasta (-T none) but
// the name resolver's port where /etc/resolv.conf names a resolver there
// (-U 53): the ports the game is told about are LoopbackRelay's. Nothing
// listens in the namespace for the machine (-t none -u none).
//
// Run as root, pasta stays root (it could not enter the namespace, which
// belongs to the machine's user namespace, as the user nobody it would
// otherwise change to), keeping only the capabilities it enters
// namespaces and binds ports with, inside its own sandbox (its mount
// namespace and seccomp filter); as a user it enters the view's user
// namespace. A small keeper process, forked from the guard, starts pasta
// and ends it when the guard closes its end or ends, however it ends.
// In the guard, on its main thread.

#include "app/confinement/RelayProcess.h"

#include <sys/types.h>

#include <memory>
#include <string>

class NetworkRelay {
public:
    // Starts `pasta` for the network namespace (and, when it has one of its
    // own, the user namespace) of the process `pid`, checked against the
    // namespace's number `netns` (bwrap's "net-namespace"; 0: unchecked).
    // pasta writes its process id on `ready` (a pipe's writing end, which
    // this closes) once it has set the namespace up; a pasta that fails
    // closes it with nothing written. Null, with `why`, when it cannot be
    // started (`ready` is closed then too).
    static std::unique_ptr<NetworkRelay> start(const std::string& pasta, pid_t pid, unsigned long long netns,
                                               int ready, std::string* why);
    // Ends pasta and waits for the keeper.
    ~NetworkRelay() = default;

private:
    NetworkRelay(pid_t keeper, int life) : _keeper(keeper, life) {}

    RelayProcess _keeper; // its pipe's end ends pasta
};
