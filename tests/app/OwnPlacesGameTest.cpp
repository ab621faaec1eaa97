// The places a game gets without --data and --caches, through the game
// executable: each game's own, named after its resource root, the same in
// every run; found in the user database's home without HOME; and never a
// place another user made or can change: a script planted in its Update/,
// a link leading to a folder of root's, an ordinary user's home for a game
// started as root. The rows that play as root run inside bwrap with the
// test's own folders over /tmp, /root and /home (and its own user
// database), so that nothing there is the machine's.

#include "engine/platform/linux/FileUtilsLinux.h"
#include "tests/app/GameRun.h"
#include "tests/app/Nobody.h"
#include "tests/app/OwnHomes.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace e2d {
namespace {

using test::readText;

// A game's own Main.lua: says so, reads its save and writes it anew, and
// tries the files `secrets` (paths where a followed link would have shown
// a folder of root's).
std::string ownMain(const std::string& save, const std::vector<std::string>& secrets = {})
{
    std::string script = R"(
local P = lib2d
local docs = P.geFileUtils_getWritablePath(P.geFileUtils_getInstance())
print('OWN MAIN, WRITABLE [' .. docs .. ']')
if docs ~= '' then
  local f = io.open(docs .. 'save.txt')
  if f then print('SAVED ' .. f:read('*a')) f:close() end
  f = io.open(docs .. 'save.txt', 'w') f:write(')" + save + R"(') f:close()
end
)";
    for (const std::string& secret : secrets) {
        script += "local s = io.open('" + secret + "') if s then print('SECRET ' .. s:read('*a')) s:close() end\n";
    }
    return script;
}

// What another user plants in a game's Update/: it would take the place of
// the game's own Main.lua.
const char* const kPlantedMain = R"(
print('PLANTED MAIN RAN')
local P = lib2d
local f = io.open(P.geFileUtils_getWritablePath(P.geFileUtils_getInstance()) .. 'PLANTED', 'w')
if f then f:write('x') f:close() end
)";

class OwnPlacesGameTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(test::s_ownHomes); }

    // The test's folder as the game resolves it.
    std::string real(const std::string& name) const
    {
        char* resolved = realpath(dir.file(name).c_str(), nullptr);
        const std::string path = resolved ? resolved : dir.file(name);
        std::free(resolved);
        return path;
    }

    // Makes the game's root `name` (readable by all) with `main`.
    void makeRoot(const std::string& name, const std::string& main)
    {
        ASSERT_TRUE(dir.write(name + "/Main.lua", main));
        chmod(dir.file(name).c_str(), 0755);
        chmod(dir.file(name + "/Main.lua").c_str(), 0644);
    }

    // Writes `bytes` at `name` and gives it, and its folders from `from` on,
    // to `owner`.
    void plant(const std::string& from, const std::string& name, const std::string& bytes, uid_t owner)
    {
        ASSERT_TRUE(dir.write(from + name, bytes));
        std::string path = from;
        for (size_t at = 0; at != std::string::npos;) {
            const size_t slash = name.find('/', at);
            path = from + name.substr(0, slash);
            ASSERT_EQ(lchown(dir.file(path).c_str(), owner, owner), 0) << path;
            chmod(dir.file(path).c_str(), slash == std::string::npos ? 0644 : 0755);
            at = slash == std::string::npos ? slash : slash + 1;
        }
    }

    test::TempDir dir;
};

// Two games with different roots (one of them named like the first) get
// different places; the same root the same places in every run, where its
// save stays. The places are in the home's data and cache folders, named
// as the engine names the root.
TEST_F(OwnPlacesGameTest, EachGameHasDefaultPlacesOfItsOwnThatLastAcrossRuns)
{
    makeRoot("one/game", ownMain("one"));
    makeRoot("two/game", ownMain("two"));
    makeRoot("three/other", ownMain("three"));
    ASSERT_EQ(mkdir(dir.file("home").c_str(), 0700), 0);
    struct Run {
        const char* root;
        const char* saved; // what the run finds saved; empty: nothing
    } runs[] = {{"one/game", ""}, {"two/game", ""}, {"one/game", "one"}, {"three/other", ""}, {"two/game", "two"}};
    std::set<std::string> places;
    for (const Run& run : runs) {
        SCOPED_TRACE(run.root);
        const std::string log = dir.file("log.txt");
        const int status = test::runCommand(
            "env -u XDG_DATA_HOME -u XDG_CACHE_HOME -u MESA_SHADER_CACHE_DIR HOME='" + dir.file("home") + "' " +
            test::gameBinary() + " --headless --frames 3 --root '" + dir.file(run.root) + "' > '" + log + "' 2>&1");
        const std::string output = readText(log);
        EXPECT_EQ(status, 0) << output;
        const std::string name = FileUtilsLinux::applicationNameFor(real(run.root));
        const std::string writable = real("home") + "/.local/share/" + name + "/Documents/";
        EXPECT_TRUE(test::said(output, "OWN MAIN, WRITABLE [" + writable + "]")) << output;
        EXPECT_EQ(test::occurrences(output, "SAVED "), run.saved[0] ? 1u : 0u) << output;
        EXPECT_TRUE(!run.saved[0] || test::said(output, std::string("SAVED ") + run.saved)) << output;
        struct stat info {};
        EXPECT_EQ(stat((real("home") + "/.cache/" + name).c_str(), &info), 0) << "its caches folder";
        EXPECT_EQ(info.st_mode & 07777, 0700u);
        places.insert(writable);
    }
    EXPECT_EQ(places.size(), 3u) << "one place for each root";
    // The help names them as the game does.
    const std::string log = dir.file("help.txt");
    ASSERT_EQ(test::runCommand(test::gameBinary() + " --help --root '" + dir.file("one/game") + "' > '" + log + "'"),
              0);
    EXPECT_TRUE(test::said(readText(log), "For the resource root " + dir.file("one/game") + ", GAME is " +
                                              FileUtilsLinux::applicationNameFor(real("one/game")) + "."))
        << readText(log);
}

