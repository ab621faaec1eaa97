// Movies: the input is opened from memory by the movie player's reader
// (MovieFile, through our own I/O callbacks, as the decoding thread opens a
// file) and every picture and stretch of sound is decoded, then again from
// the middle after a seek. The reader's own time budgets are kept short here,
// and the whole input has a budget of its own: a file that would keep the
// decoder busy for long is a finding (libFuzzer's timeout) only when the
// reader fails to stop it.
#include "host/video/MovieFile.h"

#include <chrono>
#include <cstdint>
#include <string>

namespace {

using host::video::MovieFile;

// The budget of one input, and the steps it may take.
constexpr auto kInputBudget = std::chrono::seconds(3);
constexpr int kMostSteps = 4000;

volatile unsigned g_sink;

void touch(const host::video::MovieFrame& picture)
{
    unsigned sum = 0;
    for (int y = 0; y < picture.height(); y += 7) {
        const uint8_t* row = picture.pixels() + static_cast<ptrdiff_t>(y) * picture.stride();
        sum += row[0] + row[picture.width() * 4 - 1];
    }
    g_sink = sum;
}

void touch(const host::video::MovieSamples& sound)
{
    unsigned sum = 0;
    for (size_t i = 0; i < sound.samples.size(); i += 31) {
        sum += static_cast<unsigned>(sound.samples[i]);
    }
    g_sink = sum;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    host::video::MovieLimits limits;
    limits.openSeconds = 1.0;
    limits.stepSeconds = 0.5;
    limits.maxWidth = 1024;
    limits.maxHeight = 1024;
    std::string why;
    std::unique_ptr<MovieFile> file = MovieFile::openMemory(data, size, &why, nullptr, limits);
    if (!file) {
        return 0;
    }
    const auto deadline = std::chrono::steady_clock::now() + kInputBudget;
    host::video::MovieFrame picture;
    host::video::MovieSamples sound;
    bool sought = false;
    for (int steps = 0; steps < kMostSteps && std::chrono::steady_clock::now() < deadline; ++steps) {
        const MovieFile::Step step = file->step(&picture, &sound, &why);
        if (step == MovieFile::Step::Picture) {
            touch(picture);
        } else if (step == MovieFile::Step::Sound) {
            touch(sound);
        } else if (step == MovieFile::Step::End && !sought) {
            sought = true;
            if (!file->seek(file->info().duration / 2, &why)) {
                break;
            }
        } else {
            break;
        }
    }
    return 0;
}
