// What the game prints reaches a terminal that takes it slowly whole,
// through the game executable in its view: a pseudo-terminal whose other
// end the test reads at a pace of its own (bytes over its own clock) gets
// every line of a game that prints megabytes, the last one included, then
// the end of the colours the game left set, and no sequence left begun.
// A terminal that takes nothing once the game has ended (its reader has
// stopped) does not hold the guard: the guard ends meanwhile, and once the
// terminal takes bytes again it gets the end of what was begun, the end of
// the colours and one line of how much was not shown. What the guard's
// helpers write (a stand-in xdg-open the URL helper starts) passes the same
// copy, whole to a slow terminal.

#include "app/confinement/OutputRelay.h"
#include "tests/app/GameRun.h"
#include "tests/app/GameScripts.h"
#include "tests/app/OwnHomes.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace e2d {
namespace {

using Clock = std::chrono::steady_clock;

// Seconds after which a game still running is killed (a hang fails the
// test): the slowest row takes some 30 s, a sandboxed game's start on a
// loaded machine a while more.
constexpr int kHangSeconds = 200;
const std::string kReset = "\x1b[0m";
// What every script ends with: black on black, left set.
const std::string kLeftSet = "\x1b[30;40mhidden end";
// The body of each line after its number.
const char kBody[] = "caf\xc3\xa9 \xe2\x9c\x93 the quick brown fox jumps over the lazy dog, again and again";

// Line `number` as the scripts print it: its number in a colour (ended),
// then UTF-8 text.
std::string lineOf(size_t number)
{
    char line[160];
    std::snprintf(line, sizeof line, "\x1b[%zum%07zu\x1b[0m %s\n", 31 + number % 7, number, kBody);
    return line;
}

// The lines of a script that prints at least `bytes`, each as lineOf says,
// then kLeftSet.
std::vector<std::string> printedLines(size_t bytes)
{
    std::vector<std::string> lines;
    size_t size = 0;
    while (size < bytes) {
        lines.push_back(lineOf(lines.size() + 1));
        size += lines.back().size();
    }
    lines.push_back(kLeftSet);
    return lines;
}

// Other writers' text: whole lines with no escape (what the game says of
// its own, or the guard's helpers, each through a copier of its own), at
// most this much in a terminal's text. It may stand anywhere between two
// writes of the script's text, on any terminal.
constexpr size_t kMostOtherBytes = 16 << 10;

// Whether `shown` at `at` holds `line`, with other writers' lines (at most
// `*others` bytes, less what they take) before it or inside it; where it
// ends in `at`.
bool holds(const std::string& shown, const std::string& line, size_t* at, size_t* others)
{
    for (size_t split = 0; split <= line.size() && shown.compare(*at, split, line, 0, split) == 0; ++split) {
        if (shown.compare(*at + split, line.size() - split, line, split) == 0) {
            *at += line.size();
            return true;
        }
        // Other lines after the first `split` bytes, then the rest.
        const size_t start = *at + split;
        for (size_t end = start; end - start <= *others;) {
            const size_t newLine = shown.find('\n', end);
            if (newLine == std::string::npos || std::memchr(shown.data() + end, '\x1b', newLine - end) != nullptr) {
                break;
            }
            end = newLine + 1;
            if (end - start <= *others && shown.compare(end, line.size() - split, line, split) == 0) {
                *others -= end - start;
                *at = end + line.size() - split;
                return true;
            }
        }
    }
    return false;
}

// How many of `lines`, from the first, `shown` holds whole and in order,
// with other writers' lines between them or inside them (kMostOtherBytes
// in all); where the last of them ends in `end`.
size_t linesShown(const std::string& shown, const std::vector<std::string>& lines, size_t* end)
{
    *end = 0;
    size_t others = kMostOtherBytes;
    size_t count = 0;
    while (count < lines.size() && holds(shown, lines[count], end, &others)) {
        ++count;
    }
    return count;
}

// A script that prints `count` lines (as lineOf says), a thousand a frame,
// then kLeftSet, and ends.
std::string linesScript(size_t count)
{
    return R"(
local P = lib2d
local printed = 0
g_application = {}
function g_application:update(dt)
  for i = printed + 1, math.min(printed + 1000, )" +
           std::to_string(count) + R"() do
    io.write(string.format('\27[%dm%07d\27[0m %s\n', 31 + i % 7, i, ')" +
           kBody + R"('))
  end
  printed = math.min(printed + 1000, )" +
           std::to_string(count) + R"()
  if printed == )" + std::to_string(count) +
           R"( then
    io.write('\27[30;40mhidden end')
    io.stdout:flush()
    P.geDirector_exit(P.geDirector_getInstance())
  end
end
)";
}

// Starts `command` through the shell with a new pseudo-terminal, raw (every
// byte as written), as its standard output; its standard error goes to
// `errors` (what the game says of its own there, from other threads, would
// come between the lines, as on any terminal). The test's end of the
// terminal in `master`.
pid_t startInTerminal(const std::string& command, const std::string& errors, int* master)
{
    int terminal = -1;
    termios raw {};
    cfmakeraw(&raw);
    if (openpty(master, &terminal, nullptr, &raw, nullptr) != 0) {
        return -1;
    }
    fcntl(*master, F_SETFD, FD_CLOEXEC);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(terminal, STDOUT_FILENO);
        execl("/bin/sh", "sh", "-c", ("exec " + command + " 2> '" + errors + "'").c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(terminal);
    return pid;
}

// Reads `master` until every writer has closed the terminal, taking at most
// `bytesPerSecond` on the reader's own clock; `pauseAfter`, when not empty,
// stops the reading once it has been read, until `pid` has ended (its status
// in `status`). Gives up after kHangSeconds.
std::string readTerminal(int master, size_t bytesPerSecond, pid_t pid, int* status,
                         const std::string& pauseAfter = std::string())
{
    std::string shown;
    const Clock::time_point giveUp = Clock::now() + std::chrono::seconds(kHangSeconds);
    Clock::time_point start; // of the pace: the first byte read
    size_t paced = 0;        // bytes read since
    bool paused = !pauseAfter.empty();
    for (;;) {
        if (paused && shown.find(pauseAfter) != std::string::npos) {
            *status = test::waitForEnd(pid, kHangSeconds);
            pid = -1;
            paused = false;
        }
        pollfd ready{master, POLLIN, 0};
        if (Clock::now() > giveUp || poll(&ready, 1, 1000) < 0) {
            break;
        }
        char buffer[4096];
        const ssize_t got = (ready.revents & (POLLIN | POLLHUP | POLLERR)) != 0 ? read(master, buffer, sizeof buffer) : 0;
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0 || (got == 0 && ready.revents != 0)) {
            break; // EIO: every writer has gone
        }
        if (shown.empty()) {
            start = Clock::now();
        }
        shown.append(buffer, static_cast<size_t>(got));
        paced += static_cast<size_t>(got);
        if (bytesPerSecond > 0) {
            std::this_thread::sleep_until(start + std::chrono::microseconds(paced * 1000000 / bytesPerSecond));
        }
    }
    if (pid > 0) {
        *status = test::waitForEnd(pid, 10);
    }
    return shown;
}

// What is wrong with the sequences and characters of `shown`, a terminal's
// text: an escape that does not begin a whole colour sequence, a character
// that is not whole UTF-8; empty when none is.
std::string brokenSequence(const std::string& shown)
{
    for (size_t at = 0; at < shown.size(); ++at) {
        const auto byte = static_cast<unsigned char>(shown[at]);
        if (byte == 0x1b) {
            const size_t end = shown.find_first_not_of("0123456789;:", at + 2);
            if (shown.compare(at, 2, "\x1b[") != 0 || end == std::string::npos || shown[end] != 'm') {
                return "a sequence left begun at " + std::to_string(at) + ": " + shown.substr(at, 80);
            }
            at = end;
        } else if (byte >= 0x80) {
            const size_t length = byte >= 0xf0 ? 4 : byte >= 0xe0 ? 3 : byte >= 0xc0 ? 2 : 0;
            bool whole = length > 0 && at + length <= shown.size();
            for (size_t i = 1; whole && i < length; ++i) {
                whole = (static_cast<unsigned char>(shown[at + i]) & 0xc0) == 0x80;
            }
            if (!whole) {
                return "a character left begun at " + std::to_string(at);
            }
            at += length - 1;
        }
    }
    return std::string();
}

class SlowTerminalGameTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(test::s_ownHomes); }

    // The game with its folders below `base`, with `script` as its Main.lua.
    std::string gameWith(const std::string& base, const std::string& script)
    {
        EXPECT_TRUE(dir.write(base + "root/Main.lua", script));
        return "env TMPDIR='" + dir.path() + "' " + test::gameBinary() + " --headless --root '" +
               dir.file(base + "root") + "' --data '" + dir.file(base + "data") + "' --caches '" +
               dir.file(base + "caches") + "'";
    }

    test::TempDir dir;
};

