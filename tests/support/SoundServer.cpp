/*
 * Runs a private PulseAudio server as a child process, configured by files written into the test's
 * folder, and drives pactl, parec and pacat against it through shell lines carrying the same
 * client environment. Each child starts as `sh -c "exec ..."`, so the pid kept is the program's
 * own. endProcess ends it with SIGTERM, then SIGKILL after about 5 s. The constructor writes the
 * settings and calls start(); stop() ends the recorder, the other stream, then the server.
 * Recordings are read back from parec's file as interleaved 16-bit samples, and the free functions
 * measure how much of one is sound.
 */
#include "tests/support/SoundServer.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

namespace e2d::test {

namespace {

// How long the server has to answer once started (a guard against a
// hang: it takes a fraction of a second).
constexpr int kStartSeconds = 20;
// The recorder's buffer: what it holds before it writes (and what a stop
// could lose).
constexpr int kRecordLatencyMillis = 50;

std::string quoted(const std::string& text)
{
    // Each embedded quote becomes '\'' (close, escaped quote, reopen): it's gives 'it'\''s'.
    std::string out = "'";
    for (const char c : text) {
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return out + "'";
}

std::string readFile(const std::string& path)
{
    // A missing file gives an empty string.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The output of the shell command line `command`.
std::string outputOf(const std::string& command)
{
    std::string text;
    if (FILE* pipe = popen((command + " 2>&1").c_str(), "r")) {
        char buffer[4096];
        size_t got = 0;
        while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) {
            text.append(buffer, got);
        }
        pclose(pipe);
    }
    return text;
}

} // namespace

SoundServer::SoundServer(const std::string& folder, int uid) : _folder(folder), _uid(uid)
{
    // mkdir failures are ignored, so folders left by an earlier server are reused. When chown
    // fails, the constructor returns before writing settings or starting, so _server stays -1 and
    // running() reports that pulseaudio cannot be started.
    for (const char* made : {"run", "home"}) {
        const std::string path = _folder + made;
        mkdir(path.c_str(), 0700);
        if (_uid >= 0 && chown(path.c_str(), static_cast<uid_t>(_uid), static_cast<gid_t>(_uid)) != 0) {
            return;
        }
    }
    // Its clients start no server of their own where this one does not answer.
    std::ofstream(_folder + "client.conf") << "autospawn = no\n";
    // Readable by all, for the case where the server runs as another user than the one writing
    // this file.
    chmod((_folder + "client.conf").c_str(), 0644);
    // Its socket last: no client comes before the default sink is kSink.
    std::ofstream(_folder + "server.pa") << "load-module module-null-sink sink_name=" << kSink << "\n"
                                         << "load-module module-null-sink sink_name=" << kSpareSink << "\n"
                                         << "set-default-sink " << kSink << "\n"
                                         << "load-module module-native-protocol-unix\n";
    chmod((_folder + "server.pa").c_str(), 0644);
    start();
}

bool SoundServer::start()
{
    stop();
    // `-n` skips the default script and exit-idle-time -1 keeps the server alive with no clients.
    // setpriv and env each execute what follows, so the tracked pid ends up being pulseaudio.
    _server = startCommand(asClient() +
                           "pulseaudio -n --daemonize=no --use-pid-file=no --exit-idle-time=-1 --realtime=yes "
                           "--high-priority=yes --log-target=stderr --log-level=error -F " +
                           quoted(_folder + "server.pa") + " > " + quoted(_folder + "server.log") + " 2>&1");
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(kStartSeconds);
    std::string why;
    // Polls every 50 ms for at most kStartSeconds, and stops at once when fork failed.
    while (_server > 0 && !running(&why) && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return running(&why);
}

void SoundServer::stop()
{
    endProcess(&_recorder);
    endProcess(&_other);
    endProcess(&_server);
}

SoundServer::~SoundServer()
{
    stop();
}

bool SoundServer::running(std::string* why) const
{
    if (_server <= 0) {
        *why = "pulseaudio cannot be started";
        return false;
    }
    // WNOHANG returns the pid only when the server has already exited, which also reaps it.
    if (waitpid(_server, nullptr, WNOHANG) == _server) {
        *why = "pulseaudio ended: " + readFile(_folder + "server.log");
        return false;
    }
    const std::string info = pactl("info");
    // Only a reply containing "Server Name" counts as answering.
    if (info.find("Server Name") == std::string::npos) {
        *why = "pulseaudio does not answer: " + info;
        return false;
    }
    return true;
}

std::vector<std::string> SoundServer::environment() const
{
    return {"XDG_RUNTIME_DIR=" + _folder + "run", "PULSE_CLIENTCONFIG=" + _folder + "client.conf"};
}

std::string SoundServer::asClient() const
{
    std::string words;
    // As root, setpriv sets the real and effective uid, and the gid to the same number, and drops
    // supplementary groups. For uid 1000 and folder /t/, the result is "setpriv --reuid 1000
    // --regid 1000 --clear-groups env HOME='/t/home' 'XDG_RUNTIME_DIR=/t/run'
    // 'PULSE_CLIENTCONFIG=/t/client.conf' ".
    if (_uid >= 0) {
        const std::string id = std::to_string(_uid);
        words = "setpriv --reuid " + id + " --regid " + id + " --clear-groups ";
    }
    words += "env HOME=" + quoted(_folder + "home");
    for (const std::string& variable : environment()) {
        words += " " + quoted(variable);
    }
    return words + " ";
}

std::string SoundServer::socket() const
{
    return _folder + "run/pulse/native";
}

std::string SoundServer::pactl(const std::string& words) const
{
    return outputOf(asClient() + "pactl " + words);
}

std::set<std::string> SoundServer::streams() const
{
    std::set<std::string> indices;
    std::istringstream lines(pactl("list short sink-inputs"));
    // Each line starts with an index and a tab, so "42\t0\t..." yields "42". Lines without a tab,
    // such as error text, are skipped.
    for (std::string line; std::getline(lines, line);) {
        if (line.find('\t') != std::string::npos) {
            indices.insert(line.substr(0, line.find('\t')));
        }
    }
    return indices;
}

void SoundServer::writeProxiedClientSettings(const std::string& file, const std::string& through) const
{
    // With shared memory off, all audio travels as bytes through the `through` socket.
    std::ofstream(file) << "autospawn = no\nenable-shm = no\ndefault-server = unix:" << through
                        << "\ncookie-file = " << _folder << "home/.config/pulse/cookie\n";
}

bool SoundServer::startRecording(const std::string& file)
{
    endProcess(&_recorder);
    _recording = file;
    // The test's user writes the file, which the server's user may not.
    _recorder = startCommand(asClient() + "parec -d " + kSink + ".monitor --raw --format=s16le --channels=" +
                             std::to_string(kChannels) + " --rate=" + std::to_string(kSampleRate) +
                             " --latency-msec=" + std::to_string(kRecordLatencyMillis) + " > " + quoted(file));
    // Recording from when the sink's monitor gives sound (a null sink
    // starts its clock a moment after its first client comes).
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(kStartSeconds);
    struct stat info {};
    // Waits, polling every 20 ms for at most kStartSeconds, while parec is alive and the file is
    // missing or still empty.
    while (_recorder > 0 && waitpid(_recorder, nullptr, WNOHANG) == 0 &&
           (stat(file.c_str(), &info) != 0 || info.st_size == 0) && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // True only once the file has bytes; a recorder that already exited fails here.
    return _recorder > 0 && stat(file.c_str(), &info) == 0 && info.st_size > 0;
}

std::vector<int16_t> SoundServer::stopRecording()
{
    endProcess(&_recorder);
    return recorded();
}

std::vector<int16_t> SoundServer::recorded() const
{
    const std::string bytes = readFile(_recording);
    // A trailing odd byte is dropped (4411 bytes give 2205 samples). The bytes are taken in host
    // byte order.
    std::vector<int16_t> frames(bytes.size() / sizeof(int16_t));
    std::copy(bytes.data(), bytes.data() + frames.size() * sizeof(int16_t), reinterpret_cast<char*>(frames.data()));
    return frames;
}

bool SoundServer::startOtherStream(const std::string& name)
{
    endProcess(&_other);
    // Reading /dev/zero never ends, so the stream lasts until endProcess or stop().
    _other = startCommand(asClient() + "pacat --playback --raw -d " + kSink + " --client-name=" + quoted(name) +
                          " --stream-name=" + quoted(name) + " /dev/zero");
    return _other > 0;
}

pid_t SoundServer::startCommand(const std::string& command)
{
    // With exec the shell is replaced by the program, so signals sent to this pid reach the
    // program rather than a waiting shell.
    const std::string line = "exec " + command;
    const pid_t pid = fork();
    if (pid == 0) {
        execl("/bin/sh", "sh", "-c", line.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    return pid;
}

void SoundServer::endProcess(pid_t* pid)
{
    // Pid -1 (never started or already ended) or 0 means there is nothing to end.
    if (*pid <= 0) {
        return;
    }
    kill(*pid, SIGTERM);
    int status = 0;
    // Up to 500 polls of 10 ms, about 5 s, for SIGTERM to take effect.
    for (int i = 0; i < 500 && waitpid(*pid, &status, WNOHANG) == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Still running after that: SIGKILL, then a blocking wait that reaps it. Resetting to -1 makes
    // a second stop() do nothing.
    if (waitpid(*pid, &status, WNOHANG) == 0) {
        kill(*pid, SIGKILL);
        waitpid(*pid, &status, 0);
    }
    *pid = -1;
}

double loudSeconds(const std::vector<int16_t>& frames, int channels, int rate, double level)
{
    // One window is rate/20 frames of `channels` samples: 44100/20 × 2 = 4410 samples, 50 ms. A
    // final partial window is ignored.
    const size_t window = static_cast<size_t>(rate / 20) * channels;
    size_t loud = 0;
    for (size_t at = 0; at + window <= frames.size(); at += window) {
        double energy = 0;
        for (size_t i = at; i < at + window; ++i) {
            energy += static_cast<double>(frames[i]) * frames[i];
        }
        // Root mean square over every sample of the window, all channels together. Each loud
        // window adds 0.05 s, so 10 loud windows give 0.5 s.
        if (std::sqrt(energy / window) > level) {
            ++loud;
        }
    }
    return loud * 0.05;
}

double soundSeconds(const std::vector<int16_t>& frames, int channels, int rate, int level)
{
    size_t loud = 0;
    // A frame counts when any of its channels passes `level`. Dividing by `rate` turns frames into
    // seconds: 22050 such frames at 44100 give 0.5 s.
    for (size_t at = 0; at + channels <= frames.size(); at += channels) {
        const auto sample = frames.begin() + static_cast<std::ptrdiff_t>(at);
        loud += std::any_of(sample, sample + channels, [level](int16_t value) { return std::abs(value) > level; });
    }
    return static_cast<double>(loud) / rate;
}

} // namespace e2d::test
