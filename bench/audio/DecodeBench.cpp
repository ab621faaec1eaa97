// Decoding 30 s of stereo sound through AudioDecoder, beside the same file
// read by libsndfile called directly, for an Ogg Vorbis file and a 16-bit WAV
// file. Both read the whole file into one buffer in 0.3 s chunks, as the
// audio cache does. The files are written to a temporary folder at start.
// The cases give the figures; the comparisons come from paired rounds at
// the end (see compare).

#include "bench/support/BenchMain.h"
#include "engine/audio/AudioDecoder.h"

#include <sndfile.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kRate = 44100;
constexpr int kChannels = 2;
constexpr int kSeconds = 30;
constexpr int64_t kChunkFrames = kRate * 3 / 10;

class Files {
public:
    Files()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "e2d-bench-XXXXXX").string();
        if (mkdtemp(pattern.data())) {
            folder = pattern;
        }
        ogg = folder + "/music.ogg";
        wav = folder + "/music.wav";
        write(ogg, SF_FORMAT_OGG | SF_FORMAT_VORBIS);
        write(wav, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    }
    ~Files()
    {
        std::error_code ec;
        if (!folder.empty()) {
            std::filesystem::remove_all(folder, ec);
        }
    }

    std::string folder, ogg, wav;

private:
    // Something like music: a few tones that come and go, and some noise.
    static void write(const std::string& path, int format)
    {
        SF_INFO info{};
        info.samplerate = kRate;
        info.channels = kChannels;
        info.format = format;
        SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
        if (!file) {
            return;
        }
        std::mt19937 random(5);
        std::uniform_real_distribution<float> noise(-0.05f, 0.05f);
        std::vector<float> chunk(static_cast<size_t>(kRate * kChannels));
        for (int second = 0; second < kSeconds; ++second) {
            for (int i = 0; i < kRate; ++i) {
                const double t = second + static_cast<double>(i) / kRate;
                const double envelope = 0.5 + 0.5 * std::sin(t * 1.7);
                const double left = 0.3 * std::sin(2 * M_PI * 220.0 * t) +
                                    0.2 * envelope * std::sin(2 * M_PI * (330.0 + 40 * std::sin(t)) * t);
                const double right = 0.3 * std::sin(2 * M_PI * 277.0 * t) + 0.15 * std::sin(2 * M_PI * 554.0 * t);
                chunk[static_cast<size_t>(i * 2)] = static_cast<float>(left) + noise(random);
                chunk[static_cast<size_t>(i * 2 + 1)] = static_cast<float>(right) + noise(random);
            }
            sf_writef_float(file, chunk.data(), kRate);
        }
        sf_close(file);
    }
};

const Files& files()
{
    static const Files made;
    return made;
}

// One whole decode through AudioDecoder into the buffer; answers the frames read.
int64_t decodeWithAudioDecoder(const std::string& path, std::vector<int16_t>& pcm)
{
    e2d::AudioDecoder decoder;
    if (!decoder.open(path)) {
        return -1;
    }
    const int64_t frames = decoder.getFrames();
    pcm.resize(static_cast<size_t>(frames * decoder.getChannels()));
    int64_t done = 0;
    while (done < frames) {
        const int64_t got =
            decoder.read(pcm.data() + done * decoder.getChannels(), std::min(kChunkFrames, frames - done));
        if (got <= 0) {
            break;
        }
        done += got;
    }
    return done;
}

// The same decode by libsndfile called directly.
int64_t decodeWithLibsndfile(const std::string& path, std::vector<int16_t>& pcm)
{
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file) {
        return -1;
    }
    const int64_t frames = info.frames;
    pcm.resize(static_cast<size_t>(frames * info.channels));
    int64_t done = 0;
    while (done < frames) {
        const sf_count_t got =
            sf_readf_short(file, pcm.data() + done * info.channels, std::min(kChunkFrames, frames - done));
        if (got <= 0) {
            break;
        }
        done += got;
    }
    sf_close(file);
    return done;
}

using Decode = int64_t (*)(const std::string&, std::vector<int16_t>&);

void runDecode(benchmark::State& state, Decode decode, const std::string& path)
{
    std::vector<int16_t> pcm;
    for (auto _ : state) {
        const int64_t frames = decode(path, pcm);
        if (frames < 0) {
            state.SkipWithError("the file was refused");
            break;
        }
        benchmark::DoNotOptimize(pcm.data());
        state.counters["frames"] = static_cast<double>(frames);
    }
}

void BM_OggAudioDecoder(benchmark::State& state)
{
    runDecode(state, decodeWithAudioDecoder, files().ogg);
}
void BM_OggLibsndfile(benchmark::State& state)
{
    runDecode(state, decodeWithLibsndfile, files().ogg);
}
void BM_WavAudioDecoder(benchmark::State& state)
{
    runDecode(state, decodeWithAudioDecoder, files().wav);
}
void BM_WavLibsndfile(benchmark::State& state)
{
    runDecode(state, decodeWithLibsndfile, files().wav);
}

BENCHMARK(BM_OggLibsndfile)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_OggAudioDecoder)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_WavLibsndfile)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_WavAudioDecoder)->Unit(benchmark::kMillisecond)->MinTime(1.0);

double nanosOf(Decode decode, const std::string& path, std::vector<int16_t>& pcm)
{
    const auto start = std::chrono::steady_clock::now();
    decode(path, pcm);
    benchmark::DoNotOptimize(pcm.data());
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
}

// The comparison: the two sides decode the file by turns, in alternating
// order, so both see the same load on a shared machine; the ratio is the
// median of the rounds' ratios.
void compare(const std::string& name, const std::string& path, int rounds)
{
    std::vector<int16_t> pcm;
    std::vector<double> ratios;
    std::vector<double> ours;
    std::vector<double> direct;
    decodeWithAudioDecoder(path, pcm); // warm the file cache and the buffer
    for (int round = 0; round < rounds; ++round) {
        double decoder = 0;
        double library = 0;
        if (round % 2 == 0) {
            decoder = nanosOf(decodeWithAudioDecoder, path, pcm);
            library = nanosOf(decodeWithLibsndfile, path, pcm);
        } else {
            library = nanosOf(decodeWithLibsndfile, path, pcm);
            decoder = nanosOf(decodeWithAudioDecoder, path, pcm);
        }
        ours.push_back(decoder);
        direct.push_back(library);
        ratios.push_back(decoder / library);
    }
    auto median = [](std::vector<double> values) {
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    };
    e2d::bench::report(name + "_audio_decoder_paired_median", median(ours) / 1e6, "ms");
    e2d::bench::report(name + "_libsndfile_paired_median", median(direct) / 1e6, "ms");
    e2d::bench::ratio(name + "_audio_decoder_over_libsndfile", median(ratios), "<=", 1.05);
}

} // namespace

int main(int argc, char** argv)
{
    const int status = e2d::bench::runBenchmarks(argc, argv);
    if (files().folder.empty()) {
        return 1;
    }
    compare("ogg", files().ogg, 21);
    compare("wav", files().wav, 401);
    return status;
}
