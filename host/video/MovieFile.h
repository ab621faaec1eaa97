#pragma once
// MovieFile: one movie opened with FFmpeg's libraries (libavformat,
// libavcodec, libswscale, libswresample): its best picture stream and its
// best sound stream, decoded one step at a time into pictures (RGBA, 8 bits
// a channel, converted from the decoder's colours by the picture's own
// colour standard and range: MovieFrame) and sound (interleaved signed
// 16-bit samples, one or two channels, MovieSamples). Times are seconds
// from the movie's start.
//
// The file is untrusted. It is read through our own I/O callbacks (a file
// or a buffer in memory), so the libraries open nothing else: no other
// file, no network, no playlist entry. Only the usual movie containers and
// codecs are taken (openMovieContainer); pictures larger than MovieLimits
// allow are refused (one that the stream's own headers do not claim, when
// it comes out of the decoder), and so are files whose reading through would
// hold more memory than MovieLimits allow, learnt by reading them through in a
// process of its own before the libraries here read them
// (checkMovieMemory); only the best picture stream and the best sound
// stream beside it are read. What the decoders hold -- the pictures the
// picture decoder keeps, the packets read and put by, and the decoders'
// own copies of the packets they are given -- is counted against a budget
// of the movie's own and one of all movies together (MovieLimits), past
// which the decoding fails (a packet that its container's reader asks to
// read past what its decoding could ever take, beside the least its
// decoder holds of it, is refused before it is read, whatever the file's
// index says of its size); the packets put by while only pictures or only
// sound are wanted are bounded too; and opening and every step run against
// a time budget (and a cancel flag), past which they fail rather than go
// on. A failure answers null or Step::Failed with the reason in words.
//
// Not thread-safe: one thread uses a file at a time (the cancel flag may be
// set from any thread).

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct AVFrame;

namespace host {
namespace video {

struct MovieLimits {
    // Processor seconds (of the thread that opens or steps the file with
    // the picture decoder's own threads, and of the memory check's
    // process) that these may take, however busy the machine; a minute by
    // the clock ends them too.
    double openSeconds = 5.0; // the memory check, and opening and probing the streams
    double stepSeconds = 2.0; // one step (reading and decoding up to one output)
    int maxWidth = 4096;      // pixels
    int maxHeight = 4096;
    int64_t maxPixels = 4096 * 2304; // width x height
    // Bytes the libraries may hold at once while reading the file through
    // (its index of samples above all), in the memory check. Playable
    // movies stay below it: reading two hours of an MP4 of sixty pictures
    // a second and its sound (770,000 samples) holds some 50 MB.
    int64_t maxReadingBytes = 64 << 20;
    // Bytes the decoding of a movie may hold at once: the decoded pictures
    // the picture decoder holds (those it keeps for reference and for
    // reordering, and those it is decoding, counted as it takes their
    // buffers), and the packets the movie holds (read, put by, and the
    // decoders' own copies of those given them). A plain H.264 clip of the
    // largest size (4096 x 2304, 8-bit 4:2:0, one reference picture, B
    // pictures) holds 68 MB of pictures, as does one with three references
    // and B pictures (an encoder's usual settings); one with five
    // references, all its level (5.1) allows at that size, holds 82 MB.
    // 10-bit pictures take twice the room: such a clip of 2560 x 1440 with
    // three references holds 85 MB, of 3840 x 2160 120 MB (past this
    // budget). Beside them, 16 MB of packets: such a clip's largest key
    // picture, its decoder's copy of it, and the packets put by while the
    // sound is read ahead.
    int64_t maxPictureBytes = 104 << 20;
    // The same for the decoding of every movie open in the process
    // together (each file holds the sum to its own value): four plain
    // clips of the largest size play at once.
    int64_t maxAllPictureBytes = 320 << 20;
};

// What a movie holds. Sizes in pixels; the aspect is the picture's width
// over its height as shown (pixel aspect applied).
struct MovieInfo {
    bool hasVideo = false;
    bool hasAudio = false;
    int width = 0;
    int height = 0;
    double aspect = 1.0;
    double frameDuration = 1.0 / 25; // a picture's time when the file says none
    double duration = 0;             // 0 when the file does not say
    int sampleRate = 0;
    int channels = 0; // 1 or 2
};

// A decoded picture in RGBA (opaque), held through a reference to a frame
// of the libraries. Move-only; any thread. Its buffer, once let go, serves
// the file's later pictures, and after the file is gone a later movie's
// (a few of them, up to 16 MB in all, are kept).
class MovieFrame {
public:
    MovieFrame() = default;
    ~MovieFrame();
    MovieFrame(MovieFrame&& other) noexcept;
    MovieFrame& operator=(MovieFrame&& other) noexcept;
    MovieFrame(const MovieFrame&) = delete;
    MovieFrame& operator=(const MovieFrame&) = delete;

