#include "host/video/MovieFile.h"

#include "host/runtime/ChildProcess.h"
#include "host/video/MovieContainer.h"
#include "host/video/MovieMemoryCheck.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/mem.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <ctime>
#include <deque>
#include <mutex>
#include <set>

namespace host {
namespace video {

namespace {

using Clock = std::chrono::steady_clock;

// The codecs a movie's picture and sound may be in.
const AVCodecID kPictureCodecs[] = {
    AV_CODEC_ID_H264,  AV_CODEC_ID_HEVC, AV_CODEC_ID_MPEG4, AV_CODEC_ID_H263,  AV_CODEC_ID_MPEG1VIDEO,
    AV_CODEC_ID_MPEG2VIDEO, AV_CODEC_ID_VP8, AV_CODEC_ID_VP9, AV_CODEC_ID_AV1, AV_CODEC_ID_MJPEG,
    AV_CODEC_ID_THEORA,
};
const AVCodecID kSoundCodecs[] = {
    AV_CODEC_ID_AAC,       AV_CODEC_ID_MP3,       AV_CODEC_ID_MP2,       AV_CODEC_ID_AC3,
    AV_CODEC_ID_EAC3,      AV_CODEC_ID_OPUS,      AV_CODEC_ID_VORBIS,    AV_CODEC_ID_FLAC,
    AV_CODEC_ID_ALAC,      AV_CODEC_ID_PCM_S16LE, AV_CODEC_ID_PCM_S16BE, AV_CODEC_ID_PCM_S24LE,
    AV_CODEC_ID_PCM_F32LE, AV_CODEC_ID_PCM_U8,    AV_CODEC_ID_ADPCM_IMA_QT,
};

// Threads each picture decoder uses (the same in the benchmark's plain
// decode), and the converter to RGBA: one, as with our colour details set
// two converter threads take about three times as long over a picture.
constexpr int kDecoderThreads = 2;
constexpr int kConverterThreads = 1;
// Pictures up to this size are decoded a picture a thread; larger ones by
// slices of a picture (a 4096 x 2304 picture decoded by frame threads
// holds some 40 MB more).
constexpr int64_t kFrameThreadedPixels = 2560 * 1440;
// A step (or the opening) held up this long by the clock, past the
// processor time it may take, has hung.
constexpr double kHangSeconds = 60;
// A picture's time when the file says none is kept within these.
constexpr double kShortestFrame = 1.0 / 240;
constexpr double kLongestFrame = 1.0;
// A time stamp further ahead than this of where the stream stood is taken
// as damaged, and the stream goes on from where it stood.
constexpr double kLargestJump = 5.0;
// A picture that ends this little past the place sought counts as ended
// there (its time and length in seconds carry rounding).
constexpr double kSameTime = 1e-6;
// How far before the place sought a transport stream is first searched for
// a key picture; each search that finds none goes twice as far back.
constexpr double kKeySearchSeconds = 1.0;
constexpr int kMostKeySearches = 32;
// Sound rates played as they are; lower ones are resampled to
// kFallbackRate. Sound at a higher rate or in more channels is refused:
// the resampler's filter grows with the rate (some 250 MB for 192 MHz) and
// its mixing matrix with the channels.
constexpr int kLowestRate = 8000;
constexpr int kHighestRate = 192000;
constexpr int kFallbackRate = 48000;
constexpr int kMostChannels = 8;
// Samples one decoded stretch of sound may hold.
constexpr int kMostSamplesPerStretch = 1 << 20;
// Picture packets put by while only sound is wanted: at most this many, of
// at most this many bytes in all, with their bookkeeping (the last one
// read may pass it). Reading
// stops at either until pictures are wanted again. Some seconds of a
// large picture stream fit, as far as its sound lies ahead of it.
constexpr size_t kMostPendingPicturePackets = 1024;
constexpr int64_t kMostPendingPictureBytes = 8 << 20;
// Bytes of sound packets put by while only pictures are wanted that play
// after the last picture read, each counted with its bookkeeping
// (kPacketBookkeeping): some twelve minutes of AAC at 128 kbit/s, a minute
// of 16-bit stereo at 48 kHz. A movie whose sound leads its pictures in the
// file by more is refused: playing it would hold all of that lead until
// its time came. Sound that plays before the last picture read is no lead
// (a reader that takes the two in their time order, as AVI's does by its
// index, however long the file's chunks, hands nothing else): it waits
// only while sound is not wanted, counted with the movie's other packets.
constexpr int64_t kMostLeadingSoundBytes = 16 << 20;
// What a packet held costs besides its data: the packet, its buffer's
// references and the allocator's headers.
constexpr int64_t kPacketBookkeeping = 256;
// Copies of a packet given to the picture decoder that each of its
// decoding threads is taken to hold, of the largest packet it has been
// given: the packet it decodes, and its own copy of the packet's units
// (H.264's and HEVC's, with the start-code escapes taken out), which it
// keeps at that size until it closes.
constexpr int64_t kPacketCopiesPerThread = 2;
// Names the decoder libraries give their own threads (AV1's, libdav1d),
// in place of the name of the thread that starts them.
const char* const kDecoderLibraryThreadNames[] = {"dav1d-worker"};

// Picture buffers a movie no longer needs are kept, up to this many bytes
// in all, for the next movie's pictures: fresh memory costs far more than
// the conversion that fills it (each page is faulted in and cleared), and a
// game's clips often come one after another at one size.
constexpr size_t kKeptPictureBytes = 16u << 20;

struct KeptPictureBuffers {
    std::mutex mutex;
    std::vector<std::pair<size_t, uint8_t*>> buffers; // size, memory
    size_t bytes = 0;
};

KeptPictureBuffers& keptPictureBuffers()
{
    static KeptPictureBuffers* kept = new KeptPictureBuffers; // outlives every picture
    return *kept;
}

void releasePictureBuffer(void* opaque, uint8_t* data)
{
    const size_t size = reinterpret_cast<uintptr_t>(opaque);
    KeptPictureBuffers& kept = keptPictureBuffers();
    {
        std::lock_guard<std::mutex> lock(kept.mutex);
        if (kept.bytes + size <= kKeptPictureBytes) {
            kept.buffers.emplace_back(size, data);
            kept.bytes += size;
            return;
        }
    }
    av_free(data);
}

// The allocator of the converter's picture pool: a kept buffer of the size
// when there is one.
AVBufferRef* allocatePictureBuffer(size_t size)
{
    uint8_t* data = nullptr;
    KeptPictureBuffers& kept = keptPictureBuffers();
    {
        std::lock_guard<std::mutex> lock(kept.mutex);
        auto found = std::find_if(kept.buffers.begin(), kept.buffers.end(),
                                  [size](const auto& buffer) { return buffer.first == size; });
        if (found != kept.buffers.end()) {
            data = found->second;
            kept.bytes -= size;
            kept.buffers.erase(found);
        }
    }
    if (!data && !(data = static_cast<uint8_t*>(av_malloc(size)))) {
        return nullptr;
    }
    AVBufferRef* buffer = av_buffer_create(data, size, releasePictureBuffer, reinterpret_cast<void*>(size), 0);
    if (!buffer) {
        releasePictureBuffer(reinterpret_cast<void*>(size), data);
    }
    return buffer;
}

// What the decoders hold: every buffer a picture decoder takes for a
// picture (its reference pictures, those it reorders, those its threads
// decode) is counted from the moment it is taken until the decoder and the
// picture have let go of it, against one movie's budget and all movies'
// together; so are the packets a movie holds (MovieFile::Impl counts
// them). A buffer or packet past either is refused, and the decoding fails
// (the decoders also hold a little per picture besides, that grows with
// the buffers).
std::atomic<int64_t> g_allPictureBytes{0};

struct PictureBudget {
    int64_t most = 0;         // one movie's
    int64_t mostOfAll = 0;    // all movies' together
    std::atomic<int64_t> held{0};
    std::atomic<int> refused{0}; // 1: this movie's budget, 2: all movies'
};

// Lets `bytes` taken into the budget go.
void releasePictureBytes(PictureBudget& budget, int64_t bytes)
{
    budget.held -= bytes;
    g_allPictureBytes -= bytes;
}

// One counted buffer: the decoder's own, and the budget it counts against.
struct CountedBuffer {
    AVBufferRef* buffer;
    std::shared_ptr<PictureBudget> budget;
};

void releaseCountedBuffer(void* opaque, uint8_t*)
{
    auto* counted = static_cast<CountedBuffer*>(opaque);
    const int64_t bytes = static_cast<int64_t>(counted->buffer->size);
    counted->budget->held -= bytes;
    g_allPictureBytes -= bytes;
    av_buffer_unref(&counted->buffer);
    delete counted;
}

// Takes `bytes` into the budget; false (and nothing taken) past it.
bool takePictureBytes(PictureBudget& budget, int64_t bytes)
{
    if (budget.held.fetch_add(bytes) + bytes > budget.most) {
        budget.held -= bytes;
        budget.refused = 1;
        return false;
    }
    if (g_allPictureBytes.fetch_add(bytes) + bytes > budget.mostOfAll) {
        g_allPictureBytes -= bytes;
        budget.held -= bytes;
        budget.refused = 2;
        return false;
    }
    return true;
}

// A decoder that allocates its pictures itself (without get_buffer2: the
// AV1 decoder, libdav1d) is taken to hold this many of the pictures it
// gives out: eight reference pictures, the picture being decoded and one
// more for each thread.
constexpr int64_t kUncountedDecoderPictures = 8 + 1 + kDecoderThreads;
// Bytes of coefficients a progressive JPEG holds for each byte of its
// decoded picture.
constexpr int64_t kJpegCoefficientBytes = 2;

// Whether a picture of `pictureBytes` would be refused, taking nothing: a
// stream that says how many reference pictures it keeps (H.264) and whose
// references with the picture being decoded would not fit is refused at
// its first picture, not once it has filled the budget; any picture past
// what is left of either budget.
bool refusesPicture(const AVCodecContext* context, PictureBudget& budget, int64_t pictureBytes)
{
    if ((context->refs > 1 && (static_cast<int64_t>(context->refs) + 1) * pictureBytes > budget.most) ||
        budget.held + pictureBytes > budget.most) {
        budget.refused = 1;
        return true;
    }
    if (g_allPictureBytes + pictureBytes > budget.mostOfAll) {
        budget.refused = 2;
        return true;
    }
    return false;
}

// The picture decoder's get_buffer2: the libraries' own buffers, counted.
// Any of the decoder's threads.
int getCountedPictureBuffer(AVCodecContext* context, AVFrame* frame, int flags)
{
    const auto& budget = *static_cast<std::shared_ptr<PictureBudget>*>(context->opaque);
    // The least the picture takes (its planes unpadded) is looked at before
    // the libraries make it: a picture past the budget is never made (their
    // pool would keep it until the decoder closes).
    const int least =
        av_image_get_buffer_size(static_cast<AVPixelFormat>(frame->format), frame->width, frame->height, 1);
    if (least > 0 && refusesPicture(context, *budget, least)) {
        return AVERROR(ENOMEM);
    }
    const int status = avcodec_default_get_buffer2(context, frame, flags);
    if (status < 0) {
        return status;
    }
    int64_t pictureBytes = 0;
    for (const AVBufferRef* buffer : frame->buf) {
        pictureBytes += buffer ? static_cast<int64_t>(buffer->size) : 0;
    }
    if (context->refs > 1 && refusesPicture(context, *budget, pictureBytes)) {
        av_frame_unref(frame);
        return AVERROR(ENOMEM);
    }
    for (AVBufferRef*& buffer : frame->buf) {
        if (!buffer) {
            continue;
        }
        CountedBuffer* counted = nullptr;
        AVBufferRef* wrapper = nullptr;
        const int64_t bytes = static_cast<int64_t>(buffer->size);
        if (!takePictureBytes(*budget, bytes)) {
            av_frame_unref(frame);
            return AVERROR(ENOMEM);
        }
        counted = new CountedBuffer{buffer, budget};
        wrapper = av_buffer_create(buffer->data, buffer->size, releaseCountedBuffer, counted, 0);
        if (!wrapper) {
            counted->buffer = nullptr;
            budget->held -= bytes;
            g_allPictureBytes -= bytes;
            delete counted;
            av_frame_unref(frame);
            return AVERROR(ENOMEM);
        }
        buffer = wrapper; // the decoder's own goes with the wrapper
    }
    if (frame->extended_buf) {
        av_frame_unref(frame); // only sound has more planes than frame->buf
        return AVERROR(EINVAL);
    }
    return 0;
}

bool listed(AVCodecID id, const AVCodecID* begin, const AVCodecID* end)
{
    return std::find(begin, end, id) != end;
}

std::string errorText(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// Where the bytes come from.
class Source {
public:
    virtual ~Source() = default;
    // Bytes read (0 at the end), or -1.
    virtual int read(uint8_t* buffer, int size) = 0;
    virtual int64_t size() const = 0;
    virtual int64_t position() const = 0;
    virtual bool seekTo(int64_t position) = 0;
    // A descriptor of a file holding the bytes, for the memory check, which
    // the caller closes; -1 with `why` when there can be none.
    virtual int checkDescriptor(std::string* why) = 0;
};

class FileSource : public Source {
public:
    explicit FileSource(int fd, int64_t size) : _fd(fd), _size(size) {}
    ~FileSource() override { close(_fd); }
    int read(uint8_t* buffer, int size) override
    {
        for (;;) {
            const ssize_t got = ::read(_fd, buffer, static_cast<size_t>(size));
            if (got >= 0) {
                _position += got;
                return static_cast<int>(got);
            }
            if (errno != EINTR) {
                return -1;
            }
        }
    }
    int64_t size() const override { return _size; }
    int64_t position() const override { return _position; }
    bool seekTo(int64_t position) override
    {
        if (lseek(_fd, position, SEEK_SET) < 0) {
            return false;
        }
        _position = position;
        return true;
    }
    int checkDescriptor(std::string* why) override
    {
        const int copy = fcntl(_fd, F_DUPFD_CLOEXEC, 0);
        if (copy < 0) {
            *why = std::string("it cannot be copied for its memory check (") + std::strerror(errno) + ")";
        }
        return copy;
    }

private:
    int _fd;
    int64_t _size;
    int64_t _position = 0;
};

class MemorySource : public Source {
public:
    MemorySource(const uint8_t* data, size_t size) : _data(data), _size(static_cast<int64_t>(size)) {}
    int read(uint8_t* buffer, int size) override
    {
        const int64_t count = std::min<int64_t>(size, _size - _position);
        if (count > 0) {
            std::memcpy(buffer, _data + _position, static_cast<size_t>(count));
            _position += count;
        }
        return static_cast<int>(std::max<int64_t>(count, 0));
    }
    int64_t size() const override { return _size; }
    int64_t position() const override { return _position; }
    bool seekTo(int64_t position) override
    {
        _position = position;
        return true;
    }
    // A copy of the bytes in a file in memory.
    int checkDescriptor(std::string* why) override
    {
        int file = memfd_create("movie", MFD_CLOEXEC);
        int64_t done = 0;
        while (file >= 0 && done < _size) {
            const ssize_t wrote = write(file, _data + done, static_cast<size_t>(_size - done));
            if (wrote < 0 && errno == EINTR) {
                continue;
            }
            if (wrote <= 0) {
                close(file);
                file = -1;
                break;
            }
            done += wrote;
        }
        if (file < 0) {
            *why = std::string("it cannot be copied for its memory check (") + std::strerror(errno) + ")";
        }
        return file;
    }

private:
    const uint8_t* _data;
    int64_t _size;
    int64_t _position = 0;
};

// The time on `clock` in seconds; negative when it cannot be read.
double clockSeconds(clockid_t clock)
{
    timespec now{};
    if (clock_gettime(clock, &now) != 0) {
        return -1;
    }
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// The processor time the calling thread has taken, in seconds.
double threadSeconds()
{
    return clockSeconds(CLOCK_THREAD_CPUTIME_ID);
}

// The processor time this process's thread `id` has taken, in seconds;
// negative once it has ended. Its clock is named as the C library names a
// thread's (a per-thread scheduler clock).
double threadSecondsOf(pid_t id)
{
    return clockSeconds(static_cast<clockid_t>((~static_cast<uint32_t>(id) << 3) | 6u));
}

// A time in seconds that a damaged file cannot make unusable.
double sane(double seconds, double fallback)
{
    return std::isfinite(seconds) && std::fabs(seconds) < 1e7 ? seconds : fallback;
}

} // namespace

// --- MovieFrame ---------------------------------------------------------------------------

MovieFrame::MovieFrame(AVFrame* frame, double pts, double duration) : _frame(frame), _pts(pts), _duration(duration)
{
}

MovieFrame::~MovieFrame()
{
    av_frame_free(&_frame);
    _lease.reset(); // after the pixels
}

MovieFrame::MovieFrame(MovieFrame&& other) noexcept
    : _frame(other._frame), _pts(other._pts), _duration(other._duration), _lease(std::move(other._lease))
{
    other._frame = nullptr;
}

MovieFrame& MovieFrame::operator=(MovieFrame&& other) noexcept
{
    if (this != &other) {
        av_frame_free(&_frame);
        _lease.reset(); // after the pixels
        _frame = other._frame;
        _pts = other._pts;
        _duration = other._duration;
        _lease = std::move(other._lease);
        other._frame = nullptr;
    }
    return *this;
}

int MovieFrame::width() const
{
    return _frame ? _frame->width : 0;
}

int MovieFrame::height() const
{
    return _frame ? _frame->height : 0;
}

const uint8_t* MovieFrame::pixels() const
{
    return _frame ? _frame->data[0] : nullptr;
}

int MovieFrame::stride() const
{
    return _frame ? _frame->linesize[0] : 0;
}

// --- MovieFile ----------------------------------------------------------------------------

struct MovieFile::Impl {
    std::unique_ptr<Source> source;
    const std::atomic<bool>* cancel = nullptr;
    MovieLimits limits;
    double cpuDeadline = 0;      // processor seconds of the work (workSeconds)
    // The picture decoder's own threads (its slice or picture threads), and
    // the processor seconds each had taken when last looked at (kept once
    // it has ended).
    std::vector<std::pair<pid_t, double>> decoderThreads;
    Clock::time_point hangDeadline;
    bool overTime = false;

    AVIOContext* io = nullptr;
    AVFormatContext* format = nullptr;
    AVCodecContext* video = nullptr;
    AVCodecContext* audio = nullptr;
    int videoIndex = -1;
    int audioIndex = -1;
    MovieStreams chosen; // the streams that play, as the container says
    bool soundRefused = false; // its sound turned out to be unplayable
    int soundRate = 0;
    int soundChannels = 0;
    double pixelAspect = 1.0;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    SwsContext* scaler = nullptr;
    // What the converter was set up for, and the pool its pictures come from.
    int scalerWidth = 0;
    int scalerHeight = 0;
    int outputWidth = 0; // the converted picture's size
    int outputHeight = 0;
    // The most a converted picture needs (the size it is shown at; 0: its
    // own size).
    int wantedWidth = 0;
    int wantedHeight = 0;
    int scalerFormat = -1;
    int scalerSpace = -1;
    int scalerRange = -1;
    AVBufferPool* picturePool = nullptr;
    int pictureStride = 0;
    SwrContext* resampler = nullptr;
    // What the resampler was set up for.
    AVChannelLayout resamplerLayout{};
    int resamplerFormat = -1;
    int resamplerRate = 0;

    double startSeconds = 0; // the file's first time stamp, shown as 0
    MovieInfo info;
    bool demuxEnded = false;
    bool videoFlushed = false; // the picture decoder was told the file ended
    bool videoEnded = true;
    bool audioEnded = true;
    bool packetWaiting = false;
    bool audioFlushed = false; // the sound decoder was told the file ended
    // Picture packets read while pictures were not wanted, and sound
    // packets read while sound was not wanted, oldest first: each decoder
    // takes them before any packet read after them.
    std::deque<AVPacket*> pendingPictures;
    int64_t pendingPictureBytes = 0;
    std::deque<AVPacket*> pendingSounds;
    // Of the sound packets put by, those that play after the last picture
    // read (kMostLeadingSoundBytes), oldest first, with their times in
    // seconds and their bytes (bookkeeping included); and the latest time
    // of a picture packet read, in seconds of the stream's own clock.
    struct LeadingSound {
        const AVPacket* packet;
        double seconds;
        int64_t bytes;
    };
    std::deque<LeadingSound> leadingSounds;
    int64_t leadingSoundBytes = 0;
    double lastPictureRead = -HUGE_VAL;
    // What the packets held count against the budgets: the packets read
    // and put by (packetBytes), and what each decoder is taken to hold of
    // the packets given it (copyBytes, from the largest one, largestSent).
    int64_t packetBytes = 0;
    int64_t pictureCopyBytes = 0;
    int64_t soundCopyBytes = 0;
    int64_t largestPictureSent = 0;
    int64_t largestSoundSent = 0;
    int64_t refusedPacket = 0; // the bytes of a packet past the budgets
    // What the reader takes in while it reads one packet (readFrame): the
    // bytes read for it so far, and the most it may read (0: no bound, as
    // while the movie opens, which its memory check has read through).
    int64_t packetBytesRead = 0;
    int64_t packetReadBound = 0;
    bool boundingPacketRead = false;
    bool packetReadRefused = false; // the reader was stopped past the bound
    // Why the decoding must stop (a picture past the size limits, sound
    // leading too far), when it must.
    std::string refusal;
    bool everDecoded = false;
    double seekTarget = -1; // outputs before it are dropped
    double nextVideoPts = 0;
    double nextAudioPts = 0;
    // What the picture decoder holds (see getCountedPictureBuffer), and
    // what one that cannot be counted is taken to hold.
    std::shared_ptr<PictureBudget> pictureBudget = std::make_shared<PictureBudget>();
    int64_t uncountedBytes = 0;

    Impl(std::unique_ptr<Source> bytes, const std::atomic<bool>* cancelFlag, const MovieLimits& movieLimits)
        : source(std::move(bytes)), cancel(cancelFlag), limits(movieLimits)
    {
        pictureBudget->most = limits.maxPictureBytes;
        pictureBudget->mostOfAll = limits.maxAllPictureBytes;
    }
    ~Impl()
    {
        releaseUncountedPictures();
        clearPendingPackets();
        releasePictureBytes(*pictureBudget, packetBytes + pictureCopyBytes + soundCopyBytes);
        sws_freeContext(scaler);
        av_buffer_pool_uninit(&picturePool); // its buffers go as their pictures do
        swr_free(&resampler);
        av_channel_layout_uninit(&resamplerLayout);
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&video);
        avcodec_free_context(&audio);
        avformat_close_input(&format);
        if (io) {
            av_freep(&io->buffer);
            avio_context_free(&io);
        }
    }

    bool cancelled() const { return cancel && cancel->load(); }
    bool expired()
    {
        if (cancelled() || workSeconds() > cpuDeadline || Clock::now() > hangDeadline) {
            overTime = true;
        }
        return overTime;
    }
    // The processor seconds the movie's work has taken: the calling
    // thread's and the picture decoder's own threads'.
    double workSeconds()
    {
        double seconds = threadSeconds();
        for (auto& [id, taken] : decoderThreads) {
            taken = std::max(taken, threadSecondsOf(id));
            seconds += taken;
        }
        return seconds;
    }
    // A budget of `seconds` of processor time for the movie's work (however
    // busy the machine), and kHangSeconds of the clock's for a step held
    // up all the same.
    void startClock(double seconds)
    {
        overTime = false;
        cpuDeadline = workSeconds() + seconds;
        hangDeadline =
            Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(kHangSeconds));
    }
    std::string overTimeReason() const
    {
        return cancelled() ? "cancelled" : "took longer than its time budget";
    }

