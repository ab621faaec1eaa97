// What the game's view of the machine (app/confinement/GameView.h) adds to its start:
// `game --headless --frames 1` of a game whose Main.lua does nothing, run
// whole (the guard, bwrap setting up the view and taking it down, the game
// confining itself, one frame, the end), in its view and without it, the
// two in turns. Without the view is the game's start where bwrap cannot be
// found (PATH holds nothing), which runs it in its own confinement alone,
// as before the view; in the view PATH holds bwrap and pasta (the view's
// network, set up while the game starts) alone, so that neither run finds
// anything else (no Xvfb). Run as root, the runs without the view are the
// user nobody's: a game started as root plays only in its view (without
// one it does not start), so its start without one is an ordinary user's.
// Then both runs start a link to the game (or a copy) in the benchmark's
// folder, which nobody reaches wherever the build is.
// The median round speaks for the run.

#include "bench/support/BenchMain.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// The user the runs without the view are played as when run as root.
constexpr uid_t kNobody = 65534;

// Milliseconds that `game --headless --frames 1` takes with PATH `path`,
// with the data and caches folders named `kind`, as the user `user` (-1:
// the benchmark's own); negative when it fails.
double timeStart(const std::string& game, const std::string& folder, const std::string& path,
                 const std::string& kind, int user)
{
    const std::string root = folder + "/root", data = folder + "/data-" + kind, caches = folder + "/caches-" + kind;
    const std::string variable = "PATH=" + path;
    const auto begin = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        if (user >= 0 && (setgroups(0, nullptr) != 0 || setresgid(user, user, user) != 0 ||
                          setresuid(user, user, user) != 0)) {
            _exit(126);
        }
        const int quiet = open("/dev/null", O_WRONLY);
        dup2(quiet, STDOUT_FILENO);
        dup2(quiet, STDERR_FILENO);
        putenv(const_cast<char*>(variable.c_str()));
        unsetenv("DISPLAY");
        execl(game.c_str(), game.c_str(), "--headless", "--frames", "1", "--root", root.c_str(), "--data",
              data.c_str(), "--caches", caches.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return -1;
    }
    const std::chrono::duration<double, std::milli> spent = std::chrono::steady_clock::now() - begin;
    return spent.count();
}

// The full path of `program` on the PATH; empty when none.
std::string findProgram(const std::string& program)
{
    const char* path = std::getenv("PATH");
    std::string folders = path ? path : "/usr/bin:/bin";
    for (size_t at = 0; at <= folders.size();) {
        const size_t colon = std::min(folders.find(':', at), folders.size());
        const std::string candidate = folders.substr(at, colon - at) + "/" + program;
        at = colon + 1;
        if (access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
    }
    return std::string();
}

} // namespace

int main(int argc, char** argv)
{
    const int status = e2d::bench::runBenchmarks(argc, argv);
    char pattern[] = "/tmp/e2d-bench-start-XXXXXX";
    const std::string bwrap = findProgram("bwrap");
    if (!mkdtemp(pattern) || bwrap.empty()) {
        std::fprintf(stderr, "bench: no folder, or no bwrap\n");
        return 1;
    }
    const std::string folder = pattern;
    const std::string withBwrap = folder + "/with-bwrap";
    const std::string empty = folder + "/empty";
    std::filesystem::create_directories(folder + "/root");
    std::filesystem::create_directories(withBwrap);
    std::filesystem::create_directories(empty);
    std::string game = E2D_GAME_BINARY;
    const int aloneAs = geteuid() == 0 ? static_cast<int>(kNobody) : -1;
    if (aloneAs >= 0) {
        std::error_code error;
        const std::string placed = folder + "/bin/game";
        std::filesystem::create_directories(folder + "/bin");
        std::filesystem::create_hard_link(game, placed, error);
        if (error) {
            std::filesystem::copy_file(game, placed, error);
        }
        bool handed = !error && chmod((folder + "/bin").c_str(), 0755) == 0;
        for (const char* kind : {"/data-alone", "/caches-alone"}) {
            std::filesystem::create_directories(folder + kind);
            handed = handed && lchown((folder + kind).c_str(), kNobody, kNobody) == 0;
        }
        if (!handed) {
            std::fprintf(stderr, "bench: the game and its folders cannot be placed for the user nobody\n");
            std::filesystem::remove_all(folder);
            return 1;
        }
        game = placed;
    }
    std::filesystem::create_symlink(bwrap, withBwrap + "/bwrap");
    const std::string pasta = findProgram("pasta");
    if (!pasta.empty()) {
        std::filesystem::create_symlink(pasta, withBwrap + "/pasta");
    }
    std::ofstream(folder + "/root/Main.lua") << "local started = true\n";
    chmod(folder.c_str(), 0755);

    constexpr int kRounds = 21;
    timeStart(game, folder, withBwrap, "view", -1); // warm-up: the page cache, the caches folders
    timeStart(game, folder, empty, "alone", aloneAs);
    std::vector<double> inView, without, extra;
    bool failed = false;
    for (int round = 0; round < kRounds && !failed; ++round) {
        const double view = timeStart(game, folder, withBwrap, "view", -1);
        const double alone = timeStart(game, folder, empty, "alone", aloneAs);
        failed = view < 0 || alone < 0;
        inView.push_back(view);
        without.push_back(alone);
        extra.push_back(view - alone);
    }
    std::filesystem::remove_all(folder);
    if (failed) {
        std::fprintf(stderr, "bench: the game did not run\n");
        return 1;
    }
    e2d::bench::report("game_start_in_view", e2d::bench::median(inView), "ms");
    e2d::bench::report("game_start_without_view", e2d::bench::median(without), "ms");
    e2d::bench::ratio("game_start_view_extra_ms", e2d::bench::median(extra), "<=", 200);
    return status;
}
