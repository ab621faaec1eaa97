#pragma once
// MovieDecoder: decodes one movie on a thread of its own, a little ahead of
// where it plays. The movie is a file, or an http or https URL whose movie
// the thread fetches whole into memory first (downloadMovie). Pictures wait in a small queue that the main
// thread takes from as the movie's clock reaches them; the sound goes
// straight into the movie's OpenAL source (MovieSound), which the thread
// keeps a few buffers ahead. The thread opens the file first (the status
// says when it is ready or failed, and why), then decodes while the queue
// and the sound have room, and rests when both are full, at the end, and
// after a failure. A seek empties the queue and the sound and sends the
// thread to the new place.
//
// Memory stays bounded: each waiting picture takes its share of
// kQueuedPictureBytes (and at most kQueuedPictures wait; two more small
// ones while the sound needs the thread to read on); a picture over half
// of it waits alone, and joins the queue only once the one taken before it
// is given back (its pixels in the texture): one such picture is alive at
// a time. While the next picture would find no room, the thread
// decodes none: it reads on for the sound alone, and the file puts the
// picture packets it reads by (up to a bound, past which it reads no
// further) until there is room. A decoded picture that finds no room all
// the same is held, and the thread reads no further until it has joined
// the queue: pictures are never passed over. A few seconds of decoded
// sound wait; past them the sound read on the way to the pictures is put
// by undecoded (MovieFile, bounded), so that the pictures are decoded at
// their time however far the sound leads them in the file. What the
// file's decoding holds is bounded by MovieLimits, and its pictures are
// converted to the size they are shown at (setPictureSize).
// Destroying the decoder silences its sound and cancels the thread's work
// without waiting for it: the thread closes the file and releases the
// sound's source itself, as soon as the libraries let it. At the process's
// exit the threads still running are cancelled and waited for a short
// while.
//
// Made, used and destroyed on the main thread; the thread is its own.

#include "host/video/MovieFile.h"

#include <memory>
#include <string>

namespace host {
namespace video {

class MovieSound;

class MovieDecoder {
public:
    // Pictures decoded ahead.
    static constexpr int kQueuedPictures = 6;
    // Bytes the waiting pictures may take (at least one picture waits).
    static constexpr size_t kQueuedPictureBytes = 48u << 20;

    enum class Status { Opening, Ready, Failed };

    // Starts the thread on a file's path or an http or https URL;
    // `withSound`: the sound is played through OpenAL (when a context can
    // be had), otherwise passed over. With `pictureSizeFirst`, no picture
    // is decoded before setPictureSize() has said the size they are shown
    // at (the sound is).
    explicit MovieDecoder(const std::string& source, bool withSound = true, bool pictureSizeFirst = false);
    ~MovieDecoder();
    MovieDecoder(const MovieDecoder&) = delete;
    MovieDecoder& operator=(const MovieDecoder&) = delete;

    Status status() const;
    // Why it failed (empty otherwise).
    std::string failure() const;
    // What the movie holds, once ready.
    MovieInfo info() const;
    // The sound's source once ready; null when the movie has no sound or
    // it cannot be played. Owned by the decoder.
    MovieSound* sound() const;

    // The last of the waiting pictures whose time has come at `clock`
    // seconds (the earlier ones are passed over); empty when none has. A
    // picture over half the queue's bytes is lent: no other joins the
    // queue until it is destroyed (or its lease let go).
    MovieFrame takeDue(double clock);
    // The size in pixels the pictures are shown at: those decoded from now
    // on are converted down to it where they are larger (0 x 0, as at
    // first: their own size).
    void setPictureSize(int width, int height);
    // Whether pictures wait.
    bool hasPictures() const;
    // Whether the thread has decoded to the end (from the last seek) and
    // every picture has been taken.
    bool finished() const;
    // Where the last picture or sound decoded so far ends, in seconds.
    double decodedUntil() const;

    // Empties the queue and the sound and sends the thread to `seconds`.
    void seek(double seconds);

    // Waits until the thread has nothing to do for now (the queue and the
    // sound are full, or it reached the end, or failed) or `seconds` pass;
    // answers whether it has.
    bool waitUntilIdle(double seconds) const;
    // Waits until a picture waits (or the thread reached the end, or
    // failed, or no picture is decoded before setPictureSize) or `seconds`
    // pass; answers whether it did.
    bool waitForPicture(double seconds) const;

private:
    struct State;
    static void run(std::shared_ptr<State> state, std::string source, bool withSound);

    std::shared_ptr<State> _state;
};

} // namespace video
} // namespace host