    static int readPacket(void* opaque, uint8_t* buffer, int size)
    {
        auto* impl = static_cast<Impl*>(opaque);
        if (impl->expired() || impl->packetReadRefused) {
            return AVERROR_EXIT;
        }
        if (impl->boundingPacketRead && !impl->admitRead(size)) {
            return AVERROR(ENOMEM);
        }
        const int got = impl->source->read(buffer, size);
        if (got > 0 && impl->boundingPacketRead) {
            impl->packetBytesRead += got;
        }
        return got > 0 ? got : (got == 0 ? AVERROR_EOF : AVERROR(EIO));
    }

    // The most bytes the reader may take in for one packet: a packet past
    // it, with the least a decoder that plays would hold of it (a sound
    // decoder's one copy, else a picture decoder's two), passes the
    // movie's budget with nothing else held, so it could never be decoded.
    int64_t mostReadForOnePacket() const
    {
        const int64_t least = copiesHeld(audio == nullptr, 1, 1); // copies of each byte
        return (limits.maxPictureBytes - kPacketBookkeeping) / (1 + least) - AV_INPUT_BUFFER_PADDING_SIZE;
    }

    // Whether the reader, reading a packet, may take in `size` bytes more
    // (as many as the movie still holds from where it stands): what it
    // asks for is what it holds for the packet it is about to hand, with
    // what it has read for it already -- a container's own size for the
    // packet, or its index's, is never taken at its word. One read of the
    // reader's buffer may run ahead of the packet: past the bound by more,
    // the movie is refused for the packet, before it is read (and before
    // the reader's own copy of its units is made), and nothing more is
    // read. (A smaller packet past the budgets is refused as it is counted.)
    bool admitRead(int size)
    {
        const int64_t left = std::max<int64_t>(source->size() - source->position(), 0);
        const int64_t coming = packetBytesRead + std::min<int64_t>(size, left);
        if (coming <= packetReadBound + kMovieReadChunk) {
            return true;
        }
        packetReadRefused = true;
        refusedPacket = coming + AV_INPUT_BUFFER_PADDING_SIZE + kPacketBookkeeping; // as bytesOf counts it
        pictureBudget->refused = 1;
        return false;
    }

