#pragma once
// SimpleAudioEngineImpl: the platform object behind sound::SimpleAudioEngine.
// Background music goes to the audio manager (CDAudioManager); effects go to
// its sound engine (CDSoundEngine) through the buffer manager, which turns
// file paths into sound ids. An effect id is the OpenAL source playing it,
// or CD_MUTE when nothing plays.
//
// One shared instance, created on first use (which creates the audio
// manager, its sound engine and the OpenAL context); it holds a reference to
// the manager. end() (also run at exit) ends both. Main thread only.

#include "engine/audio/CDAudioProtocols.h"

#include <string>

namespace sound {

class CDAudioManager;
class CDBufferManager;
class CDSoundEngine;
class CDSoundSource;

class SimpleAudioEngineImpl : public e2d::Ref {
public:
    static SimpleAudioEngineImpl* sharedEngine();
    // Ends the audio manager and releases the shared instance.
    static void end();
    ~SimpleAudioEngineImpl() override;

    void preloadBackgroundMusic(const std::string& filePath);
    // Loops.
    void playBackgroundMusic(const std::string& filePath);
    void playBackgroundMusic(const std::string& filePath, bool loop);
    void stopBackgroundMusic();
    void pauseBackgroundMusic();
    void resumeBackgroundMusic();
    void rewindBackgroundMusic();
    bool isBackgroundMusicPlaying() const;
    bool willPlayBackgroundMusic() const;

    // Pitch 1, pan 0, gain 1.
    unsigned int playEffect(const std::string& filePath, bool loop);
    // The effect id, or CD_MUTE when the file cannot be loaded or the sound
    // engine refuses; CD_NO_SOURCE when no source can be taken.
    unsigned int playEffect(const std::string& filePath, bool loop, float pitch, float pan, float gain);
    void stopEffect(unsigned int soundId);
    void pauseEffect(unsigned int soundId);
    void resumeEffect(unsigned int soundId);
    void stopAllEffects();
    void pauseAllEffects();
    void resumeAllEffects();
    void preloadEffect(const std::string& filePath);
    void unloadEffect(const std::string& filePath);

    bool mute() const { return _mute; }
    void setMute(bool muteValue);
    bool enabled() const { return _enabled; }
    void setEnabled(bool enabledValue);

    float backgroundMusicVolume() const;
    void setBackgroundMusicVolume(float volume);
    float effectsVolume() const;
    void setEffectsVolume(float volume);

    // A sound source locked for the caller (autoreleased), or null.
    CDSoundSource* soundSourceForFile(const std::string& filePath);

    CDAudioManager* audioManager() const { return _audioManager; }
    CDSoundEngine* soundEngine() const { return _soundEngine; }
    CDBufferManager* bufferManager() const { return _bufferManager; }

private:
    SimpleAudioEngineImpl() = default;
    bool init();

    CDAudioManager* _audioManager = nullptr; // the shared manager, retained
    CDSoundEngine* _soundEngine = nullptr;   // the manager's
    CDBufferManager* _bufferManager = nullptr; // owned
    bool _mute = false;
    bool _enabled = true;
};

} // namespace sound
