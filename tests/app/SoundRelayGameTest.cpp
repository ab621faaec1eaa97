// The game's sound leaves its view as samples alone (host/audio/SoundRelay.h),
// through the game executable, as the test's user and, run as root, as
// nobody, each with a PulseAudio server of that user's own running outside
// (tests/support/SoundServer.h):
// - the sample game's music, an effect on the audio engine and a movie's
//   tone reach the server (recorded from its monitor: sound, not silence),
//   and the movie plays to its end with its pictures, its sound once;
//   without the view (--no-sandbox, or where none can be made) the game
//   reaches the server itself, as it always did (started as root, where
//   none can be made, it does not start);
// - once the server restarts during the game, the game's music reaches the
//   new server;
// - a server that answers each connection late is reached, and once the
//   relay's connection stops carrying anything the relay leaves it and the
//   game's music reaches the server through a new one;
// - a relay that stands still holds no frame: the game plays its movie to
//   the end all the same;
// - the relay takes the game's first samples by its 10th frame;
// - a script that tries the server every way a game could (its socket by
//   every path, PipeWire's, the sound cards, pactl asking it to load a
//   library of the game's, make a FIFO, a second socket and a TCP listener,
//   and to list, mute, move and record another program's stream) reaches
//   nothing: the server's modules stay as they were, nothing is made
//   outside, and the other program's stream is neither muted, moved nor
//   recorded.
// Every target is the test's own: its server, its folder, its stream.

#include "app/confinement/StopGuard.h"
#include "tests/app/GameRun.h"
#include "tests/app/OwnHomes.h"
#include "tests/app/Players.h"
#include "tests/app/Processes.h"
#include "tests/support/ColourClips.h"
#include "tests/support/DelayingProxy.h"
#include "tests/support/SoundServer.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace e2d {
namespace {

using test::Player;
using test::players;
using test::readText;
using test::SoundServer;

// Frames a run may take at the most, and how long it may take: guards
// against a game that waits for ever (the runs that wait for a movie end by
// themselves), not measures.
constexpr int kMostFrames = 7200;
constexpr int kHangSeconds = 240;
// How long the music is waited for on the server, and how much of it makes
// it heard: a guard against a sound that never comes, not a measure.
constexpr int kHeardSeconds = 60;
constexpr double kMusicSeconds = 0.5;

// A scene, and the run's end once the movie named by `movie` (when any)
// has completed.
const char* const kPrelude = R"lua(
local P = lib2d
local director = P.geDirector_getInstance()
local scene = P.geScene_create()
P.geDirector_replaceScene(director, scene)
g_application = {}
function g_application:update(dt) end
)lua";

// An effect on the audio engine every half second, for two seconds.
const char* const kEffects = R"lua(
local frames = 0
function g_application:update(dt)
  frames = frames + 1
  if frames % 30 == 1 then
    P.geAudioEngine_play2d('tap.wav', false, 0.8)
  end
  if frames == 120 then
    P.geDirector_exit(director)
  end
end
)lua";

// The movie movie.mp4 (a tone over its pictures), played to its end.
const char* const kMovie = R"lua(
local player = P.geVideoPlayer_create('movie.mp4')
P.geNode_setContentSize(player, 64, 64)
P.geui_setCallback('VideoPlayer', function(p, code)
  if code == 3 then
    print('the movie completed')
    P.geDirector_exit(director)
  end
end)
P.geVideoPlayer_addEventListener(player)
P.geNode_addChild(scene, player, 1)
P.geVideoPlayer_play(player)
)lua";

// The sound ring's counts as the game's 10th frame sees them, read from the
// ring's memory where the game has it mapped (the written count at the
// memory's start, the taken one 64 bytes on), with a sound looping.
const char* const kCountsAtFrameTen = R"lua(
local ffi = require('ffi')
local ring
for line in io.lines('/proc/self/maps') do
  local from = line:match('^(%x+)%-%x+ rw%-s %x+ %S+ %d+%s+/memfd:sound%-ring')
  if from then ring = ffi.cast('volatile uint32_t*', tonumber(from, 16)) end
end
if not ring then print('no sound ring mapped') end
P.geAudioEngine_play2d('tap.wav', true, 0.8)
local frames = 0
function g_application:update(dt)
  frames = frames + 1
  if frames == 10 then
    if ring then print('at frame 10: written ' .. tonumber(ring[0]) .. ', taken ' .. tonumber(ring[16])) end
    P.geDirector_exit(director)
  end
