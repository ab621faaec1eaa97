// What the game holds while its players decode movies at the player's size
// limit (4096 x 2304): one player and four players of each movie of
// decodingMovies() (tests/support/HostileMovies.h: a plain H.264 clip, and
// movies whose decoding would hold many pictures or large ones, 24
// pictures each), each run of the shipped game executable, headless,
// until every player has ended. The figure is
// the peak of the proportional set size (PSS) summed over the game's
// whole process tree (the game, its movie-check program and their
// children), sampled every 50 ms; the targets are 400 MB for one player of
// the worst movie and 1,100 MB for four. Each run also counts the players
// that played their movie to its end and those refused: the plain clip's
// players all play theirs.
//
// For each movie that four players play, a further run removes the four
// players while they decode (at the 45th frame) and times the frames that
// follow: the longest of them, over every movie, has a target of 100 ms (no
// frame waits on a decoding thread).
//
// Four players of the plain clip start at once, shown (64 x 64 each) and
// hidden, and the frames are timed from their making until each has
// played its movie: the longest frame while they start and play has a
// target of 100 ms (a picture goes into its texture without holding the
// frame up; a hidden player puts none there); the longest frame of the
// same game without players is printed beside it. The shown players start
// once more in a game whose caches folder is new, its GL driver's shader
// cache empty (as at a game's first run): the same target (no frame waits
// for the driver to compile the code it draws the pictures with).
//
// An 8 MB block allocated, written to (a byte a page) and freed by the
// game's script, timed (the median of 31) a second after four players of
// the plain clip have played their movie and gone, and in the same game
// without them (as the movies would have found the game): after the
// movies over without has a
// target of 1.5 at the most (the memory the decoders held goes back
// without making every large allocation of the game a fresh mapping of
// its own).
//
// A movie of the largest size whose picture packets are grown to 7.9 and
// 62 MB by filler units is played by one and four players like the
// others (it is refused: its lines are printed); AV1 whose pictures grow
// to 4100 x 2300 after the first is timed from its player's making to its
// refusal, with the cores the game kept busy meanwhile (targets 5 s, 2).
//
// Six rounds of four players of the plain clip, each round's players made,
// played to their end and removed, then a second of frames: the tree's
// PSS a second after each removal, against the game's at rest before the
// first round, has a target of 60 MB more at the most (the memory the
// decoders held comes back), and the peak of the six rounds one of 1.05
// times the first round's.
//
// The movies are written into a temporary folder at start (a few seconds of
// encoding each). With --plain-only, the plain clip's runs alone are made; with
// --filler-only, the large packets' movie's (and the growing AV1's).

#include "bench/support/BenchMain.h"
#include "tests/app/Processes.h"
#include "tests/support/HostileMovies.h"
#include "tests/support/StreamMovies.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kWidth = 4096;
constexpr int kHeight = 2304;
constexpr int kPictures = 24;
// A guard: a run ends once every player has ended (played its movie or
// been refused).
constexpr int kMostFrames = 7200;
constexpr double kOnePlayerTarget = 400;
constexpr double kFourPlayersTarget = 1100;
constexpr double kRemovalFrameTarget = 100;
constexpr double kStartFrameTarget = 100;
constexpr double kAfterRemovalTarget = 60;  // MB over the game at rest
constexpr double kRoundsPeakTarget = 1.05; // six rounds' peak over the first round's
constexpr double kAllocationAfterMoviesTarget = 1.5; // an 8 MB block's time after movies over without
constexpr double kGrowingRefusalTarget = 5;  // seconds
constexpr double kGrowingCoresTarget = 2;

// The text of a file (empty when it cannot be read).
std::string readText(const std::string& path)
{
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

size_t occurrences(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) {
        ++count;
    }
    return count;
}

