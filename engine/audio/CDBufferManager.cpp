/*
 * Maps sound-effect file paths to the sound engine's sound ids and asks the engine to load or
 * unload the matching buffer. bufferForFile hands out ids; releaseBufferForFile returns them to a
 * free list. Freed ids are reused in last-in, first-out order before any new id is counted up from
 * _nextBufferId.
 */
#include "engine/audio/CDBufferManager.h"

#include "engine/audio/CDSoundEngine.h"

namespace sound {

CDBufferManager::CDBufferManager(CDSoundEngine* soundEngine) : _soundEngine(soundEngine)
{
    _loadedBuffers.reserve(kInitialCapacity);
}

int CDBufferManager::bufferForFile(const std::string& filePath, bool create)
{
    auto it = _loadedBuffers.find(filePath);
    if (it != _loadedBuffers.end()) {
        return it->second;
    }
    if (!create) {
        return -1;
    }
    int soundId = 0;
    // Reusing a freed id keeps the engine's buffer table from growing. For example, after ids 0..4
    // exist and 2 is released, the next new file gets 2, not 5.
    if (!_freedBuffers.empty()) {
        soundId = _freedBuffers.back();
        _freedBuffers.pop_back();
    } else {
        soundId = _nextBufferId++;
    }
    if (_soundEngine->loadBuffer(soundId, filePath)) {
        _loadedBuffers[filePath] = soundId;
        return soundId;
    }
    // The failed id is still allocated in the engine's table, so it goes to the free list for the
    // next file.
    _freedBuffers.push_back(soundId);
    return -1;
}

void CDBufferManager::releaseBufferForFile(const std::string& filePath)
{
    const int soundId = bufferForFile(filePath, false);
    if (soundId == -1) {
        return;
    }
    _soundEngine->unloadBuffer(soundId);
    _loadedBuffers.erase(filePath);
    _freedBuffers.push_back(soundId);
}

} // namespace sound
