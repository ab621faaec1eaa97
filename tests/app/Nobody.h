#pragma once
// Playing the game as the user "nobody" from a test run as root, so that only
// the game's own confinement keeps it from what root's files would allow.

#include "tests/app/GameRun.h"
#include "tests/support/TempDir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace e2d::test {

// The user a test run as root also plays the game as.
constexpr unsigned kNobody = 65534;
inline const std::string kAsNobody = "setpriv --reuid 65534 --regid 65534 --clear-groups ";

// For a test run as root that plays the game as nobody: makes the test's
// folder reachable, hands `owned` (paths below `base`, made before) and new
// data, caches and home folders below `base` to nobody, and answers the
// words that run a command as nobody with its home there. Empty, with `why`,
// when nobody cannot run the game from here (a build folder under root's own
// home, say).
inline std::string handToNobody(const TempDir& dir, const std::string& base, const std::vector<std::string>& owned,
                                std::string* why)
{
    if (chmod(dir.path().c_str(), 0755) != 0) {
        *why = "the test's folder cannot be opened to nobody";
        return std::string();
    }
    if (runCommand(kAsNobody + "sh -c \"cd '" + dir.path() + "' && exec '" + gameBinary() +
                   "' --help\" > /dev/null 2>&1") != 0) {
        *why = "the user nobody cannot run " + gameBinary() + " in " + dir.path() +
               " (is the build folder where only root can reach it?)";
        return std::string();
    }
    for (const std::string& path : owned) {
        if (lchown(dir.file(base + path).c_str(), kNobody, kNobody) != 0) {
            *why = "cannot hand " + path + " to nobody";
            return std::string();
        }
    }
    for (const char* folder : {"data", "caches", "home"}) {
        const std::string made = dir.file(base + folder);
        if (mkdir(made.c_str(), 0700) != 0 || lchown(made.c_str(), kNobody, kNobody) != 0) {
            *why = std::string("cannot make nobody's ") + folder + " folder";
            return std::string();
        }
    }
    return kAsNobody + "env HOME='" + dir.file(base + "home") + "' XDG_CACHE_HOME='" + dir.file(base + "home") + "' ";
}

} // namespace e2d::test
