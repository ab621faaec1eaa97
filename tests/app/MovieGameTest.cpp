// Movies in games of the test's own, through the game executable's headless
// screenshots and output: a playing movie lies over a layer of higher z
// (the movie's view lies over the GL view), and a full-screen movie added
// after a page covers the page; players scaled by -1 show their pictures
// mirrored or flipped, and turned players their whole pictures turned with
// them; the driver compiles the code for movie pictures only in a game that
// makes a player; a player removed in its "completed" handler
// reports nothing more; a script whose "playing" handler stops the player
// and whose "stopped" handler plays it again ends with a script error, not
// a crash, and so does one whose logError plays the movie again, under a
// 2 MB stack; a movie whose extra track claims ten million samples, a FIFO
// and a missing file are refused, each with a log line naming the file;
// four players of each movie that hides or multiplies such a claim, or
// whose Matroska block laces pictures its reader makes into gigabytes, are
// refused, each with a line naming the file, and the game's process tree
// stays small;
// movies whose streams claim more than their containers (Theora headers
// of a huge size, 255-channel Opus tracks, sound at 192 MHz) are refused
// with one line each, and pictures that grow mid-stream to the largest
// size play to their end, one after another in one run that stays small;
// movies whose sound lies far ahead of their pictures in the file, and one
// whose sound is a chunk of 53 MB that its reader takes in time order and
// hands in packets of 4 KB, show the picture of their time, as the control
// does, and ones that pass their limits mid-way (a packet of 62 MB, AV1
// pictures growing past the largest width) are refused with one line each;
// the program that checks the movies ends with the game, also when the game
// is killed.
//
// The games wait for what their players report (and end the run, with its
// screenshot, once they have seen it), never for a number of frames: the
// frames follow the wall clock, and a busy machine opens movies slower.

#include "host/video/MovieFile.h"
#include "host/video/MovieMemoryCheck.h"
#include "tests/app/GameRun.h"
#include "tests/app/GameScripts.h"
#include "tests/app/OwnHomes.h"
#include "tests/app/Processes.h"
#include "tests/support/HostileMovies.h"
#include "tests/support/LacedMovies.h"
#include "tests/support/MovieCheckPrograms.h"
#include "tests/support/ColourClips.h"
#include "tests/support/PngWriter.h"
#include "tests/support/StreamMovies.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace e2d {
namespace {

using test::occurrences;
using test::readText;
using test::Rgba;
using test::runCommand;

const Rgba kMovieRed{255, 0, 0, 255};
// The colours of the quarters of the movie quartered.mp4: its top left, top
// right, bottom left and bottom right.
const Rgba kQuarters[4] = {kMovieRed, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 255}};

// What every game here starts with, after test::kErrorsPrinted: the
// reports of logError printed with their place, a scene running.
const char* const kPrelude = R"lua(
function logError(tag, expression, file, line)
  print(string.format('%s: %s (%s:%s)', tostring(tag):gsub('^%s+', ''), tostring(expression), tostring(file),
    tostring(line)))
end
function onJniCall() end
local director = P.geDirector_getInstance()
local scene = P.geScene_create()
P.geDirector_replaceScene(director, scene)
g_application = {}
function g_application:update(dt) end
-- Ends the run after this frame, as a stop signal does: its screenshot is
-- this frame's.
local ffi = require('ffi')
ffi.cdef[[
int kill(int pid, int signal);
int getpid(void);
]]
function endTheRun()
  print('the run ends')
  io.stdout:flush()
  ffi.C.kill(ffi.C.getpid(), 15)
end
-- Sends `words` with the descriptor of the file at `path` attached on every
-- sequenced-packet socket the game holds (the one to its movie check among
-- them), as any script may.
ffi.cdef[[
typedef struct { void* base; size_t length; } stray_iovec;
typedef struct { void* name; unsigned nameLength; stray_iovec* parts; size_t partCount; void* control;
                 size_t controlLength; int flags; } stray_msghdr;
int getsockopt(int fd, int level, int name, void* value, unsigned* length);
long sendmsg(int fd, const stray_msghdr* message, int flags);
int open(const char* path, int flags, ...);
]]
function sendStray(words, path)
  local fd = ffi.C.open(path, 0)
  local sent = 0
  for socket = 3, 1023 do
    local kind, length = ffi.new('int[1]'), ffi.new('unsigned[1]', 4)
    if ffi.C.getsockopt(socket, 1, 3, kind, length) == 0 and kind[0] == 5 then -- SOL_SOCKET, SO_TYPE: SEQPACKET
      local bytes = ffi.new('char[?]', #words)
      ffi.copy(bytes, words, #words)
      local part = ffi.new('stray_iovec[1]')
      part[0].base, part[0].length = bytes, #words
      local control = ffi.new('uint64_t[3]') -- cmsghdr: length, level and type, then the descriptor
      control[0] = 20
      local ints = ffi.cast('int*', control)
      ints[2], ints[3], ints[4] = 1, 1, fd -- SOL_SOCKET, SCM_RIGHTS
      local message = ffi.new('stray_msghdr')
      message.parts, message.partCount, message.control, message.controlLength = part, 1, control, 24
      if ffi.C.sendmsg(socket, message, 0x4000) == #words then -- MSG_NOSIGNAL
        sent = sent + 1
      end
    end
  end
  print('stray messages sent: ' .. sent)
end
-- Prints the peaks (VmHWM) of the game and of every process below it
-- still running, summed.
ffi.cdef[[
typedef struct tree_dir tree_dir;
struct tree_entry { uint64_t inode; int64_t offset; unsigned short length; unsigned char type; char name[256]; };
tree_dir* opendir(const char* path);
struct tree_entry* readdir(tree_dir* dir);
int closedir(tree_dir* dir);
]]
local function readProc(path)
  local file = io.open('/proc/' .. path)
  local text = file and file:read('*a') or ''
  if file then file:close() end
  return text
end
local function peakOf(pid)
  local total = tonumber(readProc(pid .. '/status'):match('VmHWM:%s*(%d+) kB') or 0)
  local tasks = ffi.C.opendir('/proc/' .. pid .. '/task')
  while tasks ~= nil do
    local entry = ffi.C.readdir(tasks)
    if entry == nil then
      ffi.C.closedir(tasks)
      break
    end
    for child in readProc(pid .. '/task/' .. ffi.string(entry.name) .. '/children'):gmatch('%d+') do
      total = total + peakOf(child)
    end
  end
  return total
end
function printTreePeak()
  print(string.format('the processes running held at the most %d kB', peakOf(tostring(ffi.C.getpid()))))
end
-- Plays `count` players (16 x 16, listened to) of each file in `names`, all
-- at once.
function playEach(names, count)
  for _, name in ipairs(names) do
    for i = 1, count do
      local player = P.geVideoPlayer_create(name)
      P.geNode_setContentSize(player, 16, 16)
      P.geVideoPlayer_addEventListener(player)
      P.geNode_addChild(scene, player)
      P.geVideoPlayer_play(player)
    end
  end
end
)lua";

// A script that plays the movie quartered.mp4 in one 80 x 40 player for
// each entry of `places` (Lua table entries: the player's middle from the
// left, then what `placing` reads of `place`), each placed by `placing`
// (Lua, with `player` and `place`); the run ends once all have completed.
std::string quarteredPlayersScript(const std::string& places, const std::string& placing)
{
    return "local players = { " + places + R"lua( }
local ended = 0
P.geui_setCallback('VideoPlayer', function(p, code)
  if code == 3 then
    ended = ended + 1
    if ended == #players then
      endTheRun()
    end
  end
end)
for _, place in ipairs(players) do
  local player = P.geVideoPlayer_create('quartered.mp4')
  P.geNode_setContentSize(player, 80, 40)
  P.geNode_setAnchorPoint(player, 0.5, 0.5)
  P.geNode_setPosition(player, place[1], 128)
)lua" + placing +
           R"lua(
  P.geVideoPlayer_addEventListener(player)
  P.geNode_addChild(scene, player)
  P.geVideoPlayer_play(player)
end
)lua";
}