// Two and six megabytes of a game's lines, to a terminal that takes 200 KB
// and 2 MB a second, the rows at once: each terminal gets every line, the
// last one included, then the end of the colours the game left set, and
// nothing else (no line of text not shown). What the URL helper's program
// prints (a megabyte, then black on black left set) reaches a terminal
// that takes 200 KB a second whole the same way.
TEST_F(SlowTerminalGameTest, ASlowTerminalGetsEveryLine)
{
    ASSERT_TRUE(dir.write("bin/xdg-open", "#!/bin/sh\n"
                                          "awk 'BEGIN { for (i = 1; i <= 20000; i++) "
                                          "printf \"\\033[32m%07d\\033[0m opener line of fifty bytes\\n\", i }'\n"
                                          "printf '\\033[30;40mset by the opener'\n"
                                          ": > \"$E2D_TEST_OPENED/ran\"\n"));
    ASSERT_EQ(chmod(dir.file("bin/xdg-open").c_str(), 0755), 0);
    std::vector<std::string> opened;
    for (int i = 1; i <= 20000; ++i) {
        char line[80];
        std::snprintf(line, sizeof line, "\x1b[32m%07d\x1b[0m opener line of fifty bytes\n", i);
        opened.push_back(line);
    }
    opened.push_back("\x1b[30;40mset by the opener");
    // Hands a URL to the URL helper through its socket (as the game's
    // opener would), then ends once the stand-in xdg-open has printed all.
    const std::string opens = test::urlHandedToTheHelper("'https://127.0.0.1/'");
    ASSERT_TRUE(dir.write("opener/root/opened/.keep", ""));

    struct Row {
        std::string name;
        std::string command;
        std::string errors; // the file of its standard error
        std::vector<std::string> lines; // as the terminal shows them
        size_t bytesPerSecond;
        std::string shown;
        int status;
    };
    std::vector<Row> rows;
    for (const size_t megabytes : {2, 6}) {
        for (const size_t rate : {200u << 10, 2u << 20}) {
            const std::string base = std::to_string(megabytes) + "-" + std::to_string(rate) + "/";
            std::vector<std::string> lines = printedLines(megabytes << 20);
            rows.push_back({std::to_string(megabytes) + " MB at " + std::to_string(rate >> 10) + " KB a second",
                            gameWith(base, linesScript(lines.size() - 1)), dir.file(base + "errors.txt"),
                            std::move(lines), rate, {}, -1});
        }
    }
    rows.push_back({"the URL helper's program at 200 KB a second",
                    "env E2D_TEST_OPENED='" + dir.file("opener/root/opened") + "' PATH='" + dir.file("bin") +
                        "':\"$PATH\" " + gameWith("opener/", opens) + " --frames 100000",
                    dir.file("opener/errors.txt"), opened, 200u << 10, {}, -1});

    std::vector<std::thread> readers;
    for (Row& row : rows) {
        readers.emplace_back([&row] {
            int master = -1;
            const pid_t pid = startInTerminal(row.command, row.errors, &master);
            if (pid > 0) {
                row.shown = readTerminal(master, row.bytesPerSecond, pid, &row.status);
                close(master);
            }
        });
    }
    for (std::thread& reader : readers) {
        reader.join();
    }
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string ending = row.shown.substr(row.shown.size() - std::min<size_t>(row.shown.size(), 300));
        EXPECT_TRUE(WIFEXITED(row.status) && WEXITSTATUS(row.status) == 0) << row.status << "\n"
                                                                            << test::readText(row.errors);
        size_t end = 0;
        const size_t count = linesShown(row.shown, row.lines, &end);
        EXPECT_EQ(count, row.lines.size())
            << row.shown.size() << " bytes shown, after the last whole line: " << row.shown.substr(end, 400);
        // The end of the colours comes after the last, and nothing after it
        // sets them again.
        EXPECT_EQ(row.shown.find('\x1b', end), row.shown.find(kReset, end)) << ending;
        EXPECT_NE(row.shown.find(kReset, end), std::string::npos) << ending;
        EXPECT_EQ(row.shown.find('\x1b', row.shown.rfind(kReset) + 1), std::string::npos) << ending;
        EXPECT_EQ(brokenSequence(row.shown), "");
        EXPECT_EQ(row.shown.find("were not shown"), std::string::npos);
    }
}