    // av_read_frame with the reading of the packet bounded
    // (mostReadForOnePacket).
    int readFrame()
    {
        packetBytesRead = 0;
        boundingPacketRead = packetReadBound > 0;
        const int status = av_read_frame(format, packet);
        boundingPacketRead = false;
        return status;
    }

    static int64_t seekPacket(void* opaque, int64_t offset, int whence)
    {
        auto* impl = static_cast<Impl*>(opaque);
        Source& source = *impl->source;
        bool moves = false;
        const int64_t answer = movieSeekAnswer(source.position(), source.size(), offset, whence, &moves);
        if (moves && answer >= 0 && !source.seekTo(answer)) {
            return -1;
        }
        return answer;
    }

    // Whether a picture of width x height is larger than the limits allow.
    bool exceedsLimits(int width, int height) const
    {
        return width > limits.maxWidth || height > limits.maxHeight ||
               static_cast<int64_t>(width) * height > limits.maxPixels;
    }

    static int interrupted(void* opaque)
    {
        auto* impl = static_cast<Impl*>(opaque);
        return impl->expired() || impl->packetReadRefused ? 1 : 0;
    }

    // Whether reading the file through stays within the memory budget,
    // learnt before the libraries here allocate anything for it. The
    // check's descriptor (a copy of a movie in memory) goes here; the
    // program's own copy goes with its check (a cancelled one ends soon
    // after).
    bool readingFits(std::string* why)
    {
        const int fd = source->checkDescriptor(why);
        if (fd < 0) {
            return false;
        }
        const MemoryCheck result = checkMovieMemory(fd, limits.maxReadingBytes, limits.openSeconds, cancel, why);
        close(fd);
        switch (result) {
        case MemoryCheck::Fits:
            return true;
        case MemoryCheck::OverTime:
        case MemoryCheck::Cancelled:
            overTime = true;
            *why = overTimeReason();
            return false;
        case MemoryCheck::Exceeds:
        case MemoryCheck::Failed:
            return false;
        }
        return false;
    }

