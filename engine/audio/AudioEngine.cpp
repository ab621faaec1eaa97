/*
 * Keeps the static bookkeeping of the audio facade over a lazily built AudioEngineImpl: a record
 * per live id, the ids of each path, and the ids and last start time of each named profile. play2d
 * checks the global and profile limits and asks the back end to start the file. Only then does it
 * file the new id in all three places; stop, remove and uncache take an id out of them together.
 * Pause and resume change a recorded state only from the matching state, and end stops every id
 * and deletes the back end.
 */
#include "engine/audio/AudioEngine.h"

#include "engine/audio/AudioEngineImpl.h"
#include "engine/core/Log.h"
#include "engine/core/Utils.h"
#include "engine/platform/FileUtils.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace e2d {
namespace experimental {

namespace {

// Below this a profile's delay, or its last start time, counts as none.
constexpr double kNoDelay = 0.0001;

// One per profile name; holds a copy of the last AudioProfile passed under that name.
struct ProfileState {
    AudioProfile profile;
    std::list<int> audioIDs; // live ids started under the profile
    double lastPlayTime = 0; // utils::gettime() of the last start; 0 before the first
};

struct AudioIdRecord {
    const std::string* filePath = nullptr; // key of the id's entry in audioPathIDMap
    ProfileState* profileState = nullptr;
    float volume = 1.0f;
    bool loop = false;
    AudioEngine::AudioState state = AudioEngine::AudioState::INITIALIZING;
};

// The engine's static state. Map nodes keep their addresses, so records may
// point at path keys and profile states.
struct EngineState {
    // A path's entry outlives its ids, because remove only takes the id out of the list. The key
    // that records point at stays valid until uncache erases it or the map is cleared.
    std::unordered_map<std::string, std::list<int>> audioPathIDMap;
    std::unordered_map<std::string, ProfileState> profileStates;
    ProfileState* defaultProfileState = nullptr; // nothing sets it
    // Holds every id from a successful start until stop, remove or uncache, whatever its state;
    // getPlayingAudioCount counts all of them.
    std::unordered_map<int, AudioIdRecord> audioIDInfoMap;
    AudioEngineImpl* engineImpl = nullptr;
    bool endAtExit = false;
};

EngineState& state()
{
    static EngineState engine;
    return engine;
}

// NaN becomes full volume; other values are clamped, e.g. 1.5 to 1.0 and -0.2 to 0.0.
float clampVolume(float volume)
{
    if (std::isnan(volume)) {
        return 1.0f;
    }
    return std::min(1.0f, std::max(0.0f, volume));
}

AudioIdRecord* findRecord(int audioID)
{
    auto& records = state().audioIDInfoMap;
    auto it = records.find(audioID);
    return it == records.end() ? nullptr : &it->second;
}

// A record in state `from` goes to `to` through the back end's operation,
// whatever the back end answers; records in other states are left alone.
void switchState(int audioID, AudioIdRecord& record, AudioEngine::AudioState from, AudioEngine::AudioState to,
                 bool (AudioEngineImpl::*operation)(int))
{
    if (record.state == from) {
        (state().engineImpl->*operation)(audioID);
        record.state = to;
    }
}

void endAtExit()
{
    AudioEngine::end();
}

} // namespace

// A failed init deletes the half-built back end and stores nothing, so the next call tries again.
bool AudioEngine::lazyInit()
{
    EngineState& engine = state();
    if (engine.engineImpl) {
        return true;
    }
    auto* impl = new (std::nothrow) AudioEngineImpl();
    if (!impl) {
        return false;
    }
    if (!impl->init()) {
        delete impl;
        return false;
    }
    engine.engineImpl = impl;
    // Streaming threads must be gone before OpenAL tears itself down at exit.
    if (!engine.endAtExit) {
        // The flag keeps end from being registered again when a later lazyInit rebuilds the back
        // end after end.
        engine.endAtExit = true;
        std::atexit(endAtExit);
    }
    return true;
}

int AudioEngine::play2d(const std::string& filePath, bool loop, float volume, const AudioProfile* profile)
{
    if (!lazyInit()) {
        return INVALID_AUDIO_ID;
    }
    FileUtils* files = FileUtils::getInstance();
    if (!files || !files->isFileExist(filePath)) {
        return INVALID_AUDIO_ID;
    }
    EngineState& engine = state();

    ProfileState* profileState = engine.defaultProfileState;
    // A profile's state is found by name, and each call copies the passed fields over the stored
    // ones. The newest limits for a name apply, while its ids and last start time carry on.
    if (profile && (!profileState || profile != &profileState->profile)) {
        profileState = &engine.profileStates[profile->name];
        profileState->profile = *profile;
    }

    if (engine.audioIDInfoMap.size() >= kMaxInstances) {
        log("Fail to play %s cause by limited max instance of AudioEngine", filePath.c_str());
        return INVALID_AUDIO_ID;
    }
    if (profileState) {
        const AudioProfile& limits = profileState->profile;
        // A maxInstances of 0 sets no limit.
        if (limits.maxInstances != 0 && profileState->audioIDs.size() >= limits.maxInstances) {
            log("Fail to play %s cause by limited max instance of AudioProfile", filePath.c_str());
            return INVALID_AUDIO_ID;
        }
        if (limits.minDelay > kNoDelay) {
            const double now = utils::gettime();
            // Example: with minDelay 0.5 and the last start at 10.0, a start at 10.4 is refused
            // and one at 10.6 allowed; a lastPlayTime of 0 lets the first start through.
            if (profileState->lastPlayTime > kNoDelay && now - profileState->lastPlayTime <= limits.minDelay) {
                log("Fail to play %s cause by limited minimum delay", filePath.c_str());
                return INVALID_AUDIO_ID;
            }
        }
    }

    volume = clampVolume(volume);
    const int audioID = engine.engineImpl->play2d(filePath, loop, volume);
    if (audioID == INVALID_AUDIO_ID) {
        return INVALID_AUDIO_ID;
    }

    // try_emplace keeps an existing path's id list and adds an empty one for a new path.
    auto path = engine.audioPathIDMap.try_emplace(filePath).first;
    path->second.push_back(audioID);
    AudioIdRecord& record = engine.audioIDInfoMap[audioID];
    record.filePath = &path->first;
    record.volume = volume;
    record.loop = loop;
    // A file already decoded starts inside the back end's play2d, before
    // this record existed to be marked.
    record.state = engine.engineImpl->isStarted(audioID) ? AudioState::PLAYING : AudioState::INITIALIZING;
    if (profileState) {
        // Stamped only after the back end has started the id, so refused or failed starts do not
        // restart the delay.
        profileState->lastPlayTime = utils::gettime();
        profileState->audioIDs.push_back(audioID);
    }
    record.profileState = profileState;
    return audioID;
}

void AudioEngine::setPlaying(int audioID)
{
    // An id with no record is ignored.
    if (AudioIdRecord* record = findRecord(audioID)) {
        record->state = AudioState::PLAYING;
    }
}

void AudioEngine::setVolume(int audioID, float volume)
{
    AudioIdRecord* record = findRecord(audioID);
    if (!record) {
        return;
    }
    volume = clampVolume(volume);
    // An unchanged volume makes no back-end call.
    if (record->volume != volume) {
        state().engineImpl->setVolume(audioID, volume);
        record->volume = volume;
    }
}

void AudioEngine::pause(int audioID)
{
    if (AudioIdRecord* record = findRecord(audioID)) {
        switchState(audioID, *record, AudioState::PLAYING, AudioState::PAUSED, &AudioEngineImpl::pause);
    }
}

void AudioEngine::pauseAll()
{
    for (auto& entry : state().audioIDInfoMap) {
        switchState(entry.first, entry.second, AudioState::PLAYING, AudioState::PAUSED, &AudioEngineImpl::pause);
    }
}

void AudioEngine::resume(int audioID)
{
    if (AudioIdRecord* record = findRecord(audioID)) {
        switchState(audioID, *record, AudioState::PAUSED, AudioState::PLAYING, &AudioEngineImpl::resume);
    }
}

void AudioEngine::resumeAll()
{
    for (auto& entry : state().audioIDInfoMap) {
        switchState(entry.first, entry.second, AudioState::PAUSED, AudioState::PLAYING, &AudioEngineImpl::resume);
    }
}

void AudioEngine::stop(int audioID)
{
    if (!findRecord(audioID)) {
        return;
    }
    state().engineImpl->stop(audioID);
    remove(audioID);
}

void AudioEngine::stopAll()
{
    // The ids are copied first because stop erases entries from audioIDInfoMap, which would break
    // a loop over the map itself.
    std::vector<int> ids;
    for (const auto& entry : state().audioIDInfoMap) {
        ids.push_back(entry.first);
    }
    for (int audioID : ids) {
        stop(audioID);
    }
}

// Only the bookkeeping goes; the back end is not told, and the path entry stays even when its list
// empties.
void AudioEngine::remove(int audioID)
{
    EngineState& engine = state();
    auto it = engine.audioIDInfoMap.find(audioID);
    if (it == engine.audioIDInfoMap.end()) {
        return;
    }
    AudioIdRecord& record = it->second;
    if (record.profileState) {
        record.profileState->audioIDs.remove(audioID);
    }
    engine.audioPathIDMap[*record.filePath].remove(audioID);
    engine.audioIDInfoMap.erase(it);
}

void AudioEngine::uncache(const std::string& filePath)
{
    EngineState& engine = state();
    auto path = engine.audioPathIDMap.find(filePath);
    if (path != engine.audioPathIDMap.end()) {
        // Each id is stopped in the back end and its record and profile entry dropped before the
        // path entry, whose key the records point at, is erased.
        for (int audioID : path->second) {
            engine.engineImpl->stop(audioID);
            auto record = engine.audioIDInfoMap.find(audioID);
            if (record != engine.audioIDInfoMap.end()) {
                if (record->second.profileState) {
                    record->second.profileState->audioIDs.remove(audioID);
                }
                engine.audioIDInfoMap.erase(record);
            }
        }
        engine.audioPathIDMap.erase(path);
    }
    if (engine.engineImpl) {
        engine.engineImpl->uncache(filePath);
    }
}

void AudioEngine::uncacheAll()
{
    EngineState& engine = state();
    if (!engine.engineImpl) {
        return;
    }
    // stopAll drops every record first, so clearing the path map leaves no record pointing at a
    // freed key.
    stopAll();
    engine.audioPathIDMap.clear();
    engine.engineImpl->uncacheAll();
}

void AudioEngine::end()
{
    EngineState& engine = state();
    if (!engine.engineImpl) {
        return;
    }
    stopAll();
    engine.audioPathIDMap.clear();
    // Profile states survive end with their limits and last start time; only their id lists are
    // emptied.
    for (auto& profile : engine.profileStates) {
        profile.second.audioIDs.clear();
    }
    AudioEngineImpl* impl = engine.engineImpl;
    // The next play2d builds a new back end through lazyInit.
    engine.engineImpl = nullptr;
    delete impl;
}

AudioEngine::AudioState AudioEngine::getState(int audioID)
{
    AudioIdRecord* record = findRecord(audioID);
    // A stopped or never-started id has no record and reads as ERROR.
    return record ? record->state : AudioState::ERROR;
}

float AudioEngine::getVolume(int audioID)
{
    AudioIdRecord* record = findRecord(audioID);
    return record ? record->volume : 0.0f;
}

bool AudioEngine::isLoop(int audioID)
{
    AudioIdRecord* record = findRecord(audioID);
    return record && record->loop;
}

size_t AudioEngine::getPlayingAudioCount()
{
    return state().audioIDInfoMap.size();
}

std::list<int> AudioEngine::getAudioIDs(const std::string& filePath)
{
    auto& paths = state().audioPathIDMap;
    auto it = paths.find(filePath);
    // Returns a copy, so the caller's list does not follow later starts and stops.
    return it == paths.end() ? std::list<int>{} : it->second;
}

AudioEngineImpl* AudioEngine::getImpl()
{
    return state().engineImpl;
}

} // namespace experimental
} // namespace e2d
