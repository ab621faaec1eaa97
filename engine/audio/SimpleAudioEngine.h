#pragma once
// sound::SimpleAudioEngine: the simple audio interface the rest of the
// engine and the game call: one background music track and any number of
// short effects. Every operation that takes a file resolves it to a full path
// through FileUtils and forwards to the platform object
// (SimpleAudioEngineImpl); volumes are clamped to 0..1 (not a number
// becomes 1). Effect ids are OpenAL source names; 0xFEEDBAB and 0xFEEDFAC
// mean that nothing plays.
//
// One instance, created on first use and never destroyed. Main thread only.

namespace sound {

class SimpleAudioEngine {
public:
    static SimpleAudioEngine* getInstance();

    virtual ~SimpleAudioEngine();

    virtual void preloadBackgroundMusic(const char* filePath);
    virtual void playBackgroundMusic(const char* filePath, bool loop = false);
    // The flag makes no difference.
    virtual void stopBackgroundMusic(bool releaseData = false);
    virtual void pauseBackgroundMusic();
    virtual void resumeBackgroundMusic();
    virtual void rewindBackgroundMusic();
    virtual bool willPlayBackgroundMusic();
    virtual bool isBackgroundMusicPlaying();
    virtual float getBackgroundMusicVolume();
    virtual void setBackgroundMusicVolume(float volume);
    virtual float getEffectsVolume();
    virtual void setEffectsVolume(float volume);
    virtual unsigned int playEffect(const char* filePath, bool loop = false, float pitch = 1.0f, float pan = 0.0f,
                                    float gain = 1.0f);
    virtual void pauseEffect(unsigned int soundId);
    virtual void pauseAllEffects();
    virtual void resumeEffect(unsigned int soundId);
    virtual void resumeAllEffects();
    virtual void stopEffect(unsigned int soundId);
    virtual void stopAllEffects();
    virtual void preloadEffect(const char* filePath);
    virtual void unloadEffect(const char* filePath);

protected:
    SimpleAudioEngine() = default;
};

} // namespace sound
