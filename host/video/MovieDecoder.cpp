#include "host/video/MovieDecoder.h"

#include "host/device/URLOpener.h"
#include "host/video/MovieDownload.h"
#include "host/video/MovieMemoryCheck.h"
#include "host/video/MovieSound.h"

#include <malloc.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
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
// How long the process's exit waits for the decoding threads it cancels.
constexpr auto kExitWait = std::chrono::seconds(2);
// Sound decoded but not yet queued may reach this many seconds (the
// picture stream lags behind); past it, the sound read on the way to the
// pictures is put by undecoded (MovieFile).
constexpr double kMostPendingSound = 4.0;
// A picture counts as due this early (the clock adds up in steps).
constexpr double kDueSlack = 0.002;
// Pictures that may wait beyond the queue's bound while the sound needs
// the thread to read on: small ones alone (of at most a sixth of the
// queue's bytes each).
constexpr size_t kExtraPictures = 2;
constexpr size_t kSmallPictureBytes = MovieDecoder::kQueuedPictureBytes / MovieDecoder::kQueuedPictures;
// A picture over this many bytes waits alone.
constexpr size_t kLargePictureBytes = MovieDecoder::kQueuedPictureBytes / 2;

size_t bytesOf(const MovieFrame& picture)
{
    return static_cast<size_t>(picture.stride()) * static_cast<size_t>(picture.height());
}
// Gives the memory the decoders let go back to the system. The allocator
// keeps what is freed in its arenas (glibc maps a large block of its own
// only up to a threshold, which rises to the largest such block freed: the
// decoders' picture buffers soon come from the arenas), where it stays
// mapped once the arenas are cut up; malloc_trim unmaps their free pages.
// Each decoding thread calls it as it ends, off the main thread; one that
// ends while another trims has that one trim once more, so that a burst
// of players going trims once or twice, and the last one's memory too.
void giveMemoryBack()
{
    static std::atomic<int> asked{0};
    int seen = asked.fetch_add(1) + 1;
    if (seen > 1) {
        return; // the thread trimming goes round again
    }
    for (;;) {
        malloc_trim(0);
        int expected = seen;
        if (asked.compare_exchange_strong(expected, 0)) {
            return;
        }
        seen = expected;
    }
}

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
    size_t queuedBytes = 0;    // the waiting pictures' pixels
    // A large picture taken and not yet given back (its pixels not yet in
    // the texture): while it is out, none joins the queue, so that one
    // converted large picture is alive at a time.
    size_t lentBytes = 0;
    size_t lastBytes = 0;      // the last picture decoded's
    MovieFrame held;           // decoded, waiting for room in the queue
    bool soundEnded = false;   // the file's sound is decoded to its end
    // No more sound can be read before pictures are decoded again (the
    // file's room for the picture packets it puts by is full).
    bool soundWaitsForPictures = false;
    // Only sound is left to decode, and it waits for room.
    bool picturesWaitForSound = false;
    bool ended = false;
    bool resting = false;
    bool seekRequested = false;
    double seekTarget = 0;
    int pictureWidth = 0; // the size the pictures are wanted at (0: their own)
    int pictureHeight = 0;
    bool pictureSizeKnown = true; // pictures may be decoded
    double decodedUntil = 0;

    std::vector<int16_t> pendingSound; // decoded, waiting for a free buffer
    double pendingPts = 0;

    int64_t pendingFrames() const
    {
        return info.channels ? static_cast<int64_t>(pendingSound.size()) / info.channels : 0;
    }

    // Moves decoded sound into the source's free buffers (at the sound's
    // end, and while the thread stops reading, what is left too).
    void feedSoundLocked()
    {
        if (!sound) {
            pendingSound.clear();
            return;
        }
        const int64_t chunk = sound->framesPerBuffer();
        const bool stopped = ended || soundEnded || !held.empty() || soundWaitsForPictures;
        while ((pendingFrames() >= chunk || (stopped && pendingFrames() > 0)) && sound->hasRoom()) {
            const int64_t frames = std::min(pendingFrames(), chunk);
            sound->queue(pendingSound.data(), frames, pendingPts);
            pendingSound.erase(pendingSound.begin(), pendingSound.begin() + frames * info.channels);
            pendingPts += static_cast<double>(frames) / info.sampleRate;
        }
    }

    // Whether the sound needs the thread to read on.
    bool soundWantedLocked()
    {
        if (soundEnded) {
            return false;
        }
        if (sound) {
            return pendingFrames() < sound->framesPerBuffer() && sound->hasRoom();
        }
        return !info.hasVideo && info.hasAudio; // nothing to wait for
    }

    // Whether a picture of `bytes` may join the queue: each takes its own
    // share of the queue's bytes, one over kLargePictureBytes waits alone,
    // and small ones may wait beyond the bound while the sound needs
    // reading (`extra`).
    bool fitsLocked(size_t bytes, bool extra) const
    {
        if (lentBytes > 0) {
            return false;
        }
        if (pictures.empty()) {
            return true;
        }
        if (bytes > kLargePictureBytes || queuedBytes > kLargePictureBytes) {
            return false;
        }
        size_t most = kQueuedPictures;
        size_t budget = kQueuedPictureBytes;
        if (extra && bytes <= kSmallPictureBytes) {
            most += kExtraPictures;
            budget += kExtraPictures * kSmallPictureBytes;
        }
        return pictures.size() < most && queuedBytes + bytes <= budget;
    }

    void queuePictureLocked(MovieFrame& picture)
    {
        queuedBytes += bytesOf(picture);
        pictures.push_back(std::move(picture));
        rest.notify_all();
    }

    // The held picture joins the queue when it fits.
    void moveHeldLocked()
    {
        if (!held.empty() && fitsLocked(bytesOf(held), soundWantedLocked())) {
            queuePictureLocked(held);
            held = MovieFrame();
        }
    }

    // Whether the next picture, if as large as the last, would join the
    // queue. While it would not, the thread reads on for the sound alone
    // and the file puts the picture packets by: a picture decoded then
    // would be held beside the full queue.
    bool picturesWantedLocked()
    {
        return info.hasVideo && pictureSizeKnown && fitsLocked(lastBytes, soundWantedLocked());
    }

    // Whether more decoded sound may wait.
    bool roomForSoundLocked() const
    {
        return static_cast<double>(pendingFrames()) < kMostPendingSound * std::max(info.sampleRate, 1);
    }

    // Whether the thread should decode on: not while a decoded picture
    // waits for room (it stops reading rather than pass pictures over).
    // Pictures are decoded as they are wanted, however much sound waits:
    // the sound read on the way is put by.
    bool wantsMoreLocked()
    {
        if (ended || !held.empty()) {
            return false;
        }
        return (picturesWantedLocked() && !picturesWaitForSound) ||
               (soundWantedLocked() && roomForSoundLocked() && !soundWaitsForPictures);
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
        lastBytes = bytesOf(picture);
        if (fitsLocked(lastBytes, soundWantedLocked())) {
            queuePictureLocked(picture);
        } else {
            held = std::move(picture);
        }
    }

    // A picture has left the queue, or a large one is given back: the held
    // picture may join the queue, and the thread goes on.
    void roomAgainLocked()
    {
        moveHeldLocked();
        resting = ended;
        wake.notify_all();
    }

    // Empties the queue.
    void clearPicturesLocked()
    {
        pictures.clear();
        held = MovieFrame();
        queuedBytes = 0;
    }

    void failLocked(const std::string& why)
    {
        status = Status::Failed;
        failure = why;
        resting = true;
        rest.notify_all();
    }
};

