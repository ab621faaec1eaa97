#pragma once
// VirtualDisplay: an X server of our own without a screen (Xvfb), for the
// browser engine when the game runs without a display. It takes the first
// free display number (Xvfb -displayfd), listens on the local sockets only
// (its file and the abstract one that keeps servers apart; no TCP), lets in
// only clients that show its cookie (a
// fresh MIT-MAGIC-COOKIE-1 in an owner-only authority file: XAUTHORITY for
// the clients), and ends with the process that started it, however that
// ends (the parent-death signal), or when the object goes. Main thread.

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

namespace host {
namespace web {

class VirtualDisplay {
public:
    // Seconds Xvfb has to report its display.
    static constexpr int kStartTimeoutSeconds = 30;

    // A running server that takes the clients of the authority file
    // `authority` (written anew, owner-only), or null with a log line (no
    // Xvfb, or it or the file failed).
    // Started through the launcher when one runs (the same `authority`).
    static std::unique_ptr<VirtualDisplay> start(const std::string& authority);
    // Forks the launcher that starts the server for start() later, outside
    // the file confinement the game is about to enter: run as a user, Xvfb
    // compiles its keymap into the shared /tmp, which the confinement
    // closes. The launcher starts one server, with the words fixed here and
    // the cookie file `authority`, whatever reaches its socket; it ends with
    // the game and the server with it. Call before the confinement, before
    // the game starts threads of its own (the launcher allocates nothing).
    // False when there is no Xvfb or it cannot be forked (start() then forks
    // the server itself).
    static bool startLauncher(const std::string& authority);
    // Whether the game runs in its view (its /tmp and, unless it shares the
    // machine's network, its abstract socket names its own): the server
    // then listens on its socket file alone (-nolisten local: no abstract
    // name), at a display number locked with a lock file in /tmp (its
    // socket file alone keeps no other server off the number) whose
    // abstract name no server holds (freeDisplayNumber), from `first` on:
    // where the game shares the machine's network, Landlock refuses the
    // abstract sockets made outside it, and an X client falls back to the
    // socket file only where the abstract name is missing. Else (the
    // default) it listens on both, the abstract name keeping servers apart.
    // Before startLauncher() or start().
    static void setNamesInside(bool inside, long first = 0);
    // Ends the server and waits for it.
    ~VirtualDisplay();
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    // ":N", what DISPLAY names.
    const std::string& name() const { return _name; }
    pid_t pid() const { return _pid; }

private:
    static std::unique_ptr<VirtualDisplay> startThroughLauncher(const std::string& server);
    VirtualDisplay(pid_t pid, std::string name) : _pid(pid), _name(std::move(name)) {}

    pid_t _pid;
    std::string _name;
};

// Writes a new random cookie for every display into the X authority file
// `path` (owner-only); false (logged) when it cannot.
bool writeAuthorityFile(const std::string& path);
// The first display number the game takes where its view shares the
// machine's network: far from those X servers take on the machine (from 0
// up), which would hold its abstract name once they start.
constexpr long kSharedDisplayFirst = 1000;
// The first display number from `first` on whose abstract socket name
// (@/tmp/.X11-unix/X<N>) no server listens at; -1 when none is. Allocates
// nothing (safe after a fork).
long freeDisplayNumber(long first);
// An X authority record for any address and display holding the cookie
// that the authority file `file` (at most 1 MB) keeps for the local display
// `number` (its MIT-MAGIC-COOKIE-1, as an X client picks it: a record of
// this host or of any, for that display or for any); empty when it keeps
// none.
std::string cookieRecordFor(const std::string& file, const std::string& number);
// The full path of `program` found through PATH; empty when none.
std::string findProgram(const std::string& program);
// Whether a game here reaches an X display: the user's (DISPLAY), or a
// virtual one it can start (Xvfb on PATH).
bool reachesXDisplay();
// Pointers to `words`, ending with null, for exec (valid while `words` is
// unchanged).
std::vector<char*> argumentsOf(std::vector<std::string>& words);

} // namespace web
} // namespace host
