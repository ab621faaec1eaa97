// No file of any kind stops the game, through the game executable in its
// view, as the test's user and, run as root, as nobody: a FIFO without a
// writer (opening it would wait for one for good) named as a sprite's
// image, a texture-cache load, a map, a map's tileset image, a TTF font, a
// plist, music, an effect, a sound played with play2d, a movie, and a FIFO
// the script makes itself, is refused with one line naming it; the game
// plays its frames and ends by itself after the last one, with the status 0
// (also with a sound still refused on the audio engine's thread, whose end
// waits on no worker).

#include "tests/app/GameScripts.h"
#include "tests/app/PlayerGameTest.h"

#include <sys/stat.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <string>

namespace e2d {
namespace {

// Seconds after which a game that has not ended is killed: a guard against
// a game that waits for ever (the test then fails), not a measure.
constexpr int kHangSeconds = 180;

// A map of 8 x 8 pixel cells whose tileset's image is the FIFO.
const char* const kMapOfTheFifo =
    "<?xml version=\"1.0\"?><map version=\"1.0\" orientation=\"orthogonal\" width=\"2\" height=\"2\" "
    "tilewidth=\"8\" tileheight=\"8\"><tileset firstgid=\"1\" name=\"t\" tilewidth=\"8\" tileheight=\"8\">"
    "<image source=\"fifo.png\"/></tileset><layer name=\"l\" width=\"2\" height=\"2\"><data>"
    "<tile gid=\"1\"/><tile gid=\"1\"/><tile gid=\"1\"/><tile gid=\"1\"/></data></layer></map>";

class FifoFilesGameTest : public test::PlayerGameTest {
protected:
    void SetUp() override
    {
        PlayerGameTest::SetUp();
        ASSERT_TRUE(test::s_nullAudioOutput);
    }

    // Makes the player's resource root below `base`: Main.lua with `lines`
    // (printing the script's errors and a line a frame around them), the
    // FIFOs and the files that name them, all readable by the player.
    bool prepare(const std::string& base, const std::string& lines)
    {
        if (!makeRoot(base, {{"Main.lua", std::string(test::kErrorsPrinted) + test::kSceneRunning + lines +
                                              test::kFramesPrinted},
                             {"map.tmx", kMapOfTheFifo}})) {
            return false;
        }
        for (const char* name : {"fifo.png", "fifo.tmx", "fifo.ttf", "fifo.plist", "fifo.wav", "fifo.mp4"}) {
            const std::string path = dir.file(base + "root/" + name);
            if (mkfifo(path.c_str(), 0644) != 0 || chmod(path.c_str(), 0644) != 0) {
                return false;
            }
        }
        return true;
    }
};

TEST_F(FifoFilesGameTest, AFifoAnywhereAmongTheGamesFilesIsRefusedAndTheGameEndsByItself)
{
    const struct {
        const char* name;
        std::string lines;  // the script's own
        const char* logged; // the line of the refusal, after the FIFO's path
    } cases[] = {
        {"a sprite's image", "print('sprite made', P.geSprite_create('fifo.png') ~= nil)",
         "fifo.png is not a regular file; not read"},
        {"a texture-cache load", "P.geTextureCache_addImage(P.geTextureCache_getInstance(), 'fifo.png')",
         "fifo.png is not a regular file; not read"},
        {"a map", "print('map made', P.geTiledMap_create('fifo.tmx') ~= nil)",
         "fifo.tmx is not a regular file; not read"},
        {"a map's tileset image", "print('map made', P.geTiledMap_create('map.tmx') ~= nil)",
         "fifo.png is not a regular file; not read"},
        {"a TTF font", "P.geLabel_createWithTTF('fifo.ttf', 'Hi', 24, 0, 0, 0, 0)",
         "fifo.ttf is not a regular file; not read"},
        {"a plist",
         "P.geSpriteFrameCache_addSpriteFrames(P.geSpriteFrameCache_getInstance(), 'fifo.plist')",
         "fifo.plist is not a regular file; not read"},
        {"music",
         "P.geSimpleAudioEngine_playBackgroundMusic(P.geSimpleAudioEngine_getInstance(), 'fifo.wav', true)",
         "fifo.wav: not a regular file"},
        {"an effect", "P.geSimpleAudioEngine_playEffect(P.geSimpleAudioEngine_getInstance(), 'fifo.wav', false, 1, 0, 1)",
         "fifo.wav: not a regular file"},
        {"a sound played with play2d", "P.geAudioEngine_play2d('fifo.wav', false, 1)",
         "fifo.wav: not a regular file"},
        {"a movie",
         "local player = P.geVideoPlayer_create('fifo.mp4')\n"
         "P.geNode_setContentSize(player, 16, 16)\n"
         "P.geNode_addChild(scene, player)\n"
         "P.geVideoPlayer_play(player)",
         "fifo.mp4: not a regular file"},
        {"a FIFO the script makes",
         "local made = P.geFileUtils_getWritablePath(P.geFileUtils_getInstance()) .. 'made.wav'\n"
         "print('made', os.execute(\"mkfifo '\" .. made .. \"'\"))\n"
         "P.geAudioEngine_play2d(made, false, 1)",
         "made.wav: not a regular file"},
    };
    for (const test::Player& player : test::players()) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", played by " + player.name);
            const std::string base = std::string(player.base) + std::to_string(&c - cases) + "/";
            ASSERT_TRUE(prepare(base, c.lines));
            std::string user;
            std::string why;
            if (!preparePlayer({player.name, base.c_str(), player.nobody}, {}, &user, &why)) {
                GTEST_SKIP() << why;
            }
            int status = 0;
            const std::string output = playFrames(user, base, 3, kHangSeconds, &status);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << output;
            EXPECT_NE(output.find("the script ran"), std::string::npos) << output;
            EXPECT_NE(output.find("frame 2\n"), std::string::npos) << output;
            EXPECT_EQ(test::occurrences(output, c.logged), 1u) << output;
            EXPECT_EQ(output.find("lua error"), std::string::npos) << output;
        }
    }
}

} // namespace
} // namespace e2d
