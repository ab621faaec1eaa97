// What the game's bounds on its scripts cost and hold, through the game
// executable (without its view of the machine, so that the process measured
// is the game's own):
//
// - script_stack_resident_at_rest_kb: the memory resident in the scripts'
//   stack (the game thread's: the mapping right above its 1 MB no-access
//   guard) while a game whose Main.lua does nothing runs its frames.
// - nested_gsub_coroutines_peak_mb: the game's peak resident memory while
//   coroutines, each recursing string.gsub 5,000 levels deep, nest in one
//   another until the stack has no room for one more (a Lua error);
//   nested_gsub_coroutines_aslr_off_peak_mb the same with ASLR off
//   (setarch -R, as gdb runs a program).
// - library_resume_nested_aslr_off_peak_mb: the peak while a script nests
//   coroutines with the library's own resume, where it looks for it behind
//   the game's (an upvalue of coroutine.resume), ASLR off;
//   loadlib_library_resume_nested_peak_mb where it loads luaopen_base from
//   LuaJIT's library (package.loadlib, the file it finds in /proc/self/maps)
//   and calls it, then nests with coroutine.resume.
// - three_layer_tile_map_refused_peak_mb: the game's peak while it reads a
//   tile map of three 4096 x 4096 layers, which it refuses;
//   single_layer_tile_map_peak_mb while it reads a 22 KB map of one
//   2048 x 2048 layer of tiles, overlapping_layers_tile_map_peak_mb one of
//   4,096 overlapping layers of 32 x 32 tiles (both refused for what they
//   would hold).
// - teardown_past_its_time_after_signal_ms: from SIGTERM to the game's end
//   when an onExit turns the count hook off and loops (the teardown's 2 s
//   end it).
// - teardown_past_its_time_after_exit_stalled_stderr_ms: from the frame in
//   which the script ends the director (geDirector_exit) to the game's end,
//   when the onExit writes more to standard error than it takes (a pipe
//   nobody reads) and would then loop: the deadline's line is dropped, the
//   game ends by it all the same.
// - teardown_past_its_time_in_view_flooded_output_ms: the same from the
//   director's end to the end of the whole run, for a game in its view
//   under its guard (the bench's user's: root's game plays as a user of its
//   own) whose onExit prints without end into standard output, a pipe the
//   bench reads: the guard's own end adds little to the game's.
// - teardown_past_its_time_with_processes_used_up_ms: the same for a game
//   in its view whose script first starts programs that stay (io.popen,
//   os.execute) until its user's process limit (200 above what the user
//   runs) lets it start no more, and whose onExit then loops; played by
//   nobody when the bench runs as root (the limit does not bind root).
// - game_at_rest_peak: the peak of the game that does nothing, for scale.

#include "bench/support/BenchMain.h"
#include "tests/app/Nobody.h"
#include "tests/app/Processes.h"
#include "tests/support/TempDir.h"
#include "tests/support/TmxData.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::string gameCommand(const std::string& folder, const std::string& game = E2D_GAME_BINARY,
                        const char* sandbox = " --no-sandbox")
{
    return game + sandbox + " --headless --root '" + folder + "/root' --data '" + folder + "/data' --caches '" +
           folder + "/caches'";
}

void writeMain(const std::string& folder, const std::string& script)
{
    std::filesystem::create_directories(folder + "/root");
    std::ofstream(folder + "/root/Main.lua") << script;
}

