#include "engine/audio/AudioEngineImpl.h"

#include "engine/audio/AudioEngine.h"
#include "engine/audio/OpenALContext.h"
#include "engine/core/Scheduler.h"
#include "engine/platform/FileUtils.h"
#include "engine/scene/Director.h"

#include <cstdio>
#include <vector>

namespace e2d {
namespace experimental {

namespace {

void printAlError(const char* signature, int audioID, ALenum error)
{
    std::printf("%s: audio id = %d, error = %x\n", signature, audioID, error);
    std::fflush(stdout);
}

} // namespace

AudioEngineImpl::AudioEngineImpl() = default;

AudioEngineImpl::~AudioEngineImpl()
{
    _alive.reset();
    if (_scheduler) {
        _scheduler->unschedule(E2D_SCHEDULE_SELECTOR(AudioEngineImpl::update), this);
    }
    // Players first (their streaming threads use the sources), then the
    // caches and the workers that may still decode into them.
    _players.clear();
    for (auto& entry : _caches) {
        entry.second->cancel();
    }
    _caches.clear();
    _pendingCacheRemovals.clear();
    if (_taskPool) {
        // Workers still decoding are left to end by themselves (a task holds
        // its cache); whatever they end with is posted nowhere from now on.
        _taskPool->destroy();
        _taskPool.reset();
    }
    {
        std::lock_guard<std::mutex> closing(_postGate->mutex);
        _postGate->open = false;
    }
    if (_sourcesGenerated) {
        alDeleteSources(kMaxSources, _sources);
    }
    if (_hasContext) {
        OpenALContext::release();
    }
    if (_scheduler) {
        _scheduler->release();
        _scheduler = nullptr;
    }
    for (Scheduler* scheduler : _formerSchedulers) {
        scheduler->release();
    }
}

bool AudioEngineImpl::init()
{
    if (!OpenALContext::acquire()) {
        return false;
    }
    _hasContext = true;
    alGetError();
    alGenSources(kMaxSources, _sources);
    ALenum error = alGetError();
    if (error != AL_NO_ERROR) {
        std::printf("%s:generating sources fail! error = %x\n", "bool e2d::experimental::AudioEngineImpl::init()",
                    error);
        std::fflush(stdout);
        return false;
    }
    _sourcesGenerated = true;
    for (ALuint source : _sources) {
        _sourceInUse[source] = false;
    }
    _taskPool = std::make_unique<AudioTaskPool>();
    return true;
}

int AudioEngineImpl::play2d(const std::string& filePath, bool loop, float volume)
{
    if (!_hasContext || !_sourcesGenerated) {
        return AudioEngine::INVALID_AUDIO_ID;
    }
    ALuint source = 0;
    bool found = false;
    for (ALuint candidate : _sources) {
        if (!_sourceInUse[candidate]) {
            source = candidate;
            found = true;
            break;
        }
    }
    if (!found) {
        return AudioEngine::INVALID_AUDIO_ID;
    }

    // Start steps and the timer run on the director's scheduler.
    scheduleUpdate();
    if (!_scheduler) {
        return AudioEngine::INVALID_AUDIO_ID;
    }

    std::shared_ptr<AudioCache>& cache = _caches[filePath];
    if (!cache) {
        cache = std::make_shared<AudioCache>();
        FileUtils* files = FileUtils::getInstance();
        cache->setFullPath(files ? files->fullPathForFilename(filePath) : filePath);
        _taskPool->addTask([task = cache] { task->readDataTask(); });
    }

    const int audioID = _nextAudioID++;
    auto player = std::make_unique<AudioPlayer>();
    player->_alSource = source;
    player->_loop = loop;
    player->_volume = volume;
    player->_filePath = filePath;
    _players[audioID] = std::move(player);
    _sourceInUse[source] = true;

    std::weak_ptr<AudioCache> weakCache = cache;
    if (cache->isFinished()) {
        startPlayer(weakCache, audioID);
    } else {
        // Runs on the decoding thread when decoding ends (or at once, here,
        // when it ended meanwhile): the start itself waits for the main thread.
        // The scheduler stays alive as long as this back end (see scheduleUpdate).
        // A decode the teardown left running may end after the back end
        // and its schedulers are gone: it posts only through the open gate.
        Scheduler* scheduler = _scheduler;
        std::weak_ptr<int> alive = _alive;
        std::shared_ptr<PostGate> gate = _postGate;
        cache->addCallback([this, scheduler, gate, alive, weakCache, audioID] {
            std::lock_guard<std::mutex> open(gate->mutex);
            if (!gate->open) {
                return;
            }
            scheduler->postToMainThread([this, alive, weakCache, audioID] {
                if (!alive.expired()) {
                    startPlayer(weakCache, audioID);
                }
            });
        });
    }
    return audioID;
}

void AudioEngineImpl::scheduleUpdate()
{
    Director* director = Director::getInstance();
    Scheduler* scheduler = director ? director->getScheduler() : nullptr;
    if (!scheduler) {
        return;
    }
    // A director that was restarted or replaced dropped the timer: schedule
    // it again on the scheduler in use now.
    if (scheduler != _scheduler) {
        if (_scheduler) {
            // Decodes still running may post to the old scheduler: it is kept
            // until the workers are gone.
            _scheduler->unschedule(E2D_SCHEDULE_SELECTOR(AudioEngineImpl::update), this);
            _formerSchedulers.push_back(_scheduler);
        }
        _scheduler = scheduler;
        _scheduler->retain();
        _updateUnscheduled = true;
    }
    if (_updateUnscheduled || !_scheduler->isScheduled(E2D_SCHEDULE_SELECTOR(AudioEngineImpl::update), this)) {
        _updateUnscheduled = false;
        _scheduler->schedule(E2D_SCHEDULE_SELECTOR(AudioEngineImpl::update), this, kUpdateInterval, false);
    }
}

void AudioEngineImpl::startPlayer(const std::weak_ptr<AudioCache>& weakCache, int audioID)
{
    auto it = _players.find(audioID);
    if (it == _players.end()) {
        return; // stopped before its file was ready: it never sounds
    }
    std::shared_ptr<AudioCache> cache = weakCache.lock();
    if (cache && cache->isReady()) {
        if (it->second->play2d(cache)) {
            AudioEngine::setPlaying(audioID);
            return;
        }
        std::lock_guard<std::mutex> lock(_threadMutex);
        _pendingIdRemovals.push_back(audioID);
        return;
    }
    // Decoding failed (or the cache was dropped meanwhile): the id and the
    // cache go at the next update.
    std::lock_guard<std::mutex> lock(_threadMutex);
    if (cache) {
        _pendingCacheRemovals.push_back(cache);
    }
    _pendingIdRemovals.push_back(audioID);
}

void AudioEngineImpl::retire(int audioID)
{
    auto it = _players.find(audioID);
    if (it == _players.end()) {
        return;
    }
    std::unique_ptr<AudioPlayer> player = std::move(it->second);
    _players.erase(it);
    const ALuint source = player->_alSource;
    AudioPlayer::FinishCallback callback = std::move(player->_finishCallback);
    const std::string filePath = player->_filePath;
    // The player goes before its source is offered again, so its teardown
    // never touches a newer sound on the same source.
    player.reset();
    _sourceInUse[source] = false;
    if (callback) {
        callback(audioID, filePath);
    }
    AudioEngine::remove(audioID);
}

void AudioEngineImpl::update(float dt)
{
    std::list<int> idRemovals;
    std::list<std::shared_ptr<AudioCache>> cacheRemovals;
    if (_threadMutex.try_lock()) {
        idRemovals.swap(_pendingIdRemovals);
        cacheRemovals.swap(_pendingCacheRemovals);
        _threadMutex.unlock();
    }
    for (int audioID : idRemovals) {
        retire(audioID);
    }
    for (const auto& failed : cacheRemovals) {
        for (auto it = _caches.begin(); it != _caches.end(); ++it) {
            if (it->second == failed) {
                _caches.erase(it);
                break;
            }
        }
    }

    std::vector<int> finished;
    for (const auto& entry : _players) {
        const AudioPlayer& player = *entry.second;
        if (!player.isReady()) {
            continue;
        }
        ALint state = 0;
        alGetSourcei(player._alSource, AL_SOURCE_STATE, &state);
        if (state == AL_STOPPED && player.isStreamFinished()) {
            finished.push_back(entry.first);
        }
    }
    for (int audioID : finished) {
        retire(audioID);
    }

    if (_players.empty() && _scheduler) {
        _updateUnscheduled = true;
        _scheduler->unschedule(E2D_SCHEDULE_SELECTOR(AudioEngineImpl::update), this);
    }
}

void AudioEngineImpl::setVolume(int audioID, float volume)
{
    auto it = _players.find(audioID);
    if (it == _players.end()) {
        return;
    }
    AudioPlayer& player = *it->second;
    player._volume = volume;
    if (player.isReady()) {
        alGetError();
        alSourcef(player._alSource, AL_GAIN, volume);
        ALenum error = alGetError();
        if (error != AL_NO_ERROR) {
            printAlError("void e2d::experimental::AudioEngineImpl::setVolume(int, float)", audioID, error);
        }
    }
}

bool AudioEngineImpl::sourceOperation(int audioID, void (*operation)(ALuint), const char* signature)
{
    auto it = _players.find(audioID);
    if (it == _players.end()) {
        return false;
    }
    alGetError();
    operation(it->second->_alSource);
    ALenum error = alGetError();
    if (error != AL_NO_ERROR) {
        printAlError(signature, audioID, error);
        return false;
    }
    return true;
}

bool AudioEngineImpl::pause(int audioID)
{
    return sourceOperation(audioID, alSourcePause, "bool e2d::experimental::AudioEngineImpl::pause(int)");
}

bool AudioEngineImpl::resume(int audioID)
{
    return sourceOperation(audioID, alSourcePlay, "bool e2d::experimental::AudioEngineImpl::resume(int)");
}

bool AudioEngineImpl::stop(int audioID)
{
    auto it = _players.find(audioID);
    if (it == _players.end()) {
        return false;
    }
    std::unique_ptr<AudioPlayer> player = std::move(it->second);
    _players.erase(it);
    // The streaming thread ends first, or it could start the source again.
    player->stopStreaming();
    bool result = true;
    const ALuint source = player->_alSource;
    if (player->isReady()) {
        alGetError();
        alSourceStop(source);
        ALenum error = alGetError();
        if (error != AL_NO_ERROR) {
            printAlError("bool e2d::experimental::AudioEngineImpl::stop(int)", audioID, error);
            result = false;
        }
    }
    alSourcei(source, AL_BUFFER, 0);
    player.reset();
    _sourceInUse[source] = false;
    return result;
}

void AudioEngineImpl::uncache(const std::string& filePath)
{
    auto it = _caches.find(filePath);
    if (it == _caches.end()) {
        return;
    }
    it->second->cancel();
    _caches.erase(it);
}

void AudioEngineImpl::uncacheAll()
{
    for (auto& entry : _caches) {
        entry.second->cancel();
    }
    _caches.clear();
}

bool AudioEngineImpl::isStarted(int audioID) const
{
    auto it = _players.find(audioID);
    return it != _players.end() && it->second->isReady();
}

ALuint AudioEngineImpl::getSource(int audioID) const
{
    auto it = _players.find(audioID);
    return it == _players.end() ? 0 : it->second->_alSource;
}

bool AudioEngineImpl::isSourceInUse(ALuint source) const
{
    auto it = _sourceInUse.find(source);
    return it != _sourceInUse.end() && it->second;
}

std::shared_ptr<AudioCache> AudioEngineImpl::getCache(const std::string& filePath) const
{
    auto it = _caches.find(filePath);
    return it == _caches.end() ? nullptr : it->second;
}

} // namespace experimental
} // namespace e2d
