#pragma once
// CDSoundEngine: the OpenAL engine that plays the simple audio engine's
// effects. It holds up to 32 OpenAL sources, split into source groups, and a
// growable table of OpenAL buffers (64 at start) indexed by sound id. Playing
// a sound takes a source from a group by a rotating search, attaches the
// sound's buffer, sets pitch, gain, pan and looping and starts it; the OpenAL
// source name comes back as the handle for stop, pause and resume.
// CDSoundSource holds one source locked for a caller that keeps controlling it.
//
// The audio manager creates the engine; the buffer manager loads files into
// sound ids. Main thread only, except buffer loading from the asynchronous
// loader: every use of the buffer table is guarded by the buffer-load lock.

#include "engine/audio/CDAudioProtocols.h"

#include <AL/al.h>
#include <AL/alc.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace sound {

class CDAsynchBufferLoader;
class CDBufferLoadRequest;
class CDSoundSource;

class CDSoundEngine : public CDAudioInterruptProtocol {
public:
    static constexpr int kMaxSources = 32;
    static constexpr int kInitialBuffers = 64;
    // The buffer table grows by multiples of this many records.
    static constexpr int kBufferGrowth = 16;
    static constexpr float kDefaultMixerRate = 44100.0f;

    // Buffer record states.
    enum BufferState { BUFFER_EMPTY = 0, BUFFER_LOADED = 1, BUFFER_FAILED = 2 };

    struct BufferInfo {
        ALuint bufferId = 0;
        int state = BUFFER_EMPTY;
        void* data = nullptr; // always null: OpenAL keeps its own copy
        ALenum format = 0;
        int size = 0;      // bytes
        int frequency = 0; // Hz
    };
    struct SourceInfo {
        bool usable = false;
        ALuint sourceId = 0;
        ALuint attachedBufferId = 0; // the buffer the engine attached last
    };
    struct SourceGroup {
        int startIndex = 0; // where the next search starts
        int currentIndex = 0;
        int totalSources = 0;
        bool enabled = true;
        bool nonInterruptible = false;
        // Source index << 1, bit 0 set while a CDSoundSource holds the source.
        std::vector<int> statuses;
    };

    // The mixer rate asked of the platform (used only where OpenAL offers
    // the mixer-rate extension, which OpenAL Soft does not).
    static void setMixerSampleRate(float sampleRate);

    // An engine with one source group holding every source; not functioning
    // (every play refused) when OpenAL cannot be opened. Autoreleased.
    static CDSoundEngine* create();
    ~CDSoundEngine() override;

    // --- buffers ------------------------------------------------------------------
    // Decodes the file (resolved through CDUtilities) into the sound id's buffer.
    bool loadBuffer(int soundId, const std::string& filePath);
    // Uploads PCM into the sound id's buffer (OpenAL copies it), growing the
    // table when the id lies beyond it; null data marks the buffer failed.
    bool loadBufferFromData(int soundId, const void* soundData, ALenum format, ALsizei size, ALsizei freq);
    // Loads the requests in order on a thread of its own; asynchLoadProgress
    // goes from 0 to 1 and kCDN_AsynchLoadComplete is posted at the end.
    void loadBuffersAsynchronously(const std::vector<CDBufferLoadRequest*>& loadRequests);
    // Detaches the buffer from every source, deletes it and makes a fresh one.
    bool unloadBuffer(int soundId);
    bool validateBufferId(int soundId);
    // -1 for an id that is not loaded.
    float bufferDurationInSeconds(int soundId);
    int bufferSizeInBytes(int soundId);
    int bufferFrequencyInHertz(int soundId);
    int getBufferTotal();
    int getBufferState(int soundId); // -1 outside the table

    // --- playing ------------------------------------------------------------------
    // Answers the OpenAL source playing the sound, CD_MUTE or CD_NO_SOURCE.
    ALuint playSound(int soundId, int sourceGroupId, float pitch, float pan, float gain, bool loop);
    // A source of the group locked for the caller with the sound attached
    // (autoreleased), or null.
    CDSoundSource* soundSourceForSound(int soundId, int sourceGroupId);
    void stopSound(ALuint sourceId);
    void pauseSound(ALuint sourceId);
    void resumeSound(ALuint sourceId);
    void stopAllSounds();
    void pauseAllSounds();
    void resumeAllSounds();