// Starts the game of `folder` in the background, its output into `log`
// (its standard error too, or into `errorFd` when that is open); its
// process id (the shell's, which runs the game in its place).
pid_t startGame(const std::string& folder, const std::string& log, int errorFd = -1)
{
    const pid_t pid = fork();
    if (pid == 0) {
        if (errorFd >= 0) {
            dup2(errorFd, STDERR_FILENO);
        }
        const std::string command =
            "exec " + gameCommand(folder) + " > '" + log + "'" + (errorFd >= 0 ? "" : " 2>&1");
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    return pid;
}

// The milliseconds from `start` to `end`.
double millisBetween(const timespec& start, const timespec& end)
{
    return static_cast<double>(end.tv_sec - start.tv_sec) * 1000.0 +
           static_cast<double>(end.tv_nsec - start.tv_nsec) / 1e6;
}

// Whether `text` stands in `log` within a minute (looked for every 100 ms).
bool sawLine(const std::string& log, const std::string& text)
{
    for (int i = 0; i < 600; ++i) {
        usleep(100000);
        std::ifstream in(log);
        const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (written.find(text) != std::string::npos) {
            return true;
        }
    }
    return false;
}

// The peak resident memory (MB) of the game run by `command` (its output
// into `log`), measured in a child of its own; negative when it fails.
double peakMegabytes(const std::string& command)
{
    int channel[2];
    if (pipe(channel) != 0) {
        return -1;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        close(channel[0]);
        const int status = std::system(command.c_str());
        rusage usage = {};
        getrusage(RUSAGE_CHILDREN, &usage);
        const double peak = status == 0 ? static_cast<double>(usage.ru_maxrss) / 1024.0 : -1.0;
        const ssize_t written = write(channel[1], &peak, sizeof peak);
        _exit(written == sizeof peak ? 0 : 1);
    }
    close(channel[1]);
    double peak = -1;
    if (pid < 0 || read(channel[0], &peak, sizeof peak) != sizeof peak) {
        peak = -1;
    }
    close(channel[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return peak;
}

// The kB resident in the scripts' stack of a game at rest: the smaps of the
// mapping that starts where a no-access mapping of 1 MB (the stack's guard)
// ends.
double stackResidentKilobytes(const std::string& folder)
{
    const std::string log = folder + "/rest.txt";
    const pid_t pid = startGame(folder, log);
    double kilobytes = -1;
    if (sawLine(log, "at rest")) {
        std::ifstream smaps("/proc/" + std::to_string(pid) + "/smaps");
        std::string line;
        struct Mapping {
            unsigned long start, end, rss;
            bool guard; // no access
        };
        std::vector<Mapping> mappings;
        while (std::getline(smaps, line)) {
            unsigned long start = 0, end = 0;
            char permissions[8] = {};
            if (std::sscanf(line.c_str(), "%lx-%lx %7s", &start, &end, permissions) == 3) {
                mappings.push_back({start, end, 0, std::strcmp(permissions, "---p") == 0});
            } else if (line.rfind("Rss:", 0) == 0 && !mappings.empty()) {
                mappings.back().rss = std::strtoul(line.c_str() + 4, nullptr, 10);
            }
        }
        constexpr unsigned long kGuard = 1ul << 20;
        constexpr unsigned long kStack = 256ul << 20;
        for (size_t i = 0; i + 1 < mappings.size(); ++i) {
            const Mapping& guard = mappings[i];
            const Mapping& stack = mappings[i + 1];
            if (guard.guard && guard.end - guard.start == kGuard && stack.start == guard.end &&
                stack.end - stack.start >= kStack && !stack.guard) {
                kilobytes = static_cast<double>(stack.rss);
            }
        }
    }
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    return kilobytes;
}

// The <data> element of `cells` cells of tile 1 (zlib).
std::string tileData(size_t cells)
{
    return e2d::test::tmxData(std::vector<uint32_t>(cells, 1), "zlib");
}

// Milliseconds from SIGTERM, sent once the game printed "ready", to its end;
// negative when it did not end by the signal.
double millisFromSignalToEnd(const std::string& folder)
{
    const std::string log = folder + "/teardown.txt";
    const pid_t pid = startGame(folder, log);
    sawLine(log, "ready");
    timespec start = {};
    clock_gettime(CLOCK_MONOTONIC, &start);
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    timespec end = {};
    clock_gettime(CLOCK_MONOTONIC, &end);
    if (!WIFSIGNALED(status) || WTERMSIG(status) != SIGTERM) {
        return -1;
    }
    return millisBetween(start, end);
}

// Milliseconds from the line "ready", printed in the frame in which the
// script ends the director, to the game's end with the status 1, its
// standard error a pipe nobody reads; negative when it did not end so. The
// median of `runs`.
double millisFromExitToEnd(const std::string& folder, int runs)
{
    const std::string log = folder + "/exit.txt";
    std::vector<double> times;
    for (int run = 0; run < runs; ++run) {
        int stalled[2];
        if (pipe2(stalled, O_CLOEXEC) != 0) {
            return -1;
        }
        std::ofstream(log).close();
        const pid_t pid = startGame(folder, log, stalled[1]);
        close(stalled[1]);
        timespec start = {};
        int status = 0;
        bool ended = false;
        for (int i = 0; i < 60000 && !ended; ++i) {
            std::ifstream in(log);
            const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            if (start.tv_sec == 0 && written.find("ready") != std::string::npos) {
                clock_gettime(CLOCK_MONOTONIC, &start);
            }
            ended = waitpid(pid, &status, WNOHANG) == pid;
            if (!ended) {
                usleep(1000);
            }
        }
        timespec end = {};
        clock_gettime(CLOCK_MONOTONIC, &end);
        close(stalled[0]);
        if (!ended) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
        }
        if (!ended || start.tv_sec == 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 1) {
            return -1;
        }
        times.push_back(millisBetween(start, end));
    }
    return e2d::bench::median(times);
}

// Plays `command` (run by sh, which runs the game in its place) with its
// standard output into a pipe read here to its end, its standard error into
// `log`, and with `processLimit` (when not 0) as its RLIMIT_NPROC. Answers
// the milliseconds from the moment `marker` came out to the end of the run
// with the status 1 (the teardown's deadline); negative when it did not end
// so within a minute.
double millisFromMarkerToEndThroughPipe(const std::string& command, const std::string& log, const std::string& marker,
                                        rlim_t processLimit = 0)
{
    int output[2];
    if (pipe2(output, O_CLOEXEC) != 0) {
        return -1;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(output[1], STDOUT_FILENO);
        const rlimit limit = {processLimit, processLimit};
        if (processLimit > 0 && setrlimit(RLIMIT_NPROC, &limit) != 0) {
            _exit(126);
        }
        const std::string line = "exec " + command + " 2> '" + log + "'";
        execl("/bin/sh", "sh", "-c", line.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(output[1]);
    timespec start = {};
    timespec end = {};
    std::string seen; // the end of what came so far, where the marker may begin
    char buffer[65536];
    int status = 0;
    bool ended = false;
    bool open = true;
    timespec now = {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const time_t giveUp = now.tv_sec + 60;
    for (; !ended && now.tv_sec < giveUp; clock_gettime(CLOCK_MONOTONIC, &now)) {
        pollfd readable = {output[0], POLLIN, 0};
        if (open && poll(&readable, 1, 10) > 0) {
            const ssize_t got = read(output[0], buffer, sizeof buffer);
            open = got > 0;
            if (got > 0 && start.tv_sec == 0) {
                seen.append(buffer, static_cast<size_t>(got));
                if (seen.find(marker) != std::string::npos) {
                    clock_gettime(CLOCK_MONOTONIC, &start);
                }
                seen.erase(0, seen.size() > marker.size() ? seen.size() - marker.size() : 0);
            }
        } else if (!open) {
            usleep(10000);
        }
        ended = waitpid(pid, &status, WNOHANG) == pid;
    }
    clock_gettime(CLOCK_MONOTONIC, &end);
    close(output[0]);
    if (!ended) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    if (!ended || start.tv_sec == 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 1) {
        return -1;
    }
    return millisBetween(start, end);
}

// The median of `runs` of `measure` (which answers a negative figure when
// the game did not run); negative when a run failed.
template <typename Measure> double medianOf(int runs, Measure measure)
{
    std::vector<double> times;
    for (int run = 0; run < runs; ++run) {
        const double time = measure();
        if (time < 0) {
            return -1;
        }
        times.push_back(time);
    }
    return e2d::bench::median(times);
}

} // namespace

int main(int argc, char** argv)
{
    const int status = e2d::bench::runBenchmarks(argc, argv);
    char pattern[] = "/tmp/e2d-bench-limits-XXXXXX";
    if (!mkdtemp(pattern)) {
        std::fprintf(stderr, "bench: no folder\n");
        return 1;
    }
    const std::string folder = pattern;
    bool failed = false;

    writeMain(folder, "local frames = 0\n"
                      "g_application = {}\n"
                      "function g_application:update(dt)\n"
                      "  frames = frames + 1\n"
                      "  if frames == 10 then print('at rest') io.stdout:flush() end\n"
                      "end\n");
    const double rest = stackResidentKilobytes(folder);
    const double restPeak = peakMegabytes(gameCommand(folder) + " --frames 20 > /dev/null 2>&1");
    failed = failed || rest < 0 || restPeak < 0;

    writeMain(folder, R"(local nest
local function deep(n)
  if n == 0 then return nest() end
  return (string.gsub('x', 'x', function() return deep(n - 1) end))
end
nest = function()
  local ok, e = coroutine.resume(coroutine.create(function() return deep(5000) end))
  if not ok then error(e, 0) end
  return 'x'
end
print(pcall(nest))
)");
    const double gsub = peakMegabytes(gameCommand(folder) + " --frames 2 > /dev/null 2>&1");
    const std::string aslrOff = "setarch $(uname -m) -R ";
    const double gsubAslrOff = peakMegabytes(aslrOff + gameCommand(folder) + " --frames 2 > /dev/null 2>&1");
    failed = failed || gsub < 0 || gsubAslrOff < 0;

    writeMain(folder, R"(local resume = select(2, debug.getupvalue(coroutine.resume, 1)) or coroutine.resume
local function nest()
  local ok, e = resume(coroutine.create(nest))
  if not ok then error(e, 0) end
end
print(pcall(nest))
)");
    const double libraryResume = peakMegabytes(aslrOff + gameCommand(folder) + " --frames 2 > /dev/null 2>&1");
    failed = failed || libraryResume < 0;

    writeMain(folder, R"(local library
for line in io.lines('/proc/self/maps') do library = library or line:match('(/%S*libluajit%S*)') end
print(pcall(function() local open = assert(package.loadlib(library, 'luaopen_base')) open() end))
local function nest()
  local ok, e = coroutine.resume(coroutine.create(nest))
  if not ok then error(e, 0) end
end
print(pcall(nest))
)");
    const double loadedResume = peakMegabytes(gameCommand(folder) + " --frames 2 > /dev/null 2>&1");
    failed = failed || loadedResume < 0;

    std::string layers;
    for (const char* name : {"a", "b", "c"}) {
        layers += std::string("<layer name=\"") + name + "\" width=\"4096\" height=\"4096\"><data encoding=\"base64\" "
                  "compression=\"zlib\"></data></layer>";
    }
    std::ofstream(folder + "/root/big.tmx")
        << "<?xml version=\"1.0\"?><map version=\"1.0\" orientation=\"orthogonal\" width=\"4096\" height=\"4096\" "
           "tilewidth=\"8\" tileheight=\"8\">"
        << layers << "</map>";
    writeMain(folder, "print(lib2d.geTiledMap_create('big.tmx'))\n");
    const double map = peakMegabytes(gameCommand(folder) + " --frames 2 > /dev/null 2>&1");
    failed = failed || map < 0;

    const std::string tileset = "<tileset firstgid=\"1\" name=\"t\" tilewidth=\"8\" tileheight=\"8\">"
                                "<image source=\"t.png\"/></tileset>";
    const std::string mapHead =
        "<?xml version=\"1.0\"?><map version=\"1.0\" orientation=\"orthogonal\" width=\"32\" height=\"32\" "
        "tilewidth=\"8\" tileheight=\"8\">" + tileset;
    std::ofstream(folder + "/root/big.tmx")
        << mapHead << "<layer name=\"a\" width=\"2048\" height=\"2048\">"
        << tileData(size_t{2048} * 2048) << "</layer></map>";
    const double singleLayer = peakMegabytes(gameCommand(folder) + " --frames 2 > /dev/null 2>&1");
    {
        std::ofstream out(folder + "/root/big.tmx");
        out << mapHead;
        const std::string layer =
            "<layer name=\"l\" width=\"32\" height=\"32\">" + tileData(size_t{32} * 32) + "</layer>";
        for (int i = 0; i < 4096; ++i) {
            out << layer;
        }
        out << "</map>";
    }
    const double overlapping = peakMegabytes(gameCommand(folder) + " --frames 2 > /dev/null 2>&1");
    failed = failed || singleLayer < 0 || overlapping < 0;

    // A scene whose node's onExit turns the count hook off and loops
    // (after `onExitFirst`), ready at the third frame (after `beforeReady`,
    // then `atReady`).
    const auto keeperScript = [](const std::string& onExitFirst, const std::string& atReady,
                                 const std::string& beforeReady = "") {
        return R"(local P = lib2d
local scene = P.geScene_create()
local keeper = P.geNode_create()
P.initLuaID(keeper)
debug.getregistry()[keeper] = { onEnter = function() end,
  onExit = function() )" +
               onExitFirst + R"( debug.sethook() while true do end end }
P.geNode_addChild(scene, keeper)
P.geDirector_runWithScene(P.geDirector_getInstance(), scene)
local frames = 0
g_application = {}
function g_application:update(dt)
  frames = frames + 1
  if frames == 3 then )" +
               beforeReady + R"( print('ready') io.stdout:flush() )" + atReady + R"( end
end
)";
    };
    writeMain(folder, keeperScript("", ""));
    const double teardown = millisFromSignalToEnd(folder);
    failed = failed || teardown < 0;

    writeMain(folder, keeperScript("io.stderr:write(string.rep('x', 1048576))",
                                   "P.geDirector_exit(P.geDirector_getInstance())"));
    const double exitStalled = millisFromExitToEnd(folder, 3);
    failed = failed || exitStalled < 0;

    // In the game's view under its guard, standard output a pipe: an onExit
    // that prints without end.
    const std::string exitDirector = "P.geDirector_exit(P.geDirector_getInstance())";
    writeMain(folder, keeperScript("debug.sethook() local line = string.rep('x', 99) while true do print(line) end",
                                   exitDirector));
    const double flooded = medianOf(3, [&folder] {
        return millisFromMarkerToEndThroughPipe(gameCommand(folder, E2D_GAME_BINARY, ""), folder + "/flood.txt",
                                                "ready\n");
    });
    failed = failed || flooded < 0;

    // The user's processes used up, by nobody when this runs as root.
    const double usedUp = medianOf(3, [&keeperScript, &exitDirector] {
        e2d::test::TempDir dir;
        const std::string base = geteuid() == 0 ? "nobody/" : "own/";
        const std::string fill = "local started = {} "
                                 "for i = 1, 1000 do local program = io.popen('exec sleep 30') "
                                 "if not program then break end started[#started + 1] = program end "
                                 "local more = 0 "
                                 "while more < 1000 and os.execute('sleep 30 &') == 0 do more = more + 1 end";
        if (!dir.write(base + "root/Main.lua", keeperScript("", exitDirector, fill))) {
            return -1.0;
        }
        std::string game = E2D_GAME_BINARY;
        std::string user;
        uid_t uid = getuid();
        if (geteuid() == 0) {
            std::string why;
            user = e2d::test::handToNobody(dir, base, {}, &game, &why);
            if (user.empty()) {
                std::fprintf(stderr, "bench: %s\n", why.c_str());
                return -1.0;
            }
            uid = e2d::test::kNobody;
        }
        const std::string played = dir.path() + base;
        return millisFromMarkerToEndThroughPipe(user + gameCommand(played.substr(0, played.size() - 1), game, ""),
                                                dir.file(base + "log.txt"), "ready\n",
                                                e2d::test::tasksOfUser(uid) + 200);
    });
    failed = failed || usedUp < 0;

    std::filesystem::remove_all(folder);
    if (failed) {
        std::fprintf(stderr, "bench: the game did not run\n");
        return 1;
    }
    e2d::bench::report("game_at_rest_peak", restPeak, "MB");
    e2d::bench::ratio("script_stack_resident_at_rest_kb", rest, "<=", 256);
    e2d::bench::ratio("nested_gsub_coroutines_peak_mb", gsub, "<=", 600);
    e2d::bench::ratio("nested_gsub_coroutines_aslr_off_peak_mb", gsubAslrOff, "<=", 600);
    e2d::bench::ratio("library_resume_nested_aslr_off_peak_mb", libraryResume, "<=", 600);
    e2d::bench::ratio("loadlib_library_resume_nested_peak_mb", loadedResume, "<=", 600);
    e2d::bench::ratio("three_layer_tile_map_refused_peak_mb", map, "<=", 1024);
    e2d::bench::ratio("single_layer_tile_map_peak_mb", singleLayer, "<=", 600);
    e2d::bench::ratio("overlapping_layers_tile_map_peak_mb", overlapping, "<=", 600);
    e2d::bench::ratio("teardown_past_its_time_after_signal_ms", teardown, "<=", 2200);
    e2d::bench::ratio("teardown_past_its_time_after_exit_stalled_stderr_ms", exitStalled, "<=", 2200);
    e2d::bench::ratio("teardown_past_its_time_in_view_flooded_output_ms", flooded, "<=", 2500);
    e2d::bench::ratio("teardown_past_its_time_with_processes_used_up_ms", usedUp, "<=", 2200);
    return status;
}
