#include "host/video/MovieDecoder.h"

#include "host/device/URLOpener.h"
#include "host/video/MovieDownload.h"
#include "host/video/MovieMemoryCheck.h"
#include "host/video/MovieSound.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace host {
namespace video {

namespace {

// How often a resting thread looks whether the sound has played a buffer.
constexpr auto kRestPeriod = std::chrono::milliseconds(10);
// How long destruction waits for the thread.
constexpr auto kJoinWait = std::chrono::seconds(3);
// Sound decoded but not yet queued may reach this many seconds (the
// picture stream lags behind) before the thread rests.
constexpr double kMostPendingSound = 4.0;
// A picture counts as due this early (the clock adds up in steps).
constexpr double kDueSlack = 0.002;
// Pictures that may wait beyond the queue's bound while the sound needs
// the thread to read on (fewer when they are large).
constexpr size_t kExtraPictures = 2;
// The thread's niceness (the decoder's own threads, started from it, take
// it too). It works ahead of the frames, its queue and the sound's buffers
// cover a few frames of lag; the frame's drawing does not wait well: a
// software rasteriser's threads all have to finish before the frame ends,
// and one of them put off by a decoding thread holds the frame up.
constexpr int kThreadNiceness = 10;

} // namespace

struct MovieDecoder::State {
    mutable std::mutex mutex;
    std::condition_variable wake;         // the thread: work or cancel
    mutable std::condition_variable rest; // waiters: the thread rests or ends
    std::atomic<bool> cancel{false};
    bool threadDone = false;

    Status status = Status::Opening;
    std::string failure;
    MovieInfo info;
    std::unique_ptr<MovieSound> sound;

    std::deque<MovieFrame> pictures;
    size_t mostPictures = kQueuedPictures;
    size_t extraPictures = kExtraPictures;
    bool ended = false;
    bool resting = false;
    bool seekRequested = false;
    double seekTarget = 0;
    double decodedUntil = 0;

    std::vector<int16_t> pendingSound; // decoded, waiting for a free buffer
    double pendingPts = 0;

    int64_t pendingFrames() const
    {
        return info.channels ? static_cast<int64_t>(pendingSound.size()) / info.channels : 0;
    }

    // Moves decoded sound into the source's free buffers.
    void feedSoundLocked()
    {
        if (!sound) {
            pendingSound.clear();
            return;
        }
        const int64_t chunk = sound->framesPerBuffer();
        while ((pendingFrames() >= chunk || (ended && pendingFrames() > 0)) && sound->hasRoom()) {
            const int64_t frames = std::min(pendingFrames(), chunk);
            sound->queue(pendingSound.data(), frames, pendingPts);
            pendingSound.erase(pendingSound.begin(), pendingSound.begin() + frames * info.channels);
            pendingPts += static_cast<double>(frames) / info.sampleRate;
        }
    }

    // Whether the thread should decode on.
    bool wantsMoreLocked()
    {
        if (ended) {
            return false;
        }
        const bool picturesWanted = info.hasVideo && pictures.size() < mostPictures;
        bool soundWanted = false;
        if (sound) {
            soundWanted = pendingFrames() < sound->framesPerBuffer() && sound->hasRoom();
        } else {
            soundWanted = !info.hasVideo && info.hasAudio; // nothing to wait for
        }
        const bool roomForSound =
            static_cast<double>(pendingFrames()) < kMostPendingSound * std::max(info.sampleRate, 1);
        return (picturesWanted || soundWanted) && roomForSound;
    }

    void takeSoundLocked(MovieSamples& samples)
    {
        decodedUntil = std::max(decodedUntil, samples.pts + static_cast<double>(samples.frames()) / info.sampleRate);
        if (!sound) {
            return;
        }
        if (pendingSound.empty()) {
            pendingPts = samples.pts;
        }
        pendingSound.insert(pendingSound.end(), samples.samples.begin(), samples.samples.end());
    }

    void takePictureLocked(MovieFrame& picture)
    {
        decodedUntil = std::max(decodedUntil, picture.end());
        if (pictures.empty()) {
            // Large pictures wait fewer at a time.
            const size_t bytes = static_cast<size_t>(picture.stride()) * static_cast<size_t>(picture.height());
            const size_t fit = kQueuedPictureBytes / std::max<size_t>(bytes, 1);
            mostPictures = std::clamp<size_t>(fit, 1, kQueuedPictures);
            extraPictures = std::clamp<size_t>(fit, 1, kExtraPictures);
        }
        // The sound may keep the thread reading while the queue is full; past
        // the extra pictures (the sound lies far ahead in the file) a picture
        // is passed over.
        if (pictures.size() < mostPictures + extraPictures) {
            pictures.push_back(std::move(picture));
            rest.notify_all();
        }
    }

