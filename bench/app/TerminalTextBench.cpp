// What the stop guard's copy of the game's text to a terminal costs
// (app/confinement/OutputRelay.h): 200 MB of text with colours (SGR
// sequences, 256 colours among them) and long lines (up to some 15 KB),
// written a line at a time, reach a pseudo-terminal whose other end this
// benchmark reads as fast as it can:
//
// - terminal_text_direct: the lines written to the terminal directly, by a
//   process of this benchmark's, as a program started from the terminal
//   writes them.
// - terminal_text_through_guard: the same lines printed by a script
//   (io.write, a line at a time, in its 120th frame, once the game has
//   started) of the real game started from the terminal, with its sandbox
//   (as root in its view): the game writes to a pipe, and its guard filters
//   the text and copies it to the terminal.
//
// Each is timed from a first line to a last one, both as read from the
// terminal, so the game's start and end are left out: they are the game's
// own, not the copy's (game_run_through_guard_ms gives the whole run).
// The two in turns after a round of each that is not counted (the first
// runs on a busy machine are the slowest), seven rounds; the median round
// speaks for the run.
// RATIO terminal_text_through_guard_vs_direct: through the guard against
// directly, at most 1.5.

#include "bench/support/BenchMain.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kFirstLine = "terminal text begins\n";
constexpr const char* kLastLine = "terminal text ends\n";
constexpr size_t kTotalBytes = 200u << 20;

// The lines of one round: each with an indexed colour and its end, runs of
// bold green and of direct colours, UTF-8 text, and a long body.
std::vector<std::string> roundLines()
{
    std::vector<std::string> lines;
    for (int i = 1; i <= 64; ++i) {
        char head[64];
        std::snprintf(head, sizeof head, "\x1b[38;5;%dm%05d\x1b[0m ", i * 3 % 256, i);
        std::string line = head;
        for (int j = 0; j < i * 4; ++j) {
            line += j % 8 == 0 ? "\x1b[1;32mok\x1b[0m \x1b[38;2;200;100;50mcaf\xc3\xa9 \xe2\x9c\x93\x1b[0m "
                               : "the quick brown fox jumps over the lazy dog ";
        }
        lines.push_back(line + "\n");
    }
    return lines;
}

size_t roundsFor(const std::vector<std::string>& lines)
{
    size_t bytes = 0;
    for (const std::string& line : lines) {
        bytes += line.size();
    }
    return kTotalBytes / bytes;
}

// A Lua long string of `text` (which holds no "]=]").
std::string luaLongString(const std::string& text)
{
    return "[=[\n" + text + "]=]";
}

// Reads the terminal's other end until every writer has closed it: the
// bytes read, the time the first line and the last line came. False when
// either did not.
struct Reading {
    size_t bytes = 0;
    Clock::time_point first;
    Clock::time_point last;
};

bool readTerminal(int master, Reading* reading)
{
    std::vector<char> buffer(1 << 20);
    const std::string first = std::string(kFirstLine).substr(0, std::strlen(kFirstLine) - 1);
    const std::string last = std::string(kLastLine).substr(0, std::strlen(kLastLine) - 1);
    std::string tail; // the end of what was read, where a line may begin
    bool sawFirst = false;
    bool sawLast = false;
    for (;;) {
        const ssize_t got = read(master, buffer.data(), buffer.size());
        if (got <= 0) {
            if (got < 0 && errno == EINTR) {
                continue;
            }
            break; // EIO: every writer has gone
        }
        const Clock::time_point now = Clock::now();
        reading->bytes += static_cast<size_t>(got);
        if (sawLast) {
            continue;
        }
        tail.append(buffer.data(), static_cast<size_t>(got));
        if (!sawFirst && tail.find(first) != std::string::npos) {
            sawFirst = true;
            reading->first = now;
        }
        if (sawFirst && tail.find(last) != std::string::npos) {
            sawLast = true;
            reading->last = now;
        }
        tail.erase(0, tail.size() > 64 ? tail.size() - 64 : 0);
    }
    return sawFirst && sawLast;
}

// A pseudo-terminal: its other end (kept by this process) and its own.
bool openTerminal(int* master, int* terminal)
{
    if (openpty(master, terminal, nullptr, nullptr, nullptr) != 0) {
        return false;
    }
    fcntl(*master, F_SETFD, FD_CLOEXEC);
    return true;
}

// Reads the terminal (`master`) that process `pid` writes to (given
// `terminal`, closed here) until it ends, and waits for it: milliseconds
// from the first line to the last one, and the bytes read; negative (said)
// when the writer failed or either line did not come.
double readFromWriter(int master, int terminal, pid_t pid, size_t* bytes)
{
    close(terminal);
    Reading reading;
    const bool read = readTerminal(master, &reading);
    close(master);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!read || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "bench: the writer ended with status %d, its lines %s\n", status,
                     read ? "read" : "not all read");
        return -1;
    }
    *bytes = reading.bytes;
    return std::chrono::duration<double, std::milli>(reading.last - reading.first).count();
}