    // --- source groups ------------------------------------------------------------
    void stopSourceGroup(int sourceGroupId);
    // Replaces the groups (stopping every sound). Refused (false, logged) when
    // a size is negative or the sizes add up to more than the sources.
    bool defineSourceGroups(const int* sourceGroupDefinitions, int total);
    bool defineSourceGroups(const std::vector<int>& sourceGroupDefinitions);
    void setSourceGroupNonInterruptible(int sourceGroupId, bool isNonInterruptible);
    // A disabled group stops its sources and refuses to play.
    void setSourceGroupEnabled(int sourceGroupId, bool enabledValue);
    bool sourceGroupEnabled(int sourceGroupId) const;
    const SourceGroup* getSourceGroup(int sourceGroupId) const;

    // --- gain and switches ----------------------------------------------------------
    float masterGain() const;
    void setMasterGain(float gain);
    bool mute() const override { return _mute; }
    void setMute(bool muteValue) override;
    bool enabled() const override { return _enabled; }
    void setEnabled(bool enabledValue) override;

    int lastErrorCode() const { return _lastErrorCode; }
    bool functioning() const { return _functioning; }
    float asynchLoadProgress() const { return _asynchLoadProgress.load(); }
    void setAsynchLoadProgress(float progress) { _asynchLoadProgress.store(progress); }
    // True once the engine is going: loaders take no further request (the
    // engine waits only for the one each is loading).
    bool asynchLoadsStopping() const { return _asynchLoadsStopping.load(); }
    bool getGainWorks() const { return _getGainWorks; }
    int sourceTotal() const { return _sourceTotal; }
    int sourceGroupTotal() const { return static_cast<int>(_sourceGroups.size()); }
    ALCcontext* openALContext() const { return _context; }
    // The source record at an index (0 .. kMaxSources - 1).
    const SourceInfo& getSourceInfo(int sourceIndex) const { return _sources[sourceIndex]; }
    // Waits until every asynchronous load started so far has finished.
    void waitForAsynchronousLoads();

private:
    friend class CDSoundSource;
    friend class CDAudioManager;

    CDSoundEngine();
    // False (not functioning) when OpenAL cannot be opened.
    bool init();
    bool initOpenAL();
    void generateSources();
    void generateBuffers(int startIndex, int endIndex);
    bool resizeBuffers(int increment);
    void testGetGain();
    bool setUpSourceGroups(const int* definitions, int total);
    bool redefineSourceGroups(const int* definitions, int total);
    void freeSourceGroups();
    // A source index of the group, or CD_NO_SOURCE.
    unsigned int getSourceIndexForSourceGroup(int sourceGroupId);
    void lockSource(int sourceIndex, bool lock);
    bool soundSourceAttachToBuffer(CDSoundSource* soundSource, int soundId);
    void soundSourcePreRelease(CDSoundSource* soundSource);
    bool isValidGroup(int sourceGroupId) const;

    std::vector<BufferInfo> _buffers;
    SourceInfo _sources[kMaxSources];
    std::vector<SourceGroup> _sourceGroups;
    ALCcontext* _context = nullptr;
    bool _hasContext = false;

    float _preMuteGain = 1.0f;
    // Guards the buffer table: loads may come from the asynchronous loader.
    mutable std::recursive_mutex _mutexBufferLoad;
    // Serialises starting asynchronous loads.
    std::mutex _asynchLoadMutex;
    std::vector<std::pair<std::thread, std::unique_ptr<CDAsynchBufferLoader>>> _loaders;

    bool _mute = false;
    bool _enabled = true;
    int _lastErrorCode = 0;
    bool _functioning = false;
    std::atomic<float> _asynchLoadProgress{0.0f};
    std::atomic<bool> _asynchLoadsStopping{false};
    bool _getGainWorks = false;
    int _sourceTotal = 0;
};

} // namespace sound
