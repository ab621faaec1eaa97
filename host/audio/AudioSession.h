#pragma once
// AudioSession: the stand-in for the platform's shared audio session. It
// records the category and whether the session is active, answers that no
// other application plays audio and that the output route is "Speaker"
// (both settable), and lets tests interrupt the session the way a phone call
// would: beginInterruption() tells the interruption listeners (the long-audio
// players, which pause as the platform pauses them) and then the delegate;
// endInterruption() tells the delegate first (it reactivates the session)
// and then the listeners.
//
// One instance per process. Any thread (state guarded by a mutex; the
// delegate and the listeners are called without it held, on the calling
// thread).

#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace host {

// The session's delegate: told when an interruption begins and ends.
class AudioSessionDelegate {
public:
    virtual void beginInterruption() = 0;
    virtual void endInterruption() = 0;

protected:
    ~AudioSessionDelegate() = default;
};

class AudioSession {
public:
    // The session categories.
    static const char* const CategoryAmbient;
    static const char* const CategorySoloAmbient;
    static const char* const CategoryPlayback;
    static const char* const CategoryPlayAndRecord;

    // Called with true when an interruption begins, false when it ends.
    using InterruptionListener = std::function<void(bool began)>;

    static AudioSession& sharedInstance();

    // Not owned; null removes it.
    void setDelegate(AudioSessionDelegate* delegate);
    AudioSessionDelegate* delegate() const;

    // Records the category; always succeeds.
    bool setCategory(const std::string& category);
    std::string category() const;
    // Activates or deactivates the session; false (state unchanged) while
    // failures set with failNextActivations remain for an activation.
    bool setActive(bool active);
    bool isActive() const;

    bool isOtherAudioPlaying() const;
    // The output route's name; empty means no route.
    std::string audioRoute() const;

    // `key` identifies the registration (not dereferenced).
    void addInterruptionListener(const void* key, InterruptionListener listener);
    void removeInterruptionListener(const void* key);

    // --- test controls ----------------------------------------------------------
    void setOtherAudioPlaying(bool playing);
    void setAudioRoute(const std::string& route);
    // The next `count` activations fail.
    void failNextActivations(int count);
    // Activations asked for since the last reset (failed ones included).
    int activationAttempts() const;
    void beginInterruption();
    void endInterruption();
    // Back to the state at start: no category, inactive, no other audio,
    // route "Speaker", no pending failures; delegate and listeners stay.
    void reset();

private:
    AudioSession() = default;
    // A copy of the listeners and the delegate: they are called unlocked.
    std::vector<std::pair<const void*, InterruptionListener>> interruptionReceivers(
        AudioSessionDelegate** delegate) const;

    mutable std::mutex _mutex;
    AudioSessionDelegate* _delegate = nullptr;
    std::string _category;
    bool _active = false;
    bool _otherAudioPlaying = false;
    std::string _route = "Speaker";
    int _failActivations = 0;
    int _activationAttempts = 0;
    std::vector<std::pair<const void*, InterruptionListener>> _listeners;
};

} // namespace host
