// Sound files: the input is written to a file in a temporary folder and
// read as the audio engines read it: by the sound engine's two readers
// (the wave reader and the reader of every other format, both over
// AudioDecoder and libsndfile), by the id engine's cache (a whole-file
// decode, or the first buffers of a streamed one; with no OpenAL context
// the upload itself does nothing), and by a player's decoder seeking about
// and reading on.
#include "engine/audio/AudioCache.h"
#include "engine/audio/AudioDecoder.h"
#include "engine/audio/CDOpenALSupport.h"
#include "tests/fuzz/FuzzSupport.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

volatile unsigned g_sink;

void touch(const void* bytes, ALsizei size)
{
    const auto* p = static_cast<const unsigned char*>(bytes);
    unsigned sum = 0;
    for (ALsizei i = 0; i < size; i += 97) {
        sum += p[i];
    }
    if (size > 0) {
        sum += p[size - 1];
    }
    g_sink = sum;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = e2d::fuzz::fuzzTempFolder() + "sound.wav";
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) {
        return 0;
    }
    std::fwrite(data, 1, size, out);
    std::fclose(out);

    ALsizei bytes = 0;
    ALenum format = 0;
    ALsizei frequency = 0;
    for (auto* reader : {&sound::CDReadWaveFile, &sound::CDReadCompressedFile}) {
        if (void* pcm = reader(path, &bytes, &format, &frequency)) {
            touch(pcm, bytes);
            std::free(pcm);
        }
    }

    {
        e2d::experimental::AudioCache cache;
        cache.setFullPath(path);
        cache.readDataTask();
        if (cache.isStreamed()) {
            for (int i = 0; i < e2d::experimental::AudioCache::kQueueBufferCount; ++i) {
                touch(cache.getQueueBuffer(i), cache.getQueueBufferSize(i));
            }
        }
    }

    e2d::AudioDecoder decoder;
    if (decoder.open(path)) {
        const int64_t frames = decoder.getFrames();
        std::vector<int16_t> buffer(static_cast<size_t>(decoder.getChannels()) * 512);
        for (int64_t at : {frames / 2, int64_t{0}, frames - 1, frames + 7}) {
            decoder.seek(at);
            decoder.read(buffer.data(), 512);
        }
        touch(buffer.data(), static_cast<ALsizei>(buffer.size() * sizeof(int16_t)));
    }
    return 0;
}