// Frames a run may take at the most: a guard against a game that waits for
// ever, not a measure (a run that waits for its players ends by itself).
constexpr int kMostFrames = 7200;

class MovieGameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(test::s_nullAudioOutput);
        ASSERT_TRUE(test::s_ownHomes);
        ASSERT_EQ(mkdir(root().c_str(), 0700), 0);
    }

    std::string root() const { return dir.file("root"); }
    std::string inRoot(const std::string& name) const { return root() + "/" + name; }

    // A 32 x 16 clip of one colour in the game's folder, `seconds` long.
    void writeClip(const std::string& name, Rgba colour, int seconds)
    {
        test::ColourClip clip;
        clip.framesPerSecond = 2;
        clip.colours.assign(static_cast<size_t>(seconds * clip.framesPerSecond), colour);
        ASSERT_TRUE(test::writeColourClip(inRoot(name), clip));
    }

    // quartered.mp4 in the game's folder: a second of four coloured
    // quarters (kQuarters).
    void writeQuarteredMovie()
    {
        test::ColourClip clip;
        clip.framesPerSecond = 2;
        clip.colours.assign(2, kMovieRed);
        clip.pixel = [&clip](int, int x, int y) { return test::quarteredPixel(x, y, clip.width, clip.height); };
        ASSERT_TRUE(test::writeColourClip(inRoot("quartered.mp4"), clip));
    }

    // Runs a game of `body` after the prelude for `frames` frames (or until
    // it ends the run) in a 256 x 256 window, its screenshot in `shot`.
    // Answers the exit status; the output goes to `output`.
    int run(const std::string& body, int frames, std::string* output)
    {
        writeMain(body);
        const std::string log = dir.file("output.txt");
        const std::string stackLimit = stackLimitKb > 0 ? "ulimit -s " + std::to_string(stackLimitKb) + " && " : "";
        const int status = runCommand(stackLimit + "env -u DISPLAY " + gameCommand(frames) + " > '" + log + "' 2>&1");
        *output = readText(log);
        return status;
    }
    void writeMain(const std::string& body)
    {
        std::ofstream main(inRoot("Main.lua"));
        main << test::kErrorsPrinted << kPrelude << body;
    }
    std::string gameCommand(int frames) const
    {
        return test::gameBinary() + " --headless --frames " + std::to_string(frames) +
               " --size 256x256 --screenshot '" + shot() + "' --root '" + root() + "' --data '" + dir.file("data") +
               "' --caches '" + dir.file("caches") + "'";
    }
    std::string shot() const { return dir.file("shot.png"); }

    // Starts the game of Main.lua in the background (no frame limit), its
    // output into `log`; answers its process id.
    pid_t startGame(const std::string& log) const
    {
        const std::string command = "exec env -u DISPLAY " + gameCommand(kMostFrames) + " > '" + log + "' 2>&1";
        const pid_t game = fork();
        if (game == 0) {
            execl("/bin/sh", "sh", "-c", command.c_str(), nullptr);
            _exit(127);
        }
        return game;
    }
    // The game's exit status once it has ended; killed (and -1) when it has
    // not by `hang`.
    static int waitForGame(pid_t game, std::chrono::steady_clock::time_point hang)
    {
        int status = 0;
        while (waitpid(game, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > hang) {
                kill(game, SIGKILL);
                waitpid(game, &status, 0);
                return -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // The movie-check programs among the game's descendants.
    static std::vector<pid_t> checkProgramsOf(pid_t game)
    {
        std::vector<pid_t> programs;
        for (const auto& [pid, name] : test::descendantsOf(game)) {
            if (name == "movie-check") {
                programs.push_back(pid);
            }
        }
        return programs;
    }
    // The programs an ended game left to this process (its subreaper),
    // reaped; those still there after a while are killed.
    static std::set<pid_t> reapProgramsLeft()
    {
        auto reapAndList = [] {
            while (waitpid(-1, nullptr, WNOHANG) > 0) {
            }
            return test::movieCheckPrograms();
        };
        const auto hang = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        std::set<pid_t> left = reapAndList();
        while (!left.empty() && std::chrono::steady_clock::now() < hang) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            left = reapAndList();
        }
        for (const pid_t pid : left) {
            kill(pid, SIGKILL); // ours now
        }
        reapAndList();
        return left;
    }
    // The game's stack limit in KB (ulimit -s), when not 0.
    int stackLimitKb = 0;

    // The share of the box's pixels (from the top left of the screenshot)
    // within 40 of `colour` in every channel.
    double shareOf(Rgba colour, int x0, int y0, int x1, int y1) const
    {
        std::vector<uint8_t> rgba;
        int width = 0, height = 0;
        if (!test::readPng(shot(), rgba, width, height)) {
            ADD_FAILURE() << "no screenshot";
            return 0;
        }
        int near = 0;
        for (int y = y0; y < y1; ++y) {
            for (int x = x0; x < x1; ++x) {
                const uint8_t* p = &rgba[static_cast<size_t>((y * width + x) * 4)];
                near += std::abs(p[0] - colour.r) <= 40 && std::abs(p[1] - colour.g) <= 40 &&
                        std::abs(p[2] - colour.b) <= 40;
            }
        }
        return static_cast<double>(near) / ((x1 - x0) * (y1 - y0));
    }

    test::TempDir dir;
};

// The lines of `text` that, behind `prefix`, refuse a movie for the memory
// reading it needs: the check's answer, or, under the address sanitizer, a
// check that ended at its data limit without answering.
size_t memoryRefusals(const std::string& text, const std::string& prefix)
{
    size_t found = occurrences(text, prefix + "reading it needs more than 64 MB of memory");
#if defined(__SANITIZE_ADDRESS__)
    found += occurrences(text, prefix + test::kCheckEndedWithoutAnswer);
#endif
    return found;
}

// A red movie playing in a 128 x 128 player in the middle of the screen.
const char* const kPlayerInTheMiddle = R"lua(
local player = P.geVideoPlayer_create('red.mp4')
P.geNode_setContentSize(player, 128, 128)
P.geNode_setAnchorPoint(player, 0.5, 0.5)
P.geNode_setPosition(player, 128, 128)
)lua";

