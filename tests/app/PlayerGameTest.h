#pragma once
// A fixture for the tests that play the shipped game as each player
// (Players.h), each with its folders below the player's base in the test's
// folder, and watch it while it runs (GameRun.h's startGame).

#include "tests/app/GameRun.h"
#include "tests/app/Nobody.h"
#include "tests/app/OwnHomes.h"
#include "tests/app/Players.h"
#include "tests/support/TempDir.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <utility>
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

    // Makes the resource root `base`root/ in the test's folder, it and the
    // folders on its way there open to every player, with `files` (a name
    // in it and its bytes) readable by all. False when a step fails.
    bool makeRoot(const std::string& base, const std::vector<std::pair<std::string, std::string>>& files)
    {
        const std::string root = dir.file(base + "root");
        std::error_code error;
        std::filesystem::create_directories(root, error);
        for (std::string folder = root; folder.size() > dir.path().size();
             folder = std::filesystem::path(folder).parent_path().string()) {
            chmod(folder.c_str(), 0755);
        }
        if (error) {
            return false;
        }
        for (const auto& [name, bytes] : files) {
            if (!dir.write(base + "root/" + name, bytes) || chmod((root + "/" + name).c_str(), 0644) != 0) {
                return false;
            }
        }
        return true;
    }

    // The game with its folders below `base`.
    std::string gameWithFolders(const std::string& base) const
    {
        return game + " --root '" + dir.file(base + "root") + "' --data '" + dir.file(base + "data") +
               "' --caches '" + dir.file(base + "caches") + "'";
    }

    // Plays the game with its folders below `base`, headless, for `frames`
    // frames, run by the words `user` (preparePlayer), its output in
    // `base`log.txt; answers the output, and how it ended in `status`
    // (waitForEnd's: killed after `hangSeconds`).
    std::string playFrames(const std::string& user, const std::string& base, int frames, int hangSeconds,
                           int* status) const
    {
        const std::string log = dir.file(base + "log.txt");
        const pid_t pid =
            startGame(user + gameWithFolders(base) + " --headless --frames " + std::to_string(frames), log);
        *status = waitForEnd(pid, hangSeconds);
        return readText(log);
    }

    TempDir dir;
    // The game the player runs (preparePlayer).
    std::string game = gameBinary();
};

} // namespace e2d::test
