#pragma once
// Who a confinement test plays the game as, and the decoy processes it
// aims at: the test's own user, and, run as root, also the user nobody
// (Nobody.h), each in folders of their own.

#include "tests/app/Nobody.h"

#include <grp.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <vector>

namespace e2d::test {

struct Player {
    const char* name;
    const char* base; // the player's folders: below this in the test's folder
    bool nobody;
};

inline std::vector<Player> players()
{
    std::vector<Player> all = {{"the test's user", "own/", false}};
    if (geteuid() == 0) {
        all.push_back({"nobody", "nobody/", true});
    }
    return all;
}

// A process of the test's user (or, run as root, of `uid`) that sleeps
// until it is signalled; the test reaps it. It has no capabilities, as a
// user's process (the kernel keeps a process without them from changing
// the priority of one with more).
inline pid_t startDecoyProcess(int uid)
{
    const pid_t pid = fork();
    if (pid == 0) {
        for (int capability = 0; capability < 64; ++capability) {
            prctl(PR_CAPBSET_DROP, capability, 0, 0, 0); // none for a user: it has none to drop
        }
        const bool becameUser =
            uid < 0 || (setgroups(0, nullptr) == 0 && setresgid(uid, uid, uid) == 0 && setresuid(uid, uid, uid) == 0);
        if (!becameUser) {
            _exit(100);
        }
        execlp("sleep", "sleep", "600", static_cast<char*>(nullptr));
        _exit(127);
    }
    return pid;
}

} // namespace e2d::test
