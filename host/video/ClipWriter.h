#pragma once
// writeClip: writes a short movie with FFmpeg's encoders -- the sample
// game's clip (made at build time), and the clips the tests, the benchmark
// and the fuzz seeds play. The caller paints each picture in RGBA and gives
// the sound as a function of time; the container follows the file's
// extension (".mp4", ".mkv", ".ts", ".avi": H.264, HEVC, VP9, AV1 or
// MPEG-4 part 2 pictures, AAC sound; ".webm": VP8 (or VP9) and Vorbis; ".ogv":
// Theora and Vorbis). The pictures may be written in another layout and
// depth than 8-bit 4:2:0, with more reference pictures than the encoder's
// preset keeps, and as several picture streams of the same pictures (the
// movies the player's decoding bound is tested with). Any thread.

#include <cstdint>
#include <functional>
#include <string>

namespace host {
namespace video {

struct ClipOptions {
    enum class Codec { H264, MPEG4, HEVC, VP9, AV1 };

    int width = 64; // pixels, even
    int height = 36;
    int framesPerSecond = 10;
    int frames = 10;
    // Paints picture `index` into `rgba`: width x height pixels, 4 bytes
    // each, rows from the top down.
    std::function<void(int index, uint8_t* rgba)> paint;

    // The sound at `seconds` into the clip on `channel` (-1 ... 1); without
    // it the clip has no sound track.
    std::function<float(double seconds, int channel)> sound;
    int sampleRate = 44100;
    int channels = 1;
    double soundSeconds = -1; // the pictures' length when negative

    // H.264 falls back to MPEG-4 part 2 where no H.264 encoder is built in.
    Codec codec = Codec::H264;
    int h264Quality = 12; // the encoder's constant rate factor: 0 lossless ... 51
    int keyInterval = 12; // pictures between key pictures
    // The pictures' layout and depth as encoded, by FFmpeg's name
    // ("yuv444p10le", say); the encoder must take it.
    std::string pixelFormat = "yuv420p";
    // Reference pictures the H.264 or HEVC encoder keeps (0: its preset's).
    int references = 0;
    // B pictures (shown after pictures decoded later) where the H.264 or
    // HEVC encoder's preset makes them; without them every picture is a
    // reference picture.
    bool bPictures = true;
    // Picture streams, each of the same pictures (the first the sound's
    // companion).
    int pictureStreams = 1;
    // Threads the picture encoder uses (0: its own choice); fewer hold
    // fewer pictures.
    int encoderThreads = 0;
};

// False (with `why`) when the clip cannot be written.
bool writeClip(const std::string& path, const ClipOptions& options, std::string* why);

} // namespace video
} // namespace host
