#pragma once
// Clips for the movie tests: flat colours, one picture each (or pictures
// painted pixel by pixel), optionally with a steady tone, written with
// FFmpeg's encoders (host/video/ClipWriter; the test links e2d_video).

#include "host/video/ClipWriter.h"
#include "tests/support/GLTest.h"

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace e2d::test {

struct ColourClip {
    std::vector<Rgba> colours; // one picture each, in order
    // When set, the pixels of picture `index` (x, y from its top left) in
    // place of its flat colour.
    std::function<Rgba(int index, int x, int y)> pixel;
    int framesPerSecond = 4;
    int width = 32;
    int height = 16;
    double toneHertz = 0; // a tone over the whole clip, or no sound track
    int channels = 1;
    host::video::ClipOptions::Codec codec = host::video::ClipOptions::Codec::H264;
};

// A picture of four colours, a quarter each: red at the top left, green at
// the top right, blue at the bottom left, white at the bottom right.
inline Rgba quarteredPixel(int x, int y, int width, int height)
{
    const bool right = x >= width / 2;
    const bool bottom = y >= height / 2;
    if (bottom) {
        return right ? Rgba{255, 255, 255, 255} : Rgba{0, 0, 255, 255};
    }
    return right ? Rgba{0, 255, 0, 255} : Rgba{255, 0, 0, 255};
}

// Writes the clip; false (with a failure of the test) when it cannot.
inline bool writeColourClip(const std::string& path, const ColourClip& clip)
{
    host::video::ClipOptions options;
    options.width = clip.width;
    options.height = clip.height;
    options.framesPerSecond = clip.framesPerSecond;
    options.frames = static_cast<int>(clip.colours.size());
    options.codec = clip.codec;
    options.channels = clip.channels;
    options.paint = [&clip](int index, uint8_t* rgba) {
        for (int i = 0; i < clip.width * clip.height; ++i) {
            const Rgba c = clip.pixel ? clip.pixel(index, i % clip.width, i / clip.width)
                                      : clip.colours[static_cast<size_t>(index)];
            rgba[i * 4] = c.r;
            rgba[i * 4 + 1] = c.g;
            rgba[i * 4 + 2] = c.b;
            rgba[i * 4 + 3] = 255;
        }
    };
    if (clip.toneHertz > 0) {
        const double hertz = clip.toneHertz;
        options.sound = [hertz](double seconds, int) {
            return static_cast<float>(0.5 * std::sin(2 * M_PI * hertz * seconds));
        };
    }
    std::string why;
    const bool written = host::video::writeClip(path, options, &why);
    EXPECT_TRUE(written) << path << ": " << why;
    return written;
}

} // namespace e2d::test