// Milliseconds from the first line to the last one, the lines written to
// the terminal directly; negative when that fails.
double timeDirect(const std::vector<std::string>& lines, size_t rounds, size_t* bytes)
{
    int master = -1;
    int terminal = -1;
    if (!openTerminal(&master, &terminal)) {
        return -1;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        close(master);
        const auto writeAll = [terminal](const std::string& text) {
            for (size_t at = 0; at < text.size();) {
                const ssize_t written = write(terminal, text.data() + at, text.size() - at);
                if (written <= 0) {
                    _exit(1);
                }
                at += static_cast<size_t>(written);
            }
        };
        writeAll(kFirstLine);
        for (size_t round = 0; round < rounds; ++round) {
            for (const std::string& line : lines) {
                writeAll(line);
            }
        }
        writeAll(kLastLine);
        _exit(0);
    }
    return readFromWriter(master, terminal, pid, bytes);
}

// The same through the game of `folder`: milliseconds from the first line
// to the last one, and in `whole` from the game's start to its end;
// negative when it fails.
double timeThroughGuard(const std::string& folder, size_t* bytes, double* whole)
{
    int master = -1;
    int terminal = -1;
    if (!openTerminal(&master, &terminal)) {
        return -1;
    }
    const std::string game = E2D_GAME_BINARY;
    const std::string root = folder + "/root", data = folder + "/data", caches = folder + "/caches";
    const Clock::time_point start = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        close(master);
        dup2(terminal, STDOUT_FILENO);
        dup2(terminal, STDERR_FILENO);
        close(terminal);
        unsetenv("DISPLAY");
        execl(game.c_str(), game.c_str(), "--headless", "--frames", "1000", "--root", root.c_str(), "--data",
              data.c_str(), "--caches", caches.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    const double millis = readFromWriter(master, terminal, pid, bytes);
    *whole = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    return millis;
}

} // namespace

int main(int argc, char** argv)
{
    const int status = e2d::bench::runBenchmarks(argc, argv);
    char pattern[] = "/tmp/e2d-bench-terminal-XXXXXX";
    if (!mkdtemp(pattern)) {
        std::fprintf(stderr, "bench: no folder\n");
        return 1;
    }
    const std::string folder = pattern;
    const std::vector<std::string> lines = roundLines();
    const size_t rounds = roundsFor(lines);
    std::string text;
    for (const std::string& line : lines) {
        text += line;
    }
    std::filesystem::create_directories(folder + "/root");
    std::ofstream(folder + "/root/Main.lua")
        << "local text = " << luaLongString(text) << "\n"
        << "local lines = {}\n"
        << "for line in text:gmatch('[^\\n]*\\n') do lines[#lines + 1] = line end\n"
        << "local P = lib2d\n"
        << "local frames = 0\n"
        << "g_application = {}\n"
        << "function g_application:update(dt)\n"
        << "  frames = frames + 1\n"
        << "  if frames ~= 120 then return end\n"
        << "  io.write('" << std::string(kFirstLine, std::strlen(kFirstLine) - 1) << "\\n')\n"
        << "  for round = 1, " << rounds << " do\n"
        << "    for i = 1, #lines do io.write(lines[i]) end\n"
        << "  end\n"
        << "  io.write('" << std::string(kLastLine, std::strlen(kLastLine) - 1) << "\\n')\n"
        << "  io.stdout:flush()\n"
        << "  P.geDirector_exit(P.geDirector_getInstance())\n"
        << "end\n";
    chmod(folder.c_str(), 0755);

    constexpr int kRounds = 7;
    std::vector<double> direct, guarded, wholes, ratios;
    size_t directBytes = 0;
    size_t guardedBytes = 0;
    double warmUp = 0;
    bool failed = timeDirect(lines, rounds, &directBytes) <= 0 || timeThroughGuard(folder, &guardedBytes, &warmUp) <= 0;
    for (int round = 0; round < kRounds && !failed; ++round) {
        double whole = 0;
        const double alone = timeDirect(lines, rounds, &directBytes);
        const double through = timeThroughGuard(folder, &guardedBytes, &whole);
        failed = alone <= 0 || through <= 0;
        direct.push_back(alone);
        guarded.push_back(through);
        wholes.push_back(whole);
        ratios.push_back(through / alone);
    }
    std::filesystem::remove_all(folder);
    if (failed) {
        std::fprintf(stderr, "bench: a run failed\n");
        return 1;
    }
    // Both runs carry the same text: the guard's copy holds all of it (the
    // game adds a few lines of its own).
    if (guardedBytes < directBytes) {
        std::fprintf(stderr, "bench: %zu bytes through the guard, %zu directly\n", guardedBytes, directBytes);
        return 1;
    }
    const double megabytes = static_cast<double>(directBytes) / (1 << 20);
    e2d::bench::report("terminal_text_direct", e2d::bench::median(direct), "ms");
    e2d::bench::report("terminal_text_through_guard", e2d::bench::median(guarded), "ms");
    e2d::bench::report("terminal_text_through_guard_rate", megabytes * 1000 / e2d::bench::median(guarded), "MB/s");
    e2d::bench::report("game_run_through_guard_ms", e2d::bench::median(wholes), "ms");
    e2d::bench::ratio("terminal_text_through_guard_vs_direct", e2d::bench::median(ratios), "<=", 1.5);
    return status;
}
