/*
 * Implements the platform side of the simple audio interface on the shared CDAudioManager.
 * Background music goes to the manager, effects go to its sound engine, and a CDBufferManager maps
 * file paths to sound ids. sharedEngine() makes the single instance lazily and calls init();
 * end(), which also runs at exit, releases the instance and then ends the manager.
 */
#include "engine/audio/SimpleAudioEngineImpl.h"

#include "engine/audio/CDAudioManager.h"
#include "engine/audio/CDBufferManager.h"
#include "engine/audio/CDLongAudioSource.h"
#include "engine/audio/CDSoundEngine.h"

#include <cstdlib>

namespace sound {

namespace {

SimpleAudioEngineImpl* s_sharedEngine = nullptr;
// Set once so that the exit handler is registered a single time, even when the engine is ended and
// made again.
bool s_endAtExit = false;

void endAtExit()
{
    SimpleAudioEngineImpl::end();
}

} // namespace

SimpleAudioEngineImpl* SimpleAudioEngineImpl::sharedEngine()
{
    if (!s_sharedEngine) {
        auto* engine = new SimpleAudioEngineImpl();
        engine->init();
        s_sharedEngine = engine;
        if (!s_endAtExit) {
            s_endAtExit = true;
            std::atexit(endAtExit);
        }
    }
    return s_sharedEngine;
}

void SimpleAudioEngineImpl::end()
{
    SimpleAudioEngineImpl* engine = s_sharedEngine;
    // Cleared before the release so that a later sharedEngine() builds a fresh engine instead of
    // handing out this one.
    s_sharedEngine = nullptr;
    if (engine) {
        // The buffer manager and the references go before the manager ends.
        engine->release();
    }
    // Runs even when no engine exists, so both an explicit end() and the exit handler after it
    // reach the manager.
    CDAudioManager::end();
}

bool SimpleAudioEngineImpl::init()
{
    _audioManager = CDAudioManager::sharedManager();
    // The engine holds its own reference to the shared manager and gives it back in the
    // destructor.
    _audioManager->retain();
    _soundEngine = _audioManager->soundEngine();
    // The engine creates the buffer manager and releases it in the destructor, before the manager
    // reference.
    _bufferManager = new CDBufferManager(_soundEngine);
    _mute = false;
    _enabled = true;
    return true;
}

SimpleAudioEngineImpl::~SimpleAudioEngineImpl()
{
    if (_bufferManager) {
        _bufferManager->release();
    }
    if (_audioManager) {
        _audioManager->release();
    }
    _audioManager = nullptr;
    _soundEngine = nullptr;
    _bufferManager = nullptr;
}

void SimpleAudioEngineImpl::preloadBackgroundMusic(const std::string& filePath)
{
    _audioManager->preloadBackgroundMusic(filePath);
}

void SimpleAudioEngineImpl::playBackgroundMusic(const std::string& filePath)
{
    // The one-argument overload always loops.
    _audioManager->playBackgroundMusic(filePath, true);
}

void SimpleAudioEngineImpl::playBackgroundMusic(const std::string& filePath, bool loop)
{
    _audioManager->playBackgroundMusic(filePath, loop);
}

void SimpleAudioEngineImpl::stopBackgroundMusic()
{
    _audioManager->stopBackgroundMusic();
}

void SimpleAudioEngineImpl::pauseBackgroundMusic()
{
    _audioManager->pauseBackgroundMusic();
}

void SimpleAudioEngineImpl::resumeBackgroundMusic()
{
    _audioManager->resumeBackgroundMusic();
}

void SimpleAudioEngineImpl::rewindBackgroundMusic()
{
    _audioManager->rewindBackgroundMusic();
}

bool SimpleAudioEngineImpl::isBackgroundMusicPlaying() const
{
    return _audioManager->isBackgroundMusicPlaying();
}

bool SimpleAudioEngineImpl::willPlayBackgroundMusic() const
{
    return _audioManager->willPlayBackgroundMusic();
}

unsigned int SimpleAudioEngineImpl::playEffect(const std::string& filePath, bool loop)
{
    return playEffect(filePath, loop, 1.0f, 0.0f, 1.0f);
}

unsigned int SimpleAudioEngineImpl::playEffect(const std::string& filePath, bool loop, float pitch, float pan,
                                               float gain)
{
    const int soundId = _bufferManager->bufferForFile(filePath, true);
    if (soundId == -1) {
        // bufferForFile answers -1 when the file yields no buffer, and CD_MUTE is then returned
        // instead of a sound id.
        return CD_MUTE;
    }
    return _soundEngine->playSound(soundId, 0, pitch, pan, gain, loop);
}

void SimpleAudioEngineImpl::stopEffect(unsigned int soundId)
{
    _soundEngine->stopSound(soundId);
}

void SimpleAudioEngineImpl::pauseEffect(unsigned int soundId)
{
    _soundEngine->pauseSound(soundId);
}

void SimpleAudioEngineImpl::resumeEffect(unsigned int soundId)
{
    _soundEngine->resumeSound(soundId);
}

void SimpleAudioEngineImpl::stopAllEffects()
{
    _soundEngine->stopAllSounds();
}

void SimpleAudioEngineImpl::pauseAllEffects()
{
    _soundEngine->pauseAllSounds();
}

void SimpleAudioEngineImpl::resumeAllEffects()
{
    _soundEngine->resumeAllSounds();
}

void SimpleAudioEngineImpl::preloadEffect(const std::string& filePath)
{
    _bufferManager->bufferForFile(filePath, true);
}

void SimpleAudioEngineImpl::unloadEffect(const std::string& filePath)
{
    _bufferManager->releaseBufferForFile(filePath);
}

void SimpleAudioEngineImpl::setMute(bool muteValue)
{
    // Only a change is forwarded, so setting the same value twice reaches the manager once.
    if (muteValue != _mute) {
        _mute = muteValue;
        _audioManager->setMute(muteValue);
    }
}

void SimpleAudioEngineImpl::setEnabled(bool enabledValue)
{
    if (enabledValue != _enabled) {
        _enabled = enabledValue;
        _audioManager->setEnabled(enabledValue);
    }
}

float SimpleAudioEngineImpl::backgroundMusicVolume() const
{
    // Music volume lives on the manager's background-music source, while effects volume is the
    // sound engine's master gain.
    return _audioManager->backgroundMusic()->volume();
}

void SimpleAudioEngineImpl::setBackgroundMusicVolume(float volume)
{
    _audioManager->backgroundMusic()->setVolume(volume);
}

float SimpleAudioEngineImpl::effectsVolume() const
{
    return _soundEngine->masterGain();
}

void SimpleAudioEngineImpl::setEffectsVolume(float volume)
{
    _soundEngine->setMasterGain(volume);
}

CDSoundSource* SimpleAudioEngineImpl::soundSourceForFile(const std::string& filePath)
{
    // Loads the buffer if it is not loaded yet, as playEffect does, and answers null when that
    // fails.
    const int soundId = _bufferManager->bufferForFile(filePath, true);
    if (soundId == -1) {
        return nullptr;
    }
    return _soundEngine->soundSourceForSound(soundId, 0);
}

} // namespace sound