    void failLocked(const std::string& why)
    {
        status = Status::Failed;
        failure = why;
        resting = true;
        rest.notify_all();
    }
};

MovieDecoder::MovieDecoder(const std::string& source, bool withSound) : _state(std::make_shared<State>())
{
    // On this thread, whose priority the checks keep (the decoding thread's is lower).
    startMovieChecks();
    std::thread(&MovieDecoder::run, _state, source, withSound).detach();
}

MovieDecoder::~MovieDecoder()
{
    std::unique_lock<std::mutex> lock(_state->mutex);
    _state->cancel = true;
    _state->wake.notify_all();
    // The thread holds the state too: one held up past the wait keeps it.
    if (_state->rest.wait_for(lock, kJoinWait, [this] { return _state->threadDone; })) {
        // The sound's source goes now, on this thread, rather than whenever
        // the thread lets go of the state.
        std::unique_ptr<MovieSound> sound = std::move(_state->sound);
        lock.unlock();
        sound.reset();
    }
}

void MovieDecoder::run(std::shared_ptr<State> state, std::string source, bool withSound)
{
    // Where it cannot be set, the thread runs as it is.
    setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), kThreadNiceness);
    std::string why;
    std::vector<uint8_t> fetched; // a URL's movie; outlives the file read from it
    std::unique_ptr<MovieFile> file;
    if (urls::isWebURL(source)) {
        if (downloadMovie(source, &fetched, &why, &state->cancel)) {
            file = MovieFile::openMemory(fetched.data(), fetched.size(), &why, &state->cancel);
        }
    } else {
        file = MovieFile::openFile(source, &why, &state->cancel);
    }
    std::unique_lock<std::mutex> lock(state->mutex);
    if (!file) {
        state->failLocked(why);
    } else {
        state->info = file->info();
        lock.unlock();
        std::unique_ptr<MovieSound> sound;
        if (withSound && state->info.hasAudio) {
            sound = MovieSound::create(state->info.sampleRate, state->info.channels);
        }
        lock.lock();
        state->sound = std::move(sound);
        state->status = Status::Ready;
        state->rest.notify_all();
    }

    MovieFrame picture;
    MovieSamples samples;
    while (file && !state->cancel) {
        if (state->seekRequested) {
            const double target = state->seekTarget;
            state->seekRequested = false;
            state->pendingSound.clear();
            lock.unlock();
            const bool went = file->seek(target, &why);
            lock.lock();
            if (!went) {
                state->failLocked(why);
                break;
            }
            continue;
        }
        state->feedSoundLocked();
        if (!state->wantsMoreLocked()) {
            state->resting = true;
            state->rest.notify_all();
            state->wake.wait_for(lock, kRestPeriod);
            continue;
        }
        state->resting = false;
        lock.unlock();
        const MovieFile::Step step = file->step(&picture, &samples, &why);
        lock.lock();
        if (state->seekRequested || state->cancel) {
            continue; // what was decoded belongs to the old place
        }
        if (step == MovieFile::Step::Picture) {
            state->takePictureLocked(picture);
        } else if (step == MovieFile::Step::Sound) {
            state->takeSoundLocked(samples);
        } else if (step == MovieFile::Step::End) {
            state->ended = true;
            state->rest.notify_all();
        } else {
            state->failLocked(why);
            break;
        }
    }
    if (lock.owns_lock()) {
        lock.unlock();
    }
    // The file closes here, off the main thread.
    file.reset();
    lock.lock();
    state->threadDone = true;
    state->resting = true;
    state->rest.notify_all();
}

MovieDecoder::Status MovieDecoder::status() const
{
    std::lock_guard<std::mutex> lock(_state->mutex);
    return _state->status;
}

std::string MovieDecoder::failure() const
{
    std::lock_guard<std::mutex> lock(_state->mutex);
    return _state->failure;
}

MovieInfo MovieDecoder::info() const
{
    std::lock_guard<std::mutex> lock(_state->mutex);
    return _state->info;
}

MovieSound* MovieDecoder::sound() const
{
    std::lock_guard<std::mutex> lock(_state->mutex);
    return _state->sound.get();
}

MovieFrame MovieDecoder::takeDue(double clock)
{
    std::lock_guard<std::mutex> lock(_state->mutex);
    MovieFrame due;
    std::deque<MovieFrame>& pictures = _state->pictures;
    while (!pictures.empty() && pictures.front().pts() <= clock + kDueSlack) {
        due = std::move(pictures.front());
        pictures.pop_front();
    }
    if (!due.empty()) {
        _state->resting = _state->ended; // room again
        _state->wake.notify_all();
    }
    return due;
}

bool MovieDecoder::hasPictures() const
{
    std::lock_guard<std::mutex> lock(_state->mutex);
    return !_state->pictures.empty();
}

bool MovieDecoder::finished() const
{
    std::lock_guard<std::mutex> lock(_state->mutex);
    return _state->ended && _state->pictures.empty();
}

double MovieDecoder::decodedUntil() const
{
    std::lock_guard<std::mutex> lock(_state->mutex);
    return _state->decodedUntil;
}

void MovieDecoder::seek(double seconds)
{
    std::lock_guard<std::mutex> lock(_state->mutex);
    if (_state->status == Status::Failed) {
        return;
    }
    _state->seekRequested = true;
    _state->seekTarget = seconds;
    _state->pictures.clear();
    _state->ended = false;
    _state->resting = false;
    _state->decodedUntil = seconds;
    if (_state->sound) {
        _state->sound->flush(seconds);
    }
    _state->wake.notify_all();
}

bool MovieDecoder::waitUntilIdle(double seconds) const
{
    std::unique_lock<std::mutex> lock(_state->mutex);
    return _state->rest.wait_for(lock, std::chrono::duration<double>(seconds), [this] {
        return (_state->resting && !_state->seekRequested && _state->status != Status::Opening) ||
               _state->status == Status::Failed;
    });
}

bool MovieDecoder::waitForPicture(double seconds) const
{
    std::unique_lock<std::mutex> lock(_state->mutex);
    return _state->rest.wait_for(lock, std::chrono::duration<double>(seconds), [this] {
        return (!_state->pictures.empty() && !_state->seekRequested) || _state->ended ||
               _state->status == Status::Failed;
    });
}

} // namespace video
} // namespace host