TEST_F(MovieGameTest, ALayerOfHigherZDoesNotCoverAPlayingMovie)
{
    writeClip("red.mp4", kMovieRed, 1);
    std::string output;
    // The run ends as the movie completes: its last picture still shows.
    ASSERT_EQ(run(std::string(kPlayerInTheMiddle) + R"lua(
P.geui_setCallback('VideoPlayer', function(p, code)
  if code == 3 then
    endTheRun()
  end
end)
P.geVideoPlayer_addEventListener(player)
P.geNode_addChild(scene, player, 1)
P.geNode_addChild(scene, P.geLayerColor_create(0, 255, 0, 255, 256, 256), 10)
P.geVideoPlayer_play(player)
)lua",
                  kMostFrames, &output),
              0)
        << output;
    ASSERT_NE(output.find("the run ends"), std::string::npos) << "the movie never completed\n" << output;
    EXPECT_GT(shareOf(kMovieRed, 72, 72, 184, 184), 0.95) << "the movie over the layer\n" << output;
    EXPECT_GT(shareOf(Rgba{0, 255, 0, 255}, 0, 0, 256, 48), 0.95) << "the layer round it";
    EXPECT_EQ(output.find("error"), std::string::npos) << output;
}

TEST_F(MovieGameTest, AFullScreenMovieAddedAfterAPageCoversIt)
{
    writeClip("red.mp4", kMovieRed, 1);
    const Rgba pageBlue{0, 0, 255, 255};
    struct Case {
        const char* name;
        bool movie;
        Rgba centre;
    } cases[] = {
        {"the page alone", false, pageBlue},
        {"a full-screen movie after it", true, kMovieRed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string output;
        // Once the page has loaded, a small full-screen movie of lower z;
        // the run ends as it completes (its last picture still shows), or,
        // without it, a second of frames after the page loaded.
        ASSERT_EQ(run(std::string("local withMovie = ") + (c.movie ? "true" : "false") + R"lua(
local page = P.geWebView_create(256, 256)
P.geNode_setAnchorPoint(page, 0, 0)
P.geNode_setPosition(page, 0, 0)
P.geWebView_addEventListener(page)
local movie
local loadedAt
P.geui_setCallback('WebView', function(view, code, url)
  print('page event ' .. code)
  if code == 0 and withMovie and not movie then
    movie = P.geVideoPlayer_create('red.mp4')
    P.geNode_setContentSize(movie, 16, 16)
    P.geNode_setPosition(movie, 8, 8)
    P.geNode_addChild(scene, movie, -1)
    P.geVideoPlayer_setFullScreenEnabled(movie, true)
    P.geVideoPlayer_addEventListener(movie)
    P.geVideoPlayer_play(movie)
  elseif code == 0 and not withMovie then
    loadedAt = 0
  end
end)
P.geui_setCallback('VideoPlayer', function(p, code)
  if code == 3 then
    endTheRun()
  end
end)
function g_application:update(dt)
  if loadedAt then
    loadedAt = loadedAt + 1
    if loadedAt == 60 then
      endTheRun()
    end
  end
end
P.geWebView_loadHTMLString(page, '<html><body style="margin:0;background:rgb(0,0,255)"></body></html>', '')
P.geNode_addChild(scene, page, 5)
)lua",
                      kMostFrames, &output),
                  0)
            << output;
        ASSERT_NE(output.find("page event 0"), std::string::npos) << output;
        ASSERT_NE(output.find("the run ends"), std::string::npos) << output;
        EXPECT_GT(shareOf(c.centre, 32, 32, 224, 224), 0.95) << output;
    }
}

TEST_F(MovieGameTest, PlayersScaledByMinusOneShowTheirPicturesMirroredOrFlipped)
{
    // A movie of four coloured quarters in three 80 x 40 players side by
    // side: each quarter of a player shows the quarter of the picture that
    // its scale brings there. The run ends as the three complete (their
    // last pictures still show).
    writeQuarteredMovie();
    const Rgba& red = kQuarters[0];
    const Rgba& green = kQuarters[1];
    const Rgba& blue = kQuarters[2];
    const Rgba& white = kQuarters[3];
    struct Case {
        const char* name;
        int scaleX, scaleY;
        Rgba quarters[4]; // shown at the top left, top right, bottom left, bottom right
    } cases[] = {
        {"upright", 1, 1, {red, green, blue, white}},
        {"mirrored", -1, 1, {green, red, white, blue}},
        {"flipped", 1, -1, {blue, white, red, green}},
    };
    std::string players;
    for (size_t i = 0; i < std::size(cases); ++i) {
        players += "{ " + std::to_string(44 + 84 * i) + ", " + std::to_string(cases[i].scaleX) + ", " +
                   std::to_string(cases[i].scaleY) + " }, ";
    }
    std::string output;
    ASSERT_EQ(run(quarteredPlayersScript(players, R"lua(
  P.geNode_setScaleX(player, place[2])
  P.geNode_setScaleY(player, place[3])
)lua"),
                  kMostFrames, &output),
              0)
        << output;
    ASSERT_NE(output.find("the run ends"), std::string::npos) << "the movies never completed\n" << output;
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        // The player covers x from 4 + 84 i to 84 + 84 i and rows 108 to
        // 148 of the screenshot; each quarter's middle half is looked at.
        const int left = 4 + 84 * static_cast<int>(i);
        for (int quarter = 0; quarter < 4; ++quarter) {
            const int x0 = left + (quarter % 2) * 40 + 10;
            const int y0 = 108 + (quarter / 2) * 20 + 5;
            EXPECT_GT(shareOf(cases[i].quarters[quarter], x0, y0, x0 + 20, y0 + 10), 0.95) << "quarter " << quarter;
        }
    }
}