// As root, where others can reach what the game's default places would be
// (HOME unset, once in the machine's /tmp; HOME an ordinary user's home, as
// sudo -E leaves it), and as the user nobody without HOME: the game plays
// its own Main.lua, runs no script another user planted, reads no file of
// root's through a link another user made and makes nothing through it;
// a place it refuses it says, in one line, and goes without. Where a place
// is its user's own, it works as ever (the first row: a script in Update/
// takes the place of Main.lua).
TEST_F(OwnPlacesGameTest, NoPlaceAnotherUserMadeOrCanChangeIsUsed)
{
    if (geteuid() != 0) {
        GTEST_SKIP() << "not run as root";
    }
    if (test::runCommand("bwrap --dev-bind / / -- true > /dev/null 2>&1") != 0) {
        GTEST_SKIP() << "bwrap cannot make a view around the game here";
    }
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    std::string why;
    const std::string game = test::gameForNobody(dir, "nobody-", &why);
    ASSERT_FALSE(game.empty()) << why;
    makeRoot("game", "");
    const std::string name = FileUtilsLinux::applicationNameFor(real("game"));
    constexpr uid_t kOther = test::kNobody;
    // The machine's shared folders and homes, the test's own: /tmp as the
    // machine's (sticky, open to all) where another user made the old
    // shared places and this game's, /root empty, and an ordinary user's
    // home; each with a link to a folder only root may enter.
    for (const char* folder : {"tmp", "root", "home", "home/user", "secret"}) {
        ASSERT_EQ(mkdir(dir.file(folder).c_str(), 0700), 0) << folder;
    }
    ASSERT_EQ(chmod(dir.file("tmp").c_str(), 01777), 0);
    ASSERT_EQ(chmod(dir.file("home").c_str(), 0755), 0);
    ASSERT_TRUE(dir.write("secret/secret.txt", "ROOT ONLY"));
    ASSERT_EQ(chmod(dir.file("secret/secret.txt").c_str(), 0600), 0);
    for (const std::string& app : {std::string("e2d"), name}) {
        plant("tmp/", ".local/share/" + app + "/Documents/Update/Main.lua", kPlantedMain, kOther);
        ASSERT_TRUE(dir.write("tmp/.cache/.keep", ""));
        ASSERT_EQ(symlink(real("secret").c_str(), dir.file("tmp/.cache/" + app).c_str()), 0);
        ASSERT_EQ(lchown(dir.file("tmp/.cache/" + app).c_str(), kOther, kOther), 0);
    }
    ASSERT_EQ(lchown(dir.file("tmp/.cache").c_str(), kOther, kOther), 0);
    plant("home/user/", ".local/share/" + name + "/Documents/Update/Main.lua", kPlantedMain, kOther);
    ASSERT_TRUE(dir.write("home/user/.cache/.keep", ""));
    ASSERT_EQ(symlink(real("secret").c_str(), dir.file("home/user/.cache/" + name).c_str()), 0);
    for (const char* owned : {"home/user", "home/user/.cache", "home/user/.cache/.keep"}) {
        ASSERT_EQ(lchown(dir.file(owned).c_str(), kOther, kOther), 0);
    }
    ASSERT_EQ(lchown(dir.file("home/user/.cache/" + name).c_str(), kOther, kOther), 0);
    // Root's own place, where a script in Update/ is the game's own.
    plant("", "mine/Documents/Update/Main.lua", kPlantedMain, 0);
    // The user database with nobody's home in the test's /home, and with
    // one that cannot be made.
    std::string database = readText("/etc/passwd");
    const std::string nobodyLine = "\nnobody:";
    const size_t at = database.find(nobodyLine);
    ASSERT_NE(at, std::string::npos) << "no user nobody";
    database.erase(at + 1, database.find('\n', at + 1) - at);
    for (const char* home : {"/home/nobody", "/nonexistent-home"}) {
        ASSERT_TRUE(dir.write(std::string("passwd") + home,
                              database + "nobody:x:65534:65534:nobody:" + home + ":/usr/sbin/nologin\n"));
        chmod(dir.file(std::string("passwd") + home).c_str(), 0644);
    }
    ASSERT_TRUE(dir.write("home/nobody/.keep", ""));
    ASSERT_EQ(lchown(dir.file("home/nobody").c_str(), kOther, kOther), 0);
    // What the game needs from the machine's /tmp, /root or /home (the test's
    // folder, the build, the sources) is bound again over the test's own.
    std::string machine = "bwrap --dev-bind / / --bind '" + dir.file("tmp") + "' /tmp --bind '" + dir.file("root") +
                          "' /root --bind '" + dir.file("home") + "' /home";
    for (const std::string& path : {real(""), test::gameBinary(), std::string(E2D_SOURCE_DIR)}) {
        for (const char* covered : {"/tmp/", "/root/", "/home/"}) {
            if (path.rfind(covered, 0) == 0) {
                const std::string top = path.substr(0, path.find('/', std::string(covered).size()));
                machine += " --bind '" + top + "' '" + top + "'";
            }
        }
    }
    makeRoot("game", ownMain("saved", {"/tmp/.cache/e2d/secret.txt", "/tmp/.cache/" + name + "/secret.txt",
                                       "/home/user/.cache/" + name + "/secret.txt"}));
    const std::string writableIn = "/.local/share/" + name + "/Documents/";
    struct Row {
        const char* name;
        std::string user;     // the words that run the game as its player
        std::string home;     // env's words for HOME
        std::string database; // the user database bound over the machine's; empty: the machine's
        std::string data;     // --data; empty: none
        bool planted;         // the script in Update/ runs
        std::string writable; // the writable folder the game gets; empty: none
        std::vector<std::string> refused; // places said to be refused, each in one line
        size_t refusals;                  // lines saying a place is refused
    } rows[] = {
        {"root, with a place of its own holding a script in Update/", "", "-u HOME", "", real("mine/Documents"), true,
         real("mine/Documents") + "/", {}, 0},
        {"root without HOME", "", "-u HOME", "", "", false, "/root" + writableIn, {}, 0},
        // (and fontconfig's cache in that home)
        {"root with an ordinary user's HOME", "", "HOME=/home/user", "", "", false, "",
         {"the writable folder /home/user" + writableIn + " is refused (/home/user belongs to another user (65534))",
          "the caches folder /home/user/.cache/" + name + "/ is refused (/home/user belongs to another user (65534))"},
         3},
        {"nobody without HOME", test::kAsNobody, "-u HOME", dir.file("passwd/home/nobody"), "", false,
         "/home/nobody" + writableIn, {}, 0},
        {"nobody without HOME or a home to be made", test::kAsNobody, "-u HOME", dir.file("passwd/nonexistent-home"),
         "", false, "",
         {"the writable folder /nonexistent-home" + writableIn + " is refused (/nonexistent-home cannot be made",
          "the caches folder /nonexistent-home/.cache/" + name + "/ is refused (/nonexistent-home cannot be made"},
         2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string log = dir.file("log.txt");
        const std::string database = row.database.empty() ? "" : " --ro-bind '" + row.database + "' /etc/passwd";
        const std::string data = row.data.empty() ? "" : " --data '" + row.data + "'";
        const int status = test::runCommand(
            machine + database + " -- " + row.user +
            "env -u XDG_DATA_HOME -u XDG_CACHE_HOME -u MESA_SHADER_CACHE_DIR -u TMPDIR -u XDG_RUNTIME_DIR -u DISPLAY "
            "-u WAYLAND_DISPLAY " +
            row.home + " " + game + " --headless --frames 3 --root '" + real("game") + "'" + data + " > '" + log +
            "' 2>&1");
        const std::string output = readText(log);
        EXPECT_EQ(status, 0) << output;
        EXPECT_EQ(test::occurrences(output, "PLANTED MAIN RAN"), row.planted ? 1u : 0u) << output;
        EXPECT_EQ(test::occurrences(output, "OWN MAIN, WRITABLE [" + row.writable + "]\n"), row.planted ? 0u : 1u)
            << output;
        EXPECT_EQ(output.find("SECRET"), std::string::npos) << output;
        for (const std::string& refusal : row.refused) {
            EXPECT_EQ(test::occurrences(output, refusal), 1u) << refusal << "\n" << output;
        }
        EXPECT_EQ(test::occurrences(output, " is refused ("), row.refusals) << output;
        EXPECT_EQ(test::namesIn(dir.file("secret")), std::set<std::string>{"secret.txt"}) << "nothing made there";
    }
    // What the games kept went to their own places alone.
    EXPECT_EQ(readText(dir.file("root") + writableIn + "save.txt"), "saved");
    EXPECT_EQ(readText(dir.file("home/nobody") + writableIn + "save.txt"), "saved");
    for (const std::string& planted :
         {std::string("tmp/.local/share/e2d"), "tmp/.local/share/" + name, "home/user/.local/share/" + name}) {
        EXPECT_EQ(readText(dir.file(planted + "/Documents/PLANTED")), "") << planted;
    }
    EXPECT_EQ(readText(dir.file("mine/Documents/PLANTED")), "x") << "the planted script's own mark, where it ran";
}

} // namespace
} // namespace e2d
