/*
 * Reads whole sound files into one block of PCM for an OpenAL buffer. CDReadAudioFile picks a
 * reader by file extension. Both readers open an AudioDecoder, check channels (and, for wave,
 * sample layout), and size the block through allocateFrames. They then decode straight into it and
 * report size, format and rate through the out-parameters. Every refusal goes through refuse,
 * which logs the reader, the path and the reason and yields null.
 */
#include "engine/audio/CDOpenALSupport.h"

#include "engine/audio/AudioDecoder.h"
#include "engine/core/Log.h"

#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <vector>

namespace sound {

namespace {

void* refuse(const char* reader, const std::string& path, const std::string& why)
{
    e2d::log("%s: cannot read %s: %s", reader, path.c_str(), why.c_str());
    return nullptr;
}

// The extension of the last path component, without the dot; empty for none.
std::string extensionOf(const std::string& path)
{
    // The dot only counts when it comes after the last slash. "a/b.OGG" gives "OGG", while
    // "dir.x/sound" gives an empty extension.
    size_t slash = path.find_last_of('/');
    size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
        return std::string();
    }
    return path.substr(dot + 1);
}

// Zeroed room for the frames; null (logged) above the size cap or without memory.
unsigned char* allocateFrames(const char* reader, const std::string& path, int64_t frames, int bytesPerFrame)
{
    // Dividing the cap by the frame size avoids overflowing frames * bytesPerFrame. At 4 bytes per
    // frame (16-bit stereo), anything above 16,777,216 frames is refused.
    if (frames > kMaxDecodedBytes / bytesPerFrame) {
        refuse(reader, path,
               "too long for one sound buffer (more than " + std::to_string(kMaxDecodedBytes) + " bytes decoded)");
        return nullptr;
    }
    // calloc zeroes the block, so any frames the decoder does not fill stay silent.
    auto* data = static_cast<unsigned char*>(std::calloc(static_cast<size_t>(frames * bytesPerFrame), 1));
    if (!data) {
        refuse(reader, path, "out of memory");
    }
    return data;
}

} // namespace

void* CDReadAudioFile(const std::string& path, ALsizei* outSize, ALenum* outFormat, ALsizei* outFrequency)
{
    const std::string extension = extensionOf(path);
    // Only a non-empty extension other than "wav" (compared without case) selects the compressed
    // reader. A path with no extension is read as wave.
    if (!extension.empty() && strcasecmp(extension.c_str(), "wav") != 0) {
        return CDReadCompressedFile(path, outSize, outFormat, outFrequency);
    }
    return CDReadWaveFile(path, outSize, outFormat, outFrequency);
}

void* CDReadWaveFile(const std::string& path, ALsizei* outSize, ALenum* outFormat, ALsizei* outFrequency)
{
    static const char* const kReader = "CDReadWaveFile";
    e2d::AudioDecoder decoder;
    if (!decoder.open(path)) {
        return refuse(kReader, path, decoder.errorText());
    }
    const int channels = decoder.getChannels();
    const int bits = decoder.getBitsPerSample();
    // These checks limit wave files to the four OpenAL formats that the format arithmetic below
    // can express.
    if (channels > 2 || !decoder.isPcm() || decoder.isBigEndian() || (bits != 8 && bits != 16)) {
        return refuse(kReader, path, "not 8- or 16-bit little-endian PCM of one or two channels");
    }
    // For example, 16-bit stereo gives 2 * 16 / 8 = 4 bytes per frame, and 8-bit mono gives 1.
    const int bytesPerFrame = channels * bits / 8;
    const int64_t frames = decoder.getFrames();
    unsigned char* data = allocateFrames(kReader, path, frames, bytesPerFrame);
    if (!data) {
        return nullptr;
    }

    int64_t framesRead = 0;
    if (bits == 16) {
        // 16-bit frames decode straight into the block in its final layout.
        framesRead = decoder.read(reinterpret_cast<int16_t*>(data), frames);
    } else {
        // OpenAL's 8-bit formats are unsigned, centred on 128.
        std::vector<int16_t> samples(static_cast<size_t>(frames * channels));
        framesRead = decoder.read(samples.data(), frames);
        for (int64_t i = 0; i < framesRead * channels; ++i) {
            // The top byte of each 16-bit sample is shifted into the unsigned range. For example,
            // -32768 becomes 0, 0 becomes 128 and 32767 becomes 255.
            data[i] = static_cast<unsigned char>((samples[static_cast<size_t>(i)] >> 8) + 128);
        }
    }
    // A file that decodes to nothing is freed here, so the caller never receives an empty block.
    if (framesRead <= 0) {
        std::free(data);
        return refuse(kReader, path, "no audio data");
    }
    *outSize = static_cast<ALsizei>(framesRead * bytesPerFrame);
    *outFormat = AL_FORMAT_MONO8 + (channels > 1 ? 2 : 0) + (bits == 16 ? 1 : 0);
    *outFrequency = decoder.getSampleRate();
    // The reported size counts only the frames actually read, which may be fewer than the decoder
    // announced.
    return data;
}

void* CDReadCompressedFile(const std::string& path, ALsizei* outSize, ALenum* outFormat, ALsizei* outFrequency)
{
    static const char* const kReader = "CDReadCompressedFile";
    e2d::AudioDecoder decoder;
    if (!decoder.open(path)) {
        return refuse(kReader, path, decoder.errorText());
    }
    const int channels = decoder.getChannels();
    if (channels > 2) {
        return refuse(kReader, path, "more than two channels");
    }
    // The decoder always yields 16-bit samples here, so a frame is two bytes per channel whatever
    // the file's own depth.
    const int bytesPerFrame = 2 * channels;
    const int64_t frames = decoder.getFrames();
    unsigned char* data = allocateFrames(kReader, path, frames, bytesPerFrame);
    if (!data) {
        return nullptr;
    }
    if (decoder.read(reinterpret_cast<int16_t*>(data), frames) <= 0) {
        std::free(data);
        return refuse(kReader, path, "no audio data could be decoded");
    }
    *outSize = static_cast<ALsizei>(frames * bytesPerFrame);
    *outFormat = channels > 1 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16;
    *outFrequency = decoder.getSampleRate();
    return data;
}

} // namespace sound
