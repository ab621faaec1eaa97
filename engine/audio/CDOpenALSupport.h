#pragma once
// The simple audio engine's data loader: decodes a whole sound file into
// PCM for one OpenAL buffer. Files named ".wav" (in any case) or with no
// extension go through the wave reader, which takes only 8- or 16-bit
// little-endian linear PCM of one or two channels; every other file goes
// through the compressed-file reader, which decodes any format to 16-bit.
//
// Each reader answers malloc'd PCM (the caller frees it with free()) with
// its size in bytes, its OpenAL format and its frequency, or null with a log
// line naming the file. Decoded sizes above kMaxDecodedBytes are refused
// before anything is allocated. Any thread.

#include <AL/al.h>

#include <cstdint>
#include <string>

namespace sound {

// The largest PCM one file may decode to (a sound effect, not a song).
constexpr int64_t kMaxDecodedBytes = 64 * 1024 * 1024;

void* CDReadAudioFile(const std::string& path, ALsizei* outSize, ALenum* outFormat, ALsizei* outFrequency);
void* CDReadWaveFile(const std::string& path, ALsizei* outSize, ALenum* outFormat, ALsizei* outFrequency);
void* CDReadCompressedFile(const std::string& path, ALsizei* outSize, ALenum* outFormat, ALsizei* outFrequency);

} // namespace sound
