#pragma once
// What the guard's relays beside the game's view (LoopbackRelay.h,
// NetworkRelay.h) share: the view's namespaces opened for a process of the
// guard's to enter, the start of a process that runs a relay's code or
// program, and a relay's process ended with the relay. In the guard, on
// its main thread; settleRelayProcess in a process just forked from it.

#include <sys/types.h>

#include <string>

// Opens the network namespace of the process `pid` (the view's first),
// checked against the namespace's number `netns` (bwrap's "net-namespace";
// 0: unchecked), in `network`; and in `user` the user namespace the network
// namespace belongs to, which is to be entered first, where it is not the
// guard's own (-1 else: run as root the guard enters the network namespace
// as it is). False, with `why` and nothing left open, when the
// network namespace cannot be opened or is no longer the view's.
bool openViewNamespaces(pid_t pid, unsigned long long netns, int* network, int* user, std::string* why);

// In a process just forked from `parent` (only calls that are safe after a
// fork): it dies with its parent (SIGKILL, however the parent ends), takes
// every signal at its default with none blocked, as a program expects
// them, and has `quiet` (/dev/null) as its standard input, output and
// error. False when the parent has gone already.
bool settleRelayProcess(pid_t parent, int quiet);

// A relay's process, which ends once the guard closes its end of the
// process's pipe (or the guard ends): ending it closes that end and waits
// for the process, killing it when it has not ended within two seconds.
class RelayProcess {
public:
    // The process `pid`, and the guard's end `life` of its pipe.
    RelayProcess(pid_t pid, int life) : _pid(pid), _life(life) {}
    ~RelayProcess();
    RelayProcess(const RelayProcess&) = delete;
    RelayProcess& operator=(const RelayProcess&) = delete;

private:
    pid_t _pid;
    int _life;
};
