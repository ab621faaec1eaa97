// Decoding 30 s of stereo sound through AudioDecoder, beside the same file
// read by libsndfile called directly, for an Ogg Vorbis file and a 16-bit WAV
// file. Both read the whole file into one buffer in 0.3 s chunks, as the
// audio cache does. The files are written to a temporary folder at start.

#include "bench/support/BenchMain.h"
#include "engine/audio/AudioDecoder.h"

#include <sndfile.h>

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

void decodeThroughAudioDecoder(benchmark::State& state, const std::string& path)
{
    std::vector<int16_t> pcm;
    for (auto _ : state) {
        e2d::AudioDecoder decoder;
        if (!decoder.open(path)) {
            state.SkipWithError("AudioDecoder refused the file");
            break;
        }
        const int64_t frames = decoder.getFrames();
        pcm.resize(static_cast<size_t>(frames * decoder.getChannels()));
        int64_t done = 0;
        while (done < frames) {
            const int64_t got = decoder.read(pcm.data() + done * decoder.getChannels(),
                                             std::min(kChunkFrames, frames - done));
            if (got <= 0) {
                break;
            }
            done += got;
        }
        benchmark::DoNotOptimize(pcm.data());
        state.counters["frames"] = static_cast<double>(done);
    }
}

void decodeThroughLibsndfile(benchmark::State& state, const std::string& path)
{
    std::vector<int16_t> pcm;
    for (auto _ : state) {
        SF_INFO info{};
        SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
        if (!file) {
            state.SkipWithError("libsndfile refused the file");
            break;
        }
        const int64_t frames = info.frames;
        pcm.resize(static_cast<size_t>(frames * info.channels));
        int64_t done = 0;
        while (done < frames) {
            const sf_count_t got = sf_readf_short(file, pcm.data() + done * info.channels,
                                                  std::min(kChunkFrames, frames - done));
            if (got <= 0) {
                break;
            }
            done += got;
        }
        sf_close(file);
        benchmark::DoNotOptimize(pcm.data());
        state.counters["frames"] = static_cast<double>(done);
    }
}

void BM_OggAudioDecoder(benchmark::State& state)
{
    decodeThroughAudioDecoder(state, files().ogg);
}
void BM_OggLibsndfile(benchmark::State& state)
{
    decodeThroughLibsndfile(state, files().ogg);
}
void BM_WavAudioDecoder(benchmark::State& state)
{
    decodeThroughAudioDecoder(state, files().wav);
}
void BM_WavLibsndfile(benchmark::State& state)
{
    decodeThroughLibsndfile(state, files().wav);
}

// Alternating the two sides, two seconds each: a decode takes from a few
// to a few hundred milliseconds.
BENCHMARK(BM_OggLibsndfile)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_OggAudioDecoder)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_WavLibsndfile)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_WavAudioDecoder)->Unit(benchmark::kMillisecond)->MinTime(2.0);

E2D_BENCH_RATIO("ogg_audio_decoder_over_libsndfile", "BM_OggAudioDecoder/min_time:2.000",
                "BM_OggLibsndfile/min_time:2.000", "<=", 1.05);
E2D_BENCH_RATIO("wav_audio_decoder_over_libsndfile", "BM_WavAudioDecoder/min_time:2.000",
                "BM_WavLibsndfile/min_time:2.000", "<=", 1.05);

} // namespace

E2D_BENCH_MAIN()