// Kilobytes of PSS of `root` and every process below it (one ending while
// it is looked at counts as gone).
long treePssKb(pid_t root)
{
    std::map<pid_t, std::vector<pid_t>> children;
    if (DIR* proc = opendir("/proc")) {
        while (const dirent* entry = readdir(proc)) {
            const pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
            const std::string stat = pid > 0 ? e2d::test::processFile(pid, "stat") : std::string();
            const size_t close = stat.rfind(')');
            char state = 0;
            long parent = 0;
            if (close != std::string::npos && std::sscanf(stat.c_str() + close + 1, " %c %ld", &state, &parent) == 2) {
                children[static_cast<pid_t>(parent)].push_back(pid);
            }
        }
        closedir(proc);
    }
    long total = 0;
    std::vector<pid_t> todo{root};
    while (!todo.empty()) {
        const pid_t pid = todo.back();
        todo.pop_back();
        std::istringstream rollup(e2d::test::processFile(pid, "smaps_rollup"));
        for (std::string line; std::getline(rollup, line);) {
            if (line.rfind("Pss:", 0) == 0) {
                total += std::atol(line.c_str() + 4);
                break;
            }
        }
        for (const pid_t child : children[pid]) {
            todo.push_back(child);
        }
    }
    return total;
}

// Starts the shipped game on `root`'s Main.lua, headless, its output going
// to `log`, its caches in `caches` (root/caches when empty); returns once
// it runs the game executable.
pid_t startGame(const std::string& root, const std::string& log, std::string caches = std::string())
{
    if (caches.empty()) {
        caches = root + "/caches";
    }
    // The tree is sampled once the game runs: until its execl the child
    // shares this process's pages, and would count half of them (all the
    // encoders' memory).
    int started[2];
    if (pipe2(started, O_CLOEXEC) != 0) {
        std::perror("pipe2");
        std::exit(1);
    }
    const pid_t game = fork();
    if (game == 0) {
        const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(out, STDOUT_FILENO);
        dup2(out, STDERR_FILENO);
        setenv("ALSOFT_DRIVERS", "null", 1);
        unsetenv("DISPLAY");
        const std::string frames = std::to_string(kMostFrames);
        execl(E2D_GAME_BINARY, E2D_GAME_BINARY, "--headless", "--frames", frames.c_str(), "--size", "256x256", "--root",
              root.c_str(), "--data", (root + "/data").c_str(), "--caches", caches.c_str(), nullptr);
        _exit(127);
    }
    close(started[1]);
    char ignored = 0;
    while (read(started[0], &ignored, 1) < 0 && errno == EINTR) {
    }
    close(started[0]);
    return game;
}

// The log a run of the game in `root` writes.
std::string logIn(const std::string& root)
{
    return root + "/output.txt";
}

// Writes `main` (a Main.lua's text) into `root` and starts its game (its
// caches in `caches`, root/caches when empty).
pid_t startMain(const std::string& root, const std::string& main, const std::string& caches = std::string())
{
    {
        std::ofstream out(root + "/Main.lua");
        out << main;
    }
    return startGame(root, logIn(root), caches);
}

// The game of `main` (a Main.lua's text) in `root`, run until it ends (its
// caches in `caches`, root/caches when empty); its output.
std::string runToTheEnd(const std::string& root, const std::string& main, const std::string& caches = std::string())
{
    const pid_t game = startMain(root, main, caches);
    int status = 0;
    while (waitpid(game, &status, 0) < 0 && errno == EINTR) {
    }
    return readText(logIn(root));
}

