#pragma once
// Playing the game as the user "nobody" from a test run as root, so that only
// the game's own confinement keeps it from what root's files would allow.

#include "tests/app/GameRun.h"
#include "tests/support/TempDir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace e2d::test {

// The user a test run as root also plays the game as.
constexpr unsigned kNobody = 65534;
inline const std::string kAsNobody = "setpriv --reuid 65534 --regid 65534 --clear-groups ";

namespace nobody_detail {

// Whether nobody can run `game` from the test's folder.
inline bool nobodyRuns(const TempDir& dir, const std::string& game)
{
    return runCommand(kAsNobody + "sh -c \"cd '" + dir.path() + "' && exec '" + game + "' --help\" > /dev/null 2>&1") ==
           0;
}

} // namespace nobody_detail

// The game as nobody can run it from `dir`: the build's own where nobody
// reaches it, or else, for a build folder only root can open (under root's
// own home, say), the game with what it finds beside it (the movie check
// and sound relay programs, the web extensions, and the sample game it
// plays where no --root is given) placed in `base`game/ below the test's
// folder, also where the build's files are its owner's alone. Empty, with `why`, when neither runs.
inline std::string gameForNobody(const TempDir& dir, const std::string& base, std::string* why)
{
    if (nobody_detail::nobodyRuns(dir, gameBinary())) {
        return gameBinary();
    }
    const std::filesystem::path built = std::filesystem::path(gameBinary()).parent_path();
    const std::string placed = dir.file(base + "game");
    const char* const kFiles[] = {"bin/game", "bin/movie-check", "bin/sound-relay",
                                  "lib/web-extensions/libe2d_file_guard.so"};
    for (const char* file : kFiles) {
        const std::filesystem::path to = placed + "/" + file;
        std::error_code error;
        std::filesystem::create_directories(to.parent_path(), error);
        for (std::filesystem::path folder = to.parent_path(); folder.string().size() >= placed.size();
             folder = folder.parent_path()) {
            chmod(folder.c_str(), 0755);
        }
        // A link shares the build's file, and its modes: only where others
        // may read and run it already; else (a build made with umask 077) a
        // copy of the test's own that all may read and run.
        const std::string from = (built / ".." / file).string();
        struct stat info {};
        const bool othersRun = stat(from.c_str(), &info) == 0 && (info.st_mode & 0005) == 0005;
        const bool ok = othersRun ? linkOrCopy(from, to.string())
                                  : std::filesystem::copy_file(from, to, error) && chmod(to.c_str(), 0755) == 0;
        if (!ok) {
            *why = std::string("cannot place ") + file + " of the build where nobody can run it";
            return std::string();
        }
    }
    // The sample game: samples/ next to the game, copied file by file (a
    // second link would share the build's modes, which may be owner-only,
    // and a mode given to it would be the build's file's too).
    std::error_code error;
    const std::filesystem::path samples = std::filesystem::canonical(built / "samples", error);
    const std::filesystem::path samplesTo = placed + "/bin/samples";
    if (!error && std::filesystem::create_directories(samplesTo, error)) {
        chmod(samplesTo.c_str(), 0755);
    }
    for (auto entry = std::filesystem::recursive_directory_iterator(samples, error);
         !error && entry != std::filesystem::recursive_directory_iterator(); entry.increment(error)) {
        const std::filesystem::path to = samplesTo / entry->path().lexically_relative(samples);
        if (entry->is_directory()) {
            std::filesystem::create_directories(to, error);
            chmod(to.c_str(), 0755);
        } else if (std::filesystem::copy_file(entry->path(), to, error)) {
            chmod(to.c_str(), 0644);
        }
    }
    if (error) {
        *why = "cannot place the sample game where nobody can read it: " + error.message();
        return std::string();
    }
    const std::string game = placed + "/bin/game";
    if (!nobody_detail::nobodyRuns(dir, game)) {
        *why = "the user nobody cannot run the game in " + dir.path() + ", from the build or placed beside the test";
        return std::string();
    }
    return game;
}

// For a test run as root that plays the game as nobody: makes the test's
// folder reachable, hands `owned` (paths below `base`, made before) and new
// data, caches and home folders below `base` to nobody, puts the game nobody
// runs in *game (gameForNobody), and answers the words that run a command as
// nobody with its home there. Empty, with `why`, when nobody cannot play.
inline std::string handToNobody(const TempDir& dir, const std::string& base, const std::vector<std::string>& owned,
                                std::string* game, std::string* why)
{
    if (chmod(dir.path().c_str(), 0755) != 0) {
        *why = "the test's folder cannot be opened to nobody";
        return std::string();
    }
    *game = gameForNobody(dir, base, why);
    if (game->empty()) {
        return std::string();
    }
    for (const std::string& path : owned) {
        if (lchown(dir.file(base + path).c_str(), kNobody, kNobody) != 0) {
            *why = "cannot hand " + path + " to nobody";
            return std::string();
        }
    }
    for (const char* folder : {"data", "caches", "home"}) {
        const std::string made = dir.file(base + folder);
        if (mkdir(made.c_str(), 0700) != 0 || lchown(made.c_str(), kNobody, kNobody) != 0) {
            *why = std::string("cannot make nobody's ") + folder + " folder";
            return std::string();
        }
    }
    return kAsNobody + "env HOME='" + dir.file(base + "home") + "' XDG_CACHE_HOME='" + dir.file(base + "home") + "' ";
}

} // namespace e2d::test