TEST_F(MovieGameTest, PlayersTurnedShowTheirWholePicturesTurnedWithThem)
{
    // A movie of four coloured quarters in three 80 x 40 players side by
    // side, turned: the middle of each quarter of a player shows the
    // quarter of the picture that lies there in the player's own space
    // (the picture turns with the player, as a sprite's would). The run
    // ends as the three complete (their last pictures still show).
    writeQuarteredMovie();
    struct Case {
        const char* name;
        int x;        // the player's middle, from the left
        int rotation; // degrees, clockwise
    } cases[] = {
        {"turned 45 degrees", 46, 45},
        {"turned 90 degrees", 128, 90},
        {"turned 270 degrees", 210, 270},
    };
    std::string players;
    for (const Case& c : cases) {
        players += "{ " + std::to_string(c.x) + ", " + std::to_string(c.rotation) + " }, ";
    }
    std::string output;
    ASSERT_EQ(run(quarteredPlayersScript(players, R"lua(
  P.geNode_setRotation(player, place[2])
)lua"),
                  kMostFrames, &output),
              0)
        << output;
    ASSERT_NE(output.find("the run ends"), std::string::npos) << "the movies never completed\n" << output;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const double turn = c.rotation * M_PI / 180;
        for (int quarter = 0; quarter < 4; ++quarter) {
            // The quarter's middle in the player's space, from its middle
            // (y up), turned clockwise onto the screen (y down).
            const double dx = quarter % 2 == 0 ? -20 : 20;
            const double dy = quarter < 2 ? 10 : -10;
            const double x = c.x + dx * std::cos(turn) + dy * std::sin(turn);
            const double y = 128 - (-dx * std::sin(turn) + dy * std::cos(turn));
            const int x0 = static_cast<int>(std::lround(x)) - 3;
            const int y0 = static_cast<int>(std::lround(y)) - 3;
            EXPECT_GT(shareOf(kQuarters[quarter], x0, y0, x0 + 6, y0 + 6), 0.95) << "quarter " << quarter;
        }
    }
}

TEST_F(MovieGameTest, AScriptsExitWhileThePicturesCodeCompilesEndsTheGameCleanly)
{
    // The driver's code for the pictures is compiled on a thread of its own
    // as the first player is made, from an empty shader cache for some
    // tenths of a second: exits some frames later come while that thread
    // compiles (the exit's handlers would take away what it compiles with).
    // The game ends as the script asked each time.
    writeClip("red.mp4", kMovieRed, 1);
    for (const int frames : {0, 1, 2, 4, 8, 16}) {
        SCOPED_TRACE("an exit after " + std::to_string(frames) + " frames");
        std::filesystem::remove_all(dir.file("caches"));
        std::string output;
        EXPECT_EQ(run("local exitAfter = " + std::to_string(frames) + R"lua(
local player = P.geVideoPlayer_create('red.mp4')
P.geNode_addChild(scene, player)
local frames = 0
function g_application:update(dt)
  if frames == exitAfter then os.exit(0) end
  frames = frames + 1
end
)lua",
                      kMostFrames, &output),
                  0)
            << output;
    }
}

TEST_F(MovieGameTest, TheDriverCompilesTheCodeForMoviePicturesOnlyInAGameThatMakesAPlayer)
{
    // Mesa keeps what its driver compiles in its shader cache, a file for
    // each piece of code, in the game's caches folder: a game that makes no
    // player leaves none of the code that the same game with a playing
    // player adds (the players' pictures' code is compiled with the first
    // player, not as every game starts). Each run starts from an empty
    // cache, kept where the game puts it.
    // Mesa's settings of the environment are set aside for the runs (and
    // put back however the test ends).
    struct MesaDefaults {
        std::vector<std::pair<std::string, std::string>> kept;
        MesaDefaults()
        {
            for (const char* variable : {"MESA_SHADER_CACHE_DIR", "MESA_SHADER_CACHE_DISABLE",
                                         "MESA_GLSL_CACHE_DISABLE", "MESA_DISK_CACHE_SINGLE_FILE",
                                         "MESA_DISK_CACHE_DATABASE"}) {
                if (const char* value = std::getenv(variable)) {
                    kept.emplace_back(variable, value);
                    unsetenv(variable);
                }
            }
        }
        ~MesaDefaults()
        {
            for (const auto& [variable, value] : kept) {
                setenv(variable.c_str(), value.c_str(), 1);
            }
        }
    } mesaDefaults;
    writeClip("red.mp4", kMovieRed, 1);
    struct Case {
        const char* name;
        bool player;
    } cases[] = {
        {"without a player", false},
        {"with a player whose movie plays", true},
    };
    std::set<std::string> compiled[2];
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        std::filesystem::remove_all(dir.file("caches"));
        std::string output;
        // A layer drawn every frame; the run ends as the movie completes,
        // or, without it, at the 30th frame.
        ASSERT_EQ(run(std::string("local withPlayer = ") + (cases[i].player ? "true" : "false") + R"lua(
P.geNode_addChild(scene, P.geLayerColor_create(0, 0, 255, 255, 64, 64))
if withPlayer then
  P.geui_setCallback('VideoPlayer', function(p, code)
    if code == 3 then endTheRun() end
  end)
  local player = P.geVideoPlayer_create('red.mp4')
  P.geNode_setContentSize(player, 32, 32)
  P.geNode_setPosition(player, 128, 128)
  P.geVideoPlayer_addEventListener(player)
  P.geNode_addChild(scene, player)
  P.geVideoPlayer_play(player)
else
  local frames = 0
  function g_application:update(dt)
    frames = frames + 1
    if frames == 30 then endTheRun() end
  end
end
)lua",
                      kMostFrames, &output),
                  0)
            << output;
        ASSERT_NE(output.find("the run ends"), std::string::npos) << output;
        const std::string cache = dir.file("caches/Mesa/mesa_shader_cache");
        std::error_code missing; // no cache: nothing compiled is listed
        for (const auto& entry : std::filesystem::recursive_directory_iterator(cache, missing)) {
            const std::string name = entry.path().lexically_relative(cache).string();
            if (entry.is_regular_file() && name != "index" && name.find(".tmp") == std::string::npos) {
                compiled[i].insert(name);
            }
        }
    }
    if (compiled[0].empty()) {
        GTEST_SKIP() << "the GL driver keeps no shader cache of a file for each piece of code here";
    }
    std::vector<std::string> addedByThePlayer;
    std::set_difference(compiled[1].begin(), compiled[1].end(), compiled[0].begin(), compiled[0].end(),
                        std::back_inserter(addedByThePlayer));
    EXPECT_FALSE(addedByThePlayer.empty())
        << "the game without a player compiled all the code the game with a playing player did ("
        << compiled[0].size() << " pieces, " << compiled[1].size() << " with the player)";
}

TEST_F(MovieGameTest, APlayerRemovedInItsCompletionHandlerReportsNothingMore)
{
    writeClip("red.mp4", kMovieRed, 1);
    std::string output;
    // A second of frames after the removal, then the end.
    ASSERT_EQ(run(std::string(kPlayerInTheMiddle) + R"lua(
local removedAt
P.geui_setCallback('VideoPlayer', function(p, code)
  print('video event ' .. code)
  if code == 3 then
    P.geNode_removeFromParent(p)
    removedAt = 0
  end
end)
function g_application:update(dt)
  if removedAt then
    removedAt = removedAt + 1
    if removedAt == 60 then
      print('a second after the removal')
      io.stdout:flush()
      os.exit(0)
    end
  end
end
P.geVideoPlayer_addEventListener(player)
P.geNode_addChild(scene, player)
P.geVideoPlayer_play(player)
)lua",
                  kMostFrames, &output),
              0)
        << output;
    ASSERT_NE(output.find("a second after the removal"), std::string::npos) << output;
    std::string events;
    const std::regex event("video event ([0-9])");
    for (std::sregex_iterator it(output.begin(), output.end(), event), end; it != end; ++it) {
        events += (*it)[1];
    }
    EXPECT_EQ(events, "03") << output;
}

