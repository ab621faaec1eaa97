#pragma once
// A run of the game that is given no --data or --caches still keeps its
// writable folder and the SDK's files in folders of the tests' own, never in
// the user's (root's home, on a machine running the tests as root): the data
// and cache homes are set once for the whole test program, before its tests
// run, and inherited by the games they start.

#include "tests/support/TempDir.h"

#include <sys/stat.h>

#include <cstdlib>

namespace e2d::test {

inline const bool s_ownHomes = [] {
    static TempDir cacheHome;
    static TempDir dataHome;
    setenv("XDG_CACHE_HOME", cacheHome.file("").c_str(), 1);
    // Games the tests play as nobody pass through it too: WebKit's sandbox
    // binds its fonts/ folder where it is, and a folder nobody may not
    // enter fails its bind, where a missing one is left out.
    chmod(dataHome.path().c_str(), 0711);
    setenv("XDG_DATA_HOME", dataHome.file("").c_str(), 1);
    return true;
}();

} // namespace e2d::test