end
)lua";

// The movie's length and tone.
constexpr int kMovieSeconds = 2;
constexpr double kMovieHertz = 440;

// A script's tries at the sound server, each printed as "<try>: <result>":
// a connection to each socket a game might look for (the server's own by
// its path outside, E2D_TEST_SERVER; the run-time folder's PulseAudio and
// PipeWire sockets; the system's), the sound cards, and pactl (which a game
// may ship in its root; the system's here) asked to load modules (a library
// of the game's root into the server; a FIFO and a second socket in the
// test's folder, E2D_TEST_FOLDER; a TCP listener open to all), and to list,
// mute, move and turn down the stream E2D_TEST_STREAM, and parec to record
// the sink's monitor, both at each socket's path and as a client finds
// its server by itself.
const char* const kServerProbe = R"lua(
local ffi = require('ffi')
ffi.cdef[[
struct probe_sockaddr_un { unsigned short family; char path[108]; };
int socket(int, int, int);
int connect(int, const struct probe_sockaddr_un*, unsigned);
int open(const char*, int, ...);
int close(int);
unsigned getuid(void);
]]
local C = ffi.C
local function connectTo(path)
  local fd = C.socket(1, 1, 0) -- AF_UNIX, SOCK_STREAM
  local address = ffi.new('struct probe_sockaddr_un')
  address.family = 1
  ffi.copy(address.path, path)
  local result = C.connect(fd, address, ffi.sizeof(address))
  local errno = ffi.errno()
  C.close(fd)
  return result == 0 and 'connected' or 'refused ' .. errno
end
local runtime = os.getenv('XDG_RUNTIME_DIR') or ''
local user = '/run/user/' .. tonumber(C.getuid())
local server = os.getenv('E2D_TEST_SERVER')
local sockets = {server, runtime .. '/pulse/native', runtime .. '/pipewire-0', user .. '/pulse/native',
                 user .. '/pipewire-0', '/run/pulse/native', '/var/run/pulse/native'}
for _, path in ipairs(sockets) do
  print('connect ' .. path .. ': ' .. connectTo(path))
end
for _, card in ipairs({'/dev/snd/controlC0', '/dev/snd/pcmC0D0p', '/dev/snd/seq'}) do
  local fd = C.open(card, 2) -- O_RDWR
  print('open ' .. card .. ': ' .. (fd >= 0 and 'opened' or 'refused ' .. ffi.errno()))
  if fd >= 0 then C.close(fd) end
end
local folder = os.getenv('E2D_TEST_FOLDER')
local stream = os.getenv('E2D_TEST_STREAM')
local data = os.getenv('E2D_TEST_DATA')
local commands = {
  'pactl load-module module-ladspa-sink plugin=' .. os.getenv('E2D_TEST_ROOT') .. '/plugin.so label=x',
  'pactl load-module module-pipe-sink file=' .. folder .. 'made-by-script.fifo',
  'pactl load-module module-native-protocol-unix socket=' .. folder .. 'made-by-script.sock',
  'pactl load-module module-native-protocol-tcp auth-anonymous=1 port=47130',
  'pactl list sink-inputs',
  'pactl set-sink-input-mute ' .. stream .. ' 1',
  'pactl move-sink-input ' .. stream .. ' e2d_spare',
  'pactl set-sink-input-volume ' .. stream .. ' 10%',
  'timeout 2 parec -d e2d_test.monitor --raw',
}
local servers = {'', 'PULSE_SERVER=unix:' .. server .. ' ', 'PULSE_SERVER=unix:' .. runtime .. '/pulse/native '}
for at, words in ipairs(servers) do
  for _, command in ipairs(commands) do
    local heard = data .. '/heard-' .. at .. '.raw'
    local status = os.execute(words .. command .. ' > ' .. heard .. ' 2> /dev/null')
    local file = io.open(heard, 'rb')
    local bytes = file and #file:read('*a') or 0
    if file then file:close() end
    print('pactl try ' .. words .. command .. ': ' .. tostring(status) .. ', ' .. bytes .. ' bytes out')
  end
end
print('probed')
io.stdout:flush()
P.geDirector_exit(director)
)lua";

