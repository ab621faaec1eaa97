#pragma once
// The game's own temporary folder, in the place of the phone's per-app
// tmp/: made at start inside $TMPDIR (else /tmp), owner-only, named
// "game-" and six random letters; TMPDIR then names it for the game and
// everything it starts, and the game's sandbox allows it rather than the
// shared folder.
//
// The sandbox does not let the game remove the folder itself (that is a
// change in the shared folder): a small process forked with it, before the
// sandbox, removes it when the object goes, or when the game ends in any
// other way (its socket closes). That process confines itself to removing
// the folder and what is in it before it does. It removes what the game
// left at any depth (a walk by descriptors: no path is longer than a
// name, no recursion) and whatever its modes (a folder left without
// reading, writing or searching is opened to its owner first). Make the object before the
// sandbox, on the main thread, before other threads read the environment.

#include <sys/types.h>

#include <string>

class PrivateTemporaryFolder {
public:
    // Seconds the destructor waits for the folder to go.
    static constexpr int kRemoveTimeoutSeconds = 10;

    // Makes the folder and points TMPDIR at it; without it (logged), the
    // path is empty and TMPDIR is left as it was.
    PrivateTemporaryFolder();
    // Has the folder removed, and waits for that.
    ~PrivateTemporaryFolder();
    PrivateTemporaryFolder(const PrivateTemporaryFolder&) = delete;
    PrivateTemporaryFolder& operator=(const PrivateTemporaryFolder&) = delete;

    // Absolute; empty when it could not be made.
    const std::string& path() const { return _path; }

private:
    std::string _path;
    int _remover = -1; // the socket to the remover
    pid_t _removerPid = -1;
};
