/*
 * Plays sound effects through OpenAL. Sound ids index a table of buffers, filled by loadBuffer or
 * by loader threads. A fixed set of sources is split into source groups that hand sources out in
 * round-robin order. init must first acquire a context; it then makes a single group of every
 * source, which defineSourceGroups may replace. The buffer table is guarded by a recursive mutex
 * because loaders use it too, while sources and groups are used without it. Master gain is the
 * listener gain: mute sets it aside, and the enabled switch refuses play calls and stops all
 * sounds.
 */
#include "engine/audio/CDSoundEngine.h"

#include "engine/audio/CDAsynchBufferLoader.h"
#include "engine/audio/CDOpenALSupport.h"
#include "engine/audio/CDSoundSource.h"
#include "engine/audio/CDUtilities.h"
#include "engine/audio/OpenALContext.h"
#include "engine/core/Log.h"
#include "host/runtime/NotificationCenter.h"

#include <cstdlib>
#include <numeric>

namespace sound {

namespace {

// These globals are read only by setMixerRateWhereSupported, which runs in initOpenAL.
// setMixerSampleRate therefore affects only engines created after it is called.
float s_mixerSampleRate = CDSoundEngine::kDefaultMixerRate;
bool s_mixerRateSet = false;

// The mixer-rate extension of some OpenAL implementations; OpenAL Soft has none.
using MixerOutputRateProc = ALvoid (*)(const ALdouble value);

void setMixerRateWhereSupported()
{
    // The extension is looked up once per process. Where the implementation lacks it, the pointer
    // is null and the rate is never applied.
    static MixerOutputRateProc proc =
        reinterpret_cast<MixerOutputRateProc>(alcGetProcAddress(nullptr, "alcMacOSXMixerOutputRate"));
    if (proc) {
        proc(s_mixerRateSet ? s_mixerSampleRate : CDSoundEngine::kDefaultMixerRate);
    }
}

} // namespace

void CDSoundEngine::setMixerSampleRate(float sampleRate)
{
    s_mixerSampleRate = sampleRate;
    s_mixerRateSet = true;
}

CDSoundEngine::CDSoundEngine() = default;

CDSoundEngine* CDSoundEngine::create()
{
    auto* engine = new CDSoundEngine();
    engine->init();
    engine->autorelease();
    return engine;
}

bool CDSoundEngine::init()
{
    // The table is sized before initOpenAL because initOpenAL makes one OpenAL buffer for each
    // entry.
    _asynchLoadProgress.store(0.0f);
    {
        std::lock_guard<std::recursive_mutex> lock(_mutexBufferLoad);
        _buffers.resize(kInitialBuffers);
    }
    if (!initOpenAL()) {
        _functioning = false;
        return false;
    }
    // One group holding every source means playSound with group 0 works before any groups are
    // defined.
    const int all = _sourceTotal;
    setUpSourceGroups(&all, 1);
    _functioning = true;
    // Read after the context exists, so this is the listener's real gain, which setMute(true) will
    // set aside.
    _preMuteGain = masterGain();
    _mute = false;
    _enabled = true;
    // Probing needs a generated source, so it must run after initOpenAL.
    testGetGain();
    return true;
}

bool CDSoundEngine::initOpenAL()
{
    _context = nullptr;
    // The mixer rate is set before the context is acquired.
    setMixerRateWhereSupported();
    // Without a context there are no sources or buffers: such an engine is
    // not functioning, and nothing may touch the empty tables.
    _context = e2d::OpenALContext::acquire();
    if (!_context) {
        return false;
    }
    _hasContext = true;
    generateBuffers(0, static_cast<int>(_buffers.size()) - 1);
    generateSources();
    // Clears any error left by setup, so the next call's alGetError reports only its own failure.
    alGetError();
    return true;
}

void CDSoundEngine::generateSources()
{
    _sourceTotal = 0;
    alGetError();
    // Sources are made one at a time until kMaxSources or the first failure. _sourceTotal counts
    // only sources that work and that accept a zero buffer.
    while (_sourceTotal < kMaxSources) {
        SourceInfo& info = _sources[_sourceTotal];
        alGenSources(1, &info.sourceId);
        if (alGetError() != AL_NO_ERROR) {
            info.usable = false;
            break;
        }
        alSourcei(info.sourceId, AL_BUFFER, 0);
        if (alGetError() != AL_NO_ERROR) {
            alDeleteSources(1, &info.sourceId);
            info.usable = false;
            break;
        }
        info.usable = true;
        info.attachedBufferId = 0;
        ++_sourceTotal;
    }
    // Entries past the last working source are marked unusable with id 0, so nothing mistakes them
    // for real sources.
    for (int i = _sourceTotal; i < kMaxSources; ++i) {
        _sources[i].usable = false;
        _sources[i].sourceId = 0;
    }
}

void CDSoundEngine::generateBuffers(int startIndex, int endIndex)
{
    std::lock_guard<std::recursive_mutex> lock(_mutexBufferLoad);
    for (int i = startIndex; i <= endIndex; ++i) {
        BufferInfo& info = _buffers[i];
        alGetError();
        alGenBuffers(1, &info.bufferId);
        info.data = nullptr;
        // A slot whose name could not be generated is marked failed. Its state is set, but no data
        // is kept.
        info.state = alGetError() == AL_NO_ERROR ? BUFFER_EMPTY : BUFFER_FAILED;
    }
}

bool CDSoundEngine::resizeBuffers(int increment)
{
    std::lock_guard<std::recursive_mutex> lock(_mutexBufferLoad);
    const int oldTotal = static_cast<int>(_buffers.size());
    // On allocation failure the table keeps its old size and entries, and the caller gets false.
    try {
        _buffers.resize(static_cast<size_t>(oldTotal) + static_cast<size_t>(increment));
    } catch (const std::bad_alloc&) {
        return false;
    }
    // Only the new entries get OpenAL buffers; existing ones keep their names and data.
    generateBuffers(oldTotal, oldTotal + increment - 1);
    return true;
}

void CDSoundEngine::testGetGain()
{
    if (_sourceTotal == 0) {
        _getGainWorks = false;
        return;
    }
    // Setting 0 and then 0.7 on the first source and reading back shows whether alGetSourcef
    // reports the gain exactly. _getGainWorks is true only on an exact match.
    const ALuint source = _sources[0].sourceId;
    const float testValue = 0.7f;
    alSourcef(source, AL_GAIN, 0.0f);
    alSourcef(source, AL_GAIN, testValue);
    ALfloat gotBack = 0.0f;
    alGetSourcef(source, AL_GAIN, &gotBack);
    _getGainWorks = gotBack == testValue;
}

CDSoundEngine::~CDSoundEngine()
{
    // Loaders use the buffer table: they finish first, each after the file
    // it is loading (every file they open is a regular file, so that ends),
    // the requests after it dropped.
    _asynchLoadsStopping.store(true);
    // Joining happens before the context check, so loader threads are finished even when no
    // context was ever acquired.
    waitForAsynchronousLoads();
    if (!_hasContext) {
        return;
    }
    stopAllSounds();
    freeSourceGroups();
    for (int i = 0; i < _sourceTotal; ++i) {
        // Each source is detached before deletion, and buffers are deleted after all sources,
        // because OpenAL will not delete a buffer still attached to a source.
        alSourcei(_sources[i].sourceId, AL_BUFFER, 0);
        alDeleteSources(1, &_sources[i].sourceId);
    }
    {
        std::lock_guard<std::recursive_mutex> lock(_mutexBufferLoad);
        for (BufferInfo& info : _buffers) {
            alDeleteBuffers(1, &info.bufferId);
        }
        _buffers.clear();
    }
    e2d::OpenALContext::release();
}

// --- buffers ------------------------------------------------------------------------

bool CDSoundEngine::loadBuffer(int soundId, const std::string& filePath)
{
    // An empty resolved path fails without touching the buffer table.
    const std::string path = CDUtilities::fullPathFromRelativePath(filePath);
    if (path.empty()) {
        return false;
    }
    ALsizei size = 0;
    ALenum format = 0;
    ALsizei frequency = 0;
    void* data = CDReadAudioFile(path, &size, &format, &frequency);
    bool result = loadBufferFromData(soundId, data, format, size, frequency);
    // alBufferData copies the samples into OpenAL, so the decoded block is freed whether or not
    // the load succeeded. Freeing null data is harmless.
    std::free(data);
    return result;
}

bool CDSoundEngine::loadBufferFromData(int soundId, const void* soundData, ALenum format, ALsizei size,
                                       ALsizei freq)
{
    std::lock_guard<std::recursive_mutex> lock(_mutexBufferLoad);
    // The table grows only for a functioning engine. A negative id never grows it.
    if (soundId < 0 || !_functioning) {
        return false;
    }
    const int total = static_cast<int>(_buffers.size());
    if (soundId >= total) {
        // Grow by the smallest multiple of the growth step that reaches the id.
        const int64_t missing = static_cast<int64_t>(soundId) - total + 1;
        // Rounding up to whole growth steps means several new ids near each other cost one resize.
        // For example, a table of 10 entries and id 12 are 3 entries short, which rounds up to one
        // step when the step is at least 3.
        const int64_t increment = (missing + kBufferGrowth - 1) / kBufferGrowth * kBufferGrowth;
        if (increment > INT32_MAX - total || !resizeBuffers(static_cast<int>(increment))) {
            return false;
        }
    }
    BufferInfo& info = _buffers[soundId];
    if (!soundData) {
        // Null data, such as an unreadable file, marks the slot failed so validateBufferId rejects
        // it.
        info.state = BUFFER_FAILED;
        return false;
    }
    // Any non-empty slot, loaded or failed, is first unloaded. unloadBuffer detaches sources and
    // gives the slot a fresh OpenAL buffer name.
    if (info.state != BUFFER_EMPTY && !unloadBuffer(soundId)) {
        return false;
    }
    alGetError();
    alBufferData(info.bufferId, format, soundData, size, freq);
    _lastErrorCode = alGetError();
    if (_lastErrorCode != AL_NO_ERROR) {
        info.state = BUFFER_FAILED;
        return false;
    }
    info.format = format;
    info.size = size;
    info.frequency = freq;
    info.state = BUFFER_LOADED;
    return true;
}

void CDSoundEngine::loadBuffersAsynchronously(const std::vector<CDBufferLoadRequest*>& loadRequests)
{
    // Serialised with waitForAsynchronousLoads, so a loader is never added while the list is being
    // joined and cleared. Progress restarts at 0 for each batch.
    std::lock_guard<std::mutex> serial(_asynchLoadMutex);
    _asynchLoadProgress.store(0.0f);
    auto loader = std::make_unique<CDAsynchBufferLoader>(loadRequests, this);
    CDAsynchBufferLoader* running = loader.get();
    // The thread gets a raw pointer. The loader is owned by the unique_ptr stored beside the
    // thread and outlives it until waitForAsynchronousLoads joins and clears the pair.
    _loaders.emplace_back(std::thread([running] { running->main(); }), std::move(loader));
}

void CDSoundEngine::waitForAsynchronousLoads()
{
    std::lock_guard<std::mutex> serial(_asynchLoadMutex);
    for (auto& loader : _loaders) {
        if (loader.first.joinable()) {
            loader.first.join();
        }
    }
    // Clearing after every join destroys each loader only once its thread has ended.
    _loaders.clear();
}

bool CDSoundEngine::unloadBuffer(int soundId)
{
    std::lock_guard<std::recursive_mutex> lock(_mutexBufferLoad);
    if (soundId < 0 || soundId >= static_cast<int>(_buffers.size())) {
        return false;
    }
    BufferInfo& info = _buffers[soundId];
    // Every source holding this buffer is stopped and detached first, because OpenAL refuses to
    // delete a buffer still attached to a source.
    for (int i = 0; i < _sourceTotal; ++i) {
        SourceInfo& source = _sources[i];
        if (source.attachedBufferId == info.bufferId) {
            alSourceStop(source.sourceId);
            alGetError();
            alSourcei(source.sourceId, AL_BUFFER, 0);
            ALenum error = alGetError();
            if (error == AL_NO_ERROR) {
                source.attachedBufferId = 0;
            } else {
                _lastErrorCode = error;
            }
        }
    }
    alGetError();
    // The old name is deleted and a new one generated, so the slot ends up empty but still owns a
    // usable buffer for the next load.
    alDeleteBuffers(1, &info.bufferId);
    _lastErrorCode = alGetError();
    if (_lastErrorCode != AL_NO_ERROR) {
        info.state = BUFFER_FAILED;
        return false;
    }
    alGenBuffers(1, &info.bufferId);
    _lastErrorCode = alGetError();
    if (_lastErrorCode != AL_NO_ERROR) {
        info.state = BUFFER_FAILED;
        return false;
    }
    info.state = BUFFER_EMPTY;
    return true;
}

bool CDSoundEngine::validateBufferId(int soundId)
{
    std::lock_guard<std::recursive_mutex> lock(_mutexBufferLoad);
    // Only loaded slots count. Empty and failed slots, and ids outside the table, are rejected.
    return soundId >= 0 && soundId < static_cast<int>(_buffers.size()) &&
           _buffers[soundId].state == BUFFER_LOADED;
}

float CDSoundEngine::bufferDurationInSeconds(int soundId)
{
    std::lock_guard<std::recursive_mutex> lock(_mutexBufferLoad);
    if (!validateBufferId(soundId)) {
        return -1.0f;
    }
    const BufferInfo& info = _buffers[soundId];
    float factor = 0.0f;
    // The factor is 1 divided by bytes per frame. For example, 88,200 bytes of 16-bit stereo at
    // 22,050 Hz gives 0.25 * 88,200 / 22,050 = 1 second.
    switch (info.format) {
    case AL_FORMAT_MONO8:
        factor = 1.0f;
        break;
    case AL_FORMAT_MONO16:
    case AL_FORMAT_STEREO8:
        factor = 0.5f;
        break;
    case AL_FORMAT_STEREO16:
        factor = 0.25f;
        break;
    // An unlisted format leaves the factor 0, so the duration comes out as 0.
    default:
        break;
    }
    return factor * static_cast<float>(info.size) / static_cast<float>(info.frequency);
}

int CDSoundEngine::bufferSizeInBytes(int soundId)
{
    std::lock_guard<std::recursive_mutex> lock(_mutexBufferLoad);
    return validateBufferId(soundId) ? _buffers[soundId].size : -1;
}

int CDSoundEngine::bufferFrequencyInHertz(int soundId)
{
    std::lock_guard<std::recursive_mutex> lock(_mutexBufferLoad);
    return validateBufferId(soundId) ? _buffers[soundId].frequency : -1;
}

int CDSoundEngine::getBufferTotal()
{
    std::lock_guard<std::recursive_mutex> lock(_mutexBufferLoad);
    return static_cast<int>(_buffers.size());
}

int CDSoundEngine::getBufferState(int soundId)
{
    std::lock_guard<std::recursive_mutex> lock(_mutexBufferLoad);
    if (soundId < 0 || soundId >= static_cast<int>(_buffers.size())) {
        return -1;
    }
    return _buffers[soundId].state;
}

// --- playing ------------------------------------------------------------------------

bool CDSoundEngine::isValidGroup(int sourceGroupId) const
{
    return sourceGroupId >= 0 && sourceGroupId < static_cast<int>(_sourceGroups.size());
}

ALuint CDSoundEngine::playSound(int soundId, int sourceGroupId, float pitch, float pan, float gain, bool loop)
{
    // The checks run in order, so a disabled engine or an unloaded sound answers CD_MUTE even for
    // a bad group. A bad group then answers CD_NO_SOURCE, and a disabled group answers CD_MUTE.
    if (!_enabled || !_functioning || !validateBufferId(soundId)) {
        return CD_MUTE;
    }
    if (!isValidGroup(sourceGroupId)) {
        return CD_NO_SOURCE;
    }
    if (!_sourceGroups[sourceGroupId].enabled) {
        return CD_MUTE;
    }
    // Takes the group's next free source, which may cut off a sound still playing on it unless the
    // group is non-interruptible.
    const unsigned int sourceIndex = getSourceIndexForSourceGroup(sourceGroupId);
    if (sourceIndex == CD_NO_SOURCE) {
        return CD_NO_SOURCE;
    }
    SourceInfo& source = _sources[sourceIndex];
    ALuint bufferId = 0;
    {
        std::lock_guard<std::recursive_mutex> lock(_mutexBufferLoad);
        bufferId = _buffers[soundId].bufferId;
    }

    alGetError();
    ALint state = 0;
    alGetSourcei(source.sourceId, AL_SOURCE_STATE, &state);
    // A playing source is stopped before its buffer is swapped, because OpenAL rejects changing
    // the buffer of a playing source.
    if (state == AL_PLAYING) {
        alSourceStop(source.sourceId);
    }
    alSourcei(source.sourceId, AL_BUFFER, static_cast<ALint>(bufferId));
    alSourcef(source.sourceId, AL_PITCH, pitch);
    alSourcei(source.sourceId, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
    alSourcef(source.sourceId, AL_GAIN, gain);
    // Pan is the source's x position: negative is left and positive is right.
    alSource3f(source.sourceId, AL_POSITION, pan, 0.0f, 0.0f);
    alGetError();
    alSourcePlay(source.sourceId);

    // Only the play call's error decides the result. Errors from the settings above were cleared
    // by the alGetError just before play.
    _lastErrorCode = alGetError();
    if (_lastErrorCode == AL_NO_ERROR) {
        source.attachedBufferId = bufferId;
        return source.sourceId;
    }
    // A missing current context is the one failure reported to others, so the audio manager can
    // recover. Other failures just return CD_NO_SOURCE.
    if (alcGetCurrentContext() == nullptr) {
        host::NotificationCenter::defaultCenter().post(kCDN_BadAlContext);
    }
    return CD_NO_SOURCE;
}

CDSoundSource* CDSoundEngine::soundSourceForSound(int soundId, int sourceGroupId)
{
    if (!_functioning) {
        return nullptr;
    }
    const unsigned int sourceIndex = getSourceIndexForSourceGroup(sourceGroupId);
    if (sourceIndex == CD_NO_SOURCE) {
        return nullptr;
    }
    auto* soundSource = new CDSoundSource(_sources[sourceIndex].sourceId, static_cast<int>(sourceIndex), this);
    // The source is locked so its group will not hand it to playSound while this object holds it.
    lockSource(static_cast<int>(sourceIndex), true);
    if (!soundSourceAttachToBuffer(soundSource, soundId)) {
        soundSource->release(); // unlocks the source
        return nullptr;
    }
    // The source may still carry a previous playSound's pitch, pan, gain and looping, so they are
    // reset to neutral values.
    soundSource->setPitch(1.0f);
    soundSource->setPan(0.0f);
    soundSource->setGain(1.0f);
    soundSource->setLooping(false);
    soundSource->autorelease();
    return soundSource;
}

bool CDSoundEngine::soundSourceAttachToBuffer(CDSoundSource* soundSource, int soundId)
{
    ALuint bufferId = 0;
    {
        std::lock_guard<std::recursive_mutex> lock(_mutexBufferLoad);
        // Only the range is checked, so an empty or failed slot can still be attached.
        if (soundId < 0 || soundId >= static_cast<int>(_buffers.size())) {
            return false;
        }
        bufferId = _buffers[soundId].bufferId;
    }
    const ALuint sourceId = soundSource->_sourceId;
    ALint state = 0;
    alGetSourcei(sourceId, AL_SOURCE_STATE, &state);
    // Stopped first for the same reason as in playSound: a playing source's buffer cannot be
    // changed.
    if (state == AL_PLAYING) {
        alSourceStop(sourceId);
    }
    alGetError();
    alSourcei(sourceId, AL_BUFFER, static_cast<ALint>(bufferId));
    ALenum error = alGetError();
    if (error != AL_NO_ERROR) {
        _lastErrorCode = error;
        return false;
    }
    // Recording the attachment lets unloadBuffer find and detach this source later.
    _sources[soundSource->_sourceIndex].attachedBufferId = bufferId;
    soundSource->_soundId = soundId;
    return true;
}

void CDSoundEngine::soundSourcePreRelease(CDSoundSource* soundSource)
{
    // Unlocking returns the source to its group's round-robin pool.
    lockSource(soundSource->_sourceIndex, false);
}

void CDSoundEngine::stopSound(ALuint sourceId)
{
    if (_functioning) {
        alSourceStop(sourceId);
    }
    // The error is cleared even when not functioning, so a stale error does not leak into the next
    // check.
    alGetError();
}

void CDSoundEngine::pauseSound(ALuint sourceId)
{
    if (_functioning) {
        alSourcePause(sourceId);
    }
}

void CDSoundEngine::resumeSound(ALuint sourceId)
{
    if (!_functioning) {
        return;
    }
    ALint state = 0;
    alGetSourcei(sourceId, AL_SOURCE_STATE, &state);
    // Only paused sources restart, so resumeAllSounds does not restart sounds that were stopped or
    // have finished.
    if (state == AL_PAUSED) {
        alSourcePlay(sourceId);
    }
}

void CDSoundEngine::stopAllSounds()
{
    // Every working source is stopped, whatever its group or lock, including sources held by
    // sound-source objects.
    for (int i = 0; i < _sourceTotal; ++i) {
        alSourceStop(_sources[i].sourceId);
    }
    alGetError();
}

void CDSoundEngine::pauseAllSounds()
{
    for (int i = 0; i < _sourceTotal; ++i) {
        pauseSound(_sources[i].sourceId);
    }
    alGetError();
}

void CDSoundEngine::resumeAllSounds()
{
    for (int i = 0; i < _sourceTotal; ++i) {
        resumeSound(_sources[i].sourceId);
    }
    alGetError();
}

// --- source groups ------------------------------------------------------------------

bool CDSoundEngine::setUpSourceGroups(const int* definitions, int total)
{
    // Rebuilding replaces all groups. Each starts enabled or not by SourceGroup's defaults, with
    // no locks and its round-robin position reset.
    _sourceGroups.assign(static_cast<size_t>(total), SourceGroup());
    int first = 0;
    for (int i = 0; i < total; ++i) {
        SourceGroup& group = _sourceGroups[i];
        group.totalSources = definitions[i];
        group.statuses.resize(static_cast<size_t>(definitions[i]));
        for (int j = 0; j < definitions[i]; ++j) {
            // Sources are numbered consecutively across groups, and the low bit of each status is
            // the lock flag. With definitions {4, 2}, group 1's second slot holds (4 + 1) << 1 =
            // 10, and locking it makes 11.
            group.statuses[j] = (first + j) << 1;
        }
        first += definitions[i];
    }
    return true;
}

bool CDSoundEngine::redefineSourceGroups(const int* definitions, int total)
{
    // Groups may only name sources that exist.
    int64_t sum = 0;
    // Counting in 64 bits keeps a large list of definitions from overflowing before the
    // comparison. Any negative entry poisons the sum.
    for (int i = 0; i < total; ++i) {
        if (definitions[i] < 0) {
            sum = -1;
            break;
        }
        sum += definitions[i];
    }
    // Groups cannot claim more sources than exist. For example, {4, 28} needs 32 sources and is
    // refused by an engine with 31.
    if (total < 0 || sum < 0 || sum > _sourceTotal) {
        e2d::log("CDSoundEngine: source groups refused: they need %lld sources, the engine has %d",
                 static_cast<long long>(sum), _sourceTotal);
        return false;
    }
    // All sounds are stopped before the groups are replaced, since the new groups forget every
    // lock and position.
    if (!_sourceGroups.empty()) {
        stopAllSounds();
        freeSourceGroups();
    }
    return setUpSourceGroups(definitions, total);
}

bool CDSoundEngine::defineSourceGroups(const int* sourceGroupDefinitions, int total)
{
    // Null definitions are accepted only with a total of 0 or less. A negative total then fails
    // inside redefineSourceGroups.
    if (!sourceGroupDefinitions && total > 0) {
        return false;
    }
    return redefineSourceGroups(sourceGroupDefinitions, total);
}

bool CDSoundEngine::defineSourceGroups(const std::vector<int>& sourceGroupDefinitions)
{
    return redefineSourceGroups(sourceGroupDefinitions.data(), static_cast<int>(sourceGroupDefinitions.size()));
}

void CDSoundEngine::freeSourceGroups()
{
    _sourceGroups.clear();
}

unsigned int CDSoundEngine::getSourceIndexForSourceGroup(int sourceGroupId)
{
    if (!isValidGroup(sourceGroupId)) {
        return CD_NO_SOURCE;
    }
    SourceGroup& group = _sourceGroups[sourceGroupId];
    if (group.totalSources <= 0) {
        return CD_NO_SOURCE;
    }
    const int start = group.startIndex;
    // The search begins at the slot after the last one handed out and wraps at most once around
    // the group.
    group.currentIndex = start;
    int i = start;
    do {
        const int status = group.statuses[i];
        const int sourceIndex = status >> 1;
        bool take = (status & 1) == 0;
        // A non-interruptible group also skips sources that are still playing. Otherwise any
        // unlocked source is taken, cutting off its sound.
        if (take && group.nonInterruptible) {
            ALint state = 0;
            alGetSourcei(_sources[sourceIndex].sourceId, AL_SOURCE_STATE, &state);
            take = state != AL_PLAYING;
        }
        if (take) {
            // For example, with 3 slots, startIndex 2 and slot 2 locked, slot 0 is taken and
            // startIndex becomes 1.
            group.startIndex = (i + 1) % group.totalSources;
            return static_cast<unsigned int>(sourceIndex);
        }
        i = (i + 1) % group.totalSources;
    } while (i != start);
    return CD_NO_SOURCE;
}

void CDSoundEngine::lockSource(int sourceIndex, bool lock)
{
    for (SourceGroup& group : _sourceGroups) {
        for (int& status : group.statuses) {
            // Stops at the first slot naming the source. Group definitions never share a source,
            // since they are numbered consecutively.
            if ((status >> 1) == sourceIndex) {
                status = lock ? (status | 1) : (status & ~1);
                return;
            }
        }
    }
}

void CDSoundEngine::stopSourceGroup(int sourceGroupId)
{
    if (!_functioning || !isValidGroup(sourceGroupId)) {
        return;
    }
    // Stops every source in the group, locked or not. The group's settings are unchanged.
    for (int status : _sourceGroups[sourceGroupId].statuses) {
        alSourceStop(_sources[status >> 1].sourceId);
    }
    alGetError();
}

void CDSoundEngine::setSourceGroupNonInterruptible(int sourceGroupId, bool isNonInterruptible)
{
    if (isValidGroup(sourceGroupId)) {
        _sourceGroups[sourceGroupId].nonInterruptible = isNonInterruptible;
    }
}

void CDSoundEngine::setSourceGroupEnabled(int sourceGroupId, bool enabledValue)
{
    if (!isValidGroup(sourceGroupId)) {
        return;
    }
    _sourceGroups[sourceGroupId].enabled = enabledValue;
    // Disabling also silences what the group is playing. Re-enabling starts nothing.
    if (!enabledValue) {
        stopSourceGroup(sourceGroupId);
    }
}

bool CDSoundEngine::sourceGroupEnabled(int sourceGroupId) const
{
    return isValidGroup(sourceGroupId) && _sourceGroups[sourceGroupId].enabled;
}

const CDSoundEngine::SourceGroup* CDSoundEngine::getSourceGroup(int sourceGroupId) const
{
    return isValidGroup(sourceGroupId) ? &_sourceGroups[sourceGroupId] : nullptr;
}

// --- gain and switches ----------------------------------------------------------------

float CDSoundEngine::masterGain() const
{
    // While muted the listener gain is 0, so the gain set aside is reported instead.
    if (_mute) {
        return _preMuteGain;
    }
    ALfloat gain = 0.0f;
    alGetListenerf(AL_GAIN, &gain);
    return gain;
}

void CDSoundEngine::setMasterGain(float gain)
{
    // A gain set while muted is stored and applied only on unmute.
    if (_mute) {
        _preMuteGain = gain;
    } else {
        alListenerf(AL_GAIN, gain);
    }
}

void CDSoundEngine::setMute(bool muteValue)
{
    if (muteValue == _mute) {
        return;
    }
    if (muteValue) {
        // The gain is saved before _mute is set, because masterGain reads the listener only while
        // unmuted.
        _preMuteGain = masterGain();
        _mute = true;
        alListenerf(AL_GAIN, 0.0f);
    } else {
        // _mute is cleared first so setMasterGain writes the saved gain to the listener instead of
        // storing it again.
        _mute = false;
        setMasterGain(_preMuteGain);
    }
}

void CDSoundEngine::setEnabled(bool enabledValue)
{
    if (enabledValue == _enabled) {
        return;
    }
    _enabled = enabledValue;
    if (!_enabled) {
        // Disabling also stops everything playing. Re-enabling only lets playSound succeed again.
        stopAllSounds();
    }
}

} // namespace sound
