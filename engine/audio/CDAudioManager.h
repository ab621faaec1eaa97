#pragma once
// CDAudioManager: the singleton behind the simple audio engine. From a mode
// it decides the audio session's category and whether background music may
// play; it owns the sound engine that plays effects and two long-audio
// channels (channel 0 is the background music). It is the audio session's
// delegate: an interruption detaches the OpenAL context and its end
// reactivates the session and makes the context current again. Optionally
// it stops and restores music when the application resigns and becomes
// active again (the application notifications, through
// host::NotificationCenter).
//
// Created by sharedManager() (or on a thread of its own by
// initAsynchronously), ended by end() and at exit. Main thread only, except
// creation and the interruption callbacks, which arrive on the thread the
// session chooses.

#include "engine/audio/CDAudioProtocols.h"
#include "engine/audio/CDLongAudioSource.h"
#include "host/audio/AudioSession.h"

#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace sound {

class CDSoundEngine;

// Audio manager modes.
enum tAudioManagerMode {
    kAMM_FxOnly = 0,                 // effects only
    kAMM_FxPlusMusic = 1,            // effects and music
    kAMM_FxPlusMusicIfNoOtherAudio = 2, // effects, and music when no other audio plays
    kAMM_MediaPlayback = 3,
    kAMM_PlayAndRecord = 4,
};

// What happens to the channels when the application resigns.
enum tAudioManagerResignBehavior {
    kAMRBDoNothing = 0,
    kAMRBStopPlay = 1, // stop, and play again where it was on return
    kAMRBStop = 2,
};

// Manager states.
enum tAudioManagerState {
    kAMStateUninitialised = 0,
    kAMStateInitialising = 1,
    kAMStateInitialised = 2,
};

// Long-audio channels.
enum tAudioSourceChannel { kASC_Left = 0, kASC_Right = 1 };

// The application notifications the resign handling observes.
constexpr const char* kApplicationWillResignActiveNotification = "UIApplicationWillResignActiveNotification";
constexpr const char* kApplicationDidBecomeActiveNotification = "UIApplicationDidBecomeActiveNotification";
constexpr const char* kApplicationWillTerminateNotification = "UIApplicationWillTerminateNotification";

class CDAudioManager : public CDAudioInterruptProtocol,
                       public CDLongAudioSourceDelegate,
                       public host::AudioSessionDelegate {
public:
    // The manager, created on first use (mode 2 unless configure() said
    // otherwise); posts kCDN_AudioManagerInitialised when it creates it.
    static CDAudioManager* sharedManager();
    // The manager when it exists, without creating it.
    static CDAudioManager* existingManager();
    static tAudioManagerState sharedManagerState();
    // The mode the next creation uses.
    static void configure(tAudioManagerMode mode);
    // Creates the manager on a thread of its own (only when none exists or is
    // being made).
    static void initAsynchronously(tAudioManagerMode mode);
    // Releases the manager; the next sharedManager() makes a new one.
    static void end();

    ~CDAudioManager() override;

    void setMode(tAudioManagerMode mode);
    tAudioManagerMode mode() const { return _mode; }
    bool audioSessionSetCategory(const std::string& category);
    bool audioSessionSetActive(bool active);
    bool isOtherAudioPlaying() const;
    // No output route.
    bool isDeviceMuted() const;
    const std::string& audioSessionCategory() const { return _audioSessionCategory; }
    bool audioSessionActive() const { return _audioSessionActive; }
    bool interrupted() const { return _interrupted; }

    void badAlContextHandler();
    CDLongAudioSource* audioSourceForChannel(int channel) const;
    CDLongAudioSource* audioSourceLoad(const std::string& filePath, int channel);
    CDLongAudioSource* backgroundMusic() const { return _backgroundMusic; }
    CDSoundEngine* soundEngine() const { return _soundEngine; }
    bool willPlayBackgroundMusic() const { return _willPlayBackgroundMusic; }

    void preloadBackgroundMusic(const std::string& filePath);
    void playBackgroundMusic(const std::string& filePath, bool loop);
    void stopBackgroundMusic();
    void pauseBackgroundMusic();
    void resumeBackgroundMusic();
    void rewindBackgroundMusic();
    bool isBackgroundMusicPlaying() const;

    bool mute() const override { return _mute; }
    void setMute(bool muteValue) override;
    bool enabled() const override { return _enabled; }
    void setEnabled(bool enabledValue) override;

    // Called when the background music has played to its end.
    void setBackgroundMusicCompletionListener(std::function<void()> listener);
    // Observes the application notifications once autoHandle is true;
    // always stores the behaviour.
    void setResignBehavior(tAudioManagerResignBehavior resignBehavior, bool autoHandle);
    void applicationWillResignActive();
    void applicationDidBecomeActive();

    void audioSessionInterrupted();
    void audioSessionResumed();

    // host::AudioSessionDelegate.
    void beginInterruption() override { audioSessionInterrupted(); }
    void endInterruption() override { audioSessionResumed(); }
    // CDLongAudioSourceDelegate.
    void cdAudioSourceDidFinishPlaying(CDLongAudioSource* audioSource) override;

    // Seconds between two activation attempts after an interruption.
    static constexpr double kActivationRetryDelay = 0.5;
    static constexpr int kActivationRetries = 10;

private:
    CDAudioManager() = default;
    bool init(tAudioManagerMode mode);

    CDSoundEngine* _soundEngine = nullptr;
    CDLongAudioSource* _backgroundMusic = nullptr;
    std::vector<CDLongAudioSource*> _audioSourceChannels; // retained
    std::string _audioSessionCategory;
    bool _audioWasPlayingAtStartup = false;
    tAudioManagerMode _mode = kAMM_FxPlusMusicIfNoOtherAudio;
    std::function<void()> _backgroundMusicCompletionListener;
    bool _willPlayBackgroundMusic = false;
    bool _mute = false;
    bool _resigned = false;
    bool _interrupted = false;
    bool _audioSessionActive = false;
    bool _enabled = true;
    bool _isObservingAppEvents = false;
    tAudioManagerResignBehavior _resignBehavior = kAMRBDoNothing;
};

} // namespace sound