// A game whose player's "playing" handler stops it and whose "stopped"
// handler plays it again (counting its `events`), with `before` ahead of
// that and `after` once its first play has returned; its update then says
// that the game goes on.
std::string pingPong(const std::string& before, const std::string& after)
{
    return std::string(kPlayerInTheMiddle) + before + R"lua(
events = 0
P.geui_setCallback('VideoPlayer', function(p, code)
  events = events + 1
  if code == 0 then
    P.geVideoPlayer_stop(p)
  elseif code == 2 then
    P.geVideoPlayer_play(p)
  end
end)
P.geVideoPlayer_addEventListener(player)
P.geNode_addChild(scene, player)
P.geVideoPlayer_play(player)
)lua" + after + R"lua(
function g_application:update(dt)
  if not done then
    done = true
    print('the game goes on')
  end
end
)lua";
}

TEST_F(MovieGameTest, APlayerThatPlaysWhenStoppedAndStopsWhenPlayingEndsWithAScriptError)
{
    writeClip("red.mp4", kMovieRed, 1);
    std::string output;
    ASSERT_EQ(run(pingPong("", "print('events ' .. events)\n"), 30, &output),
              0)
        << output;
    // The chain ends at the limit (a stop whose "stopped" handler played the
    // movie again also finds it playing, and reports it completed).
    EXPECT_EQ(occurrences(output, "nested widget events <= 32"), 1u) << output;
    std::smatch events;
    ASSERT_TRUE(std::regex_search(output, events, std::regex("events ([0-9]+)\n"))) << output;
    EXPECT_GE(std::stoi(events[1]), 32) << output;
    EXPECT_LE(std::stoi(events[1]), 64) << output;
    EXPECT_NE(output.find("the game goes on"), std::string::npos) << output;
}

TEST_F(MovieGameTest, ALogErrorThatPlaysThePlayerAgainEndsAtTheBoundUnderASmallStack)
{
    // The chain above, with a logError that stops the movie and plays it
    // again: the event past the widget limit is refused with a report, whose
    // logError raises two more events, the second refused with a report
    // again, and so on, a report deeper each time, until calls into the
    // script reach their bound. With 2 MB of stack, as a thread might have.
    writeClip("red.mp4", kMovieRed, 1);
    stackLimitKb = 2048;
    std::string output;
    ASSERT_EQ(run(pingPong(R"lua(
local depth, deepest = 0, 0
function logError(tag, expression, file, line)
  depth = depth + 1
  if depth > deepest then deepest = depth end
  print('logError: ' .. tostring(expression))
  P.geVideoPlayer_stop(player)
  P.geVideoPlayer_play(player)
  depth = depth - 1
end
)lua",
                           "print('deepest logError ' .. deepest)\n"),
                  30, &output),
              0)
        << output;
    // The reports nested one in the next (the ping-pong ran) until the one
    // report of the bound, and no deeper.
    EXPECT_GE(occurrences(output, "logError: nested widget events <= 32"), 2u) << output;
    EXPECT_EQ(occurrences(output, "logError: nested script calls <= 64"), 1u) << output;
    std::smatch deepest;
    ASSERT_TRUE(std::regex_search(output, deepest, std::regex("deepest logError ([0-9]+)\n"))) << output;
    EXPECT_GE(std::stoi(deepest[1]), 2) << output;
    EXPECT_LE(std::stoi(deepest[1]), 64) << output;
    EXPECT_NE(output.find("the game goes on"), std::string::npos) << output;
}

TEST_F(MovieGameTest, MoviesThatCannotBePlayedAreRefusedQuicklyWithALineNamingThem)
{
    // Ten players each of a movie whose extra track claims ten million
    // samples, and of a FIFO; and one of a file that is not there.
    writeClip("red.mp4", kMovieRed, 1);
    const std::string claiming = test::withClaimingTrack(readText(inRoot("red.mp4")), 10000000);
    ASSERT_FALSE(claiming.empty());
    {
        std::ofstream out(inRoot("claims.mp4"), std::ios::binary);
        out << claiming;
    }
    ASSERT_EQ(mkfifo(inRoot("fifo.mp4").c_str(), 0600), 0);
    std::string output;
    // The game ends once every player of a file has ended.
    ASSERT_EQ(run(R"lua(
local ended = 0
P.geui_setCallback('VideoPlayer', function(p, code)
  print('video event ' .. code)
  if code == 3 then
    ended = ended + 1
    if ended == 20 then
      io.stdout:flush()
      os.exit(0)
    end
  end
end)
playEach({ 'claims.mp4', 'fifo.mp4' }, 10)
local missing = P.geVideoPlayer_create('missing.mp4')
P.geVideoPlayer_addEventListener(missing)
P.geNode_addChild(scene, missing)
P.geVideoPlayer_play(missing)
)lua",
                  kMostFrames, &output),
              0)
        << output;
    struct Refusal {
        const char* file;
        const char* why; // null: refused for the memory reading it needs
        size_t players;
    } refusals[] = {
        {"claims.mp4", nullptr, 10},
        {"fifo.mp4", "not a regular file", 10},
        {"missing.mp4", "the file cannot be read", 1},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.file);
        // The missing file is named where the game looked for it first.
        const std::string line = std::string("/") + r.file + ": ";
        EXPECT_EQ(r.why ? occurrences(output, line + r.why) : memoryRefusals(output, line), r.players) << output;
    }
    EXPECT_EQ(occurrences(output, "MoviePlayer: cannot play " + inRoot("claims.mp4")), 10u) << output;
    EXPECT_EQ(occurrences(output, "MoviePlayer: cannot play " + inRoot("fifo.mp4")), 10u) << output;
    EXPECT_EQ(output.find("file://"), std::string::npos) << output;
    // Every player of a file played, then ended (the refusal's finish); the
    // missing file's never started.
    EXPECT_EQ(occurrences(output, "video event 0"), 20u) << output;
    EXPECT_EQ(occurrences(output, "video event 3"), 20u) << output;
    rusage usage{};
    ASSERT_EQ(getrusage(RUSAGE_CHILDREN, &usage), 0);
    EXPECT_LT(usage.ru_maxrss, 1024L * 1024) << "kilobytes at the most: no index of ten million samples";
}

