/*
 * Each accessor and setter takes the one mutex, so the session's state can be read and changed
 * from any thread. Interruptions copy the listeners and the delegate under the lock through
 * interruptionReceivers and then call them without it, so a listener or the delegate may call back
 * into the session (reactivate it, add or remove a listener) without deadlocking. Activation
 * failures are a countdown that only activating calls use up, and each activating call adds to
 * activationAttempts.
 */
#include "host/audio/AudioSession.h"

#include <algorithm>

namespace host {

const char* const AudioSession::CategoryAmbient = "AVAudioSessionCategoryAmbient";
const char* const AudioSession::CategorySoloAmbient = "AVAudioSessionCategorySoloAmbient";
const char* const AudioSession::CategoryPlayback = "AVAudioSessionCategoryPlayback";
const char* const AudioSession::CategoryPlayAndRecord = "AVAudioSessionCategoryPlayAndRecord";

AudioSession& AudioSession::sharedInstance()
{
    // A function-local static: built once, on first use, and the language makes that first
    // construction thread-safe.
    static AudioSession session;
    return session;
}

void AudioSession::setDelegate(AudioSessionDelegate* delegate)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _delegate = delegate;
}

AudioSessionDelegate* AudioSession::delegate() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _delegate;
}

bool AudioSession::setCategory(const std::string& category)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _category = category;
    return true;
}

std::string AudioSession::category() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _category;
}

bool AudioSession::setActive(bool active)
{
    std::lock_guard<std::mutex> lock(_mutex);
    // Only activation counts as an attempt and uses up a pending failure; deactivating always
    // succeeds. Example: after failNextActivations(2), three setActive(true) calls return false,
    // false, true, and activationAttempts() is 3.
    if (active) {
        ++_activationAttempts;
        if (_failActivations > 0) {
            --_failActivations;
            return false;
        }
    }
    _active = active;
    return true;
}

bool AudioSession::isActive() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _active;
}

bool AudioSession::isOtherAudioPlaying() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _otherAudioPlaying;
}

std::string AudioSession::audioRoute() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _route;
}

void AudioSession::addInterruptionListener(const void* key, InterruptionListener listener)
{
    std::lock_guard<std::mutex> lock(_mutex);
    // A key may be added more than once; removeInterruptionListener with that key drops every
    // entry with it.
    _listeners.emplace_back(key, std::move(listener));
}

void AudioSession::removeInterruptionListener(const void* key)
{
    std::lock_guard<std::mutex> lock(_mutex);
    // Erase-remove: remove_if moves the kept entries forward in their order, and erase cuts off
    // the tail.
    _listeners.erase(std::remove_if(_listeners.begin(), _listeners.end(),
                                    [key](const auto& entry) { return entry.first == key; }),
                     _listeners.end());
}

void AudioSession::setOtherAudioPlaying(bool playing)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _otherAudioPlaying = playing;
}

void AudioSession::setAudioRoute(const std::string& route)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _route = route;
}

void AudioSession::failNextActivations(int count)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _failActivations = count;
}

int AudioSession::activationAttempts() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _activationAttempts;
}

std::vector<std::pair<const void*, AudioSession::InterruptionListener>> AudioSession::interruptionReceivers(
    AudioSessionDelegate** delegate) const
{
    std::lock_guard<std::mutex> lock(_mutex);
    *delegate = _delegate;
    // Returned by value, so callers loop over this copy after the lock is released, and changes
    // made from inside a callback do not touch it.
    return _listeners;
}

void AudioSession::beginInterruption()
{
    AudioSessionDelegate* delegate = nullptr;
    const auto listeners = interruptionReceivers(&delegate);
    // On a begin the listeners are told before the delegate; endInterruption does the reverse.
    for (const auto& entry : listeners) {
        entry.second(true);
    }
    if (delegate) {
        delegate->beginInterruption();
    }
}

void AudioSession::endInterruption()
{
    AudioSessionDelegate* delegate = nullptr;
    const auto listeners = interruptionReceivers(&delegate);
    if (delegate) {
        delegate->endInterruption();
    }
    for (const auto& entry : listeners) {
        entry.second(false);
    }
}

void AudioSession::reset()
{
    std::lock_guard<std::mutex> lock(_mutex);
    _category.clear();
    _active = false;
    _otherAudioPlaying = false;
    // The same route as the member's initial value.
    _route = "Speaker";
    _failActivations = 0;
    _activationAttempts = 0;
}

} // namespace host
