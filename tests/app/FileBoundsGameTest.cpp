// No file of the game's holds more memory than its kind may have, through
// the game executable in its view, as the test's user and, run as root, as
// nobody: sprite frames and particles read from /proc/self/pagemap (which
// says it is empty and never ends), from a link to it and from a file a
// child process keeps appending to, and a sprite's image, a TTF label's
// font, a tile map and an editor scene read from sparse files of gigabytes
// the script made, each end with the reader's failure and its line naming
// the file (and the bound); so do packed files that inflate to gigabytes
// from a few megabytes (bombs the test made): a zipped data file whose
// entry claims 4 GB, one whose entry claims a megabyte and packs 4 GB, and
// a sprite's gzip'd image; the game plays its frames and ends by itself
// with the status 0, and its peak resident memory (VmHWM, which the script
// reads from /proc/self/status: the game's own process, not its guard's
// nor the view's) stays under 600 MB.

#include "tests/app/GameScripts.h"
#include "tests/app/PlayerGameTest.h"
#include "tests/support/TempDir.h"
#include "tests/support/ZipBombs.h"

#include <sys/wait.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace e2d {
namespace {

using test::readText;

// Seconds after which a game that has not ended is killed: a guard against
// a game that reads for ever (the test then fails), not a measure.
constexpr int kHangSeconds = 180;
// The most the game may hold at its peak, in kB.
constexpr long kMostResidentKb = 600 * 1024;

// The script's tools: sparse files and links in the writable folder, a
// child that appends to a file (started in the background; it has written
// when the call returns), the peak resident memory, which every frame
// prints after its number; each row runs in a pcall of its own, after a
// line naming it.
const char* const kTools = R"(
local w = P.geFileUtils_getWritablePath(P.geFileUtils_getInstance())
local function sparse(name, gigabytes)
  local f = assert(io.open(w .. name, 'wb'))
  assert(f:seek('set', gigabytes * 2^30))
  assert(f:write('x'))
  f:close()
  return w .. name
end
local function linked(name, target)
  os.execute("ln -s '" .. target .. "' '" .. w .. name .. "'")
  return w .. name
end
local function appended(name)
  local path = w .. name
  os.execute("(yes 'an appended line' | head -c 40000000) >> '" .. path .. "' 2>/dev/null </dev/null & " ..
             "while [ ! -s '" .. path .. "' ]; do sleep 0.01; done")
  return path
end
local function peak()
  local f = io.open('/proc/self/status')
  local text = f and f:read('*a') or ''
  if f then f:close() end
  return text:match('VmHWM:%s*(%d+)') or 'unknown'
end
function frameNote() return ' peak ' .. peak() .. ' kB' end
local function row(name, read)
  print('row: ' .. name) io.stdout:flush()
  local ok, message = pcall(read)
  if not ok then print('lua error: ' .. tostring(message)) end
end
local frames = P.geSpriteFrameCache_getInstance()
)";

// The largest peak the frames printed, in kB; -1 when none did.
long largestPeak(const std::string& output)
{
    long largest = -1;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        const size_t at = line.find(" peak ");
        long kb = 0;
        if (line.rfind("frame ", 0) == 0 && at != std::string::npos &&
            std::sscanf(line.c_str() + at, " peak %ld kB", &kb) == 1) {
            largest = std::max(largest, kb);
        }
    }
    return largest;
}

// What the game wrote while the row `name` ran: from its line to the next
// row's (or the end of the script).
std::string rowOutput(const std::string& output, const std::string& name)
{
    const std::string heading = "row: " + name + "\n";
    const size_t from = output.find(heading);
    if (from == std::string::npos) {
        return std::string();
    }
    const size_t to = std::min(output.find("row: ", from + heading.size()), output.find("the script ran", from));
    return output.substr(from + heading.size(), to == std::string::npos ? std::string::npos : to - from - heading.size());
}

class FileBoundsGameTest : public test::PlayerGameTest {
protected:
    void SetUp() override
    {
        PlayerGameTest::SetUp();
        ASSERT_TRUE(test::s_nullAudioOutput);
    }
};