    // Takes over the frame (which must be RGBA).
    MovieFrame(AVFrame* frame, double pts, double duration);

    bool empty() const { return _frame == nullptr; }
    double pts() const { return _pts; }
    double duration() const { return _duration; }
    double end() const { return _pts + _duration; }
    int width() const;
    int height() const;
    // Rows from the top down, 4 bytes a pixel.
    const uint8_t* pixels() const;
    int stride() const; // bytes per row, at least 4 x width

    // Keeps `lease` until the frame's pixels go back (the frame is
    // destroyed or replaced), and lets it go only after them: whoever
    // handed the frame out learns from the lease's end that its buffer is
    // free again.
    void setLease(std::shared_ptr<void> lease) { _lease = std::move(lease); }

private:
    AVFrame* _frame = nullptr;
    double _pts = 0;
    double _duration = 0;
    std::shared_ptr<void> _lease;
};

struct MovieSamples {
    double pts = 0;
    int channels = 0;
    std::vector<int16_t> samples; // interleaved
    int64_t frames() const { return channels ? static_cast<int64_t>(samples.size()) / channels : 0; }
};

class MovieFile {
public:
    // Opens a file; null with `why` when it cannot be read or holds no
    // picture or sound that can be decoded. `cancel`, when given, ends the
    // opening (and later steps) once it is set.
    static std::unique_ptr<MovieFile> openFile(const std::string& path, std::string* why,
                                               const std::atomic<bool>* cancel = nullptr,
                                               const MovieLimits& limits = MovieLimits());
    // The same over bytes in memory, which must outlive the file.
    static std::unique_ptr<MovieFile> openMemory(const uint8_t* data, size_t size, std::string* why,
                                                 const std::atomic<bool>* cancel = nullptr,
                                                 const MovieLimits& limits = MovieLimits());
    ~MovieFile();
    MovieFile(const MovieFile&) = delete;
    MovieFile& operator=(const MovieFile&) = delete;

    // What the movie holds. A picture size the container does not say is
    // learnt from the first picture (0 x 0, aspect 1, until then).
    const MovieInfo& info() const;
    // Whether the sound has been decoded to its end (or there is none):
    // the pictures may go on past it.
    bool soundEnded() const;
    // The processor seconds taken so far by the threads that do the file's
    // work, which its steps' budgets count: the calling thread and the
    // picture decoder's own threads.
    double processorSeconds() const;

    enum class Step {
        Picture, // `picture` holds the next picture
        Sound,   // `sound` holds the next stretch of sound
        End,     // everything was decoded
        Failed,  // `why` says what went wrong; the file is of no further use
        // Pictures were not wanted and no more sound comes before them:
        // the picture packets put by fill their room, or only pictures
        // are left. A step that wants pictures goes on.
        PicturesFirst,
        // Sound was not wanted and only sound is left. A step that wants
        // sound goes on.
        SoundFirst,
    };
    // Decodes up to the next picture or stretch of sound. A file from which
    // nothing at all could be decoded fails at its end. Without
    // `picturesWanted` (the pictures have nowhere to go for now), no
    // picture is decoded: the picture packets read on the way to the sound
    // are put by, in order, up to a bound, and decoded first by the next
    // step that wants pictures. Without `soundWanted` (enough sound waits
    // already), the sound packets read on the way to the pictures are put
    // by alike, however far the sound leads the pictures in the file: those
    // that play after the last picture read (a lead) up to a bound, past
    // which the step fails; the others (the reader takes them in time
    // order) within the movie's budget.
    Step step(MovieFrame* picture, MovieSamples* sound, std::string* why, bool picturesWanted = true,
              bool soundWanted = true);

    // The largest size in pixels the pictures are wanted at (the size they
    // are shown at): a picture larger in either way is converted down to
    // it there (its aspect is the shower's to keep); 0 x 0, as at first,
    // for the pictures' own size.
    void setPictureSize(int width, int height);

    // Goes to `seconds` (kept within the movie): the next outputs are the
    // picture showing at that time and the sound from it. False (with
    // `why`) when the file cannot go there; the file is of no further use.
    bool seek(double seconds, std::string* why);

private:
    struct Impl;
    explicit MovieFile(std::unique_ptr<Impl> impl);
    static std::unique_ptr<MovieFile> open(std::unique_ptr<Impl> impl, std::string* why);

    std::unique_ptr<Impl> _impl;
};

} // namespace video
} // namespace host
