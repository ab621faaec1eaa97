// Web views in the game executable, as a game's own scripts use them: an
// HTML string whose relative image lies in the folder of its base URL; a
// blocked port and a missing file reported to the script as failures with a
// log line naming them; a page of the resources that loads no image, script
// or stylesheet from outside them (directly, through a link, through an
// encoded "..") while its own load, also where the temporary folder lies on
// another file system; no file at all into a page without its file guard,
// and no page without the filter either; a script value past the bound
// reaching the script as its error; a page that floods the view with
// refused navigations, stopped before the game's memory grows; a callback
// that loads the script scheme again from inside its own call; a stop
// signal to the game's whole process group, which leaves the game's own
// display to its teardown; and the pages' processes ending with the game.

#include "tests/app/GameRun.h"
#include "tests/app/OwnHomes.h"
#include "tests/app/Processes.h"
#include "tests/support/PngWriter.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace e2d {
namespace {

using test::readText;
using test::runCommand;

// The script's frame: a scene, every web view event printed as
// "event CODE URL" (long URLs by their length), and `body` after.
std::string mainWith(const std::string& body)
{
    return R"(
local P = lib2d
local d = P.geDirector_getInstance()
P.geDirector_setProjection(d, 0)
local stage = P.geScene_create()
P.geDirector_runWithScene(d, stage)
local function say(text) print(text) io.stdout:flush() end
P.geui_setCallback('WebView', function(view, code, url)
  say('event ' .. code .. ' ' .. (#url > 300 and ('long ' .. #url) or url))
end)
local function webView(x, y, width, height)
  local view = P.geWebView_create(width, height)
  P.geNode_setAnchorPoint(view, 0, 0)
  P.geNode_setPosition(view, x, y)
  P.geWebView_addEventListener(view)
  P.geNode_addChild(stage, view)
  return view
end
g_application = {}
function g_application:update(dt) end
)" + body;
}

class WebPagesGameTest : public ::testing::Test {
protected:
    std::string root() const { return dir.file("root"); }

    // Runs the game headless for `frames` frames over the test's folders,
    // `extra` after its arguments and the variable settings `environment`
    // ("NAME=value ...") before it; answers its exit status, its output in
    // `output`.
    int play(int frames, std::string* output, const std::string& extra = std::string(),
             const std::string& environment = std::string())
    {
        const std::string log = dir.file("output.txt");
        const int status = runCommand(environment + test::gameBinary() + " --headless --frames " + std::to_string(frames) +
                                      " --root '" + root() + "' --data '" + dir.file("data") + "' --caches '" +
                                      dir.file("caches") + "' " + extra + " > '" + log + "' 2>&1");
        *output = readText(log);
        return status;
    }

    test::TempDir dir;
};

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

TEST_F(WebPagesGameTest, AnHtmlStringShowsTheImageBesideItsBaseURL)
{
    // A magenta picture in Pages/, named relatively by the string.
    std::vector<uint8_t> magenta(32 * 32 * 4);
    for (size_t i = 0; i < magenta.size(); i += 4) {
        magenta[i] = 255;
        magenta[i + 1] = 0;
        magenta[i + 2] = 255;
        magenta[i + 3] = 255;
    }
    ASSERT_TRUE(dir.write("root/Pages/.keep", ""));
    ASSERT_TRUE(test::writePng(dir.file("root/Pages/a.png"), magenta.data(), 32, 32));
    ASSERT_TRUE(dir.write("root/Main.lua", mainWith(R"(
local view = webView(100, 100, 200, 200)
P.geWebView_loadHTMLString(view, "<html><body style='margin:0;background:#00ff00'>" ..
  "<img src='a.png' style='display:block;width:200px;height:200px'></body></html>", 'Pages')
)")));
    const std::string shot = dir.file("shot.png");
    std::string output;
    ASSERT_EQ(play(300, &output, "--size 400x400 --screenshot '" + shot + "'"), 0) << output;
    EXPECT_TRUE(contains(output, "event 0 file://" + root() + "/Pages/")) << output;
    std::vector<uint8_t> rgba;
    int width = 0, height = 0;
    ASSERT_TRUE(test::readPng(shot, rgba, width, height));
    ASSERT_EQ(width, 400);
    // The view's middle (200, 200 from the bottom left) shows the picture,
    // not the page's green behind a missing image.
    const uint8_t* p = &rgba[(static_cast<size_t>(height - 200) * width + 200) * 4];
    EXPECT_GT(p[0], 230) << "r" << int(p[0]) << " g" << int(p[1]) << " b" << int(p[2]) << "\n" << output;
    EXPECT_LT(p[1], 25);
    EXPECT_GT(p[2], 230);
}

TEST_F(WebPagesGameTest, ABlockedPortAndAMissingFileReachTheScriptAsFailures)
{
    ASSERT_TRUE(dir.write("root/Pages/.keep", ""));
    ASSERT_TRUE(dir.write("root/Main.lua", mainWith(R"(
P.geWebView_loadURL(webView(0, 0, 100, 100), 'http://127.0.0.1:25/blocked')
P.geWebView_loadFile(webView(100, 0, 100, 100), 'Pages/none.html')
say('rows done')
)")));
    std::string output;
    ASSERT_EQ(play(240, &output), 0) << output;
    EXPECT_TRUE(contains(output, "event 1 http://127.0.0.1:25/blocked")) << output;
    EXPECT_TRUE(contains(output, "event 1 file://" + root() + "/Pages/none.html")) << output;
    EXPECT_FALSE(contains(output, "event 0")) << output;
    // Failures come after the row, on a later frame, each with a line naming it.
    EXPECT_LT(output.find("rows done"), output.find("event 1")) << output;
    EXPECT_TRUE(contains(output, "http://127.0.0.1:25 is not loaded")) << output;
    EXPECT_TRUE(contains(output, "\"Pages/none.html\"")) << output;
}

// Where a resource page asks for its files from: the resource folder
// itself, a folder with a space, a folder left again by an encoded ".."
// (all inside), the decoy outside by its own URL, through a link in the
// resource folder and by an encoded ".." out of it.
struct Place {
    const char* name;
    const char* prefix; // before the file's name, relative to root/page.html
    bool inside;
};
const Place kPlaces[] = {
    {"inside", "", true},
    {"spaced", "a%20b/", true},
    {"climbsInside", "sub%2f..%2f", true},
    {"direct", "OUTSIDE/", false},
    {"link", "link/", false},
    {"encoded", "..%2foutside/", false},
};
// What is asked for from each place: an image (also by srcset, and an SVG
// one), a script (also preloaded, and imported by a worker) and a stylesheet.
const char* const kKinds[] = {"img", "srcset", "svg", "script", "preload", "worker", "style"};

// The outcome of each "place-kind" the probe page reported ("loaded" or
// "failed"), from its "event 2 probe://result?..." line.
std::map<std::string, std::string> probeOutcomes(const std::string& output)
{
    std::map<std::string, std::string> outcomes;
    std::smatch line;
    if (!std::regex_search(output, line, std::regex("event 2 probe://result\\?([^\n]*)"))) {
        return outcomes;
    }
    const std::string pairs = line[1];
    const std::regex pair("([A-Za-z]+-[a-z]+)=([a-z]+)");
    for (auto it = std::sregex_iterator(pairs.begin(), pairs.end(), pair); it != std::sregex_iterator(); ++it) {
        outcomes[(*it)[1]] = (*it)[2];
    }
    return outcomes;
}

// Expects the probe page (its game's `output`) to have loaded every kind from
// the places inside the resources and from no other place.
void expectOnlyInsideLoads(const std::string& output)
{
    const std::map<std::string, std::string> outcomes = probeOutcomes(output);
    for (const Place& place : kPlaces) {
        for (const char* kind : kKinds) {
            const std::string name = std::string(place.name) + "-" + kind;
            EXPECT_EQ(outcomes.count(name) ? outcomes.at(name) : "none", place.inside ? "loaded" : "failed")
                << name << "\n" << output;
        }
    }
}

class ResourcePageGameTest : public WebPagesGameTest {
protected:
    // root/ (the resource folder) and outside/ (the decoy beside it) each
    // hold p.png, p.svg, s.js and c.css, and so do root/"a b"/ and outside/sub/;
    // root/sub/ is empty and root/link leads to outside/. root/page.html
    // asks for each file from each place, then navigates to the probe
    // scheme with every outcome; the game ends once that or a failure came.
    void writeProbePage()
    {
        std::vector<uint8_t> pixel = {255, 0, 0, 255};
        for (const std::string folder : {"root/", "root/a b/", "outside/", "outside/sub/"}) {
            ASSERT_TRUE(dir.write(folder + "s.js", "var ran = 1;"));
            ASSERT_TRUE(dir.write(folder + "c.css", "p { color: red }"));
            ASSERT_TRUE(dir.write(folder + "p.svg", "<svg xmlns='http://www.w3.org/2000/svg' width='1' height='1'/>"));
            ASSERT_TRUE(test::writePng(dir.file(folder + "p.png"), pixel.data(), 1, 1));
        }
        ASSERT_TRUE(dir.write("root/sub/.keep", ""));
        ASSERT_EQ(symlink(dir.file("outside").c_str(), dir.file("root/link").c_str()), 0);
        std::string places;
        for (const Place& place : kPlaces) {
            const std::string prefix = place.prefix == std::string("OUTSIDE/") ? "file://" + dir.file("outside/")
                                                                               : std::string(place.prefix);
            places += std::string(places.empty() ? "" : ", ") + place.name + ": '" + prefix + "'";
        }
        ASSERT_TRUE(dir.write("root/page.html", R"html(<!DOCTYPE html><html><head></head><body><script>
var seen = {}, asked = 0;
function report() {
  var keys = Object.keys(seen).sort();
  location.href = 'probe://result?' + keys.map(function(k) { return k + '=' + seen[k]; }).join('&');
}
function note(name, outcome) {
  seen[name] = outcome;
  if (Object.keys(seen).length == asked) report();
}
function probe(name, element) {
  asked++;
  element.onload = function() { note(name, 'loaded'); };
  element.onerror = function() { note(name, 'failed'); };
  return element;
}
function probeWorker(name, url) {
  asked++;
  var worker = new Worker(URL.createObjectURL(new Blob(["try { importScripts('" + url +
    "'); postMessage(self.ran ? 'loaded' : 'failed'); } catch (e) { postMessage('failed'); }"])));
  worker.onmessage = function(e) { note(name, e.data); };
  worker.onerror = function() { note(name, 'failed'); };
}
var places = {)html" + places + R"html(};
for (var place in places) {
  var img = probe(place + '-img', document.createElement('img'));
  img.src = places[place] + 'p.png';
  document.body.appendChild(img);
  var srcset = probe(place + '-srcset', document.createElement('img'));
  srcset.srcset = places[place] + 'p.png 1x';
  document.body.appendChild(srcset);
  var svg = probe(place + '-svg', document.createElement('img'));
  svg.src = places[place] + 'p.svg';
  document.body.appendChild(svg);
  var script = probe(place + '-script', document.createElement('script'));
  script.src = places[place] + 's.js';
  document.head.appendChild(script);
  var preload = probe(place + '-preload', document.createElement('link'));
  preload.rel = 'preload';
  preload.as = 'script';
  preload.href = places[place] + 's.js';
  document.head.appendChild(preload);
  probeWorker(place + '-worker', new URL(places[place] + 's.js', location.href).href);
  var style = probe(place + '-style', document.createElement('link'));
  style.rel = 'stylesheet';
  style.href = places[place] + 'c.css';
  document.head.appendChild(style);
}
</script></body></html>)html"));
        ASSERT_TRUE(dir.write("root/Main.lua", mainWith(R"(
local done = false
P.geui_setCallback('WebView', function(view, code, url)
  say('event ' .. code .. ' ' .. url)
  if code ~= 0 then done = true end
end)
local view = webView(0, 0, 200, 200)
P.geWebView_setJavascriptInterfaceScheme(view, 'probe')
P.geWebView_loadFile(view, 'page.html')
function g_application:update(dt)
  if done then P.geDirector_exit(P.geDirector_getInstance()) end
end
)")));
    }

    // Runs the game (`game`, else the build's) on the probe page with the
    // variable settings `environment`; answers its output.
    std::string playProbePage(const std::string& environment, const std::string& game = std::string())
    {
        writeProbePage();
        const std::string log = dir.file("output.txt");
        const int status =
            runCommand(environment + " '" + (game.empty() ? test::gameBinary() : game) + "' --headless --frames " +
                       std::to_string(kMaxFrames) + " --root '" + root() + "' --data '" + dir.file("data") +
                       "' --caches '" + dir.file("caches") + "' > '" + log + "' 2>&1");
        const std::string output = readText(log);
        EXPECT_EQ(status, 0) << output;
        return output;
    }

    // The game binary alone, without the file guard that lies beside the
    // build's: linked into the test's folder (copied where it cannot be).
    std::string gameWithoutItsGuard()
    {
        const std::string copy = dir.file("bin/game");
        std::error_code error;
        std::filesystem::create_directories(dir.file("bin"), error);
        EXPECT_TRUE(test::linkOrCopy(test::gameBinary(), copy)) << "the game cannot be placed at " << copy;
        return copy;
    }

    // Frames the game may run at most; it ends once the page reported.
    static constexpr int kMaxFrames = 3600;
};

// A folder of the test's own on a file system other than the test's folder
// (the caches folder's), removed with what is in it; empty when the machine
// has none to offer.
class OtherFileSystemFolder {
public:
    explicit OtherFileSystemFolder(const std::string& besides)
    {
        struct stat here {};
        if (stat(besides.c_str(), &here) != 0) {
            return;
        }
        for (const char* place : {"/dev/shm", "/var/tmp", "/tmp", "/run/user"}) {
            struct stat there {};
            if (stat(place, &there) != 0 || there.st_dev == here.st_dev || access(place, W_OK) != 0) {
                continue;
            }
            std::string pattern = std::string(place) + "/e2d-test-XXXXXX";
            if (mkdtemp(pattern.data())) {
                _path = pattern;
                return;
            }
        }
    }
    ~OtherFileSystemFolder()
    {
        if (!_path.empty()) {
            std::error_code error;
            std::filesystem::remove_all(_path, error);
        }
    }
    const std::string& path() const { return _path; }

private:
    std::string _path;
};

TEST_F(ResourcePageGameTest, AResourcePageLoadsNoFileFromOutsideTheResources)
{
    expectOnlyInsideLoads(playProbePage(""));
}

TEST_F(ResourcePageGameTest, AResourcePageLoadsNoFileFromOutsideWhereTheTemporaryFolderLiesOnAnotherFileSystem)
{
    // The content filter is compiled in the temporary folder first: on
    // another file system than the caches folder it could not be moved there.
    const OtherFileSystemFolder temporary(dir.path());
    if (temporary.path().empty()) {
        GTEST_SKIP() << "no writable place on a file system other than " << dir.path() << "'s";
    }
    const std::string output = playProbePage("TMPDIR='" + temporary.path() + "'");
    EXPECT_FALSE(contains(output, "could not be made")) << output;
    expectOnlyInsideLoads(output);
}

TEST_F(ResourcePageGameTest, WithoutItsFileGuardAResourcePageLoadsNoFile)
{
    // The filter alone sees URLs, not where links and ".." lead: it lets
    // no file into the page, from inside the resources neither.
    const std::string output = playProbePage("", gameWithoutItsGuard());
    EXPECT_EQ(test::occurrences(output, "the file guard (lib/web-extensions/"), 1u) << output;
    EXPECT_TRUE(contains(output, "pages load no files but their own documents")) << output;
    const std::map<std::string, std::string> outcomes = probeOutcomes(output);
    for (const Place& place : kPlaces) {
        for (const char* kind : kKinds) {
            const std::string name = std::string(place.name) + "-" + kind;
            EXPECT_EQ(outcomes.count(name) ? outcomes.at(name) : "none", "failed") << name << "\n" << output;
        }
    }
}

TEST_F(ResourcePageGameTest, WithNeitherTheFileGuardNorTheFilterAResourcePageDoesNotLoad)
{
    // No temporary folder to compile the filter in: TMPDIR names nothing.
    const std::string output = playProbePage("TMPDIR='" + dir.file("none") + "'", gameWithoutItsGuard());
    EXPECT_TRUE(contains(output, "could not be made")) << output;
    EXPECT_TRUE(contains(output, "event 1 file://" + root() + "/page.html")) << output;
    EXPECT_TRUE(contains(output, "page.html is not loaded: nothing would keep its page")) << output;
    EXPECT_FALSE(contains(output, "probe://")) << output;
}

TEST_F(WebPagesGameTest, AScriptValueLongerThanTheBoundReachesTheScriptAsItsError)
{
    ASSERT_TRUE(dir.write("root/Main.lua", mainWith(R"lua(
local view = webView(0, 0, 100, 100)
local loaded = false
P.geui_setCallback('WebView', function(v, code, url) if code == 0 then loaded = true end end)
P.geWebView_loadHTMLString(view, '<p>page</p>', '')
function g_application:update(dt)
  if loaded then
    loaded = false
    say('big ' .. #P.geWebView_evaluateJS(view, "'x'.repeat(8 << 20)"))
    say('fits ' .. #P.geWebView_evaluateJS(view, "'y'.repeat(1 << 20)"))
    P.geDirector_exit(P.geDirector_getInstance())
  end
end
)lua")));
    std::string output;
    ASSERT_EQ(play(3600, &output), 0) << output;
    EXPECT_TRUE(contains(output, "web pages: a script failed: its value holds 8388608 characters")) << output;
    EXPECT_TRUE(contains(output, "big 0\n")) << output;
    EXPECT_TRUE(contains(output, "fits 1048576\n")) << output;
}

// The largest resident size the script printed ("rss N"), in MiB.
long largestResident(const std::string& output)
{
    long largest = 0;
    const std::regex line("rss ([0-9]+)");
    for (auto it = std::sregex_iterator(output.begin(), output.end(), line); it != std::sregex_iterator(); ++it) {
        largest = std::max(largest, std::stol((*it)[1]));
    }
    return largest;
}

TEST_F(WebPagesGameTest, APageFloodingTheViewWithRefusedNavigationsIsStopped)
{
    // Every 20 ms a navigation of a megabyte, to a scheme that never loads
    // or to the script scheme; the script reads its resident size each second.
    ASSERT_TRUE(dir.write("root/Main.lua", mainWith(R"(
local view = webView(0, 0, 200, 200)
P.geWebView_setJavascriptInterfaceScheme(view, 'game')
P.geWebView_loadHTMLString(view, "<script>var big = 'x'.repeat(1 << 20); var n = 0;" ..
  "setInterval(function() { location.href = (n++ % 2 ? 'game:' : 'foo:') + big }, 20)</script>", '')
local frames = 0
function g_application:update(dt)
  frames = frames + 1
  if frames % 60 == 0 then
    local status = io.open('/proc/self/status'):read('*a')
    say('rss ' .. math.floor(tonumber(status:match('VmRSS:%s*(%d+)')) / 1024))
  end
end
)")));
    std::string output;
    ASSERT_EQ(play(480, &output), 0) << output.substr(0, 4000);
    EXPECT_TRUE(contains(output, "; it is stopped")) << output.substr(0, 4000);
    const long largest = largestResident(output);
    EXPECT_GT(largest, 0) << output.substr(0, 4000);
    EXPECT_LT(largest, 1024) << "MiB resident";
}

TEST_F(WebPagesGameTest, ACallbackThatCallsTheScriptSchemeAgainDoesNotRecurse)
{
    // Each call loads the next at once: one call a frame, in order, no deeper.
    ASSERT_TRUE(dir.write("root/Main.lua", mainWith(R"(
local view = webView(0, 0, 100, 100)
P.geWebView_setJavascriptInterfaceScheme(view, 'game')
local depth, calls = 0, 0
P.geui_setCallback('WebView', function(v, code, url)
  depth = depth + 1
  calls = calls + 1
  if depth > 1 then say('recursed') end
  if calls <= 100 then P.geWebView_loadURL(v, 'game://call' .. calls) end
  depth = depth - 1
end)
P.geWebView_loadURL(view, 'game://call0')
function g_application:update(dt)
  if calls == 101 then say('calls done') calls = 102 end
end
)")));
    std::string output;
    ASSERT_EQ(play(180, &output), 0) << output;
    EXPECT_FALSE(contains(output, "recursed")) << output;
    EXPECT_TRUE(contains(output, "calls done")) << output;
}

// The processes of the test program's children that WebKit started and that
// still run (not yet reaped zombies aside).
std::vector<pid_t> orphanedEngineProcesses()
{
    std::vector<pid_t> found;
    for (const auto& [pid, about] : test::liveProcesses()) {
        if (about.first == getpid() && about.second.compare(0, 6, "WebKit") == 0) {
            found.push_back(pid);
        }
    }
    return found;
}

TEST_F(WebPagesGameTest, AStopSignalToTheGamesProcessGroupLetsItTearDownWithItsDisplay)
{
    // A terminal's Ctrl-C, or a SIGTERM to the game's process group, reaches
    // every process of the group at once. The game started its own virtual
    // display (no DISPLAY): that display must outlast the game's teardown.
    ASSERT_TRUE(dir.write("root/Main.lua", mainWith(R"(
local keeper = P.geNode_create()
P.initLuaID(keeper)
debug.getregistry()[keeper] = { onEnter = function() end, onExit = function() say('torn down') end }
P.geNode_addChild(stage, keeper)
P.geWebView_loadHTMLString(webView(0, 0, 100, 100), '<p>page</p>', '')
)")));
    const std::string log = dir.file("output.txt");
    // The shell leads a process group of its own and ignores the signal it
    // sends to that group once the page has loaded; the outer timeout only
    // keeps a failure from hanging the test.
    ASSERT_TRUE(dir.write("group.sh", "trap '' TERM\n"
                                      "env -u DISPLAY timeout --foreground -s KILL 120 " + test::gameBinary() +
                                          " --headless --frames 100000 --root '" + root() + "' --data '" +
                                          dir.file("data") + "' --caches '" + dir.file("caches") + "' > '" + log +
                                          "' 2>&1 & pid=$!\n"
                                          "for i in $(seq 600); do grep -q '^event 0' '" + log +
                                          "' 2>/dev/null && break; sleep 0.1; done\n"
                                          "kill -TERM -$$; wait $pid\n"));
    const int status = runCommand("setsid sh '" + dir.file("group.sh") + "'");
    const std::string output = readText(log);
    EXPECT_EQ(status, 0) << output;
    EXPECT_TRUE(contains(output, "event 0")) << output;
    EXPECT_TRUE(contains(output, "torn down")) << output;
}

TEST_F(WebPagesGameTest, ThePagesProcessesEndWithTheGame)
{
    // What the game leaves behind comes to this program.
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    ASSERT_TRUE(dir.write("root/Main.lua", mainWith(R"(
P.geWebView_loadHTMLString(webView(0, 0, 100, 100),
  '<p>busy</p><script>setTimeout(function() { while (true) {} }, 200)</script>', '')
)")));
    std::string output;
    // The page's process is the game's own child (outside WebKit's sandbox,
    // as where the sandbox cannot be made), busy in its script as the game ends.
    const int status = play(120, &output, "", "WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS=1 ");
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const std::vector<pid_t> left = orphanedEngineProcesses();
    for (const pid_t pid : left) {
        kill(pid, SIGKILL); // ours now
    }
    while (waitpid(-1, nullptr, WNOHANG) > 0) {
    }
    prctl(PR_SET_CHILD_SUBREAPER, 0);
    EXPECT_EQ(status, 0) << output;
    EXPECT_TRUE(contains(output, "web pages: WebKitGTK")) << output;
    EXPECT_TRUE(left.empty()) << left.size() << " of the engine's processes outlived the game";
}

} // namespace
} // namespace e2d
