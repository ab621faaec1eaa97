#pragma once
// Running the shipped game executable from a test: a shell command line, its
// exit status and the text it wrote; a game run stopped once it has printed
// a line; a game started in the background, watched and waited for.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <filesystem>
#include <iterator>
#include <string>
#include <system_error>
#include <thread>

namespace e2d::test {

// The game executable the build made.
inline std::string gameBinary()
{
    return E2D_GAME_BINARY;
}

// Runs a shell command line; answers its exit status (-1 when it did not exit).
inline int runCommand(const std::string& command)
{
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs `gameCommand` (the game and its arguments, with no frame limit) in the
// background, its output (standard output and error) into `log`, and ends it
// with SIGTERM once `line` stands on `count` lines of the log: the game then
// stops after its next frame as after its last one, and its screenshot, when
// one is asked for, shows that frame. So a test takes its screenshot when the
// game has printed that it is ready, however long its frames take. After
// `seconds` of waiting the game is signalled anyway; an outer timeout kills
// a game that does not stop (in the foreground, so that it hands the signal
// to the game alone, not to the virtual display and the web processes the
// game started). The shell script goes beside the log. Answers the exit
// status (0 when the game stopped and wrote its screenshot).
inline int runUntilSeen(const std::string& gameCommand, const std::string& log, const std::string& line,
                        int count = 1, int seconds = 120)
{
    const std::string script = log + ".sh";
    {
        std::ofstream out(script);
        out << ": > '" << log << "'\n"
            << "timeout --foreground -s KILL " << seconds + 60 << " " << gameCommand << " > '" << log
            << "' 2>&1 & pid=$!\n"
            << "for i in $(seq " << seconds * 10 << "); do\n"
            << "  [ \"$(grep -c -F '" << line << "' '" << log << "' 2>/dev/null)\" -ge " << count << " ] && break\n"
            << "  sleep 0.1\n"
            << "done\n"
            << "kill -TERM $pid; wait $pid\n";
    }
    return runCommand("sh '" + script + "'");
}

// Runs `gameCommand` (the game and its arguments, with no frame limit) in the
// background, its output (standard output and error) into `log`, emptied
// first; once `line` stands in the log (after half of `hangSeconds` of
// waiting anyway), runs the shell lines `signalling` (the game's process id
// in $pid) and waits for the game. An outer timeout kills a game that does
// not end within `hangSeconds` (its SIGKILL shows as 137); it runs in the
// foreground, so that a signal sent to it reaches the game once, as a
// user's `kill` would, and not again its whole process group (with the
// programs the game's teardown started). The shell script
// goes beside the log and is run by `runner`. Answers the exit status as the
// script's wait sees it (128 + the signal when the game died by one).
inline int signalWhenSeen(const std::string& gameCommand, const std::string& log, const std::string& line,
                          const std::string& signalling, const std::string& runner = "sh", int hangSeconds = 60)
{
    const std::string script = log + ".sh";
    {
        std::ofstream out(script);
        out << ": > '" << log << "'\n"
            << "timeout --foreground -s KILL " << hangSeconds << " " << gameCommand << " > '" << log
            << "' 2>&1 & pid=$!\n"
            << "for i in $(seq " << hangSeconds * 5 << "); do grep -q '" << line << "' '" << log
            << "' 2>/dev/null && break; sleep 0.1; done\n"
            << signalling << "\n"
            << "wait $pid\n";
    }
    return runCommand(runner + " '" + script + "'");
}

// Puts the file `from` at `to` (its folder made before): a second link where
// both lie on one file system, else a copy. False when neither can be made.
inline bool linkOrCopy(const std::string& from, const std::string& to)
{
    std::error_code error;
    std::filesystem::create_hard_link(from, to, error);
    return !error || std::filesystem::copy_file(from, to, error);
}

// How many times `part` stands in `text`, without overlaps.
inline size_t occurrences(const std::string& text, const std::string& part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) {
        ++n;
    }
    return n;
}

// The whole content of a file (empty when it cannot be read).
inline std::string readText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Whether `line` stands as a whole line (its end included) in `output`.
inline bool said(const std::string& output, const std::string& line)
{
    return output.find(line + "\n") != std::string::npos;
}

// Starts the shell command line `command` (which ends by running the game
// in place of the shell: its process id is the game's, the stop guard's)
// in the background with its output in `log` (emptied first, so that
// nothing an earlier run wrote there is read as this one's); answers its
// process id.
inline pid_t startGame(const std::string& command, const std::string& log)
{
    unlink(log.c_str());
    const std::string line = "exec " + command + " > '" + log + "' 2>&1";
    const pid_t pid = fork();
    if (pid == 0) {
        execl("/bin/sh", "sh", "-c", line.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    return pid;
}

// Waits until `text` stands in `log`; false after `seconds`.
inline bool waitForLine(const std::string& log, const std::string& text, int seconds)
{
    for (int i = 0; i < seconds * 20; ++i) {
        if (readText(log).find(text) != std::string::npos) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// The status of the process `pid` once it ends; after `seconds` it is
// killed (a hang guard: the test fails on what it finds then).
inline int waitForEnd(pid_t pid, int seconds)
{
    int status = 0;
    for (int i = 0; i < seconds * 100; ++i) {
        if (waitpid(pid, &status, WNOHANG) == pid) {
            return status;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return status;
}

// A script that shows a page, which starts the web engine and, without a
// display, the virtual one.
inline const char* const kPageScript = R"(
local P = lib2d
local scene = P.geScene_create()
local view = P.geWebView_create(200, 100)
P.geWebView_loadHTMLString(view, '<p>a page</p>', '')
P.geNode_addChild(scene, view, 1)
P.geDirector_replaceScene(P.geDirector_getInstance(), scene)
)";
// Appended to a script: the game ends once the file E2D_TEST_DONE names is
// there.
inline const char* const kUntilDoneScript = R"(
g_application = {}
function g_application:update(dt)
  local f = io.open(os.getenv('E2D_TEST_DONE'))
  if f then f:close() P.geDirector_exit(P.geDirector_getInstance()) end
end
)";

// Set once for the whole test program and inherited by the games it starts:
// no sound device in CI, so OpenAL Soft plays into its null output (a game
// without its view), and the sound relay into SDL's (a game in its view).
// The tests that listen start a sound server of their own (SoundServer.h).
inline const bool s_nullAudioOutput = [] {
    setenv("ALSOFT_DRIVERS", "null", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    return true;
}();

} // namespace e2d::test
