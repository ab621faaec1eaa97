/*
 * Forwards each call of the simple audio interface to the shared SimpleAudioEngineImpl, which
 * impl() fetches anew on every call. File names are first turned into full paths and volumes are
 * clamped. The class keeps no state of its own beyond its single instance.
 */
#include "engine/audio/SimpleAudioEngine.h"

#include "engine/audio/SimpleAudioEngineImpl.h"
#include "engine/platform/FileUtils.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <string>

namespace sound {

namespace {

SimpleAudioEngine* s_instance = nullptr;

std::string fullPath(const char* filePath)
{
    e2d::FileUtils* files = e2d::FileUtils::getInstance();
    // A null filePath becomes the empty string, and with no FileUtils instance the name is passed
    // on unresolved.
    const std::string path = filePath ? filePath : "";
    return files ? files->fullPathForFilename(path) : path;
}

float clampVolume(float volume)
{
    // NaN is caught first and becomes 1; otherwise values are clamped, so -0.5 gives 0 and 1.7
    // gives 1.
    if (std::isnan(volume)) {
        return 1.0f;
    }
    return std::min(1.0f, std::max(0.0f, volume));
}

SimpleAudioEngineImpl* impl()
{
    // The impl is created and initialized on first use, so any forwarding call here may be the one
    // that brings up the audio manager.
    return SimpleAudioEngineImpl::sharedEngine();
}

} // namespace

SimpleAudioEngine* SimpleAudioEngine::getInstance()
{
    if (!s_instance) {
        // With nothrow, a failed allocation leaves s_instance null, so this call returns null and
        // the next call tries again.
        s_instance = new (std::nothrow) SimpleAudioEngine();
    }
    return s_instance;
}

SimpleAudioEngine::~SimpleAudioEngine() = default;

void SimpleAudioEngine::preloadBackgroundMusic(const char* filePath)
{
    impl()->preloadBackgroundMusic(fullPath(filePath));
}

void SimpleAudioEngine::playBackgroundMusic(const char* filePath, bool loop)
{
    impl()->playBackgroundMusic(fullPath(filePath), loop);
}

void SimpleAudioEngine::stopBackgroundMusic(bool releaseData)
{
    impl()->stopBackgroundMusic();
}

void SimpleAudioEngine::pauseBackgroundMusic()
{
    impl()->pauseBackgroundMusic();
}

void SimpleAudioEngine::resumeBackgroundMusic()
{
    impl()->resumeBackgroundMusic();
}

void SimpleAudioEngine::rewindBackgroundMusic()
{
    impl()->rewindBackgroundMusic();
}

bool SimpleAudioEngine::willPlayBackgroundMusic()
{
    return impl()->willPlayBackgroundMusic();
}

bool SimpleAudioEngine::isBackgroundMusicPlaying()
{
    return impl()->isBackgroundMusicPlaying();
}

float SimpleAudioEngine::getBackgroundMusicVolume()
{
    return impl()->backgroundMusicVolume();
}

void SimpleAudioEngine::setBackgroundMusicVolume(float volume)
{
    impl()->setBackgroundMusicVolume(clampVolume(volume));
}

float SimpleAudioEngine::getEffectsVolume()
{
    return impl()->effectsVolume();
}

void SimpleAudioEngine::setEffectsVolume(float volume)
{
    impl()->setEffectsVolume(clampVolume(volume));
}

unsigned int SimpleAudioEngine::playEffect(const char* filePath, bool loop, float pitch, float pan, float gain)
{
    // Only the two volumes are clamped; pitch, pan and gain go through as given.
    return impl()->playEffect(fullPath(filePath), loop, pitch, pan, gain);
}

void SimpleAudioEngine::pauseEffect(unsigned int soundId)
{
    impl()->pauseEffect(soundId);
}

void SimpleAudioEngine::pauseAllEffects()
{
    impl()->pauseAllEffects();
}

void SimpleAudioEngine::resumeEffect(unsigned int soundId)
{
    impl()->resumeEffect(soundId);
}

void SimpleAudioEngine::resumeAllEffects()
{
    impl()->resumeAllEffects();
}

void SimpleAudioEngine::stopEffect(unsigned int soundId)
{
    impl()->stopEffect(soundId);
}

void SimpleAudioEngine::stopAllEffects()
{
    impl()->stopAllEffects();
}

void SimpleAudioEngine::preloadEffect(const char* filePath)
{
    impl()->preloadEffect(fullPath(filePath));
}

void SimpleAudioEngine::unloadEffect(const char* filePath)
{
    impl()->unloadEffect(fullPath(filePath));
}

} // namespace sound
