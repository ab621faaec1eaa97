/*
 * Keeps one process-wide audio manager behind a recursive mutex, alongside file-static mode, state
 * and initialiser-thread variables, and builds it on the caller's thread or on a spawned one. The
 * manager derives the session category and the music permission from its mode. It owns an effects
 * engine and two long-audio channels, the first of which carries background music, and passes mute
 * and enable on to all of them. An interruption detaches the current OpenAL context, and
 * resumption reactivates the session and restores a context. The optional resign handling stops
 * the channels and can replay them from their saved times.
 */
#include "engine/audio/CDAudioManager.h"

#include "engine/audio/CDSoundEngine.h"
#include "engine/audio/OpenALContext.h"
#include "host/runtime/NotificationCenter.h"

#include <AL/al.h>
#include <AL/alc.h>

#include <chrono>
#include <cstdlib>

namespace sound {

namespace {

// Recursive because initAsynchronously calls configure while it already holds the lock.
std::recursive_mutex s_managerMutex;
CDAudioManager* s_sharedManager = nullptr;
tAudioManagerMode s_configuredMode = kAMM_FxPlusMusicIfNoOtherAudio;
bool s_configured = false;
tAudioManagerState s_managerState = kAMStateUninitialised;
std::thread s_asynchInitialiser;
// Keeps the exit handler to a single registration even when the manager is ended and made again.
bool s_endAtExit = false;

void endAtExit()
{
    CDAudioManager::end();
}

} // namespace

CDAudioManager* CDAudioManager::sharedManager()
{
    bool created = false;
    CDAudioManager* manager = nullptr;
    {
        std::lock_guard<std::recursive_mutex> lock(s_managerMutex);
        if (!s_sharedManager) {
            // Without an earlier configure, the default is the music-if-no-other-audio mode.
            const tAudioManagerMode mode = s_configured ? s_configuredMode : kAMM_FxPlusMusicIfNoOtherAudio;
            auto* made = new CDAudioManager();
            made->init(mode);
            s_sharedManager = made;
            // The state goes straight to initialised, whether or not initAsynchronously had marked
            // it as initialising.
            s_managerState = kAMStateInitialised;
            created = true;
            // Long-audio threads must be gone before OpenAL tears itself down.
            if (!s_endAtExit) {
                s_endAtExit = true;
                std::atexit(endAtExit);
            }
        }
        manager = s_sharedManager;
    }
    if (created) {
        // Posted after the lock is released, so observers run without holding the manager mutex.
        host::NotificationCenter::defaultCenter().post(kCDN_AudioManagerInitialised);
    }
    return manager;
}

CDAudioManager* CDAudioManager::existingManager()
{
    std::lock_guard<std::recursive_mutex> lock(s_managerMutex);
    return s_sharedManager;
}

tAudioManagerState CDAudioManager::sharedManagerState()
{
    std::lock_guard<std::recursive_mutex> lock(s_managerMutex);
    return s_managerState;
}

void CDAudioManager::configure(tAudioManagerMode mode)
{
    std::lock_guard<std::recursive_mutex> lock(s_managerMutex);
    s_configuredMode = mode;
    s_configured = true;
}

void CDAudioManager::initAsynchronously(tAudioManagerMode mode)
{
    std::lock_guard<std::recursive_mutex> lock(s_managerMutex);
    // If a manager is already built or being made, nothing happens, and the mode is not stored
    // either.
    if (s_managerState != kAMStateUninitialised) {
        return;
    }
    s_managerState = kAMStateInitialising;
    configure(mode);
    // Assigning a new thread over a joinable one would terminate the program, so an earlier
    // initialiser thread is joined first.
    if (s_asynchInitialiser.joinable()) {
        s_asynchInitialiser.join();
    }
    s_asynchInitialiser = std::thread([] { sharedManager(); });
}

void CDAudioManager::end()
{
    // The initialiser takes the lock itself: wait for it first.
    std::thread initialiser;
    {
        std::lock_guard<std::recursive_mutex> lock(s_managerMutex);
        // Swapped out under the lock and joined outside it, because the initialiser needs the lock
        // in order to finish.
        initialiser.swap(s_asynchInitialiser);
    }
    if (initialiser.joinable()) {
        initialiser.join();
    }
    CDAudioManager* manager = nullptr;
    {
        std::lock_guard<std::recursive_mutex> lock(s_managerMutex);
        manager = s_sharedManager;
        s_sharedManager = nullptr;
        // Reset to uninitialised so that initAsynchronously can run again.
        s_managerState = kAMStateUninitialised;
    }
    if (manager) {
        // This release balances the new in sharedManager.
        manager->release();
    }
}

bool CDAudioManager::init(tAudioManagerMode mode)
{
    host::AudioSession::sharedInstance().setDelegate(this);
    _mode = mode;
    _backgroundMusicCompletionListener = nullptr;
    _isObservingAppEvents = false;
    _mute = false;
    _resigned = false;
    _interrupted = false;
    _audioSessionActive = false;
    _enabled = true;
    // The category is set before any sound exists.
    setMode(mode);

    // Made with new, not autoreleased: this may run on the initialiser's thread.
    _soundEngine = new CDSoundEngine();
    _soundEngine->init();

    // Makes two channels, 0 and 1; only channel 0 is flagged as background music.
    for (int channel = 0; channel < 2; ++channel) {
        auto* source = new CDLongAudioSource();
        source->setBackgroundMusic(channel == kASC_Left);
        _audioSourceChannels.push_back(source);
    }
    // Not retained again: this pointer borrows channel 0's reference, which is released with the
    // channels.
    _backgroundMusic = _audioSourceChannels[kASC_Left];
    // Only the music channel has this manager as its delegate, so only that channel's completion
    // reaches cdAudioSourceDidFinishPlaying.
    _backgroundMusic->setDelegate(this);

    host::NotificationCenter::defaultCenter().addObserver(
        this, kCDN_BadAlContext, [this](const host::Notification&) { badAlContextHandler(); });
    return true;
}

CDAudioManager::~CDAudioManager()
{
    // Removed first so that none of the observer lambdas, which capture this, can run during
    // teardown.
    host::NotificationCenter::defaultCenter().removeObserver(this);
    if (_backgroundMusic) {
        // The music is stopped before the engine and the channels are released.
        _backgroundMusic->stop();
    }
    if (_soundEngine) {
        _soundEngine->release();
        _soundEngine = nullptr;
    }
    audioSessionSetActive(false);
    for (CDLongAudioSource* source : _audioSourceChannels) {
        source->release();
    }
    _audioSourceChannels.clear();
    _backgroundMusic = nullptr;
    host::AudioSession& session = host::AudioSession::sharedInstance();
    // Cleared only while it is still this manager, so a delegate set by a newer manager stays in
    // place.
    if (session.delegate() == this) {
        session.setDelegate(nullptr);
    }
}

// --- session ------------------------------------------------------------------------

void CDAudioManager::setMode(tAudioManagerMode mode)
{
    _mode = mode;
    // Each mode sets a category and whether background music may play. The category is applied at
    // the end even when it has not changed.
    switch (mode) {
    case kAMM_FxOnly:
        _audioSessionCategory = host::AudioSession::CategoryAmbient;
        _willPlayBackgroundMusic = false;
        break;
    case kAMM_FxPlusMusic:
        _audioSessionCategory = host::AudioSession::CategorySoloAmbient;
        _willPlayBackgroundMusic = true;
        break;
    case kAMM_MediaPlayback:
        _audioSessionCategory = host::AudioSession::CategoryPlayback;
        _willPlayBackgroundMusic = true;
        break;
    case kAMM_PlayAndRecord:
        _audioSessionCategory = host::AudioSession::CategoryPlayAndRecord;
        _willPlayBackgroundMusic = true;
        break;
    case kAMM_FxPlusMusicIfNoOtherAudio:
    default:
        // Checked on every setMode call, so mode 2 can choose ambient with no music now and solo
        // ambient with music later.
        if (isOtherAudioPlaying()) {
            _audioSessionCategory = host::AudioSession::CategoryAmbient;
            _willPlayBackgroundMusic = false;
        } else {
            _audioSessionCategory = host::AudioSession::CategorySoloAmbient;
            _willPlayBackgroundMusic = true;
        }
        break;
    }
    audioSessionSetCategory(_audioSessionCategory);
}

bool CDAudioManager::audioSessionSetCategory(const std::string& category)
{
    return host::AudioSession::sharedInstance().setCategory(category);
}

bool CDAudioManager::audioSessionSetActive(bool active)
{
    // The cached flag changes only when the session accepts the change.
    if (host::AudioSession::sharedInstance().setActive(active)) {
        _audioSessionActive = active;
        return true;
    }
    return false;
}

bool CDAudioManager::isOtherAudioPlaying() const
{
    return host::AudioSession::sharedInstance().isOtherAudioPlaying();
}

bool CDAudioManager::isDeviceMuted() const
{
    // An empty route string counts as muted.
    return host::AudioSession::sharedInstance().audioRoute().empty();
}

// --- interruptions ------------------------------------------------------------------

void CDAudioManager::audioSessionInterrupted()
{
    // Repeated interruption callbacks do nothing until a resumption clears the flag.
    if (_interrupted) {
        return;
    }
    _interrupted = true;
    audioSessionSetActive(false);
    if (alcGetCurrentContext()) {
        alcMakeContextCurrent(nullptr);
        // alGetError reads and clears the pending OpenAL error, so the detach leaves no stale
        // error behind.
        alGetError();
    }
}

void CDAudioManager::audioSessionResumed()
{
    if (!_interrupted) {
        return;
    }
    _interrupted = false;
    bool active = audioSessionSetActive(true);
    // One attempt plus up to ten retries half a second apart, which can block the calling thread
    // for about five seconds.
    for (int attempt = 0; !active && attempt < kActivationRetries; ++attempt) {
        std::this_thread::sleep_for(std::chrono::duration<double>(kActivationRetryDelay));
        active = audioSessionSetActive(true);
    }
    // Effects play again even when the session could not be activated.
    if (!alcGetCurrentContext()) {
        // The sound engine's context comes first; the shared OpenALContext one is used when there
        // is no engine or the engine has no context.
        ALCcontext* context = _soundEngine ? _soundEngine->openALContext() : nullptr;
        alcMakeContextCurrent(context ? context : e2d::OpenALContext::context());
        alGetError();
    }
}

void CDAudioManager::badAlContextHandler()
{
    // Acts only when an interruption never got its resumption and no context is current;
    // audioSessionResumed then clears the flag.
    if (_interrupted && !alcGetCurrentContext()) {
        audioSessionResumed();
    }
}

// --- channels and background music ----------------------------------------------------

CDLongAudioSource* CDAudioManager::audioSourceForChannel(int channel) const
{
    // Any channel other than 0 or 1, such as -1 or 2, gives null.
    if (channel < 0 || channel >= static_cast<int>(_audioSourceChannels.size())) {
        return nullptr;
    }
    return _audioSourceChannels[channel];
}

CDLongAudioSource* CDAudioManager::audioSourceLoad(const std::string& filePath, int channel)
{
    CDLongAudioSource* source = audioSourceForChannel(channel);
    // For a bad channel, null is returned and nothing is loaded.
    if (source) {
        source->load(filePath);
    }
    return source;
}

void CDAudioManager::preloadBackgroundMusic(const std::string& filePath)
{
    _backgroundMusic->load(filePath);
}

void CDAudioManager::playBackgroundMusic(const std::string& filePath, bool loop)
{
    // The file is loaded even when music may not play, so the channel still holds it.
    _backgroundMusic->load(filePath);
    // A looping request stores -1 and a single play stores 0.
    _backgroundMusic->setNumberOfLoops(loop ? -1 : 0);
    if (_willPlayBackgroundMusic && !_mute) {
        _backgroundMusic->play();
    }
}

void CDAudioManager::stopBackgroundMusic()
{
    _backgroundMusic->stop();
}

void CDAudioManager::pauseBackgroundMusic()
{
    _backgroundMusic->pause();
}

void CDAudioManager::resumeBackgroundMusic()
{
    // Only a paused track resumes; a stopped track stays silent.
    if (_willPlayBackgroundMusic && !_mute && _backgroundMusic->paused()) {
        _backgroundMusic->resume();
    }
}

void CDAudioManager::rewindBackgroundMusic()
{
    _backgroundMusic->rewind();
}

bool CDAudioManager::isBackgroundMusicPlaying() const
{
    return _backgroundMusic->isPlaying();
}

void CDAudioManager::cdAudioSourceDidFinishPlaying(CDLongAudioSource* audioSource)
{
    // When no listener has been set, the empty function is skipped.
    if (_backgroundMusicCompletionListener) {
        _backgroundMusicCompletionListener();
    }
}

void CDAudioManager::setBackgroundMusicCompletionListener(std::function<void()> listener)
{
    _backgroundMusicCompletionListener = std::move(listener);
}

void CDAudioManager::setMute(bool muteValue)
{
    // An unchanged value returns early, so the engine and the channels are not touched again.
    if (muteValue == _mute) {
        return;
    }
    _mute = muteValue;
    _soundEngine->setMute(muteValue);
    for (CDLongAudioSource* source : _audioSourceChannels) {
        source->setMute(muteValue);
    }
}

void CDAudioManager::setEnabled(bool enabledValue)
{
    if (enabledValue == _enabled) {
        return;
    }
    _enabled = enabledValue;
    _soundEngine->setEnabled(enabledValue);
    for (CDLongAudioSource* source : _audioSourceChannels) {
        source->setEnabled(enabledValue);
    }
}

// --- resigning ----------------------------------------------------------------------

void CDAudioManager::setResignBehavior(tAudioManagerResignBehavior resignBehavior, bool autoHandle)
{
    // Observers are added at most once. A later call with autoHandle false leaves them registered
    // and changes only the behaviour.
    if (!_isObservingAppEvents && autoHandle) {
        host::NotificationCenter& center = host::NotificationCenter::defaultCenter();
        center.addObserver(this, kApplicationWillResignActiveNotification,
                           [this](const host::Notification&) { applicationWillResignActive(); });
        center.addObserver(this, kApplicationDidBecomeActiveNotification,
                           [this](const host::Notification&) { applicationDidBecomeActive(); });
        // On termination, only the background music is stopped.
        center.addObserver(this, kApplicationWillTerminateNotification,
                           [this](const host::Notification&) { stopBackgroundMusic(); });
        _isObservingAppEvents = true;
    }
    _resignBehavior = resignBehavior;
}

void CDAudioManager::applicationWillResignActive()
{
    _resigned = true;
    // The category drops to ambient whatever the behaviour.
    audioSessionSetCategory(host::AudioSession::CategoryAmbient);
    switch (_resignBehavior) {
    case kAMRBStop:
        for (CDLongAudioSource* source : _audioSourceChannels) {
            source->stop();
        }
        break;
    case kAMRBStopPlay:
        for (CDLongAudioSource* source : _audioSourceChannels) {
            if (source->isPlaying()) {
                // For example, a channel playing at 12.0 s is marked and saves 12.0, and is then
                // stopped with the rest.
                source->systemPaused = true;
                source->systemPauseLocation = source->audioSourcePlayer()->getCurrentTime();
            } else {
                source->systemPaused = false;
            }
            source->stop();
        }
        break;
    // For kAMRBDoNothing, only the category and the resigned flag change.
    default:
        break;
    }
}

void CDAudioManager::applicationDidBecomeActive()
{
    // Without an earlier resign nothing happens, so the mode is re-derived only on a real return.
    if (!_resigned) {
        return;
    }
    _resigned = false;
    // Re-derives the category and the music permission. In mode 2, if other audio is now playing,
    // music is not allowed and the marked channels stay stopped and marked.
    setMode(_mode);
    if (_resignBehavior == kAMRBStopPlay && _willPlayBackgroundMusic) {
        for (CDLongAudioSource* source : _audioSourceChannels) {
            if (!source->systemPaused) {
                continue;
            }
            // The channel was stopped on resigning: it plays on from where it was.
            if (source->audioSourcePlayer()) {
                // The 12.0 s saved on resigning is put back before playing.
                source->audioSourcePlayer()->setCurrentTime(source->systemPauseLocation);
            }
            source->play();
            source->systemPaused = false;
        }
    }
}

} // namespace sound