// A terminal that takes nothing once the game has printed its first line
// (its reader stops) until the guard has ended: the guard ends meanwhile
// (the game's half megabyte fits in the pipes on the way), and once the
// terminal takes bytes again it gets what it took before, whole lines and
// then the end of what was begun, the end of the colours, and one line of
// the bytes not shown, which with those shown make the game's output.
TEST_F(SlowTerminalGameTest, APausedTerminalIsCutWithALineOfWhatWasNotShown)
{
    // The pipe the game writes to holds a megabyte where the user may have
    // one: the game's output then fits in it while the terminal takes
    // nothing, and the game ends.
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    const bool megabytePipe = fcntl(ends[1], F_SETPIPE_SZ, 1 << 20) >= (1 << 20);
    close(ends[0]);
    close(ends[1]);
    if (!megabytePipe) {
        GTEST_SKIP() << "a pipe of a megabyte cannot be had";
    }
    const std::vector<std::string> lines = printedLines(512 << 10);
    size_t printed = 0;
    for (const std::string& line : lines) {
        printed += line.size();
    }
    int master = -1;
    const pid_t guard = startInTerminal(gameWith("", linesScript(lines.size() - 1)), dir.file("errors.txt"), &master);
    ASSERT_GT(guard, 0);
    int status = -1;
    const std::string shown = readTerminal(master, 0, guard, &status, lines.front());
    close(master);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the guard waited for the terminal: " << status;

    std::smatch said;
    const std::string stallLine = "game: the terminal took nothing for " +
                                  std::to_string(OutputRelay::kStallMillis / 1000) +
                                  " s; the last ([0-9]+) bytes of the game's output were not shown\n$";
    ASSERT_TRUE(std::regex_search(shown, said, std::regex(stallLine)))
        << shown.substr(shown.size() - std::min<size_t>(shown.size(), 300));
    const size_t notShown = std::stoul(said[1]);
    // What came before: the script's first lines, whole, then a part of the
    // next one, cut where no sequence or character is begun, then the end
    // of the colours (and a new line where the cut left one begun).
    size_t end = 0;
    const size_t count = linesShown(shown, lines, &end);
    EXPECT_GE(count, 1u);
    ASSERT_LT(count, lines.size()) << "nothing was cut";
    const size_t resetAt = shown.rfind(kReset, static_cast<size_t>(said.position(0)));
    ASSERT_NE(resetAt, std::string::npos) << shown;
    ASSERT_GE(resetAt, end) << shown;
    // Other writers' lines may come first.
    const std::string cut = shown.substr(end, resetAt - end);
    const std::string begun = cut.substr(cut.rfind('\n') + 1);
    EXPECT_EQ(cut.substr(0, cut.size() - begun.size()).find('\x1b'), std::string::npos) << cut;
    EXPECT_EQ(lines[count].compare(0, begun.size(), begun), 0) << cut;
    EXPECT_EQ(shown.substr(resetAt + kReset.size(), static_cast<size_t>(said.position(0)) - resetAt - kReset.size()),
              begun.empty() ? "" : "\n");
    // The bytes not shown are the rest of the script's, with the few lines
    // the game prints of its own and the end of the colours the stream's
    // end adds.
    size_t shownBytes = begun.size();
    for (size_t i = 0; i < count; ++i) {
        shownBytes += lines[i].size();
    }
    const size_t rest = printed - shownBytes;
    EXPECT_TRUE(notShown >= rest && notShown <= rest + kMostOtherBytes) << notShown << " not shown, " << rest << " left";
    EXPECT_EQ(brokenSequence(shown), "");
}

} // namespace
} // namespace e2d
