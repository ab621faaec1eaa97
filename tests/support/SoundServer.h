#pragma once
// SoundServer: a PulseAudio server of a test's own (Debian's pulseaudio),
// so that a test hears what leaves the game at a real sound server. It
// runs as the test's user, or, for a test run as root, as the user it
// names, with a run-time folder, home and client settings of its own in
// the test's folder: nothing of the user's own server, cookie or settings
// is used, nothing is autospawned (its clients' settings say so), and it
// ends with the object, or when stopped, to start again in the same place
// as a user's restarted server does. It loads no default script: its
// modules are its socket's and two sinks that play to nothing at the
// sound's pace, the default kSink, whose monitor a test records, and
// kSpareSink, where a stream could be moved. Like a user's server it asks
// for a high (and real-time) priority, which it gets where the user may
// have one.
//
// Main thread of a test.

#include <sys/types.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace e2d::test {

class SoundServer {
public:
    static constexpr const char* kSink = "e2d_test";
    static constexpr const char* kSpareSink = "e2d_spare";
    static constexpr int kSampleRate = 44100;
    static constexpr int kChannels = 2;

    // Starts the server in `folder` (absolute, ending with '/', made
    // before), as the user `uid` when it is not negative (run as root).
    explicit SoundServer(const std::string& folder, int uid = -1);
    ~SoundServer();
    SoundServer(const SoundServer&) = delete;
    SoundServer& operator=(const SoundServer&) = delete;

    // Ends the server as a user's ends (SIGTERM), with its recorder and
    // other stream; start() starts another in the same folder, at the same
    // socket, and answers whether it answers.
    void stop();
    bool start();

    // Whether it runs and answers; else why not, in `why`.
    bool running(std::string* why) const;

    // "NAME=value" words that lead a client to this server (and keep it
    // from starting one of its own).
    std::vector<std::string> environment() const;
    // Shell words that run what follows as the server's user, with that
    // environment ("env NAME=value ... " and, as another user, setpriv).
    std::string asClient() const;
    // The server's socket (outside any game's view).
    std::string socket() const;

    // What `pactl <words>` prints (standard output and error), run as a client.
    std::string pactl(const std::string& words) const;
    // The indices of the streams playing on it (its sink inputs).
    std::set<std::string> streams() const;
    // Writes at `file` the settings of a client that reaches the server
    // through the socket `through` (a DelayingProxy's, which forwards bytes
    // alone): no memory shared with the server, and the server's cookie
    // shown to it.
    void writeProxiedClientSettings(const std::string& file, const std::string& through) const;

    // Records kSink's monitor (16-bit stereo at kSampleRate) into `file`,
    // from when the first sound (silence) has come on; false when the
    // recorder cannot start.
    bool startRecording(const std::string& file);
    // The frames recorded so far, interleaved.
    std::vector<int16_t> recorded() const;
    // Stops the recording and answers its frames.
    std::vector<int16_t> stopRecording();

    // Starts another program's stream on kSink: pacat playing silence
    // named `name` (its application name); false when it cannot start.
    // It ends with the server.
    bool startOtherStream(const std::string& name);

private:
    // Starts the shell command line `command` (which ends by executing the
    // program kept track of) in a process of its own.
    static pid_t startCommand(const std::string& command);
    static void endProcess(pid_t* pid);

    std::string _folder;
    int _uid;
    pid_t _server = -1;
    pid_t _recorder = -1;
    pid_t _other = -1;
    std::string _recording;
};

// Seconds of `frames` (interleaved, `channels` a frame, `rate` a second)
// in 50 ms windows whose loudness (root mean square) passes `level`: how
// long sound was heard. A sound that reaches the server in pieces (a busy
// machine's) touches more windows than it fills, and counts longer.
double loudSeconds(const std::vector<int16_t>& frames, int channels, int rate, double level);
// Seconds of the frames among `frames` with a sample past `level`: how
// much sound was heard, however it was split (a steady tone's length,
// less its samples nearest zero).
double soundSeconds(const std::vector<int16_t>& frames, int channels, int rate, int level);

} // namespace e2d::test