namespace {

// The decoding threads that run: at the process's exit each is cancelled,
// and the exit waits for them a short while (kExitWait). Never destroyed,
// as a thread left to end by itself may still use it.
struct RunningDecoders {
    std::mutex mutex;
    std::condition_variable gone;
    std::vector<std::weak_ptr<std::atomic<bool>>> cancels;
    int running = 0;
};

RunningDecoders& runningDecoders()
{
    static auto* running = new RunningDecoders;
    return *running;
}

void cancelDecodersAtExit()
{
    RunningDecoders& all = runningDecoders();
    std::unique_lock<std::mutex> lock(all.mutex);
    for (const auto& weak : all.cancels) {
        if (const auto cancel = weak.lock()) {
            *cancel = true;
        }
    }
    all.gone.wait_for(lock, kExitWait, [&all] { return all.running == 0; });
}

} // namespace

MovieDecoder::MovieDecoder(const std::string& source, bool withSound, bool pictureSizeFirst)
    : _state(std::make_shared<State>())
{
    _state->pictureSizeKnown = !pictureSizeFirst;
    static std::once_flag atExit;
    std::call_once(atExit, [] { std::atexit(cancelDecodersAtExit); });
    // On this thread, whose priority the checks keep (the decoding thread's is lower).
    startMovieChecks();
    {
        RunningDecoders& all = runningDecoders();
        std::lock_guard<std::mutex> lock(all.mutex);
        all.cancels.erase(std::remove_if(all.cancels.begin(), all.cancels.end(),
                                         [](const auto& weak) { return weak.expired(); }),
                          all.cancels.end());
        all.cancels.push_back(std::shared_ptr<std::atomic<bool>>(_state, &_state->cancel));
        ++all.running;
    }
    std::thread(&MovieDecoder::run, _state, source, withSound).detach();
}

