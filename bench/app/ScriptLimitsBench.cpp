// What the game's bounds on its scripts cost and hold, through the game
// executable (without its view of the machine, so that the process measured
// is the game's own):
//
// - script_stack_resident_at_rest_kb: the memory resident in the scripts'
//   stack (the kernel's stack mapping and the game's own part right below
//   it) while a game whose Main.lua does nothing runs its frames.
// - nested_gsub_coroutines_peak_mb: the game's peak resident memory while
//   coroutines, each recursing string.gsub 5,000 levels deep, nest in one
//   another until the stack has no room for one more (a Lua error).
// - three_layer_tile_map_refused_peak_mb: the game's peak while it reads a
//   tile map of three 4096 x 4096 layers, which it refuses.
// - game_at_rest_peak: the peak of the game that does nothing, for scale.

#include "bench/support/BenchMain.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::string gameCommand(const std::string& folder)
{
    return std::string(E2D_GAME_BINARY) + " --no-sandbox --headless --root '" + folder + "/root' --data '" + folder +
           "/data' --caches '" + folder + "/caches'";
}

void writeMain(const std::string& folder, const std::string& script)
{
    std::filesystem::create_directories(folder + "/root");
    std::ofstream(folder + "/root/Main.lua") << script;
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
// "[stack]" mapping and of the mapping that ends where it starts.
double stackResidentKilobytes(const std::string& folder)
{
    const std::string log = folder + "/rest.txt";
    const pid_t pid = fork();
    if (pid == 0) {
        const std::string command = "exec " + gameCommand(folder) + " > '" + log + "' 2>&1";
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    double kilobytes = -1;
    for (int i = 0; i < 600 && kilobytes < 0; ++i) {
        usleep(100000);
        std::ifstream in(log);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (text.find("at rest") == std::string::npos) {
            continue;
        }
        std::ifstream smaps("/proc/" + std::to_string(pid) + "/smaps");
        std::string line;
        unsigned long stackStart = 0;
        struct Mapping {
            unsigned long start, end, rss;
        };
        std::vector<Mapping> mappings;
        while (std::getline(smaps, line)) {
            unsigned long start = 0, end = 0;
            char rest[4096] = {};
            if (std::sscanf(line.c_str(), "%lx-%lx %4095[^\n]", &start, &end, rest) == 3 || std::sscanf(line.c_str(), "%lx-%lx", &start, &end) == 2) {
                if (std::strstr(rest, "[stack]")) {
                    stackStart = start;
                }
                mappings.push_back({start, end, 0});
            } else if (line.rfind("Rss:", 0) == 0 && !mappings.empty()) {
                mappings.back().rss = std::strtoul(line.c_str() + 4, nullptr, 10);
            }
        }
        double total = 0;
        for (const Mapping& m : mappings) {
            if (m.start == stackStart || (stackStart != 0 && m.end == stackStart)) {
                total += static_cast<double>(m.rss);
            }
        }
        kilobytes = stackStart != 0 ? total : -1;
        break;
    }
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    return kilobytes;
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
    failed = failed || gsub < 0;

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

    std::filesystem::remove_all(folder);
    if (failed) {
        std::fprintf(stderr, "bench: the game did not run\n");
        return 1;
    }
    e2d::bench::report("game_at_rest_peak", restPeak, "MB");
    e2d::bench::ratio("script_stack_resident_at_rest_kb", rest, "<=", 256);
    e2d::bench::ratio("nested_gsub_coroutines_peak_mb", gsub, "<=", 600);
    e2d::bench::ratio("three_layer_tile_map_refused_peak_mb", map, "<=", 1024);
    return status;
}
