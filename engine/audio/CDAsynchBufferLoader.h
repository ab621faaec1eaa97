#pragma once
// Asynchronous buffer loading for CDSoundEngine: a request names a file and
// the sound id to load it into; a loader takes a list of requests and loads
// them in order on its own thread, moving the engine's progress from 0 to 1,
// then posts kCDN_AsynchLoadComplete (from that thread).
//
// Requests are reference-counted and main thread only; the loader copies
// what it needs from them when it is made, so its thread touches no Ref.
// The engine owns its loaders and joins their threads before it goes.

#include "engine/core/Ref.h"

#include <string>
#include <utility>
#include <vector>

namespace sound {

class CDSoundEngine;

class CDBufferLoadRequest : public e2d::Ref {
public:
    // Autoreleased.
    static CDBufferLoadRequest* create(int soundId, const std::string& filePath);

    const std::string& filePath() const { return _filePath; }
    int soundId() const { return _soundId; }

private:
    CDBufferLoadRequest(int soundId, const std::string& filePath) : _filePath(filePath), _soundId(soundId) {}

    std::string _filePath;
    int _soundId;
};

class CDAsynchBufferLoader {
public:
    CDAsynchBufferLoader(const std::vector<CDBufferLoadRequest*>& loadRequests, CDSoundEngine* soundEngine);

    // The loader's work, run on its thread: each request in order, progress
    // raised by 1 / count after each, then 1.0 and the notification.
    void main();

private:
    std::vector<std::pair<int, std::string>> _loadRequests; // sound id, path
    CDSoundEngine* _soundEngine;                            // owns the loader
};

} // namespace sound