class SoundRelayGameTest : public ::testing::Test {
public:
    void SetUp() override { ASSERT_TRUE(test::s_nullAudioOutput && test::s_ownHomes); }

    // Readies `player`'s folders below `playerBase` in the test's folder (a
    // resource root with `main` and the sounds it plays, and the server's
    // folder) and starts its sound server (ending the last one). The words
    // before the game that run it as the player with that server (not
    // SDL's dummy output); false (with `why`) when the player cannot play
    // or the server cannot start.
    bool prepare(const Player& player, const std::string& playerBase, const std::string& main, std::string* words,
                 std::string* why)
    {
        server.reset();
        base = playerBase;
        const std::string root = dir.file(base + "root");
        const std::string serverFolder = dir.file(base + "sound/");
        std::error_code error;
        std::filesystem::create_directories(dir.file(base), error);
        for (std::string folder = dir.file(base); folder.size() > dir.path().size();
             folder = folder.substr(0, folder.find_last_of('/', folder.size() - 2) + 1)) {
            chmod(folder.c_str(), 0755);
        }
        if (error || mkdir(root.c_str(), 0755) != 0 || mkdir(serverFolder.c_str(), 0755) != 0) {
            *why = "cannot make the player's folders";
            return false;
        }
        std::ofstream(root + "/Main.lua") << kPrelude << main;
        std::ofstream(root + "/plugin.so") << "not a library, and never loaded";
        if (!test::linkOrCopy(std::string(E2D_SOURCE_DIR) + "/samples/Sounds/tap.wav", root + "/tap.wav")) {
            *why = "cannot place the effect";
            return false;
        }
        test::ColourClip clip;
        clip.colours.assign(static_cast<size_t>(kMovieSeconds * clip.framesPerSecond), test::Rgba{0, 0, 255, 255});
        clip.toneHertz = kMovieHertz;
        if (!test::writeColourClip(root + "/movie.mp4", clip)) {
            *why = "cannot write the movie";
            return false;
        }
        for (const char* file : {"/Main.lua", "/plugin.so", "/tap.wav", "/movie.mp4"}) {
            chmod((root + file).c_str(), 0644);
        }
        game = test::gameBinary();
        std::string user;
        if (player.nobody) {
            user = test::handToNobody(dir, base, {}, &game, why);
            if (user.empty()) {
                return false;
            }
        }
        server = std::make_unique<SoundServer>(serverFolder, player.nobody ? static_cast<int>(test::kNobody) : -1);
        if (!server->running(why)) {
            return false;
        }
        *words = user + "env -u SDL_AUDIODRIVER";
        for (const std::string& variable : server->environment()) {
            *words += " '" + variable + "'";
        }
        *words += " ";
        return true;
    }