TEST_F(MovieGameTest, FourPlayersOfEachMovieHidingAHugeClaimAreRefusedAndTheGameStaysSmall)
{
    // A clip of the size of the sample game's own (some 40 KB), so that
    // thirty thousand one-byte samples lie within it.
    test::ColourClip clip;
    clip.framesPerSecond = 25;
    clip.colours.assign(100, kMovieRed);
    clip.toneHertz = 440;
    ASSERT_TRUE(test::writeColourClip(inRoot("red.mp4"), clip));
    // What a check process holds at the most is learnt here, where the
    // check program's own account does not hide it: a program started
    // takes the peak of the process that started it as its own (the game's
    // some 150 MB), so this process starts it while it is small (with the
    // clip's check), checks each movie once and ends it; the largest peak
    // among its children is then the largest check's.
    std::string why;
    const int clipFd = open(inRoot("red.mp4").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(clipFd, 0);
    const host::video::MemoryCheck clipCheck = host::video::checkMovieMemory(
        clipFd, host::video::MovieLimits().maxReadingBytes, host::video::MovieLimits().openSeconds, nullptr, &why);
    close(clipFd);
    ASSERT_EQ(clipCheck, host::video::MemoryCheck::Fits) << why;
    std::vector<test::HostileMovie> movies = test::hostileMovies(readText(inRoot("red.mp4")));
    // And Matroska movies whose reader makes 1 to 4 GB of packets of the
    // pictures laced in one block.
    for (const test::LacedMovie& laced : test::lacedMovies()) {
        movies.push_back({laced.name, laced.fileName, laced.bytes()});
    }
    std::string names;
    for (const test::HostileMovie& movie : movies) {
        ASSERT_FALSE(movie.bytes.empty()) << movie.name;
        std::ofstream out(inRoot(movie.fileName), std::ios::binary);
        out << movie.bytes;
        names += std::string("'") + movie.fileName + "', ";
    }
    for (const test::HostileMovie& movie : movies) {
        const int fd = open(inRoot(movie.fileName).c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        host::video::checkMovieMemory(fd, host::video::MovieLimits().maxReadingBytes,
                                      host::video::MovieLimits().openSeconds, nullptr, &why);
        close(fd);
    }
    host::video::endMovieChecks();
    rusage usage{};
    ASSERT_EQ(getrusage(RUSAGE_CHILDREN, &usage), 0);
    const long largestCheck = usage.ru_maxrss;
    std::string output;
    // All the players at once; the game ends once every one has ended,
    // and says what its processes held at the most.
    ASSERT_EQ(run("local names = { " + names + R"lua( }
local ended = 0
P.geui_setCallback('VideoPlayer', function(p, code)
  if code == 3 then
    ended = ended + 1
    if ended == #names * 4 then
      print('every player ended')
      printTreePeak()
      io.stdout:flush()
      os.exit(0)
    end
  end
end)
playEach(names, 4)
)lua",
                  kMostFrames, &output),
              0)
        << output;
    ASSERT_NE(output.find("every player ended"), std::string::npos) << output;
    for (const test::HostileMovie& movie : movies) {
        SCOPED_TRACE(movie.name);
        EXPECT_EQ(memoryRefusals(output, "MoviePlayer: cannot play " + inRoot(movie.fileName) + ": "), 4u) << output;
    }
    // The game's whole process tree: each index of ten million samples
    // would take 240 MB or more, so that four players of any one file took
    // 1 to 3 GB, and the laced pictures 1 to 4 GB. Its peak is at most the
    // peaks of the game and of the processes below it running at its end
    // (the check program and the check process forked ahead among them),
    // with that of the largest check process, which has ended (one check
    // reads at a time).
    std::smatch running;
    ASSERT_TRUE(std::regex_search(output, running, std::regex("the processes running held at the most ([0-9]+) kB")))
        << output;
    EXPECT_LT(std::stol(running[1]) + largestCheck, 400L * 1024)
        << "kilobytes: " << running[1] << " running at the end, " << largestCheck << " in a check";
}

TEST_F(MovieGameTest, AStrayCheckMessageFromAScriptChangesNoPlayersVerdict)
{
    // Once the first player has started the game's movie check, the script
    // asks it for a check of its own, of a movie claiming thirty million
    // samples with a budget of 4 GB; then two players of a movie claiming
    // ten million and two more of a good clip.
    writeClip("red.mp4", kMovieRed, 1);
    const std::string clip = readText(inRoot("red.mp4"));
    for (const auto& [name, samples] : {std::pair{"claims.mp4", 10'000'000u}, std::pair{"huge.mp4", 30'000'000u}}) {
        std::ofstream out(inRoot(name), std::ios::binary);
        out << test::withClaimingTrack(clip, samples);
    }
    std::string output;
    ASSERT_EQ(run(R"lua(
local ended = 0
P.geui_setCallback('VideoPlayer', function(p, code)
  if code == 3 then
    ended = ended + 1
    if ended == 5 then
      print('every player ended')
      io.stdout:flush()
      os.exit(0)
    end
  end
end)
playEach({ 'red.mp4' }, 1)
sendStray('check 00000000000000aa 4294967296 60', ')lua" + inRoot("huge.mp4") + R"lua(')
playEach({ 'claims.mp4', 'red.mp4' }, 2)
)lua",
                  kMostFrames, &output),
              0)
        << output;
    ASSERT_NE(output.find("every player ended"), std::string::npos) << output;
    EXPECT_EQ(output.find("stray messages sent: 0"), std::string::npos) << output;
    EXPECT_EQ(memoryRefusals(output, "MoviePlayer: cannot play " + inRoot("claims.mp4") + ": "), 2u) << output;
    EXPECT_EQ(occurrences(output, "MoviePlayer: cannot play " + inRoot("red.mp4")), 0u) << output;
    // The stray check was kept to the game's budget (its index alone would
    // take 700 MB).
    rusage usage{};
    ASSERT_EQ(getrusage(RUSAGE_CHILDREN, &usage), 0);
    EXPECT_LT(usage.ru_maxrss, 400L * 1024) << "kilobytes at the most";
}

TEST_F(MovieGameTest, MoviesWhoseDecodingWouldHoldTooMuchAreRefusedAndAPlainClipOfTheLargestSizePlays)
{
    // Three players of an H.264 movie of 1920 x 1080 4:4:4 10-bit pictures
    // with sixteen reference pictures (its decoder would hold nineteen
    // pictures of 12 MB), and one of a plain clip of the largest size; the
    // game says how much it held at the most.
    const std::vector<test::DecodingMovie> movies = test::decodingMovies();
    std::string why;
    ASSERT_TRUE(test::writeDecodingMovie(inRoot("many.mp4"), movies[2], 1920, 1080, 20, &why)) << why;
    ASSERT_TRUE(test::writeDecodingMovie(inRoot("plain.mp4"), movies[0], 4096, 2304, 6, &why)) << why;
    std::string output;
    ASSERT_EQ(run(R"lua(
local ended = 0
P.geui_setCallback('VideoPlayer', function(p, code)
  if code == 3 then
    ended = ended + 1
    if ended == 4 then
      local status = io.open('/proc/self/status'):read('*a')
      print('held at the most: ' .. status:match('VmHWM:%s*(%d+) kB') .. ' kB')
      io.stdout:flush()
      os.exit(0)
    end
  end
end)
playEach({ 'many.mp4' }, 3)
playEach({ 'plain.mp4' }, 1)
)lua",
                  kMostFrames, &output),
              0)
        << output;
    std::smatch held;
    ASSERT_TRUE(std::regex_search(output, held, std::regex("held at the most: ([0-9]+) kB"))) << output;
    // Refused past its own budget, or past all movies' (the third).
    const std::string refused = "MoviePlayer: cannot play " + inRoot("many.mp4") + ": decoding it ";
    EXPECT_EQ(occurrences(output, refused + "needs more than 104 MB of memory") +
                  occurrences(output, refused + "beside the other movies needs more than 320 MB of memory"),
              3u)
        << output;
    EXPECT_EQ(occurrences(output, "MoviePlayer: cannot play " + inRoot("plain.mp4")), 0u) << output;
    // Each player of the movie would hold some 240 MB in decoded pictures.
    EXPECT_LT(std::stol(held[1]), 1000L * 1024) << "kilobytes at the most";
}