    bool openContainer(std::string* why)
    {
        if (!readingFits(why)) {
            return false;
        }
        unsigned char* buffer = static_cast<unsigned char*>(av_malloc(kMovieReadChunk));
        if (!buffer) {
            *why = "out of memory";
            return false;
        }
        io = avio_alloc_context(buffer, kMovieReadChunk, 0, this, &Impl::readPacket, nullptr, &Impl::seekPacket);
        if (!io) {
            av_free(buffer);
            *why = "out of memory";
            return false;
        }
        startClock(limits.openSeconds);
        int status = 0;
        format = openMovieContainer(io, AVIOInterruptCB{&Impl::interrupted, this}, &status);
        if (!format) {
            *why = overTime ? overTimeReason() : "not a movie (" + errorText(status) + ")";
            return false;
        }
        // The pass over the two streams that play, with none of the
        // decoders that nothing here would count.
        status = findMovieStreams(format, &chosen);
        if (status < 0 || overTime) {
            *why = overTime ? overTimeReason() : "its streams cannot be read (" + errorText(status) + ")";
            return false;
        }
        return true;
    }

    // Opens `context` as avcodec_open2 does; the threads the decoder starts
    // for itself there join decoderThreads. FFmpeg's own take the name of
    // the thread that starts them, which is made this thread's own for the
    // while (from its id), so that no other thread started meanwhile is
    // taken for one of them; a decoder library's threads that name
    // themselves (kDecoderLibraryThreadNames) are known by their name, and
    // picture decoders open one at a time, so that none of another
    // movie's is taken for this one's.
    int openCountingThreads(AVCodecContext* context, const AVCodec* codec)
    {
        static std::mutex* opening = new std::mutex; // outlives every decoding thread
        std::lock_guard<std::mutex> oneAtATime(*opening);
        char name[16] = {};
        prctl(PR_GET_NAME, name);
        const std::string marker = "movie:" + std::to_string(static_cast<long>(syscall(SYS_gettid)));
        prctl(PR_SET_NAME, marker.c_str());
        std::set<pid_t> before;
        for (const process::ChildProcessEntry& thread : process::threadsOfThisProcess()) {
            before.insert(thread.pid);
        }
        const int status = avcodec_open2(context, codec, nullptr);
        prctl(PR_SET_NAME, name);
        if (status >= 0) {
            for (const process::ChildProcessEntry& thread : process::threadsOfThisProcess()) {
                const bool named =
                    thread.name == marker || std::find(std::begin(kDecoderLibraryThreadNames),
                                                       std::end(kDecoderLibraryThreadNames),
                                                       thread.name) != std::end(kDecoderLibraryThreadNames);
                if (!before.count(thread.pid) && named) {
                    decoderThreads.emplace_back(thread.pid, 0.0);
                }
            }
        }
        return status;
    }

    AVCodecContext* openDecoder(int index, bool picture)
    {
        AVStream* stream = format->streams[index];
        const AVCodecParameters* parameters = stream->codecpar;
        const AVCodecID id = parameters->codec_id;
        const bool allowed = picture ? listed(id, std::begin(kPictureCodecs), std::end(kPictureCodecs))
                                     : listed(id, std::begin(kSoundCodecs), std::end(kSoundCodecs));
        const AVCodec* codec = allowed ? avcodec_find_decoder(parameters->codec_id) : nullptr;
        if (!codec) {
            return nullptr;
        }
        if (picture && (parameters->width < 0 || parameters->height < 0 ||
                        exceedsLimits(parameters->width, parameters->height))) {
            return nullptr;
        }
        AVCodecContext* context = avcodec_alloc_context3(codec);
        if (!context || avcodec_parameters_to_context(context, parameters) < 0) {
            avcodec_free_context(&context);
            return nullptr;
        }
        context->pkt_timebase = stream->time_base;
        if (picture) {
            context->thread_count = kDecoderThreads;
            // Frame threads each hold a picture of their own, and hold back
            // another: larger pictures are shared out by slices alone.
            const bool large = static_cast<int64_t>(parameters->width) * parameters->height > kFrameThreadedPixels;
            context->thread_type = large ? FF_THREAD_SLICE : FF_THREAD_FRAME | FF_THREAD_SLICE;
            context->max_pixels = limits.maxPixels;
            context->opaque = &pictureBudget;
            context->get_buffer2 = getCountedPictureBuffer;
        } else {
            context->thread_count = 1;
            context->max_samples = kMostSamplesPerStretch;
        }
        startClock(limits.openSeconds);
        // The decoder reads the stream's own headers as it opens (Theora's
        // say its size there, whatever the container says), and refuses a
        // size past max_pixels before it sets up tables for it.
        // A sound decoder starts no threads of its own.
        const int opened = picture ? openCountingThreads(context, codec) : avcodec_open2(context, codec, nullptr);
        if (opened < 0 ||
            (picture && (context->width < 0 || context->height < 0 || exceedsLimits(context->width, context->height)))) {
            avcodec_free_context(&context);
            return nullptr;
        }
        return context;
    }

