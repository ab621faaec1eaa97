#pragma once
// CDBufferManager: maps effect file paths to the sound engine's sound ids.
// Ids are handed out from 0 upwards; an id released by unloading, or one
// whose file failed to load, is reused by the next new file. Owned by the
// simple audio engine. Main thread only.

#include "engine/core/Ref.h"

#include <string>
#include <unordered_map>
#include <vector>

namespace sound {

class CDSoundEngine;

class CDBufferManager : public e2d::Ref {
public:
    // Does not retain the engine. Not autoreleased.
    explicit CDBufferManager(CDSoundEngine* soundEngine);

    // The path's sound id; a path not loaded yet is loaded into a new id
    // when `create` is set. -1 when absent (create false) or when loading
    // fails (the id is then free for reuse).
    int bufferForFile(const std::string& filePath, bool create);
    // Unloads the path's sound and frees its id; nothing for an unknown path.
    void releaseBufferForFile(const std::string& filePath);

    const std::vector<int>& getFreedBuffers() const { return _freedBuffers; }

private:
    static constexpr size_t kInitialCapacity = 64;

    std::unordered_map<std::string, int> _loadedBuffers;
    std::vector<int> _freedBuffers;
    CDSoundEngine* _soundEngine; // not retained
    int _nextBufferId = 0;
};

} // namespace sound