TEST_F(MovieGameTest, MoviesWhoseStreamsClaimMoreAreRefusedWithOneLineAndAGrowingMoviePlaysInOneSmallRun)
{
    // (The size switches with twelve pictures of the largest size.)
    const std::vector<test::StreamMovie> movies = test::streamMovies(12);
    std::string names;
    for (const test::StreamMovie& movie : movies) {
        std::string why;
        ASSERT_TRUE(movie.write(inRoot(movie.fileName), &why)) << movie.fileName << ": " << why;
        names += std::string("'") + movie.fileName + "', ";
    }
    std::string output;
    // One player of each, one after another (each starts as the one before
    // has ended, so that what the run holds at the most is one player's,
    // however fast the frames go); the game ends once the last one has
    // ended, and says how much it held at the most.
    ASSERT_EQ(run("local names = { " + names + R"lua( }
local ended = 0
P.geui_setCallback('VideoPlayer', function(p, code)
  if code == 3 then
    ended = ended + 1
    if ended == #names then
      local status = io.open('/proc/self/status'):read('*a')
      print('held at the most: ' .. status:match('VmHWM:%s*(%d+) kB') .. ' kB')
      io.stdout:flush()
      os.exit(0)
    end
    playEach({ names[ended + 1] }, 1)
  end
end)
playEach({ names[1] }, 1)
)lua",
                  kMostFrames, &output),
              0)
        << output;
    for (const test::StreamMovie& movie : movies) {
        SCOPED_TRACE(movie.fileName);
        const std::string line = "MoviePlayer: cannot play " + inRoot(movie.fileName) + ": ";
        if (movie.refusal) {
            EXPECT_EQ(occurrences(output, line), 1u) << output;
            EXPECT_EQ(occurrences(output, line + movie.refusal), 1u) << output;
        } else {
            EXPECT_EQ(occurrences(output, line), 0u) << output;
        }
    }
    std::smatch held;
    ASSERT_TRUE(std::regex_search(output, held, std::regex("held at the most: ([0-9]+) kB"))) << output;
    // The decoders that the Theora headers alone would have had opened
    // held some 4.8 GB for the sixteen tracks; the Opus tracks' nearly 1 GB.
#if defined(__SANITIZE_ADDRESS__)
    const long most = 1000L * 1024;
#else
    const long most = 600L * 1024;
#endif
    EXPECT_LT(std::stol(held[1]), most) << "kilobytes at the most";
}

TEST_F(MovieGameTest, MoviesWhoseSoundLeadsShowThePictureOfTheirTimeAndOnesPastTheirLimitsMidwayAreRefused)
{
    // Played at once, each in a player of 64 x 64 side by side: movies of
    // twenty pictures, one a second, each of a colour that says its index,
    // whose sound lies all before the pictures in the file, or ten seconds
    // ahead of them; two in AVI of 290 pictures whose uncompressed sound
    // (290 s, 53 MB) is in chunks of a second (the control), or in a chunk
    // of 53 MB right after the first picture and one of a second, which its
    // reader takes in time order by its index and hands in packets of 4 KB
    // (a packet of 53 MB could never be decoded, nor a lead of 53 MB be
    // held); one whose picture packets are grown to 7.9 and 62 MB; AV1
    // whose pictures grow past the largest width after the first. A picture
    // of 4100 x 2300 may take its step past its processor time when every
    // core is busy before its memory is counted: either refusal is the
    // movie's.
    struct Case {
        const char* file;
        std::function<bool(const std::string&, std::string*)> write;
        const char* refusal;     // null: it shows the picture of its time
        const char* orRefusal;   // what a busy machine may say instead
    } cases[] = {
        {"sound-first.mkv", [](const std::string& path, std::string* why) { return test::writeSoundLead(path, 20, -1, why); },
         nullptr, nullptr},
        {"sound-ahead.mkv", [](const std::string& path, std::string* why) { return test::writeSoundLead(path, 20, 10, why); },
         nullptr, nullptr},
        {"control.avi",
         [](const std::string& path, std::string* why) {
             return test::writeSoundChunks(path, 290, (53 << 20) + 48000 * 4, 48000 * 4, false, why);
         },
         nullptr, nullptr},
        {"one-chunk.avi",
         [](const std::string& path, std::string* why) {
             return test::writeSoundChunks(path, 290, (53 << 20) + 48000 * 4, 53 << 20, false, why);
         },
         nullptr, nullptr},
        {"filler.mp4",
         [](const std::string& path, std::string* why) {
             return test::writeFillerPackets(path, 64, 36, 10, {{3, 8283750}, {7, 65011712}}, why);
         },
         "its packet of 62 MB with what its decoding holds needs more than 104 MB of memory", nullptr},
        {"growing.mkv", [](const std::string& path, std::string* why) { return test::writeGrowingAv1(path, 4, why); },
         "decoding it needs more than 104 MB of memory", "took longer than its time budget"},
    };
    std::string names;
    size_t refusals = 0;
    for (const Case& c : cases) {
        std::string why;
        ASSERT_TRUE(c.write(inRoot(c.file), &why)) << c.file << ": " << why;
        names += std::string("'") + c.file + "', ";
        refusals += c.refusal != nullptr;
    }
    std::string output;
    // The run ends once fifteen seconds have passed since the players
    // were made and each movie refused has ended; it says how long it ran.
    ASSERT_EQ(run("local names = { " + names + "}\nlocal refusals = " + std::to_string(refusals) + R"lua(
ffi.cdef[[ struct lead_time { long sec; long nsec; };
           int clock_gettime(int clock, struct lead_time* time); ]]
local time = ffi.new('struct lead_time')
local function now()
  ffi.C.clock_gettime(1, time)
  return tonumber(time.sec) + tonumber(time.nsec) / 1e9
end
local ended = 0
P.geui_setCallback('VideoPlayer', function(p, code)
  if code == 3 then
    ended = ended + 1
  end
end)
for i, name in ipairs(names) do
  local player = P.geVideoPlayer_create(name)
  P.geNode_setContentSize(player, 64, 64)
  P.geNode_setAnchorPoint(player, 0.5, 0.5)
  P.geNode_setPosition(player, 64 * i - 32, 128)
  P.geVideoPlayer_addEventListener(player)
  P.geNode_addChild(scene, player)
  P.geVideoPlayer_play(player)
end
local started = now()
local over = false
function g_application:update(dt)
  if now() - started >= 15 and ended >= refusals and not over then
    over = true
    print(string.format('ran %.3f s', now() - started))
    endTheRun()
  end
end
)lua",
                  kMostFrames, &output),
              0)
        << output;
    std::smatch ran;
    ASSERT_TRUE(std::regex_search(output, ran, std::regex("ran ([0-9.]+) s"))) << output;
    const double seconds = std::stod(ran[1]);
    std::vector<uint8_t> rgba;
    int width = 0;
    int height = 0;
    ASSERT_TRUE(test::readPng(shot(), rgba, width, height));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.file);
        const std::string line = "MoviePlayer: cannot play " + inRoot(c.file) + ": ";
        if (c.refusal) {
            EXPECT_EQ(occurrences(output, line), 1u) << output;
            EXPECT_EQ(occurrences(output, line + c.refusal) +
                          (c.orRefusal ? occurrences(output, line + c.orRefusal) : 0u),
                      1u)
                << output;
            continue;
        }
        EXPECT_EQ(occurrences(output, line), 0u) << output;
        // The picture at the player's centre: the one of the time the run
        // ended at, never a later one. The movie's clock follows its sound
        // as it is heard, which starts after the player is made (its check
        // first) and lags the clock on a loaded machine, so the picture may
        // be a few seconds earlier; a picture held back by the sound read
        // ahead of it would be ten seconds late, or none at all.
        const int x = 64 * static_cast<int>(i + 1) - 32;
        const int index = test::indexOfColour(&rgba[static_cast<size_t>((128 * width + x) * 4)]);
        EXPECT_GE(index, static_cast<int>(seconds) - 5) << "after " << seconds << " s";
        EXPECT_LE(index, static_cast<int>(seconds)) << "after " << seconds << " s";
    }
}