    // Whether sound of `rate` samples a second in `channels` channels can
    // be played (a rate of 0 is not known yet).
    static bool playableSound(int rate, int channels)
    {
        return rate >= 0 && rate <= kHighestRate && channels <= kMostChannels;
    }
    static std::string unplayableSound(int rate, int channels)
    {
        return "its sound (" + std::to_string(rate) + " Hz, " + std::to_string(channels) +
               (channels == 1 ? " channel" : " channels") + ") cannot be played";
    }

    bool openStreams(std::string* why)
    {
        if (chosen.picture >= 0 && (video = openDecoder(chosen.picture, true))) {
            videoIndex = chosen.picture;
        }
        if (chosen.sound >= 0) {
            const AVCodecParameters* parameters = format->streams[chosen.sound]->codecpar;
            if (!playableSound(parameters->sample_rate, parameters->ch_layout.nb_channels)) {
                *why = unplayableSound(parameters->sample_rate, parameters->ch_layout.nb_channels);
                return false;
            }
            if ((audio = openDecoder(chosen.sound, false))) {
                if (!playableSound(audio->sample_rate, audio->ch_layout.nb_channels)) {
                    *why = unplayableSound(audio->sample_rate, audio->ch_layout.nb_channels);
                    return false;
                }
                audioIndex = chosen.sound;
            }
        }
        if (!video && !audio) {
            *why = "holds no picture or sound that can be decoded";
            return false;
        }
        if (chosen.picture >= 0 && !video) {
            format->streams[chosen.picture]->discard = AVDISCARD_ALL;
        }
        if (chosen.sound >= 0 && !audio) {
            format->streams[chosen.sound]->discard = AVDISCARD_ALL;
        }
        packet = av_packet_alloc();
        frame = av_frame_alloc();
        if (!packet || !frame) {
            *why = "out of memory";
            return false;
        }
        describe();
        videoEnded = video == nullptr;
        audioEnded = audio == nullptr;
        packetReadBound = mostReadForOnePacket();
        return true;
    }

    void describe()
    {
        if (format->start_time != AV_NOPTS_VALUE) {
            startSeconds = sane(static_cast<double>(format->start_time) / AV_TIME_BASE, 0);
        }
        if (format->duration != AV_NOPTS_VALUE && format->duration > 0) {
            info.duration = sane(static_cast<double>(format->duration) / AV_TIME_BASE, 0);
        }
        if (video) {
            AVStream* stream = format->streams[videoIndex];
            info.hasVideo = true;
            const AVRational pixel = av_guess_sample_aspect_ratio(format, stream, nullptr);
            pixelAspect = pixel.num > 0 && pixel.den > 0 ? av_q2d(pixel) : 1.0;
            setSize(video->width, video->height);
            const AVRational rate = av_guess_frame_rate(format, stream, nullptr);
            if (rate.num > 0 && rate.den > 0) {
                info.frameDuration = std::clamp(1.0 / av_q2d(rate), kShortestFrame, kLongestFrame);
            }
        }
        if (audio) {
            info.hasAudio = true;
            const int rate = audio->sample_rate;
            info.sampleRate = rate >= kLowestRate && rate <= kHighestRate ? rate : kFallbackRate;
            info.channels = audio->ch_layout.nb_channels == 1 ? 1 : 2;
        }
    }

    // The picture's size, when known (a container that does not say it
    // leaves it to the first picture).
    void setSize(int width, int height)
    {
        if (width > 0 && height > 0) {
            info.width = width;
            info.height = height;
            info.aspect = std::clamp(pixelAspect * width / height, 0.1, 10.0);
        }
    }

    // A frame's time: its stamp, unless it has none or jumps far ahead.
    double timeOf(int64_t stamp, AVRational base, double expected) const
    {
        if (stamp == AV_NOPTS_VALUE) {
            return expected;
        }
        const double seconds = sane(static_cast<double>(stamp) * av_q2d(base) - startSeconds, expected);
        return seconds > expected + kLargestJump ? expected : seconds;
    }

    // The decoded picture in RGBA; false when it cannot be had.
    bool takePicture(MovieFrame* out)
    {
        // What the decoder holds for the picture is counted first, whatever
        // its size. A picture past the size limits (its stream's headers
        // claimed less) ends the decoding: passed over, the next and the
        // next would be decoded in the same step, the whole stream through.
        if (frame->width <= 0 || frame->height <= 0 || !countUncountedPictures()) {
            av_frame_unref(frame);
            return false;
        }
        if (exceedsLimits(frame->width, frame->height)) {
            refusal = "its picture of " + std::to_string(frame->width) + " x " + std::to_string(frame->height) +
                      " is larger than a movie's may be (" + std::to_string(limits.maxWidth) + " wide, " +
                      std::to_string(limits.maxHeight) + " high, " + std::to_string(limits.maxPixels) +
                      " pixels in all)";
            av_frame_unref(frame);
            return false;
        }
        if (info.width <= 0 || info.height <= 0) {
            setSize(frame->width, frame->height);
        }
        const AVRational base = format->streams[videoIndex]->time_base;
        const double pts = timeOf(frame->best_effort_timestamp, base, nextVideoPts);
        double duration = info.frameDuration;
        if (frame->pkt_duration > 0) {
            duration = std::clamp(sane(static_cast<double>(frame->pkt_duration) * av_q2d(base), duration),
                                  kShortestFrame, kLongestFrame);
        }
        nextVideoPts = pts + duration;
        AVFrame* picture = nullptr;
        if (seekTarget < 0 || pts + duration > seekTarget + kSameTime) {
            picture = convert(); // else it lies before the place sought
        }
        av_frame_unref(frame);
        if (!picture) {
            return false;
        }
        *out = MovieFrame(picture, pts, duration);
        return true;
    }

    // Sets the converter up for the decoded frame's size, layout and colours.
    bool prepareConverter()
    {
        const auto source = static_cast<AVPixelFormat>(frame->format);
        const bool fullRange = frame->color_range == AVCOL_RANGE_JPEG || source == AV_PIX_FMT_YUVJ420P ||
                               source == AV_PIX_FMT_YUVJ422P || source == AV_PIX_FMT_YUVJ444P ||
                               source == AV_PIX_FMT_YUVJ440P;
        // BT.709 for high definition, BT.601 otherwise, unless the stream says.
        int space = SWS_CS_ITU601;
        if (frame->colorspace == AVCOL_SPC_BT709 ||
            (frame->colorspace == AVCOL_SPC_UNSPECIFIED && frame->height > 576)) {
            space = SWS_CS_ITU709;
        }
        // Converted to the size it is shown at, where that is smaller: a
        // large picture shown small is never made large in RGBA (nor in a
        // texture).
        const int width = wantedWidth > 0 ? std::min(frame->width, wantedWidth) : frame->width;
        const int height = wantedHeight > 0 ? std::min(frame->height, wantedHeight) : frame->height;
        if (scaler && scalerWidth == frame->width && scalerHeight == frame->height && scalerFormat == frame->format &&
            scalerSpace == space && scalerRange == static_cast<int>(fullRange) && outputWidth == width &&
            outputHeight == height) {
            return true;
        }
        sws_freeContext(scaler);
        av_buffer_pool_uninit(&picturePool);
        scaler = sws_alloc_context();
        if (!scaler || !av_pix_fmt_desc_get(source)) {
            return false;
        }
        av_opt_set_int(scaler, "srcw", frame->width, 0);
        av_opt_set_int(scaler, "srch", frame->height, 0);
        av_opt_set_int(scaler, "src_format", source, 0);
        av_opt_set_int(scaler, "dstw", width, 0);
        av_opt_set_int(scaler, "dsth", height, 0);
        av_opt_set_int(scaler, "dst_format", AV_PIX_FMT_RGBA, 0);
        av_opt_set_int(scaler, "sws_flags", SWS_BILINEAR, 0);
        av_opt_set_int(scaler, "threads", kConverterThreads, 0);
        if (sws_init_context(scaler, nullptr, nullptr) < 0) {
            sws_freeContext(scaler);
            scaler = nullptr;
            return false;
        }
        // Full-range colour out of the picture's own standard and range.
        sws_setColorspaceDetails(scaler, sws_getCoefficients(space), fullRange ? 1 : 0,
                                 sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16, 1 << 16);
        pictureStride = FFALIGN(width * 4, 64);
        picturePool = av_buffer_pool_init(static_cast<size_t>(pictureStride) * height, allocatePictureBuffer);
        if (!picturePool) {
            return false;
        }
        scalerWidth = frame->width;
        scalerHeight = frame->height;
        outputWidth = width;
        outputHeight = height;
        scalerFormat = frame->format;
        scalerSpace = space;
        scalerRange = static_cast<int>(fullRange);
        return true;
    }