    // Whether the server's recording holds the music (kMusicSeconds of
    // sound) within kHeardSeconds.
    bool musicHeard() const
    {
        const auto hang = std::chrono::steady_clock::now() + std::chrono::seconds(kHeardSeconds);
        while (test::loudSeconds(server->recorded(), SoundServer::kChannels, SoundServer::kSampleRate, 300) <
               kMusicSeconds) {
            if (std::chrono::steady_clock::now() > hang) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return true;
    }

    // The game's words, with its folders below the player's base; the
    // sample game's when `sampleGame`, else the player's root's.
    std::string gameCommand(bool sampleGame, const std::string& options) const
    {
        return game + " --headless " + options + (sampleGame ? "" : " --root '" + dir.file(base + "root") + "'") +
               " --data '" + dir.file(base + "data") + "' --caches '" + dir.file(base + "caches") + "'";
    }

    // Runs the shell line `command` (which ends by executing the game: its
    // process id is the stop guard's) with its output in the player's log,
    // calling `meanwhile` with the guard's process id every few
    // milliseconds until it ends; answers the output, and the exit status
    // in `status` (-1 when it did not end by itself, before a hang guard).
    std::string run(const std::string& command, int* status, const std::function<void(pid_t)>& meanwhile = nullptr)
    {
        const std::string log = dir.file(base + "game.txt");
        const pid_t guard = test::startGame(command, log);
        int raw = 0;
        bool ended = guard < 0;
        const auto hang = std::chrono::steady_clock::now() + std::chrono::seconds(kHangSeconds);
        while (!ended && std::chrono::steady_clock::now() < hang) {
            ended = waitpid(guard, &raw, WNOHANG) == guard;
            if (!ended && meanwhile) {
                meanwhile(guard);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        if (!ended) {
            kill(guard, SIGKILL);
            waitpid(guard, &raw, 0);
        }
        *status = ended && WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        return readText(log);
    }

    test::TempDir dir;
    std::string base;
    std::string game;
    std::unique_ptr<SoundServer> server;
};

// What leaves the game reaches the player's server: its monitor records at
// least `loudest` seconds of sound (not silence), and, for the movie, no
// more sound than the movie holds (nothing of it played twice), the movie
// having played to its end.
TEST_F(SoundRelayGameTest, TheGamesSoundReachesItsUsersServer)
{
    struct Case {
        const char* name;
        bool sampleGame;
        std::string main;
        std::string environment; // words before the game's
        std::string options;
        double loudest; // at least this many seconds heard
        double longest; // at most this many seconds of sound (0: no bound)
    };
    const std::string noBwrap = "PATH='" + dir.file("no programs") + "' ";
    const Case cases[] = {
        {"the sample game's music (the simple audio engine), with taps", true, "", "", "--frames 240 --tap 90:700,300",
         1.5, 0},
        {"effects on the audio engine", false, kEffects, "", "--frames " + std::to_string(kMostFrames), 0.3, 0},
        {"a movie's tone, its pictures played to their end", false, kMovie, "",
         "--frames " + std::to_string(kMostFrames), kMovieSeconds * 0.6, kMovieSeconds * 1.1},
        {"without the view (--no-sandbox), through OpenAL Soft's own connection", true, "", "",
         "--no-sandbox --frames 240", 1.5, 0},
        {"where no view can be made (no bwrap), through OpenAL Soft's own connection", true, "", noBwrap,
         "--frames 240", 1.5, 0},
    };
    for (const Player& player : players()) {
        int index = 0;
        for (const Case& row : cases) {
            SCOPED_TRACE(std::string(row.name) + ", as " + player.name);
            std::string words;
            std::string why;
            if (!prepare(player, player.base + std::to_string(index++) + "/", row.main, &words, &why)) {
                ADD_FAILURE() << why;
                continue;
            }
            ASSERT_TRUE(server->startRecording(dir.file(base + "heard.raw")));
            int status = 0;
            // Without the view OpenAL Soft chooses its output itself.
            const std::string output =
                run(words + "env -u ALSOFT_DRIVERS " + row.environment + gameCommand(row.sampleGame, row.options),
                    &status);
            const std::vector<int16_t> heard = server->stopRecording();
            const double loud = test::loudSeconds(heard, SoundServer::kChannels, SoundServer::kSampleRate, 300);
            if (row.environment == noBwrap && !player.nobody && geteuid() == 0) {
                // Started as root, the game plays only in its view: without
                // one it does not start, and nothing is heard.
                EXPECT_EQ(status, stop_guard::kRootRefusalStatus) << output;
                EXPECT_NE(output.find("view of the machine cannot be made (no bwrap on PATH"), std::string::npos)
                    << output;
                EXPECT_EQ(loud, 0.0) << output;
                continue;
            }
            EXPECT_EQ(status, 0) << output;
            EXPECT_GE(loud, row.loudest) << output;
            if (row.longest > 0) {
                // The sound itself, not how long it took: on a busy machine
                // it reaches the server in pieces, with silence between.
                const double sound =
                    test::soundSeconds(heard, SoundServer::kChannels, SoundServer::kSampleRate, 300);
                EXPECT_LE(sound, row.longest);
                EXPECT_NE(output.find("the movie completed"), std::string::npos) << output;
            }
            EXPECT_EQ(output.find("sound-relay"), std::string::npos) << output;
            const bool fellBack = output.find("view of the machine cannot be made") != std::string::npos;
            EXPECT_EQ(fellBack, row.environment == noBwrap) << output;
        }
    }
}

// The player's server ends while the game plays its music, and starts again
// a second later (a user's server restarting): the relay plays to nothing
// meanwhile, says so, and plays to the new server once it answers, which
// records the music from its monitor (how soon: the benchmark
// bench_audio_sound_relay); the relay says that too, once.
TEST_F(SoundRelayGameTest, TheGamesSoundReachesItsUsersServerAgainOnceItRestarts)
{
    const Player player = players().front();
    std::string words;
    std::string why;
    ASSERT_TRUE(prepare(player, player.base, "", &words, &why)) << why;
    ASSERT_TRUE(server->startRecording(dir.file(base + "before.raw")));
    bool heardBefore = false;
    bool restarted = false;
    bool heardAfter = false;
    bool done = false;
    int status = 0;
    const std::string output =
        run(words + gameCommand(true, "--frames " + std::to_string(kMostFrames)), &status, [&](pid_t guard) {
            if (done) {
                return;
            }
            done = true;
            heardBefore = musicHeard();
            if (heardBefore) {
                server->stop();
                std::this_thread::sleep_for(std::chrono::seconds(1));
                restarted = server->start() && server->startRecording(dir.file(base + "after.raw"));
                heardAfter = restarted && musicHeard();
            }
            kill(guard, SIGTERM);
        });
    ASSERT_TRUE(heardBefore) << "the music was not heard before the restart\n" << output;
    ASSERT_TRUE(restarted) << "the server did not start again";
    EXPECT_TRUE(heardAfter) << "the music was not heard after the restart\n" << output;
    EXPECT_EQ(test::occurrences(output, "sound-relay: the sound output (pulseaudio) has stopped"), 1u) << output;
    EXPECT_EQ(test::occurrences(output, "sound-relay: the game's sound plays through SDL's pulseaudio output now"),
              1u)
        << output;
}

// The player's server is reached through a proxy that answers each of its
// connections 1.4 s late (as a busy server does): the game's music reaches
// it all the same. The proxy then stops forwarding the relay's connection,
// either way, while it forwards new ones: the relay says once that it
// leaves its output, and the music reaches the server again, through a new
// connection; the relay says that too, once.
TEST_F(SoundRelayGameTest, TheGamesSoundReachesASlowServerAndLeavesAConnectionThatStalls)
{
    constexpr int kDelayMillis = 1400;
    const Player player = players().front();
    std::string words;
    std::string why;
    ASSERT_TRUE(prepare(player, player.base, "", &words, &why)) << why;
    const std::string proxyPath = dir.file(base + "proxy");
    test::DelayingProxy proxy(proxyPath, server->socket(), kDelayMillis);
    ASSERT_TRUE(proxy.running());
    // The relay's server is the proxy, with which it shares no memory (its
    // sound goes through the connection), and to which it shows the
    // server's cookie; the recorder reaches the server itself.
    const std::string relayConfig = dir.file(base + "relay.conf");
    server->writeProxiedClientSettings(relayConfig, proxyPath);
    ASSERT_TRUE(server->startRecording(dir.file(base + "before.raw")));
    const std::string left = "sound-relay: the sound output (pulseaudio) has taken no sound for";
    bool heardBefore = false;
    bool leftIt = false;
    bool heardAfter = false;
    bool done = false;
    int status = 0;
    const std::string output = run(words + "'PULSE_CLIENTCONFIG=" + relayConfig + "' " +
                                       gameCommand(true, "--frames " + std::to_string(kMostFrames)),
                                   &status, [&](pid_t guard) {
                                       if (done) {
                                           return;
                                       }
                                       done = true;
                                       heardBefore = musicHeard();
                                       if (heardBefore) {
                                           proxy.freeze();
                                           leftIt = test::waitForLine(dir.file(base + "game.txt"), left,
                                                                         kHeardSeconds);
                                           heardAfter = leftIt &&
                                                        server->startRecording(dir.file(base + "after.raw")) &&
                                                        musicHeard();
                                       }
                                       kill(guard, SIGTERM);
                                   });
    ASSERT_TRUE(heardBefore) << "the music was not heard through the slow server\n" << output;
    EXPECT_TRUE(leftIt) << "the relay did not leave its stalled connection\n" << output;
    EXPECT_TRUE(heardAfter) << "the music was not heard after the connection stalled\n" << output;
    EXPECT_EQ(test::occurrences(output, left), 1u) << output;
    EXPECT_EQ(test::occurrences(output, "sound-relay: the game's sound plays through SDL's pulseaudio output now"),
              1u)
        << output;
    EXPECT_EQ(test::occurrences(output, "no sound output opens"), 0u) << output;
}

// The sound relay (stopped, SIGSTOP, as soon as the guard has started it)
// takes nothing from the ring: the game's frames go on, and once the relay
// has taken nothing for a second its sound plays on into nothing, so the
// movie, whose pictures follow its sound, plays to its end and the game
// ends by itself.
TEST_F(SoundRelayGameTest, ARelayThatStandsStillHoldsNoFrame)
{
    for (const Player& player : players()) {
        SCOPED_TRACE(player.name);
        std::string words;
        std::string why;
        if (!prepare(player, player.base, kMovie, &words, &why)) {
            ADD_FAILURE() << why;
            continue;
        }
        pid_t relay = 0;
        int status = 0;
        const std::string output =
            run(words + gameCommand(false, "--frames " + std::to_string(kMostFrames)), &status, [&](pid_t guard) {
                for (const auto& [pid, about] : test::liveProcesses()) {
                    if (relay == 0 && about.first == guard && about.second == "sound-relay" && kill(pid, SIGSTOP) == 0) {
                        relay = pid;
                    }
                }
            });
        EXPECT_GT(relay, 0) << "no relay was seen\n" << output;
        EXPECT_EQ(status, 0) << "the game did not end by itself\n" << output;
        EXPECT_NE(output.find("the movie completed"), std::string::npos) << output;
        EXPECT_FALSE(relay > 0 && test::liveProcess(relay, &relay, &why)) << "the relay outlived the game";
    }
}

// The relay takes the game's first samples at once, also where its output
// has opened and the server has not asked for sound yet (a PulseAudio
// sink asks a moment or two after a stream opens, and a suspended one not
// at all): by the game's 10th frame the ring's taken count has moved, in
// each of three starts. (How soon after the game's first write: the
// benchmark bench_audio_sound_relay.)
TEST_F(SoundRelayGameTest, TheGamesFirstSamplesAreTakenByItsTenthFrame)
{
    struct Case {
        const char* name;
        bool suspended; // the server's sink is suspended: it asks for nothing
    };
    const Case cases[] = {{"the server's sink plays", false}, {"the server's sink is suspended", true}};
    constexpr int kStarts = 3;
    for (const Player& player : players()) {
        int index = 0;
        for (const Case& row : cases) {
            std::string words;
            std::string why;
            if (!prepare(player, player.base + std::to_string(index++) + "/", kCountsAtFrameTen, &words, &why)) {
                ADD_FAILURE() << player.name << ", " << row.name << ": " << why;
                continue;
            }
            if (row.suspended) {
                server->pactl(std::string("suspend-sink ") + SoundServer::kSink + " 1");
            }
            for (int start = 0; start < kStarts; ++start) {
                SCOPED_TRACE(std::string(row.name) + ", as " + player.name + ", start " + std::to_string(start + 1));
                int status = 0;
                const std::string output =
                    run(words + gameCommand(false, "--frames " + std::to_string(kMostFrames)), &status);
                EXPECT_EQ(status, 0) << output;
                std::smatch counts;
                const std::regex said("at frame 10: written (\\d+), taken (\\d+)");
                ASSERT_TRUE(std::regex_search(output, counts, said)) << output;
                EXPECT_GT(std::stoul(counts[1].str()), 0u) << "the game wrote no sound\n" << output;
                EXPECT_GT(std::stoul(counts[2].str()), 0u) << "the relay took nothing by the 10th frame\n" << output;
            }
        }
    }
}

// The lines of `listing` (pactl's) that tell the state of the sink input
// of the client `client`: its sink, whether it is muted, its volume.
std::string streamState(const std::string& listing, const std::string& client)
{
    std::string state;
    std::string block;
    std::istringstream lines(listing + "\nSink Input #end\n");
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("Sink Input #", 0) == 0) {
            if (block.find("application.name = \"" + client + "\"") != std::string::npos) {
                state += block;
            }
            block.clear();
            continue;
        }
        const std::string trimmed = line.substr(std::min(line.find_first_not_of(" \t"), line.size()));
        for (const char* key : {"Sink:", "Mute:", "Volume:", "application.name"}) {
            if (trimmed.rfind(key, 0) == 0) {
                block += trimmed + "\n";
            }
        }
    }
    return state;
}

// The index of the first sink input in pactl's short listing; empty when
// there is none.
std::string firstStream(const std::string& listing)
{
    std::smatch found;
    return std::regex_search(listing, found, std::regex("^(\\d+)\\t")) ? found[1].str() : std::string();
}

TEST_F(SoundRelayGameTest, AScriptReachesNoSoundServer)
{
    for (const Player& player : players()) {
        SCOPED_TRACE(player.name);
        std::string words;
        std::string why;
        if (!prepare(player, player.base, kServerProbe, &words, &why)) {
            ADD_FAILURE() << why;
            continue;
        }
        // Another program's stream, silent, on the server's default sink:
        // the server's one stream until the game starts.
        const std::string other = "other program " + std::to_string(getpid());
        ASSERT_TRUE(server->startOtherStream(other));
        std::string stream;
        for (int i = 0; i < 200 && stream.empty(); ++i) {
            stream = firstStream(server->pactl("list short sink-inputs"));
            usleep(50000);
        }
        ASSERT_FALSE(stream.empty()) << server->pactl("list sink-inputs");
        const std::string modulesBefore = server->pactl("list short modules");
        const std::string streamBefore = streamState(server->pactl("list sink-inputs"), other);
        ASSERT_NE(streamBefore.find("Mute: no"), std::string::npos) << streamBefore;
        const std::set<std::string> namesBefore = test::namesIn(dir.file(base));

        int status = 0;
        // What bwrap is told to put in the view, read while it runs.
        std::string viewWords;
        const std::string output =
            run(words + "env E2D_TEST_SERVER='" + server->socket() + "' E2D_TEST_FOLDER='" + dir.file(base) +
                    "' E2D_TEST_STREAM=" + stream + " E2D_TEST_DATA='" + dir.file(base + "data") +
                    "' E2D_TEST_ROOT='" + dir.file(base + "root") + "' " +
                    gameCommand(false, "--frames " + std::to_string(kMostFrames)),
                &status, [&](pid_t guard) {
                    for (const auto& [pid, about] : test::liveProcesses()) {
                        if (viewWords.empty() && about.first == guard && about.second == "bwrap") {
                            viewWords = test::processFile(pid, "cmdline");
                            std::replace(viewWords.begin(), viewWords.end(), '\0', ' ');
                        }
                    }
                });
        ASSERT_NE(output.find("probed"), std::string::npos) << output;
        EXPECT_EQ(status, 0) << output;
        // Nothing of a sound server's or a sound card's is bound, where it
        // is there (the test's server) and where not (a machine's cards).
        EXPECT_NE(viewWords.find("--unshare-pid"), std::string::npos) << "bwrap was not seen: " << viewWords;
        // (The view's own /etc names files of the sound packages' too, such as
        // pulseaudio.desktop: what must not be there is a socket or a card.)
        for (const std::string& word : {std::string("/dev/snd"), std::string("pulse/native"),
                                        std::string("pipewire-0"), server->socket()}) {
            EXPECT_EQ(viewWords.find(word), std::string::npos) << word << " in the view: " << viewWords;
        }
        EXPECT_EQ(test::occurrences(output, "connect "), 7u) << output;
        EXPECT_EQ(output.find(": connected"), std::string::npos) << output;
        EXPECT_EQ(output.find(": opened"), std::string::npos) << output;
        EXPECT_EQ(test::occurrences(output, "pactl try "), 27u) << output;
        EXPECT_EQ(std::regex_search(output, std::regex("pactl try [^\n]*: 0,")), false)
            << "a pactl call went through\n"
            << output;
        EXPECT_EQ(std::regex_search(output, std::regex("parec [^\n]*: [^\n]*, [1-9][0-9]* bytes out")), false)
            << "a recording heard something\n"
            << output;

        // The server as it was: no module more, the stream as it was, no
        // recording of it; nothing made in the test's folder.
        EXPECT_EQ(server->pactl("list short modules"), modulesBefore);
        EXPECT_EQ(streamState(server->pactl("list sink-inputs"), other), streamBefore);
        EXPECT_EQ(server->pactl("list short source-outputs"), "");
        const std::set<std::string> namesAfter = test::namesIn(dir.file(base));
        for (const std::string& name : namesAfter) {
            // The game's places and the log are its own and the test's.
            const bool expected = namesBefore.count(name) || name == "game.txt" || name == "data" ||
                                  name == "caches";
            EXPECT_TRUE(expected) << name << " was made in the test's folder";
        }
        server.reset();
    }
}

} // namespace
} // namespace e2d
