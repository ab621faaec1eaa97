#pragma once
// A run of the game that is given no --caches still keeps the SDK's files in
// a folder of the tests' own, never in the user's: the cache home is set
// once for the whole test program, before its tests run, and inherited by
// the games they start.

#include "tests/support/TempDir.h"

#include <cstdlib>

namespace e2d::test {

inline const bool s_ownCacheHome = [] {
    static TempDir home;
    setenv("XDG_CACHE_HOME", home.file("").c_str(), 1);
    return true;
}();

} // namespace e2d::test
