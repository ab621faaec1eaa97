/*
 * Loads a batch of sound files into the sound engine's buffers away from the main thread. The
 * constructor copies each request's sound id and path into plain pairs. main then walks those
 * pairs in order, asking the engine to load each buffer and raising the engine's progress after
 * each one. It ends by setting progress to 1.0 and posting the completion notification.
 */
#include "engine/audio/CDAsynchBufferLoader.h"

#include "engine/audio/CDSoundEngine.h"
#include "host/runtime/NotificationCenter.h"

namespace sound {

CDBufferLoadRequest* CDBufferLoadRequest::create(int soundId, const std::string& filePath)
{
    auto* request = new CDBufferLoadRequest(soundId, filePath);
    request->autorelease();
    return request;
}

CDAsynchBufferLoader::CDAsynchBufferLoader(const std::vector<CDBufferLoadRequest*>& loadRequests,
                                           CDSoundEngine* soundEngine)
    : _soundEngine(soundEngine)
{
    for (const CDBufferLoadRequest* request : loadRequests) {
        if (request) {
            // Null requests are skipped, so the progress step counts only the real ones.
            _loadRequests.emplace_back(request->soundId(), request->filePath());
        }
    }
}

void CDAsynchBufferLoader::main()
{
    _soundEngine->setAsynchLoadProgress(0.0f);
    if (!_loadRequests.empty()) {
        // With four requests the step is 0.25, giving 0.25, 0.5, 0.75 and about 1.0.
        const float increment = 1.0f / static_cast<float>(_loadRequests.size());
        for (const auto& request : _loadRequests) {
            // An early return here skips both the final 1.0 and the notification.
            if (_soundEngine->asynchLoadsStopping()) {
                return; // the engine is going: no one waits for the rest
            }
            // A file that fails leaves its buffer marked failed; nothing else is said.
            _soundEngine->loadBuffer(request.first, request.second);
            _soundEngine->setAsynchLoadProgress(_soundEngine->asynchLoadProgress() + increment);
        }
    }
    // Set outright so that rounding in the summed steps cannot leave progress just under 1. An
    // empty list reaches here at once and still posts.
    _soundEngine->setAsynchLoadProgress(1.0f);
    host::NotificationCenter::defaultCenter().post(kCDN_AsynchLoadComplete);
}

} // namespace sound
