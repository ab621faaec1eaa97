/*
 * Wraps one LongAudioPlayer for long audio and keeps its own copies of volume, mute, enable, loop
 * count and path. That way they survive a reload and can be reapplied to each new player.
 * Transport calls pass through to the player when one exists and also keep the _paused and
 * _stopped flags. Player callbacks arrive here as its delegate and go on to this source's
 * delegate. At the end of an interruption, the audio manager decides whether background music
 * resumes.
 */
#include "engine/audio/CDLongAudioSource.h"

#include "engine/audio/CDAudioManager.h"
#include "engine/audio/CDUtilities.h"

namespace sound {

CDLongAudioSource* CDLongAudioSource::create()
{
    auto* source = new CDLongAudioSource();
    source->autorelease();
    return source;
}

CDLongAudioSource::~CDLongAudioSource() = default;

void CDLongAudioSource::load(const std::string& filePath)
{
    // Reloading the same loaded path keeps the existing player. rewind then plays it again from
    // the start.
    if (_state == kLAS_Loaded && filePath == _audioSourceFilePath) {
        pause();
        rewind();
    } else {
        // The old player is destroyed before the new one is created. A path that cannot be opened
        // therefore leaves no player, and the delegate is not told of a file change.
        _audioSourcePlayer.reset();
        _audioSourceFilePath = filePath;
        _audioSourcePlayer = e2d::LongAudioPlayer::createWithContentsOfFile(
            CDUtilities::fullPathFromRelativePath(filePath));
        if (_audioSourcePlayer) {
            _audioSourcePlayer->prepareToPlay();
            // Registering as the player's delegate routes finish and interruption callbacks into
            // the methods at the end of this file.
            _audioSourcePlayer->setDelegate(this);
            if (_delegate) {
                _delegate->cdAudioSourceFileDidChange(this);
            }
        }
    }
    if (_audioSourcePlayer) {
        // A muted source stays silent with its new file.
        _audioSourcePlayer->setVolume(_mute ? 0.0f : _volume);
        _audioSourcePlayer->setNumberOfLoops(_numberOfLoops);
    }
    // The state becomes loaded even when no player could be made. isPlaying and setVolume still
    // check for a null player.
    _state = kLAS_Loaded;
}

bool CDLongAudioSource::play()
{
    if (!_enabled) {
        return false;
    }
    // An explicit play clears the resign marker, so the manager's resign handling no longer treats
    // the channel as one it paused.
    systemPaused = false;
    _paused = false;
    _stopped = false;
    return _audioSourcePlayer && _audioSourcePlayer->play();
}

bool CDLongAudioSource::stop()
{
    _paused = false;
    _stopped = true;
    if (_audioSourcePlayer) {
        _audioSourcePlayer->stop();
    }
    return true;
}

bool CDLongAudioSource::pause()
{
    _paused = true;
    if (_audioSourcePlayer) {
        _audioSourcePlayer->pause();
    }
    return true;
}

bool CDLongAudioSource::rewind()
{
    _paused = false;
    if (_audioSourcePlayer) {
        _audioSourcePlayer->setCurrentTime(0);
        _audioSourcePlayer->play();
    }
    _stopped = false;
    return true;
}

bool CDLongAudioSource::resume()
{
    if (_stopped) {
        return false;
    }
    _paused = false;
    // Resume does not check _enabled, unlike play. A stopped source must be started with play or
    // rewind instead.
    return _audioSourcePlayer && _audioSourcePlayer->play();
}

bool CDLongAudioSource::isPlaying() const
{
    return _state != kLAS_Init && _audioSourcePlayer && _audioSourcePlayer->isPlaying();
}

void CDLongAudioSource::setVolume(float volume)
{
    _volume = volume;
    // While muted, only _volume is stored, and setMute applies it on unmute. For example,
    // setVolume(0.4) while muted leaves the player at 0; unmuting sets 0.4.
    if (_state != kLAS_Init && _audioSourcePlayer && !_mute) {
        _audioSourcePlayer->setVolume(volume);
    }
}

void CDLongAudioSource::setMute(bool muteValue)
{
    // Repeating the current value does nothing. This keeps a second setMute(true) from overwriting
    // anything.
    if (muteValue == _mute) {
        return;
    }
    if (_audioSourcePlayer) {
        _audioSourcePlayer->setVolume(muteValue ? 0.0f : _volume);
    }
    _mute = muteValue;
}

void CDLongAudioSource::setEnabled(bool enabledValue)
{
    if (enabledValue == _enabled) {
        return;
    }
    _enabled = enabledValue;
    // Re-enabling does not start playback; play must be called again.
    if (!_enabled) {
        // Back to the start without playing: a disabled source stays silent.
        pause();
        if (_audioSourcePlayer) {
            _audioSourcePlayer->setCurrentTime(0);
        }
    }
}

void CDLongAudioSource::setNumberOfLoops(int64_t loops)
{
    if (_audioSourcePlayer) {
        _audioSourcePlayer->setNumberOfLoops(loops);
    }
    // The count is kept even without a player, so load applies it to the next player.
    _numberOfLoops = loops;
}

void CDLongAudioSource::audioPlayerDidFinishPlaying(e2d::LongAudioPlayer* player, bool successfully)
{
    if (_delegate) {
        _delegate->cdAudioSourceDidFinishPlaying(this);
    }
}

void CDLongAudioSource::audioPlayerBeginInterruption(e2d::LongAudioPlayer* player) {}

void CDLongAudioSource::audioPlayerEndInterruption(e2d::LongAudioPlayer* player)
{
    // With no manager, or for a non-background channel, playback always resumes.
    CDAudioManager* manager = CDAudioManager::existingManager();
    if (_backgroundMusic && manager && !manager->willPlayBackgroundMusic()) {
        return;
    }
    if (_audioSourcePlayer) {
        _audioSourcePlayer->play();
    }
}

} // namespace sound
