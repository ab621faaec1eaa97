#pragma once
// CDLongAudioSource: one channel of long audio (background music) played
// through a LongAudioPlayer. It keeps the path, loop count, volume, mute and
// enable switches across loads, tracks whether it was paused or stopped, and
// tells its delegate when the file changes and when it has played to its end.
// The audio manager owns two of them; channel 0 is the background music.
//
// Main thread only.

#include "engine/audio/CDAudioProtocols.h"
#include "engine/audio/LongAudioPlayer.h"

#include <cstdint>
#include <memory>
#include <string>

namespace sound {

class CDLongAudioSource;

// Told about a long-audio source; both operations are optional.
class CDLongAudioSourceDelegate {
public:
    virtual void cdAudioSourceDidFinishPlaying(CDLongAudioSource* audioSource) {}
    virtual void cdAudioSourceFileDidChange(CDLongAudioSource* audioSource) {}

protected:
    ~CDLongAudioSourceDelegate() = default;
};

class CDLongAudioSource : public CDAudioInterruptProtocol,
                          public CDAudioTransportProtocol,
                          public e2d::LongAudioPlayer::Delegate {
public:
    // Nothing loaded; states below. Autoreleased.
    enum { kLAS_Init = 0, kLAS_Loaded = 1 };
    static CDLongAudioSource* create();
    ~CDLongAudioSource() override;

    // Loads the file (resolved through CDUtilities). The file already loaded
    // is only paused and rewound (which plays it from the start). A file that
    // cannot be opened leaves no player: the transport then does nothing.
    void load(const std::string& filePath);

    bool play() override;
    bool stop() override;
    bool pause() override;
    // Back to the start, playing.
    bool rewind() override;
    // Plays again unless stopped.
    bool resume();
    bool isPlaying() const;

    float volume() const { return _volume; }
    void setVolume(float volume);
    bool mute() const override { return _mute; }
    void setMute(bool muteValue) override;
    bool enabled() const override { return _enabled; }
    // Disabling pauses the source and moves it back to the start, silently.
    void setEnabled(bool enabledValue) override;
    int64_t numberOfLoops() const { return _numberOfLoops; }
    void setNumberOfLoops(int64_t loops);

    e2d::LongAudioPlayer* audioSourcePlayer() const { return _audioSourcePlayer.get(); }
    const std::string& audioSourceFilePath() const { return _audioSourceFilePath; }
    CDLongAudioSourceDelegate* delegate() const { return _delegate; }
    void setDelegate(CDLongAudioSourceDelegate* delegate) { _delegate = delegate; }
    bool backgroundMusic() const { return _backgroundMusic; }
    void setBackgroundMusic(bool backgroundMusic) { _backgroundMusic = backgroundMusic; }
    bool paused() const { return _paused; }
    bool stopped() const { return _stopped; }
    int state() const { return _state; }

    // Resign handling of the audio manager: whether the channel was playing
    // when the application resigned, and where.
    bool systemPaused = false;
    double systemPauseLocation = 0.0;

    // LongAudioPlayer::Delegate.
    void audioPlayerDidFinishPlaying(e2d::LongAudioPlayer* player, bool successfully) override;
    void audioPlayerBeginInterruption(e2d::LongAudioPlayer* player) override;
    void audioPlayerEndInterruption(e2d::LongAudioPlayer* player) override;

private:
    friend class CDAudioManager;
    CDLongAudioSource() = default;

    std::unique_ptr<e2d::LongAudioPlayer> _audioSourcePlayer;
    std::string _audioSourceFilePath;
    int64_t _numberOfLoops = 0;
    float _volume = 1.0f;
    CDLongAudioSourceDelegate* _delegate = nullptr; // not retained
    bool _mute = false;
    bool _enabled = true;
    bool _backgroundMusic = false;
    bool _paused = false;
    bool _stopped = false;
    int _state = kLAS_Init;
};

} // namespace sound