// The game of `main` in `root`, run until it ends, its tree's PSS (kB)
// handed to `sample` every 50 ms meanwhile; its output.
std::string sampleToTheEnd(const std::string& root, const std::string& main, const std::function<void(long)>& sample)
{
    const pid_t game = startMain(root, main);
    for (;;) {
        sample(treePssKb(game));
        if (waitpid(game, nullptr, WNOHANG) == game) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return readText(logIn(root));
}

// The number after `mark` in `output`; -1 when `mark` is not there.
double numberAfter(const std::string& output, const std::string& mark)
{
    const size_t at = output.find(mark);
    return at == std::string::npos ? -1 : std::atof(output.c_str() + at + mark.size());
}

// A script's scene, `scene`, on the stage (lib2d as `P`).
const char* const kSceneScript = "local P = lib2d\n"
                                 "local scene = P.geScene_create()\n"
                                 "P.geDirector_replaceScene(P.geDirector_getInstance(), scene)\n";

// A script's clock in milliseconds (LuaJIT's ffi, CLOCK_MONOTONIC), as
// `now()`.
const char* const kScriptClock = "local ffi = require('ffi')\n"
                                 "ffi.cdef[[ struct bench_time { long sec; long nsec; };\n"
                                 "           int clock_gettime(int clock, struct bench_time* time); ]]\n"
                                 "local time = ffi.new('struct bench_time')\n"
                                 "local function now()\n"
                                 "  ffi.C.clock_gettime(1, time)\n"
                                 "  return tonumber(time.sec) * 1000 + tonumber(time.nsec) / 1e6\n"
                                 "end\n";

// The lines of a script that make `player`, of `file`, the `i`th of a row
// of 64 x 64 players from the left (hidden with `hidden`), its events
// reaching the VideoPlayer callback, on `scene` and playing.
std::string playerLines(const std::string& file, bool hidden = false)
{
    return "local player = P.geVideoPlayer_create('" + file + "')\n" +
           "P.geNode_setContentSize(player, 64, 64)\n"
           "P.geNode_setPosition(player, (i - 1) * 64, 0)\n"
           "P.geVideoPlayer_addEventListener(player)\n" +
           (hidden ? "P.geNode_setVisible(player, false)\n" : "") +
           "P.geNode_addChild(scene, player)\n"
           "P.geVideoPlayer_play(player)\n";
}

// Writes the lines of a Main.lua that creates `players` players of `file`
// on a new scene, kept in the table `players`.
void writePlayers(std::ostream& main, const std::string& file, int players)
{
    main << kSceneScript << "local players = {}\n"
         << "for i = 1, " << players << " do\n"
         << playerLines(file) << "players[i] = player\n"
         << "end\n";
}

// The longest frame, in milliseconds, from the one in which a script
// removes four players of `file` (in `root`) while they decode, over the 60
// frames after it; negative when the game said nothing.
double longestFrameAfterRemovalMs(const std::string& root, const std::string& file)
{
    std::ostringstream main;
    writePlayers(main, file, 4);
    main << kScriptClock
         << "g_application = {}\n"
            "local frame, last, longest = 0, 0, 0\n"
            "function g_application:update(dt)\n"
            "  frame = frame + 1\n"
            "  local at = now()\n"
            "  if frame == 45 then\n"
            "    last = at\n"
            "    for i = 1, #players do P.geNode_removeFromParent(players[i]) end\n"
            "    players = {}\n"
            "    collectgarbage('collect')\n"
            "  elseif frame > 45 then\n"
            "    longest = math.max(longest, at - last)\n"
            "    last = at\n"
            "    if frame == 105 then\n"
            "      print(string.format('longest frame after removal: %.3f', longest))\n"
            "      io.stdout:flush()\n"
            "      os.exit(0)\n"
            "    end\n"
            "  end\n"
            "end\n";
    return numberAfter(runToTheEnd(root, main.str()), "longest frame after removal: ");
}

// The longest frame, in milliseconds, from the one in which `players`
// players of `file` (in `root`; hidden with `hidden`) are made until each
// has ended (none: 240 frames), the game's caches in `caches` (root/caches
// when empty); negative when the game said nothing.
double longestFrameWhileStartingMs(const std::string& root, const std::string& file, int players, bool hidden,
                                   const std::string& caches = std::string())
{
    std::ostringstream main;
    main << kScriptClock << kSceneScript
         << "local ended = 0\n"
            "P.geui_setCallback('VideoPlayer', function(p, code)\n"
            "  if code == 3 then ended = ended + 1 end\n"
            "end)\n"
            "g_application = {}\n"
            "local frame, last, longest = 0, 0, 0\n"
            "function g_application:update(dt)\n"
            "  frame = frame + 1\n"
            "  local at = now()\n"
            "  if frame == 30 then\n"
            "    for i = 1, "
         << players << " do\n"
         << playerLines(file, hidden)
         << "    end\n"
            "  elseif frame > 30 then\n"
            "    longest = math.max(longest, at - last)\n"
            "  end\n"
            "  last = at\n"
            "  if frame > 30 and (ended == "
         << players
         << " or frame == 270) then\n"
            "    print(string.format('longest frame: %.3f', longest))\n"
            "    io.stdout:flush()\n"
            "    os.exit(0)\n"
            "  end\n"
            "end\n";
    return numberAfter(runToTheEnd(root, main.str(), caches), "longest frame: ");
}

// An 8 MB block allocated, written to (a byte a page) and freed by the
// script of a game in `root`, 31 times: the median time, in microseconds,
// a second after four players of `file` have played their movie and gone,
// or, with `movies` false, a second after the frame that would have made
// them in the same game without them (the block is first allocated then:
// the game's allocator is as the movies left it, or as they would have
// found it). Negative when the game said nothing.
double allocationMicros(const std::string& root, const std::string& file, bool movies)
{
    std::ostringstream main;
    main << kScriptClock << kSceneScript
         << "ffi.cdef[[ void* malloc(size_t size); void free(void* block); ]]\n"
            "local function allocationMicros()\n"
            "  local times = {}\n"
            "  for i = 1, 31 do\n"
            "    local at = now()\n"
            "    local block = ffi.cast('uint8_t*', ffi.C.malloc(8 * 1024 * 1024))\n"
            "    for offset = 0, 8 * 1024 * 1024 - 1, 4096 do block[offset] = i end\n"
            "    ffi.C.free(block)\n"
            "    times[i] = (now() - at) * 1000\n"
            "  end\n"
            "  table.sort(times)\n"
            "  return times[16]\n"
            "end\n"
            "local players, ended, wait = {}, 0, 0\n"
            "P.geui_setCallback('VideoPlayer', function(p, code)\n"
            "  if code == 3 then ended = ended + 1 end\n"
            "end)\n"
            "g_application = {}\n"
            "local frame = 0\n"
            "function g_application:update(dt)\n"
            "  frame = frame + 1\n"
            "  if frame == 30 then\n"
            "    for i = 1, "
         << (movies ? 4 : 0) << " do\n"
         << playerLines(file)
         << "      players[i] = player\n"
            "    end\n"
            "    ended = #players\n"
            "  elseif frame > 30 and ended == #players then\n"
            "    for i = 1, #players do P.geNode_removeFromParent(players[i]) end\n"
            "    players = {}\n"
            "    ended = -1\n"
            "    collectgarbage('collect')\n"
            "    wait = 60\n"
            "  elseif wait > 0 then\n"
            "    wait = wait - 1\n"
            "    if wait == 0 then\n"
            "      print(string.format('8 MB: %.3f', allocationMicros()))\n"
            "      io.stdout:flush()\n"
            "      os.exit(0)\n"
            "    end\n"
            "  end\n"
            "end\n";
    return numberAfter(runToTheEnd(root, main.str()), "8 MB: ");
}

struct Refusal {
    double seconds = -1;        // from the player's making to its end
    double processorSeconds = -1; // the game's, meanwhile
    std::string line;           // the refusal's line, if any
};

// One player of `file` (in `root`) made at the 30th frame, until it ends:
// how long it took by the clock and in the game's processor time, and the
// line that refused it.
Refusal refusalRun(const std::string& root, const std::string& file)
{
    std::ostringstream main;
    main << kScriptClock << kSceneScript
         << "local function cpu()\n"
            "  local stat = io.open('/proc/self/stat'):read('*a')\n"
            "  local rest = stat:sub(stat:find(')', 1, true) + 2)\n"
            "  local fields = {}\n"
            "  for field in rest:gmatch('%S+') do fields[#fields + 1] = field end\n"
            "  return (tonumber(fields[12]) + tonumber(fields[13])) / 100\n"
            "end\n"
            "local startedAt, startCpu\n"
            "P.geui_setCallback('VideoPlayer', function(p, code)\n"
            "  if code == 3 then\n"
            "    print(string.format('ended after %.3f s, %.3f processor s', (now() - startedAt) / 1000,\n"
            "                        cpu() - startCpu))\n"
            "    io.stdout:flush()\n"
            "    os.exit(0)\n"
            "  end\n"
            "end)\n"
            "g_application = {}\n"
            "local frame = 0\n"
            "function g_application:update(dt)\n"
            "  frame = frame + 1\n"
            "  if frame == 30 then\n"
            "    startedAt, startCpu = now(), cpu()\n"
            "    local player = P.geVideoPlayer_create('"
         << file
         << "')\n"
            "    P.geNode_setContentSize(player, 64, 64)\n"
            "    P.geVideoPlayer_addEventListener(player)\n"
            "    P.geNode_addChild(scene, player)\n"
            "    P.geVideoPlayer_play(player)\n"
            "  end\n"
            "end\n";
    const std::string output = runToTheEnd(root, main.str());
    Refusal result;
    const size_t at = output.find("ended after ");
    if (at != std::string::npos) {
        std::sscanf(output.c_str() + at, "ended after %lf s, %lf processor s", &result.seconds,
                    &result.processorSeconds);
    }
    const size_t line = output.find("MoviePlayer: cannot play");
    if (line != std::string::npos) {
        result.line = output.substr(line, output.find('\n', line) - line);
    }
    return result;
}

struct Rounds {
    double restMb = 0;                  // the tree before the first round
    std::vector<double> afterRemovalMb; // a second after each round's removal
    std::vector<double> peakMb;         // the most during each round
};

// `rounds` rounds of four players of `file` (in `root`), each played to
// its end and removed, the tree sampled every 50 ms and a second after
// each removal (the game says so, and idles a second more meanwhile).
Rounds removalRounds(const std::string& root, const std::string& file, int rounds)
{
    std::ostringstream main;
    main << kSceneScript
         << "local players, ended, round, wait = {}, 0, 0, 0\n"
            "P.geui_setCallback('VideoPlayer', function(p, code)\n"
            "  if code == 3 then ended = ended + 1 end\n"
            "end)\n"
            "local function startRound()\n"
            "  round, ended = round + 1, 0\n"
            "  print('round ' .. round)\n"
            "  io.stdout:flush()\n"
            "  for i = 1, 4 do\n"
         << playerLines(file)
         << "    players[i] = player\n"
            "  end\n"
            "end\n"
            "g_application = {}\n"
            "local frame, rest = 0, nil\n"
            "function g_application:update(dt)\n"
            "  frame = frame + 1\n"
            "  if frame == 60 then\n"
            "    print('at rest')\n"
            "    io.stdout:flush()\n"
            "    wait = 120\n"
            "  elseif wait > 0 then\n"
            "    wait = wait - 1\n"
            "    if wait == 60 and round > 0 then\n"
            "      print('removed ' .. round)\n"
            "      io.stdout:flush()\n"
            "    elseif wait == 0 then\n"
            "      if round == "
         << rounds
         << " then\n"
            "        os.exit(0)\n"
            "      end\n"
            "      startRound()\n"
            "    end\n"
            "  elseif round > 0 and ended == 4 then\n"
            "    for i = 1, #players do P.geNode_removeFromParent(players[i]) end\n"
            "    players = {}\n"
            "    ended = -1\n"
            "    collectgarbage('collect')\n"
            "    wait = 120\n"
            "  end\n"
            "end\n";
    Rounds result;
    size_t seenRemovals = 0;
    bool restSeen = false;
    sampleToTheEnd(root, main.str(), [&](long now) {
        const std::string output = readText(logIn(root));
        if (!restSeen && output.find("at rest") != std::string::npos) {
            restSeen = true;
            result.restMb = static_cast<double>(now) / 1024;
        }
        const size_t rounds = occurrences(output, "round ");
        if (rounds > result.peakMb.size()) {
            result.peakMb.push_back(0);
        }
        if (!result.peakMb.empty()) {
            result.peakMb.back() = std::max(result.peakMb.back(), static_cast<double>(now) / 1024);
        }
        const size_t removals = occurrences(output, "removed ");
        if (removals > seenRemovals) {
            seenRemovals = removals;
            result.afterRemovalMb.push_back(static_cast<double>(now) / 1024);
        }
    });
    return result;
}

struct Run {
    double peakMb = 0;
    size_t played = 0;  // players that played their movie to its end
    size_t refused = 0; // players refused, with their line
};

// Runs the game with `players` players of `file` (in `root`) until each
// has ended, sampling its tree.
Run runGame(const std::string& root, const std::string& file, int players)
{
    std::ostringstream main;
    writePlayers(main, file, players);
    main << "g_application = {}\n"
            "function g_application:update(dt) end\n"
            "local ended = 0\n"
            "P.geui_setCallback('VideoPlayer', function(p, code)\n"
            "  if code == 3 then\n"
            "    print('player ended')\n"
            "    ended = ended + 1\n"
            "    if ended == "
         << players
         << " then\n"
            "      io.stdout:flush()\n"
            "      os.exit(0)\n"
            "    end\n"
            "  end\n"
            "end)\n";
    long peak = 0;
    const std::string output = sampleToTheEnd(root, main.str(), [&](long now) { peak = std::max(peak, now); });
    Run run;
    run.peakMb = static_cast<double>(peak) / 1024;
    run.played = occurrences(output, "player ended") - occurrences(output, "MoviePlayer: cannot play");
    run.refused = occurrences(output, "MoviePlayer: cannot play");
    if (run.refused > 0) {
        const size_t line = output.find("MoviePlayer: cannot play");
        std::printf("  %s\n", output.substr(line, output.find('\n', line) - line).c_str());
    }
    return run;
}

} // namespace