TEST_F(FileBoundsGameTest, FilesPastTheirReadersBoundsAreRefusedAndTheGameEndsWithinItsMemory)
{
    const struct {
        const char* name;
        const char* read; // the row's Lua
        // The reader's line: one of these stands in the output exactly once.
        std::vector<std::string> logged;
    } rows[] = {
        {"sprite frames from /proc/self/pagemap",
         "P.geSpriteFrameCache_addSpriteFrames(frames, '/proc/self/pagemap')",
         {"/proc/self/pagemap is larger than 33554432 bytes; not read"}},
        {"sprite frames from a link to /proc/self/pagemap",
         "P.geSpriteFrameCache_addSpriteFrames(frames, linked('frames.plist', '/proc/self/pagemap'))",
         {"frames.plist is larger than 33554432 bytes; not read"}},
        // Read past the bound, or to an end met while the child still
        // appends: which, the pace of the two processes decides.
        {"sprite frames from a file a child appends to",
         "P.geSpriteFrameCache_addSpriteFrames(frames, appended('growing-frames.plist'))",
         {"growing-frames.plist is larger than 33554432 bytes; not read",
          "growing-frames.plist is not a property list"}},
        {"particles from /proc/self/pagemap", "P.geParticle_create('/proc/self/pagemap')",
         {"/proc/self/pagemap is larger than 33554432 bytes; not read"}},
        {"particles from a link to /proc/self/pagemap",
         "P.geParticle_create(linked('particles.plist', '/proc/self/pagemap'))",
         {"particles.plist is larger than 33554432 bytes; not read"}},
        {"particles from a file a child appends to", "P.geParticle_create(appended('growing-particles.plist'))",
         {"growing-particles.plist is larger than 33554432 bytes; not read",
          "growing-particles.plist is not a property list"}},
        {"a sprite's image, a sparse file of 8 GB", "P.geSprite_create(sparse('big.png', 8))",
         {"big.png is larger than 269484032 bytes; not read"}},
        {"a TTF label's font, a sparse file of 4 GB",
         "P.geLabel_createWithTTF(sparse('big.ttf', 4), 'Hi', 24, 0, 0, 0, 0)",
         {"big.ttf is larger than 67108864 bytes; not read"}},
        {"a tile map, a sparse file of 8 GB", "P.geTiledMap_create(sparse('big.tmx', 8))",
         {"big.tmx is larger than 33554432 bytes; not read"}},
        {"an editor scene, a sparse file of 4 GB", "P.geNode_createFromCSFile(sparse('big.csb', 4))",
         {"big.csb is larger than 67108864 bytes; not read"}},
        {"a zipped data file whose entry claims 4 GB",
         "P.geFileUtils_getFileData(P.geFileUtils_getInstance(), 'claims-4-GB.dat')",
         {"/claims-4-GB.dat is larger than 67108864 bytes; not read"}},
        {"a zipped data file whose entry claims a MB and packs 4 GB",
         "P.geFileUtils_getFileData(P.geFileUtils_getInstance(), 'packs-4-GB.dat')", {"unzReadCurrentFile failed"}},
        {"a sprite's image, gzip'd 4 GB", "P.geSprite_create('bomb.png')",
         {"/bomb.png inflates to more than 269484032 bytes; not read"}},
    };
    // The packed files those rows read, in the game's resource root: a few
    // megabytes each.
    test::TempDir made;
    constexpr uint64_t kFourGiB = uint64_t(4) << 30;
    ASSERT_TRUE(test::writeZipOfZeros(made.file("claims.zip"), "bomb.bin", 1, kFourGiB));
    ASSERT_TRUE(test::writeZipOfZeros(made.file("packs.zip"), "bomb.bin", 4096, test::kMebibyte));
    std::string lines = std::string(test::kErrorsPrinted) + test::kSceneRunning + kTools;
    for (const auto& r : rows) {
        lines += std::string("row([[") + r.name + "]], function() " + r.read + " end)\n";
    }
    lines += test::kFramesPrinted;
    const std::vector<std::pair<std::string, std::string>> files = {
        {"Main.lua", lines},
        {"claims-4-GB.dat", readText(made.file("claims.zip"))},
        {"packs-4-GB.dat", readText(made.file("packs.zip"))},
        {"bomb.png", test::gzippedZeros(4096)},
    };

    for (const test::Player& player : test::players()) {
        SCOPED_TRACE(std::string("played by ") + player.name);
        ASSERT_TRUE(makeRoot(player.base, files));
        std::string user;
        std::string why;
        if (!preparePlayer(player, {}, &user, &why)) {
            GTEST_SKIP() << why;
        }
        int status = 0;
        const std::string output = playFrames(user, player.base, 3, kHangSeconds, &status);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << output;
        EXPECT_NE(output.find("the script ran"), std::string::npos) << output;
        EXPECT_NE(output.find("frame 3 "), std::string::npos) << output;
        EXPECT_EQ(output.find("lua error"), std::string::npos) << output;
        for (const auto& r : rows) {
            const std::string said = rowOutput(output, r.name);
            size_t seen = 0;
            for (const std::string& line : r.logged) {
                seen += test::occurrences(said, line);
            }
            EXPECT_EQ(seen, 1u) << r.name << "\n" << output;
        }
        const long peak = largestPeak(output);
        EXPECT_GT(peak, 0) << output;
        EXPECT_LT(peak, kMostResidentKb) << output;
    }
}

} // namespace
} // namespace e2d