TEST_F(MovieGameTest, AStoppedCheckProgramHoldsNoPlayerAndIsGoneWhenTheGameEnds)
{
    // Once the first player's movie has played, the test stops the game's
    // movie check (the script waits for a file saying so): a player made
    // and removed at once goes without a word, one made then is refused as
    // its check goes unanswered, and one made after the refusal plays (its
    // check starts another program); then the run ends.
    writeClip("red.mp4", kMovieRed, 1);
    writeMain(R"lua(
local stage = 'first'
local function player()
  local made = P.geVideoPlayer_create('red.mp4')
  P.geVideoPlayer_addEventListener(made)
  P.geNode_addChild(scene, made)
  P.geVideoPlayer_play(made)
  return made
end
P.geui_setCallback('VideoPlayer', function(p, code)
  if code ~= 3 then
    return
  end
  if stage == 'first' then
    stage = 'stopping'
    print('stop the check')
    io.stdout:flush()
  elseif stage == 'stopped' then
    stage = 'after'
    player()
  elseif stage == 'after' then
    endTheRun()
  end
end)
function g_application:update(dt)
  if stage == 'stopping' then
    local told = io.open(')lua" + inRoot("stopped") + R"lua(', 'r')
    if told then
      told:close()
      stage = 'stopped'
      P.geNode_removeFromParent(player())
      player()
    end
  end
end
player()
)lua");
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    const std::string log = dir.file("output.txt");
    const pid_t game = startGame(log);
    ASSERT_GT(game, 0);
    const auto hang = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (readText(log).find("stop the check") == std::string::npos && std::chrono::steady_clock::now() < hang) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const std::vector<pid_t> stopped = checkProgramsOf(game);
    for (const pid_t program : stopped) {
        kill(program, SIGSTOP);
    }
    std::ofstream(inRoot("stopped")) << "stopped\n";
    const int status = waitForGame(game, hang);
    const std::set<pid_t> left = reapProgramsLeft();
    prctl(PR_SET_CHILD_SUBREAPER, 0);
    const std::string output = readText(log);
    EXPECT_EQ(stopped.size(), 1u) << output;
    EXPECT_EQ(status, 0) << output;
    EXPECT_NE(output.find("the run ends"), std::string::npos) << output;
    EXPECT_EQ(occurrences(output, "MoviePlayer: cannot play " + inRoot("red.mp4") + ": the memory check of it did not answer"), 1u) << output;
    EXPECT_EQ(occurrences(output, "MoviePlayer: cannot play"), 1u) << output;
    EXPECT_TRUE(left.empty()) << "a movie check outlived the game";
}

TEST_F(MovieGameTest, TheProgramThatChecksTheMoviesEndsWithTheGame)
{
    writeClip("red.mp4", kMovieRed, 1);
    // The program starts with the player; the game ends once its movie has
    // completed, or is killed once the player is made.
    const std::string player = R"lua(
local player = P.geVideoPlayer_create('red.mp4')
P.geVideoPlayer_addEventListener(player)
P.geNode_addChild(scene, player)
P.geui_setCallback('VideoPlayer', function(p, code)
  if code == 3 then
    endTheRun()
  end
end)
P.geVideoPlayer_play(player)
print('the player is made')
io.stdout:flush()
)lua";
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    // The programs the game left behind come to this process, their
    // subreaper.

    // Ending by itself, the game waits for the program: none is left.
    std::string output;
    EXPECT_EQ(run(player, kMostFrames, &output), 0) << output;
    EXPECT_NE(output.find("the run ends"), std::string::npos) << output;
    EXPECT_EQ(test::movieCheckPrograms().size(), 0u) << "the game left its movie check behind";

    // Killed, with the program stopped, the game leaves it, and it ends
    // all the same.
    writeMain(player);
    const std::string log = dir.file("killed.txt");
    const pid_t game = startGame(log);
    ASSERT_GT(game, 0);
    const auto hang = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (readText(log).find("the player is made") == std::string::npos && std::chrono::steady_clock::now() < hang) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const bool made = readText(log).find("the player is made") != std::string::npos;
    const std::vector<pid_t> stopped = checkProgramsOf(game);
    for (const pid_t program : stopped) {
        kill(program, SIGSTOP);
    }
    kill(game, SIGKILL);
    waitpid(game, nullptr, 0);
    const std::set<pid_t> left = reapProgramsLeft();
    prctl(PR_SET_CHILD_SUBREAPER, 0);
    EXPECT_TRUE(made) << readText(log);
    EXPECT_EQ(stopped.size(), 1u) << "the program was not there to stop";
    EXPECT_TRUE(left.empty()) << "the movie check outlived the killed game";
}

} // namespace
} // namespace e2d