    // The decoded frame converted to RGBA, in a buffer of the pool.
    AVFrame* convert()
    {
        if (!prepareConverter()) {
            return nullptr;
        }
        AVFrame* picture = av_frame_alloc();
        if (!picture) {
            return nullptr;
        }
        picture->buf[0] = av_buffer_pool_get(picturePool);
        if (!picture->buf[0]) {
            av_frame_free(&picture);
            return nullptr;
        }
        picture->format = AV_PIX_FMT_RGBA;
        picture->width = outputWidth;
        picture->height = outputHeight;
        picture->data[0] = picture->buf[0]->data;
        picture->linesize[0] = pictureStride;
        if (sws_scale_frame(scaler, picture, frame) < 0) {
            av_frame_free(&picture);
            return nullptr;
        }
        return picture;
    }

    // The decoded sound as interleaved 16-bit samples; false when it cannot be had.
    bool takeSound(MovieSamples* out)
    {
        const int inChannels = frame->ch_layout.nb_channels;
        if (!playableSound(frame->sample_rate, inChannels)) {
            soundRefused = true; // no resampler is built for it
            soundRate = frame->sample_rate;
            soundChannels = inChannels;
            av_frame_unref(frame);
            return false;
        }
        if (frame->nb_samples <= 0 || frame->nb_samples > kMostSamplesPerStretch || inChannels <= 0 ||
            inChannels > 64 || frame->sample_rate <= 0) {
            av_frame_unref(frame);
            return false;
        }
        if (!resampler || resamplerFormat != frame->format || resamplerRate != frame->sample_rate ||
            av_channel_layout_compare(&resamplerLayout, &frame->ch_layout) != 0) {
            swr_free(&resampler);
            av_channel_layout_uninit(&resamplerLayout);
            AVChannelLayout outLayout{};
            av_channel_layout_default(&outLayout, info.channels);
            const int status = swr_alloc_set_opts2(&resampler, &outLayout, AV_SAMPLE_FMT_S16, info.sampleRate,
                                                   &frame->ch_layout, static_cast<AVSampleFormat>(frame->format),
                                                   frame->sample_rate, 0, nullptr);
            av_channel_layout_uninit(&outLayout);
            if (status < 0 || swr_init(resampler) < 0) {
                swr_free(&resampler);
                av_frame_unref(frame);
                return false;
            }
            av_channel_layout_copy(&resamplerLayout, &frame->ch_layout);
            resamplerFormat = frame->format;
            resamplerRate = frame->sample_rate;
        }
        const AVRational base = format->streams[audioIndex]->time_base;
        double pts = timeOf(frame->best_effort_timestamp, base, nextAudioPts);
        const int room = swr_get_out_samples(resampler, frame->nb_samples);
        if (room <= 0 || room > kMostSamplesPerStretch) {
            av_frame_unref(frame);
            return false;
        }
        out->channels = info.channels;
        out->samples.resize(static_cast<size_t>(room) * info.channels);
        auto* target = reinterpret_cast<uint8_t*>(out->samples.data());
        const int made = swr_convert(resampler, &target, room, const_cast<const uint8_t**>(frame->extended_data),
                                     frame->nb_samples);
        av_frame_unref(frame);
        if (made <= 0) {
            return false;
        }
        out->samples.resize(static_cast<size_t>(made) * info.channels);
        nextAudioPts = pts + static_cast<double>(made) / info.sampleRate;
        if (seekTarget >= 0 && pts < seekTarget) {
            // Only the sound from the place sought on.
            const auto skip = static_cast<int64_t>((seekTarget - pts) * info.sampleRate);
            if (skip >= made) {
                return false;
            }
            out->samples.erase(out->samples.begin(), out->samples.begin() + skip * info.channels);
            pts = seekTarget;
        }
        out->pts = pts;
        return true;
    }

    // For a decoder whose buffers cannot be counted as it takes them: what
    // it holds, taken to be kUncountedDecoderPictures of the decoded frame's
    // size and layout, is counted against the budgets (again when they
    // change); false past them. So are a progressive JPEG's coefficients,
    // which the JPEG decoder keeps for the whole picture beside it: a
    // 16-bit coefficient for each sample.
    bool countUncountedPictures()
    {
        const bool ownPictures = !(video->codec->capabilities & AV_CODEC_CAP_DR1);
        const bool progressiveJpeg =
            video->codec_id == AV_CODEC_ID_MJPEG && video->profile == FF_PROFILE_MJPEG_HUFFMAN_PROGRESSIVE_DCT;
        if (!ownPictures && !progressiveJpeg && uncountedBytes == 0) {
            return true;
        }
        const int size = av_image_get_buffer_size(static_cast<AVPixelFormat>(frame->format), frame->width,
                                                  frame->height, 1);
        int64_t bytes = 0;
        if (size > 0 && ownPictures) {
            bytes += size * kUncountedDecoderPictures;
        }
        if (size > 0 && progressiveJpeg) {
            bytes += size * kJpegCoefficientBytes;
        }
        if (bytes == uncountedBytes) {
            return true;
        }
        releaseUncountedPictures();
        if (!takePictureBytes(*pictureBudget, bytes)) {
            return false;
        }
        uncountedBytes = bytes;
        return true;
    }
    void releaseUncountedPictures()
    {
        releasePictureBytes(*pictureBudget, uncountedBytes);
        uncountedBytes = 0;
    }

    // Whether the decoding was refused memory past a budget, and which, in
    // `why`: a picture decoder's buffer, or a packet.
    bool picturesOverBudget(std::string* why) const
    {
        auto inWords = [](int64_t bytes) {
            return bytes % (1 << 20) == 0 ? std::to_string(bytes >> 20) + " MB" : std::to_string(bytes) + " bytes";
        };
        // A packet's size, in whole megabytes from one on.
        const std::string packetSize = refusedPacket >= (1 << 20)
                                           ? std::to_string((refusedPacket + (1 << 19)) >> 20) + " MB"
                                           : std::to_string(refusedPacket) + " bytes";
        const std::string what =
            refusedPacket > 0 ? "its packet of " + packetSize + " with what its decoding holds" : "decoding it";
        switch (pictureBudget->refused.load()) {
        case 1:
            *why = what + " needs more than " + inWords(limits.maxPictureBytes) + " of memory";
            return true;
        case 2:
            *why = what + " beside the other movies needs more than " + inWords(limits.maxAllPictureBytes) +
                   " of memory";
            return true;
        default:
            return false;
        }
    }

    // avcodec_receive_frame on one decoder: 1 with a frame, 0 with none for
    // now, and the decoder marked ended at its end (`flushed`: it has been
    // told the file ended).
    int receive(AVCodecContext* context, bool flushed, bool* ended)
    {
        const int status = avcodec_receive_frame(context, frame);
        if (status == 0) {
            everDecoded = true;
            return 1;
        }
        // After the file's end, a decoder with nothing more to give is done.
        if (status == AVERROR_EOF || flushed) {
            *ended = true;
        }
        return 0;
    }

