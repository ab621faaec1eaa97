#pragma once
// A fixture for the tests that play the shipped game as each player
// (Players.h), each with its folders below the player's base in the test's
// folder, and watch it while it runs (GameRun.h's startGame).

#include "tests/app/GameRun.h"
#include "tests/app/Nobody.h"
#include "tests/app/OwnHomes.h"
#include "tests/app/Players.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace e2d::test {

class PlayerGameTest : public ::testing::Test {
public:
    void SetUp() override { ASSERT_TRUE(s_ownHomes); }

    // Makes `player`'s folders below its base, with `owned` (paths below the
    // base, made before) handed to nobody when the player is nobody. The
    // words before the game that run it as the player; false (with `why`)
    // when nobody cannot play.
    bool preparePlayer(const Player& player, const std::vector<std::string>& owned, std::string* user, std::string* why)
    {
        game = gameBinary();
        *user = "";
        if (!player.nobody) {
            return true;
        }
        *user = handToNobody(dir, player.base, owned, &game, why);
        return !user->empty();
    }

    // The game with its folders below `base`.
    std::string gameWithFolders(const std::string& base) const
    {
        return game + " --root '" + dir.file(base + "root") + "' --data '" + dir.file(base + "data") +
               "' --caches '" + dir.file(base + "caches") + "'";
    }

    TempDir dir;
    // The game the player runs (preparePlayer).
    std::string game = gameBinary();
};

} // namespace e2d::test
