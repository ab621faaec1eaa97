#pragma once
// openMovieContainer: FFmpeg's reader of a movie's container, set up the
// one way that both the player (MovieFile) and its memory check (the
// movie-check program, MovieMemoryCheck) open a movie, so that the two read
// a file alike and allocate alike: the same containers, the same stream
// limit, nothing opened past the bytes given, the same allocation cap.
// Any thread; setUpMovieLibraries() once per process before the first use.

extern "C" {
#include <libavformat/avformat.h>
}

#include <cstddef>
#include <cstdint>

namespace host {
namespace video {

// The largest single allocation the libraries may make in this process
// (av_max_alloc is process-wide; the movie player is the game's only user
// of FFmpeg). The largest that playable media needs is well below it: a
// picture in RGBA at the largest size MovieLimits allow (4096 x 2304, 38
// MB), an index within MovieLimits' reading budget (64 MB).
constexpr size_t kMaxAllocation = 256u << 20;

// Bytes the reader asks of a movie at a time.
constexpr int kMovieReadChunk = 64 * 1024;

// Quiet logs (the player says itself what failed, in one line) and the
// allocation cap. Any thread, as often as wanted.
void setUpMovieLibraries();

// What a seek callback of the reader's I/O answers for a movie of `size`
// bytes read up to `position`: its size when `whence` asks for it
// (AVSEEK_SIZE); else the position `offset` from SEEK_SET, SEEK_CUR or
// SEEK_END leads to (AVSEEK_FORCE changes nothing), -1 when that lies
// outside the movie. *moves says which of the two it is.
int64_t movieSeekAnswer(int64_t position, int64_t size, int64_t offset, int whence, bool* moves);

// Opens the container that `io` reads (the caller keeps `io`, which must
// outlive the result) with `interrupt` as the libraries' interrupt
// callback. Null with the libraries' status in `status` when it cannot.
AVFormatContext* openMovieContainer(AVIOContext* io, const AVIOInterruptCB& interrupt, int* status);

// The streams of a movie that play: its best picture stream (cover art is
// none) and the best sound stream beside it, -1 where there is none.
struct MovieStreams {
    int picture = -1;
    int sound = -1;
};

// Chooses the streams that play from what the container says, sets every
// other stream aside (AVDISCARD_ALL: its packets are passed over) and runs
// the libraries' stream-information pass over the chosen two alone. The
// pass may open the decoders of the small sound codecs (AAC, MP3, MP2,
// AC-3, E-AC-3), whose layout some containers leave to it, and no other:
// none of a picture codec, whose tables follow the size its own headers
// claim, nor of a sound codec whose channels its own headers set. The
// libraries' status (negative on failure) with the streams in `streams`.
int findMovieStreams(AVFormatContext* format, MovieStreams* streams);

} // namespace video
} // namespace host