    // The bytes a packet holds, counted against the budgets while it is
    // held: its buffer (with the libraries' padding) and its bookkeeping.
    static int64_t bytesOf(const AVPacket* held)
    {
        return (held->buf ? static_cast<int64_t>(held->buf->size) : held->size + AV_INPUT_BUFFER_PADDING_SIZE) +
               kPacketBookkeeping;
    }
    // Counts the packet just read against the budgets; false (the packet
    // let go) past them.
    bool countRead()
    {
        const int64_t bytes = bytesOf(packet);
        if (!takePictureBytes(*pictureBudget, bytes)) {
            refusedPacket = bytes;
            av_packet_unref(packet);
            return false;
        }
        packetBytes += bytes;
        return true;
    }
    // Lets a packet counted go (`held` is unreferenced or freed after).
    void uncount(const AVPacket* held)
    {
        const int64_t bytes = bytesOf(held);
        packetBytes -= bytes;
        releasePictureBytes(*pictureBudget, bytes);
    }
    void dropPacket(AVPacket* held)
    {
        uncount(held);
        av_packet_unref(held);
    }
    // What a decoder with `threads` threads of its own is taken to hold of
    // the largest packet given it, of `padded` bytes (its data and the
    // libraries' padding): a picture decoder kPacketCopiesPerThread for each
    // thread, a sound decoder one copy.
    static int64_t copiesHeld(bool pictures, int64_t threads, int64_t padded)
    {
        return (pictures ? kPacketCopiesPerThread * threads : 1) * padded;
    }
    // Before `held` goes to `context`: what the decoder is taken to hold of
    // the packets given it grows with the largest, for each thread of its
    // own that decodes a picture (the picture decoder); false past the
    // budgets.
    bool countCopies(AVCodecContext* context, const AVPacket* held)
    {
        const bool pictures = context == video;
        int64_t& largest = pictures ? largestPictureSent : largestSoundSent;
        int64_t& copies = pictures ? pictureCopyBytes : soundCopyBytes;
        const int64_t size = held->size + AV_INPUT_BUFFER_PADDING_SIZE;
        if (size <= largest) {
            return true;
        }
        int64_t threads = 1;
        if (pictures && ((context->active_thread_type & FF_THREAD_FRAME) ||
                         (context->codec->capabilities & AV_CODEC_CAP_OTHER_THREADS))) {
            threads = std::max(context->thread_count, 1);
        }
        const int64_t wanted = copiesHeld(pictures, threads, size);
        if (!takePictureBytes(*pictureBudget, wanted - copies)) {
            refusedPacket = bytesOf(held);
            return false;
        }
        largest = size;
        copies = wanted;
        return true;
    }

    // Puts the packet read by, in `pending` (it is decoded once its stream
    // is wanted again); false when there is no memory for it.
    bool putBy(std::deque<AVPacket*>& pending)
    {
        AVPacket* kept = av_packet_alloc();
        if (!kept) {
            dropPacket(packet);
            return false;
        }
        av_packet_move_ref(kept, packet);
        pending.push_back(kept);
        return true;
    }
    // A packet's time in seconds of its stream's clock (NaN when it has none).
    double secondsOf(const AVPacket* held) const
    {
        const int64_t stamp = held->pts != AV_NOPTS_VALUE ? held->pts : held->dts;
        const AVRational base = format->streams[held->stream_index]->time_base;
        return stamp == AV_NOPTS_VALUE ? NAN : static_cast<double>(stamp) * av_q2d(base);
    }
    // A picture packet has been read: the sound put by that plays before it
    // leads it no longer (the sound put by is in the order read).
    void pictureRead(const AVPacket* held)
    {
        const double seconds = secondsOf(held);
        if (seconds > lastPictureRead) {
            lastPictureRead = seconds;
        }
        while (!leadingSounds.empty() && leadingSounds.front().seconds <= lastPictureRead) {
            leadingSoundBytes -= leadingSounds.front().bytes;
            leadingSounds.pop_front();
        }
    }
    bool pendingPicturesFull() const
    {
        return pendingPictures.size() >= kMostPendingPicturePackets || pendingPictureBytes >= kMostPendingPictureBytes;
    }
    void clearPendingPackets()
    {
        for (std::deque<AVPacket*>* pending : {&pendingPictures, &pendingSounds}) {
            for (AVPacket*& kept : *pending) {
                uncount(kept);
                av_packet_free(&kept);
            }
            pending->clear();
        }
        pendingPictureBytes = 0;
        leadingSounds.clear();
        leadingSoundBytes = 0;
        lastPictureRead = -HUGE_VAL;
    }

    // Gives the oldest packet put by for `context` to it: false when it
    // fails the movie (`why` says why), else true (the packet may still
    // wait, when the decoder has no room for it before it gives out a
    // frame).
    bool sendPending(AVCodecContext* context, std::deque<AVPacket*>& pending, std::string* why)
    {
        AVPacket* kept = pending.front();
        if (!countCopies(context, kept)) {
            picturesOverBudget(why);
            return false;
        }
        const int status = avcodec_send_packet(context, kept);
        if (status == AVERROR(EAGAIN)) {
            return true; // taken once the decoder has given out a frame
        }
        if (context == video) {
            pendingPictureBytes -= bytesOf(kept);
        } else if (!leadingSounds.empty() && leadingSounds.front().packet == kept) {
            leadingSoundBytes -= leadingSounds.front().bytes;
            leadingSounds.pop_front();
        }
        uncount(kept);
        av_packet_free(&kept);
        pending.pop_front();
        if (status == AVERROR(ENOMEM) && !picturesOverBudget(why)) {
            *why = "out of memory";
            return false;
        }
        return true; // any other refusal is a damaged packet, passed over
    }

    Step step(MovieFrame* picture, MovieSamples* sound, std::string* why, bool picturesWanted, bool soundWanted)
    {
        startClock(limits.stepSeconds);
        for (;;) {
            if (expired()) {
                *why = overTimeReason();
                return Step::Failed;
            }
            if (picturesOverBudget(why)) {
                return Step::Failed;
            }
            // What the decoders hold comes before the next packet (a
            // picture only when wanted: it is converted as it comes out;
            // sound alike).
            if (picturesWanted && !videoEnded && receive(video, videoFlushed, &videoEnded) && takePicture(picture)) {
                return Step::Picture;
            }
            if (!refusal.empty()) {
                *why = refusal;
                return Step::Failed;
            }
            if (soundWanted && !audioEnded && receive(audio, audioFlushed, &audioEnded) && takeSound(sound)) {
                return Step::Sound;
            }
            if (soundRefused) {
                *why = unplayableSound(soundRate, soundChannels);
                return Step::Failed;
            }
            if (videoEnded && audioEnded) {
                if (!everDecoded) {
                    *why = "nothing in it could be decoded";
                    return Step::Failed;
                }
                return Step::End;
            }
            // The packets put by go to their decoder before any read later,
            // and before it is told the file ended.
            if (picturesWanted && !videoEnded && !pendingPictures.empty()) {
                if (!sendPending(video, pendingPictures, why)) {
                    return Step::Failed;
                }
                continue;
            }
            if (soundWanted && !audioEnded && !pendingSounds.empty()) {
                if (!sendPending(audio, pendingSounds, why)) {
                    return Step::Failed;
                }
                continue;
            }
            if (demuxEnded) {
                if (!videoFlushed && pendingPictures.empty()) {
                    if (video) {
                        avcodec_send_packet(video, nullptr);
                    }
                    videoFlushed = true;
                }
                if (!audioFlushed && pendingSounds.empty()) {
                    if (audio) {
                        avcodec_send_packet(audio, nullptr);
                    }
                    audioFlushed = true;
                }
                // The decoders give out what they still hold, when wanted.
                if ((picturesWanted && !videoEnded) || (soundWanted && !audioEnded)) {
                    continue;
                }
                return videoEnded ? Step::SoundFirst : Step::PicturesFirst; // only what is not wanted is left
            }
            if (!packetWaiting) {
                if (!picturesWanted && pendingPicturesFull()) {
                    return Step::PicturesFirst;
                }
                if (!picturesWanted && !soundWanted) {
                    return Step::PicturesFirst; // nothing is wanted: nothing is read
                }
                const int status = readFrame();
                if (status == AVERROR(EAGAIN)) {
                    continue;
                }
                if (status < 0) {
                    if (overTime) {
                        *why = overTimeReason();
                        return Step::Failed;
                    }
                    if (picturesOverBudget(why)) {
                        return Step::Failed; // a packet past the bound, not read
                    }
                    // The end, or damage that ends the file here: the
                    // decoders are asked for what they still hold (each
                    // once it has the packets put by).
                    demuxEnded = true;
                    continue;
                }
                if (!countRead()) {
                    picturesOverBudget(why);
                    return Step::Failed;
                }
                if (packet->stream_index == videoIndex) {
                    pictureRead(packet);
                }
                packetWaiting = true;
            }
            AVCodecContext* context = nullptr;
            if (packet->stream_index == videoIndex && !videoEnded) {
                if (!picturesWanted || !pendingPictures.empty()) {
                    packetWaiting = false;
                    pendingPictureBytes += bytesOf(packet);
                    if (!putBy(pendingPictures)) {
                        *why = "out of memory";
                        return Step::Failed;
                    }
                    continue;
                }
                context = video;
            } else if (packet->stream_index == audioIndex && !audioEnded) {
                if (!soundWanted || !pendingSounds.empty()) {
                    packetWaiting = false;
                    const int64_t bytes = bytesOf(packet);
                    const double seconds = secondsOf(packet);
                    // (A packet without a time leads.)
                    const bool leads = !(seconds <= lastPictureRead);
                    if (leads && leadingSoundBytes + bytes > kMostLeadingSoundBytes) {
                        dropPacket(packet);
                        *why = "its sound leads its pictures in the file by more than " +
                               std::to_string(kMostLeadingSoundBytes >> 20) + " MB";
                        return Step::Failed;
                    }
                    if (!putBy(pendingSounds)) {
                        *why = "out of memory";
                        return Step::Failed;
                    }
                    if (leads) {
                        leadingSounds.push_back({pendingSounds.back(), seconds, bytes});
                        leadingSoundBytes += bytes;
                    }
                    continue;
                }
                context = audio;
            }
            if (context && !countCopies(context, packet)) {
                dropPacket(packet);
                packetWaiting = false;
                picturesOverBudget(why);
                return Step::Failed;
            }
            const int status = context ? avcodec_send_packet(context, packet) : 0;
            if (status == AVERROR(EAGAIN)) {
                continue; // taken once the decoder has given out a frame
            }
            dropPacket(packet);
            packetWaiting = false;
            if (status == AVERROR(ENOMEM) && !picturesOverBudget(why)) {
                *why = "out of memory";
                return Step::Failed;
            }
            // Any other refusal is a damaged packet, passed over.
        }
    }

