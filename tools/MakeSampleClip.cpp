// make-sample-clip <out.mp4>: writes the sample game's opening clip with
// FFmpeg's encoders. Two and a half seconds at 25 pictures a second,
// 320 x 180: a dusk sky whose moon rises while four stars light up one
// after another, in a teal frame; the sound is a chime of four notes, one
// as each star lights. The build runs it; the clip is not kept in git.
#include "host/video/ClipWriter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 180;
constexpr int kFramesPerSecond = 25;
constexpr double kSeconds = 2.5;
constexpr int kBorder = 8;
// The frame's colour, which the game's tests look for in its screenshot.
constexpr uint8_t kFrame[3] = {40, 200, 180};
// When each star lights, and the note it rings (C5, E5, G5, C6).
constexpr double kStarTimes[4] = {0.2, 0.7, 1.2, 1.7};
constexpr double kNotes[4] = {523.25, 659.25, 783.99, 1046.50};
constexpr int kStarX[4] = {60, 120, 200, 260};
constexpr int kStarY[4] = {50, 30, 40, 60};

void paint(int index, uint8_t* rgba)
{
    const double t = static_cast<double>(index) / kFramesPerSecond;
    const double moonX = 160 + 60 * std::cos(t * 0.8);
    const double moonY = 150 - 40 * t; // rising (rows run down)
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            uint8_t* p = rgba + (static_cast<size_t>(y) * kWidth + x) * 4;
            const double down = static_cast<double>(y) / kHeight;
            double r = 30 + 60 * down;
            double g = 20 + 30 * down;
            double b = 90 - 30 * down;
            const double moon = std::hypot(x - moonX, y - moonY);
            if (moon < 22) {
                r = 240;
                g = 230;
                b = 190;
            }
            for (int star = 0; star < 4; ++star) {
                if (t >= kStarTimes[star] && std::abs(x - kStarX[star]) + std::abs(y - kStarY[star]) < 6) {
                    r = 255;
                    g = 240;
                    b = 120;
                }
            }
            if (x < kBorder || y < kBorder || x >= kWidth - kBorder || y >= kHeight - kBorder) {
                r = kFrame[0];
                g = kFrame[1];
                b = kFrame[2];
            }
            p[0] = static_cast<uint8_t>(r);
            p[1] = static_cast<uint8_t>(g);
            p[2] = static_cast<uint8_t>(b);
            p[3] = 255;
        }
    }
}

float chime(double seconds, int)
{
    double sum = 0;
    for (int note = 0; note < 4; ++note) {
        const double since = seconds - kStarTimes[note];
        if (since >= 0) {
            sum += 0.25 * std::exp(-since * 3) * std::sin(2 * M_PI * kNotes[note] * since);
        }
    }
    return static_cast<float>(sum);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make-sample-clip <out.mp4>\n");
        return 2;
    }
    host::video::ClipOptions options;
    options.width = kWidth;
    options.height = kHeight;
    options.framesPerSecond = kFramesPerSecond;
    options.frames = static_cast<int>(kSeconds * kFramesPerSecond);
    options.paint = paint;
    options.sound = chime;
    options.keyInterval = kFramesPerSecond;
    std::string why;
    if (!host::video::writeClip(argv[1], options, &why)) {
        std::fprintf(stderr, "make-sample-clip: %s\n", why.c_str());
        return 1;
    }
    return 0;
}