int main(int argc, char** argv)
{
    // With --plain-only, the plain clip's runs alone (a quicker look); with
    // --filler-only, the runs of the movie of large packets alone.
    const bool plainOnly = argc > 1 && std::string(argv[1]) == "--plain-only";
    const bool fillerOnly = argc > 1 && std::string(argv[1]) == "--filler-only";
    const std::filesystem::path root =
        std::filesystem::temp_directory_path() / ("e2d-bench-decoding-" + std::to_string(getpid()));
    std::filesystem::create_directories(root);
    double worstOne = 0;
    double worstFour = 0;
    std::string worstOneName;
    std::string worstFourName;
    size_t plainPlayed = 0;
    double longestRemoval = 0;
    bool ok = true;
    // One and four players of the movie at `fileName`, written already,
    // reported under `name`.
    auto measure = [&](const std::string& fileName, const std::string& name) {
        for (const int players : {1, 4}) {
            const Run run = runGame(root.string(), fileName, players);
            std::printf("  %d player(s): peak %.0f MB, %zu played, %zu refused\n", players, run.peakMb, run.played,
                        run.refused);
            e2d::bench::report("video_" + std::string(players == 1 ? "one_player_" : "four_players_") + name +
                                   "_peak_pss",
                               run.peakMb, "MB");
            double& worst = players == 1 ? worstOne : worstFour;
            if (run.peakMb > worst) {
                worst = run.peakMb;
                (players == 1 ? worstOneName : worstFourName) = fileName;
            }
            if (fileName == "plain.mp4" && players == 4) {
                plainPlayed = run.played;
            }
            if (players == 4 && run.played > 0) {
                const double longest = longestFrameAfterRemovalMs(root.string(), fileName);
                std::printf("  four players removed: longest frame after %.1f ms\n", longest);
                if (longest < 0) {
                    std::fprintf(stderr, "bench_video_decoding: %s: the removal run said nothing\n", fileName.c_str());
                    ok = false;
                }
                longestRemoval = std::max(longestRemoval, longest);
            }
        }
    };
    for (const e2d::test::DecodingMovie& movie : e2d::test::decodingMovies()) {
        if (fillerOnly || (plainOnly && std::string(movie.fileName) != "plain.mp4")) {
            continue;
        }
        std::string why;
        const auto start = Clock::now();
        if (!e2d::test::writeDecodingMovie((root / movie.fileName).string(), movie, kWidth, kHeight, kPictures, &why)) {
            std::fprintf(stderr, "bench_video_decoding: %s: %s\n", movie.fileName, why.c_str());
            ok = false;
            continue;
        }
        std::printf("%s (%s, written in %.1f s)\n", movie.name, movie.fileName,
                    std::chrono::duration<double>(Clock::now() - start).count());
        measure(movie.fileName, std::filesystem::path(movie.fileName).stem().string());
    }
    // Four players of the plain clip starting, shown and hidden, beside
    // the same game without them; and six rounds of four.
    double longestStart = -1;
    double longestHiddenStart = -1;
    double longestWithout = -1;
    double longestEmptyCacheStart = -1;
    double allocationWithout = -1;
    double allocationAfter = -1;
    Rounds rounds;
    if (std::filesystem::exists(root / "plain.mp4")) {
        longestWithout = longestFrameWhileStartingMs(root.string(), "plain.mp4", 0, false);
        longestStart = longestFrameWhileStartingMs(root.string(), "plain.mp4", 4, false);
        longestHiddenStart = longestFrameWhileStartingMs(root.string(), "plain.mp4", 4, true);
        longestEmptyCacheStart =
            longestFrameWhileStartingMs(root.string(), "plain.mp4", 4, false, (root / "new-caches").string());
        std::printf("four players starting: longest frame %.1f ms (hidden %.1f ms, without players %.1f ms, "
                    "with a new caches folder %.1f ms)\n",
                    longestStart, longestHiddenStart, longestWithout, longestEmptyCacheStart);
        allocationWithout = allocationMicros(root.string(), "plain.mp4", false);
        allocationAfter = allocationMicros(root.string(), "plain.mp4", true);
        std::printf("8 MB allocated and freed: %.1f us without movies, %.1f us after them\n", allocationWithout,
                    allocationAfter);
        rounds = removalRounds(root.string(), "plain.mp4", 6);
        std::printf("six rounds of four: at rest %.0f MB\n", rounds.restMb);
        for (size_t i = 0; i < rounds.peakMb.size(); ++i) {
            std::printf("  round %zu: peak %.0f MB, after its removal %.0f MB\n", i + 1, rounds.peakMb[i],
                        i < rounds.afterRemovalMb.size() ? rounds.afterRemovalMb[i] : -1.0);
        }
        if (longestStart < 0 || longestHiddenStart < 0 || longestEmptyCacheStart < 0 ||
            allocationWithout <= 0 || allocationAfter < 0 || rounds.afterRemovalMb.size() != 6) {
            std::fprintf(stderr, "bench_video_decoding: the starting or removal runs said nothing\n");
            ok = false;
        }
    }
    // A movie of the largest size whose picture packets are grown to 7.9
    // and 62 MB, played by one and four players; AV1 whose pictures grow
    // past the largest width after the first, timed to its refusal.
    double growingSeconds = -1;
    double growingCores = -1;
    if (!plainOnly) {
        std::string why;
        if (e2d::test::writeFillerPackets((root / "filler.mp4").string(), kWidth, kHeight, kPictures,
                                          {{3, 8283750}, {7, 65011712}}, &why)) {
            std::printf("the largest size with packets of 7.9 and 62 MB (filler.mp4)\n");
            measure("filler.mp4", "filler");
        } else {
            std::fprintf(stderr, "bench_video_decoding: filler.mp4: %s\n", why.c_str());
            ok = false;
        }
        if (e2d::test::writeGrowingAv1((root / "growing.mkv").string(), 24, &why)) {
            const Refusal refusal = refusalRun(root.string(), "growing.mkv");
            growingSeconds = refusal.seconds;
            growingCores = refusal.seconds > 0 ? refusal.processorSeconds / refusal.seconds : -1;
            std::printf("AV1 growing past 4096 wide (growing.mkv): ended after %.2f s, %.2f processor s\n  %s\n",
                        refusal.seconds, refusal.processorSeconds, refusal.line.c_str());
            if (refusal.line.empty()) {
                std::fprintf(stderr, "bench_video_decoding: growing.mkv was not refused\n");
                ok = false;
            }
        } else {
            std::fprintf(stderr, "bench_video_decoding: growing.mkv: %s\n", why.c_str());
            ok = false;
        }
    }
    for (const e2d::test::StreamMovie& movie : e2d::test::streamMovies()) {
        if (plainOnly || fillerOnly) {
            break;
        }
        std::string why;
        if (!movie.write((root / movie.fileName).string(), &why)) {
            std::fprintf(stderr, "bench_video_decoding: %s: %s\n", movie.fileName, why.c_str());
            ok = false;
            continue;
        }
        std::printf("%s\n", movie.fileName);
        std::string name = movie.fileName;
        std::replace(name.begin(), name.end(), '.', '_');
        measure(movie.fileName, name);
    }
    std::filesystem::remove_all(root);
    std::printf("worst: %s for one player, %s for four\n", worstOneName.c_str(), worstFourName.c_str());
    e2d::bench::report("video_one_player_worst_peak_pss", worstOne, "MB");
    e2d::bench::report("video_four_players_worst_peak_pss", worstFour, "MB");
    e2d::bench::report("video_four_players_plain_played", static_cast<double>(plainPlayed), "players");
    e2d::bench::ratio("video_one_player_worst_peak_pss_mb", worstOne, "<=", kOnePlayerTarget);
    e2d::bench::ratio("video_four_players_worst_peak_pss_mb", worstFour, "<=", kFourPlayersTarget);
    e2d::bench::report("video_longest_frame_after_removing_four", longestRemoval, "ms");
    e2d::bench::ratio("video_four_players_plain_played", static_cast<double>(plainPlayed), ">=", 4);
    e2d::bench::ratio("video_longest_frame_after_removing_four_ms", longestRemoval, "<=", kRemovalFrameTarget);
    const double lastRemoval = rounds.afterRemovalMb.empty() ? -1 : rounds.afterRemovalMb.back();
    double mostAfterRemoval = 0;
    for (const double mb : rounds.afterRemovalMb) {
        mostAfterRemoval = std::max(mostAfterRemoval, mb);
    }
    double mostPeak = 0;
    for (const double mb : rounds.peakMb) {
        mostPeak = std::max(mostPeak, mb);
    }
    const double firstPeak = rounds.peakMb.empty() ? 0 : rounds.peakMb.front();
    e2d::bench::report("video_longest_frame_without_players", longestWithout, "ms");
    e2d::bench::report("video_longest_frame_while_four_4k_players_start", longestStart, "ms");
    e2d::bench::report("video_longest_frame_while_four_hidden_4k_players_start", longestHiddenStart, "ms");
    e2d::bench::ratio("video_longest_frame_while_four_4k_players_start_ms", longestStart, "<=", kStartFrameTarget);
    e2d::bench::ratio("video_longest_frame_while_four_hidden_4k_players_start_ms", longestHiddenStart, "<=",
                      kStartFrameTarget);
    e2d::bench::report("video_longest_frame_while_four_4k_players_start_empty_shader_cache", longestEmptyCacheStart,
                       "ms");
    e2d::bench::ratio("video_longest_frame_while_four_4k_players_start_empty_shader_cache_ms", longestEmptyCacheStart,
                      "<=", kStartFrameTarget);
    e2d::bench::report("video_8mb_allocation_without_movies", allocationWithout, "us");
    e2d::bench::report("video_8mb_allocation_after_movies", allocationAfter, "us");
    e2d::bench::ratio("video_8mb_allocation_after_movies_over_without",
                      allocationWithout > 0 ? allocationAfter / allocationWithout : -1, "<=",
                      kAllocationAfterMoviesTarget);
    if (!plainOnly) {
        e2d::bench::report("video_av1_growing_refused_after", growingSeconds, "s");
        e2d::bench::report("video_av1_growing_cores_busy", growingCores, "cores");
        e2d::bench::ratio("video_av1_growing_refused_after_s", growingSeconds, "<=", kGrowingRefusalTarget);
        e2d::bench::ratio("video_av1_growing_cores_busy", growingCores, "<=", kGrowingCoresTarget);
    }
    e2d::bench::report("video_tree_at_rest", rounds.restMb, "MB");
    e2d::bench::report("video_tree_after_last_removal", lastRemoval, "MB");
    e2d::bench::report("video_six_rounds_peak_pss", mostPeak, "MB");
    e2d::bench::report("video_one_round_peak_pss", firstPeak, "MB");
    e2d::bench::ratio("video_tree_after_removal_over_rest_mb", mostAfterRemoval - rounds.restMb, "<=",
                      kAfterRemovalTarget);
    e2d::bench::ratio("video_six_rounds_peak_over_one_round", firstPeak > 0 ? mostPeak / firstPeak : -1, "<=",
                      kRoundsPeakTarget);
    return ok ? 0 : 1;
}