    // The transport stream reader finds a place by time stamps alone, and
    // may land on a picture that cannot be decoded without those before it
    // (the other containers' readers go to a key picture themselves).
    // Goes to the last key picture shown at or before `stamp` (in the
    // picture stream's time base), found by reading the stretch before it:
    // from the place of `stamp` itself, then from further back, twice as
    // far each time none is found; at the stream's start, to its first key
    // picture. Below 0 when there is none, or reading fails.
    int seekToKeyPicture(int64_t stamp)
    {
        const AVRational base = format->streams[videoIndex]->time_base;
        const int64_t firstBack = std::max<int64_t>(
            av_rescale_q(std::llround(kKeySearchSeconds * AV_TIME_BASE), AV_TIME_BASE_Q, base), 1);
        int64_t back = 0;
        for (int search = 0; search < kMostKeySearches; ++search) {
            const int64_t from = stamp - back;
            int status = av_seek_frame(format, videoIndex, from, AVSEEK_FLAG_BACKWARD);
            if (status < 0) {
                return status;
            }
            int64_t key = -1;      // the position of the last key picture at or before `stamp`
            int64_t firstKey = -1; // of the first key picture read
            bool anyPicture = false;
            bool atStart = false; // nothing of the picture stream lies before `from`
            for (;;) {
                status = readFrame();
                if (status == AVERROR(EAGAIN)) {
                    continue;
                }
                if (status < 0) {
                    break;
                }
                const bool picture = packet->stream_index == videoIndex;
                const int64_t dts = packet->dts != AV_NOPTS_VALUE ? packet->dts : packet->pts;
                const int64_t pts = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
                const bool keyPicture = (packet->flags & AV_PKT_FLAG_KEY) && packet->pos >= 0;
                const int64_t position = packet->pos;
                av_packet_unref(packet);
                if (!picture) {
                    continue;
                }
                if (!anyPicture) {
                    atStart = dts == AV_NOPTS_VALUE || dts > from;
                } else if (dts != AV_NOPTS_VALUE && dts > stamp) {
                    break; // a key picture from here on shows after `stamp`
                }
                anyPicture = true;
                if (keyPicture) {
                    firstKey = firstKey < 0 ? position : firstKey;
                    key = pts != AV_NOPTS_VALUE && pts <= stamp ? position : key;
                }
            }
            if (overTime || packetReadRefused) {
                return AVERROR_EXIT;
            }
            if (key >= 0 || (atStart && firstKey >= 0)) {
                return av_seek_frame(format, videoIndex, key >= 0 ? key : firstKey, AVSEEK_FLAG_BYTE);
            }
            if (atStart || !anyPicture || back > INT64_MAX / 4) {
                return -1;
            }
            back = back == 0 ? firstBack : back * 2;
        }
        return -1;
    }

    bool seek(double seconds, std::string* why)
    {
        if (info.duration > 0) {
            seconds = std::min(seconds, info.duration);
        }
        seconds = std::max(seconds, 0.0);
        startClock(limits.stepSeconds);
        if (packetWaiting) {
            dropPacket(packet);
        }
        packetWaiting = false;
        clearPendingPackets();
        // The place is found by the picture stream when there is one. The
        // libraries' own choice of stream is the sound's when the picture's
        // size is not known before its first picture (MPEG-TS, whose picture
        // decoder the stream-information pass does not open): the place of
        // the sound's packets at a time lies past the start of the picture
        // showing then, and that picture would be lost.
        const int index = video ? videoIndex : audioIndex;
        const int64_t stamp = av_rescale_q(std::llround((seconds + startSeconds) * AV_TIME_BASE), AV_TIME_BASE_Q,
                                           format->streams[index]->time_base);
        int status = -1;
        if (video && std::strcmp(format->iformat->name, "mpegts") == 0) {
            status = seekToKeyPicture(stamp);
        }
        if (status < 0 && !overTime && !packetReadRefused) {
            status = avformat_seek_file(format, index, INT64_MIN, stamp, stamp, 0);
        }
        if (status < 0 && !overTime && !packetReadRefused) {
            status = av_seek_frame(format, index, stamp, AVSEEK_FLAG_BACKWARD);
        }
        if (status < 0) {
            if (!picturesOverBudget(why)) {
                *why = overTime ? overTimeReason() : "cannot go to " + std::to_string(seconds) + " s";
            }
            return false;
        }
        if (video) {
            avcodec_flush_buffers(video);
        }
        if (audio) {
            avcodec_flush_buffers(audio);
        }
        swr_free(&resampler); // its delay belongs to the old place
        demuxEnded = false;
        videoFlushed = false;
        audioFlushed = false;
        videoEnded = video == nullptr;
        audioEnded = audio == nullptr;
        seekTarget = seconds;
        nextVideoPts = nextAudioPts = seconds;
        return true;
    }
};

MovieFile::MovieFile(std::unique_ptr<Impl> impl) : _impl(std::move(impl))
{
}

const MovieInfo& MovieFile::info() const
{
    return _impl->info;
}

bool MovieFile::soundEnded() const
{
    return _impl->audioEnded || _impl->audio == nullptr;
}

double MovieFile::processorSeconds() const
{
    return _impl->workSeconds();
}

MovieFile::~MovieFile() = default;

std::unique_ptr<MovieFile> MovieFile::open(std::unique_ptr<Impl> impl, std::string* why)
{
    setUpMovieLibraries();
    if (!impl->openContainer(why) || !impl->openStreams(why)) {
        return nullptr;
    }
    return std::unique_ptr<MovieFile>(new MovieFile(std::move(impl)));
}

std::unique_ptr<MovieFile> MovieFile::openFile(const std::string& path, std::string* why,
                                               const std::atomic<bool>* cancel, const MovieLimits& limits)
{
    // Not blocking: a FIFO at the name opens at once (to be refused) instead
    // of waiting for a writer; it changes nothing for a regular file.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        *why = std::strerror(errno);
        return nullptr;
    }
    struct stat status {};
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        close(fd);
        *why = "not a regular file";
        return nullptr;
    }
    return open(std::make_unique<Impl>(std::make_unique<FileSource>(fd, static_cast<int64_t>(status.st_size)),
                                       cancel, limits),
                why);
}

std::unique_ptr<MovieFile> MovieFile::openMemory(const uint8_t* data, size_t size, std::string* why,
                                                 const std::atomic<bool>* cancel, const MovieLimits& limits)
{
    return open(std::make_unique<Impl>(std::make_unique<MemorySource>(data, size), cancel, limits), why);
}

void MovieFile::setPictureSize(int width, int height)
{
    _impl->wantedWidth = std::max(width, 0);
    _impl->wantedHeight = std::max(height, 0);
}

MovieFile::Step MovieFile::step(MovieFrame* picture, MovieSamples* sound, std::string* why, bool picturesWanted,
                                bool soundWanted)
{
    return _impl->step(picture, sound, why, picturesWanted, soundWanted);
}

bool MovieFile::seek(double seconds, std::string* why)
{
    return _impl->seek(seconds, why);
}

} // namespace video
} // namespace host
