#pragma once
// AudioEngineImpl: the OpenAL back end of AudioEngine. It holds 32 OpenAL
// sources on the shared context (OpenALContext), one AudioCache per path and
// one AudioPlayer per audio id. Files are decoded on the AudioTaskPool; when
// a file's cache has ended decoding its waiting start steps are posted to
// the main thread (Scheduler::postToMainThread), so players start, and ids
// become PLAYING, on the main thread only. A 0.05 s timer on the director's
// scheduler retires finished and failed ids through AudioEngine::remove.
//
// Derives from Ref only to be a scheduler target; AudioEngine owns it.
// Main thread only (the worker threads reach it only through the caches'
// callbacks, which post).

#include "engine/audio/AudioCache.h"
#include "engine/audio/AudioPlayer.h"
#include "engine/audio/AudioTaskPool.h"
#include "engine/core/Ref.h"

#include <AL/al.h>

#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace e2d {

class Scheduler;

namespace experimental {

class AudioEngineImpl : public Ref {
public:
    static constexpr int kMaxSources = 32;
    // Seconds between two looks at the sources.
    static constexpr float kUpdateInterval = 0.05f;

    AudioEngineImpl();
    // Stops every player, drops every cache, stops the workers (a worker
    // still decoding is left to end by itself, never waited for), deletes
    // the sources and lets go of the OpenAL context.
    ~AudioEngineImpl() override;

    // Takes the shared OpenAL context and generates the 32 sources; false
    // when there is no device or context, or no sources (printed).
    bool init();

    // Answers the new audio id, or -1 without a device or a free source. The
    // sound starts once its file's cache is ready: at once when it already is.
    int play2d(const std::string& filePath, bool loop, float volume);
    void setVolume(int audioID, float volume);
    bool pause(int audioID);
    bool resume(int audioID);
    bool stop(int audioID);
    // Drops the path's cache (a decode still running stops early).
    void uncache(const std::string& filePath);
    void uncacheAll();

    // The 0.05 s timer: retires failed ids and caches and finished ids.
    void update(float dt);

    // --- state, for the engine and for tests ----------------------------------------
    // True when the id's player has started its source.
    bool isStarted(int audioID) const;
    // The id's source, or 0 when the id has no player.
    ALuint getSource(int audioID) const;
    bool isSourceInUse(ALuint source) const;
    std::shared_ptr<AudioCache> getCache(const std::string& filePath) const;
    size_t getPlayerCount() const { return _players.size(); }
    bool isUpdateScheduled() const { return !_updateUnscheduled; }
    const AudioTaskPool* getTaskPool() const { return _taskPool.get(); }

private:
    // The start step of an id once its cache has ended decoding.
    void startPlayer(const std::weak_ptr<AudioCache>& cache, int audioID);
    // Ends the id's player, frees its source, calls the finish callback and
    // tells the engine.
    void retire(int audioID);
    void scheduleUpdate();
    // Runs an OpenAL operation on the id's source; false (printed with the
    // signature) on an OpenAL error or for an id without a player.
    bool sourceOperation(int audioID, void (*operation)(ALuint), const char* signature);

    std::unique_ptr<AudioTaskPool> _taskPool;
    ALuint _sources[kMaxSources] = {};
    bool _sourcesGenerated = false;
    bool _hasContext = false;
    std::unordered_map<ALuint, bool> _sourceInUse;
    std::unordered_map<std::string, std::shared_ptr<AudioCache>> _caches;
    std::unordered_map<int, std::unique_ptr<AudioPlayer>> _players;

    // Guards the two pending lists; update never waits for it.
    std::mutex _threadMutex;
    // Caches whose decoding failed (held, so no new cache can take their address).
    std::list<std::shared_ptr<AudioCache>> _pendingCacheRemovals;
    // Ids whose start failed.
    std::list<int> _pendingIdRemovals;

    bool _updateUnscheduled = true;
    int _nextAudioID = 0;
    // The scheduler the timer runs on and start steps are posted to, and
    // those used before it (all retained until the workers have stopped).
    Scheduler* _scheduler = nullptr;
    std::vector<Scheduler*> _formerSchedulers;
    // Posted start steps find out through this whether the back end still exists.
    std::shared_ptr<int> _alive = std::make_shared<int>(0);
    // The caches' callbacks post start steps only while this is open; the
    // back end closes it before it lets go of its schedulers, so a decode
    // still running after the teardown (never waited for) posts to none.
    struct PostGate {
        std::mutex mutex;
        bool open = true;
    };
    std::shared_ptr<PostGate> _postGate = std::make_shared<PostGate>();
};

} // namespace experimental
} // namespace e2d
