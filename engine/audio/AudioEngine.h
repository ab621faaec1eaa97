#pragma once
// AudioEngine: plays sound files by path and names every playing instance by
// an audio id (0 upwards; -1 means nothing plays). It keeps one record per
// live id, the live ids of every path, and optional profiles that limit how
// many instances of a group of sounds play at once and how soon the next may
// start. At most 32 ids live at once. The back end (AudioEngineImpl, over
// OpenAL) is created on the first play; it decodes on worker threads, starts
// sounds on the main thread and retires finished ones through remove().
//
// All static. Main thread only.

#include <cstdint>
#include <list>
#include <string>
#include <unordered_map>

namespace e2d {
namespace experimental {

class AudioEngineImpl;

// Limits for a group of sounds played under one name.
class AudioProfile {
public:
    std::string name;
    // Most ids that may play under the profile at once; 0 means no limit.
    uint32_t maxInstances = 0;
    // Least time between two starts, seconds; 0.0001 or less means none.
    double minDelay = 0.0;
};

class AudioEngine {
public:
    enum class AudioState : int32_t {
        ERROR = -1,       // no such id (answered by getState only)
        INITIALIZING = 0, // decoding, or the player has not started
        PLAYING = 1,
        PAUSED = 2,
    };

    static constexpr int INVALID_AUDIO_ID = -1;

    // Creates and initialises the back end once; false when OpenAL cannot be
    // opened (the next play tries again).
    static bool lazyInit();

    // Plays a file (a path as the game uses it). Answers the new id, or -1
    // when the back end cannot start, the file is missing, a limit refuses
    // (logged) or no OpenAL source is free.
    static int play2d(const std::string& filePath, bool loop = false, float volume = 1.0f,
                      const AudioProfile* profile = nullptr);

    // Volumes are clamped to 0..1; not a number becomes 1.
    static void setVolume(int audioID, float volume);
    static void pause(int audioID);
    static void pauseAll();
    static void resume(int audioID);
    static void resumeAll();
    static void stop(int audioID);
    // Stops every live id.
    static void stopAll();
    // Drops the bookkeeping of an id; the back end calls it when an id
    // finishes or fails.
    static void remove(int audioID);
    // Stops every id of the file and drops its decoded data.
    static void uncache(const std::string& filePath);
    // Stops every id and drops the decoded data of every file.
    static void uncacheAll();
    // Stops everything and destroys the back end (also run at exit, before
    // OpenAL goes); the next play starts afresh.
    static void end();

    // --- what the engine knows of an id ------------------------------------------------
    static AudioState getState(int audioID);
    static float getVolume(int audioID); // 0 for an unknown id
    static bool isLoop(int audioID);
    // Live ids.
    static size_t getPlayingAudioCount();
    // Live ids of a path (as passed to play2d); an empty list for an unknown path.
    static std::list<int> getAudioIDs(const std::string& filePath);
    // The back end, or null before the first successful start.
    static AudioEngineImpl* getImpl();

    // The engine-wide limit on live ids.
    static constexpr uint32_t kMaxInstances = 32;

private:
    friend class AudioEngineImpl;
    // The back end marks an id PLAYING once its sound has started.
    static void setPlaying(int audioID);
};

} // namespace experimental
} // namespace e2d