MovieDecoder::~MovieDecoder()
{
    // The thread is let go, never waited for: it ends as soon as the
    // libraries let it, closes the file and releases the sound's source
    // itself. The sound is silenced now.
    std::lock_guard<std::mutex> lock(_state->mutex);
    _state->cancel = true;
    if (_state->sound) {
        _state->sound->setPlaying(false);
        _state->sound->flush(0);
    }
    _state->clearPicturesLocked();
    _state->wake.notify_all();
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
            state->soundEnded = false;
            state->soundWaitsForPictures = false;
            state->picturesWaitForSound = false;
            lock.unlock();
            const bool went = file->seek(target, &why);
            lock.lock();
            if (!went) {
                state->failLocked(why);
                break;
            }
            continue;
        }
        state->moveHeldLocked();
        state->feedSoundLocked();
        if (!state->wantsMoreLocked()) {
            state->resting = true;
            state->rest.notify_all();
            state->wake.wait_for(lock, kRestPeriod);
            continue;
        }
        state->resting = false;
        const bool picturesWanted = state->picturesWantedLocked();
        const bool soundWanted = state->roomForSoundLocked();
        const int pictureWidth = state->pictureWidth;
        const int pictureHeight = state->pictureHeight;
        lock.unlock();
        file->setPictureSize(pictureWidth, pictureHeight);
        const MovieFile::Step step = file->step(&picture, &samples, &why, picturesWanted, soundWanted);
        lock.lock();
        if (state->seekRequested || state->cancel) {
            continue; // what was decoded belongs to the old place
        }
        state->soundEnded = file->soundEnded();
        state->soundWaitsForPictures = step == MovieFile::Step::PicturesFirst;
        state->picturesWaitForSound = step == MovieFile::Step::SoundFirst;
        if (state->info.width <= 0 && file->info().width > 0) {
            // A size the container did not say, learnt from the first picture.
            state->info.width = file->info().width;
            state->info.height = file->info().height;
            state->info.aspect = file->info().aspect;
        }
        if (step == MovieFile::Step::Picture) {
            state->takePictureLocked(picture);
        } else if (step == MovieFile::Step::Sound) {
            state->takeSoundLocked(samples);
        } else if (step == MovieFile::Step::End) {
            state->ended = true;
            state->rest.notify_all();
        } else if (step == MovieFile::Step::PicturesFirst || step == MovieFile::Step::SoundFirst) {
            // It rests until a picture would join the queue, or more sound
            // may wait.
        } else {
            state->failLocked(why);
            break;
        }
    }
    if (lock.owns_lock()) {
        lock.unlock();
    }
    // The file and the sound's source close here, off the main thread,
    // and the memory the decoders held goes back to the system.
    file.reset();
    lock.lock();
    std::unique_ptr<MovieSound> sound;
    if (state->cancel) {
        sound = std::move(state->sound);
        state->clearPicturesLocked();
    }
    lock.unlock();
    sound.reset();
    giveMemoryBack();
    lock.lock();
    state->threadDone = true;
    state->resting = true;
    state->rest.notify_all();
    lock.unlock();
    RunningDecoders& all = runningDecoders();
    std::lock_guard<std::mutex> running(all.mutex);
    --all.running;
    all.gone.notify_all();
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
        _state->queuedBytes -= bytesOf(due);
    }
    if (!due.empty()) {
        const size_t bytes = bytesOf(due);
        if (bytes > kLargePictureBytes) {
            // Lent until its pixels go back; the lease's end tells the
            // thread (it may outlive the decoder, and then tells nobody).
            _state->lentBytes += bytes;
            std::weak_ptr<State> weak = _state;
            due.setLease(std::shared_ptr<void>(nullptr, [weak, bytes](void*) {
                if (const std::shared_ptr<State> state = weak.lock()) {
                    std::lock_guard<std::mutex> back(state->mutex);
                    state->lentBytes -= std::min(bytes, state->lentBytes);
                    state->roomAgainLocked();
                }
            }));
        }
        _state->roomAgainLocked();
    }
    return due;
}

void MovieDecoder::setPictureSize(int width, int height)
{
    std::lock_guard<std::mutex> lock(_state->mutex);
    if (_state->pictureSizeKnown && _state->pictureWidth == width && _state->pictureHeight == height) {
        return;
    }
    _state->pictureWidth = width;
    _state->pictureHeight = height;
    if (!_state->pictureSizeKnown) {
        // The pictures are wanted from now on: the thread has work.
        _state->pictureSizeKnown = true;
        _state->resting = _state->ended || _state->status == Status::Failed;
    }
    _state->wake.notify_all();
}

bool MovieDecoder::hasPictures() const
{
    std::lock_guard<std::mutex> lock(_state->mutex);
    return !_state->pictures.empty();
}

bool MovieDecoder::finished() const
{
    std::lock_guard<std::mutex> lock(_state->mutex);
    return _state->ended && _state->pictures.empty() && _state->held.empty();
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
    _state->clearPicturesLocked();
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
               _state->status == Status::Failed || !_state->pictureSizeKnown;
    });
}

} // namespace video
} // namespace host

