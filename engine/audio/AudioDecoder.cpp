#include "engine/audio/AudioDecoder.h"

#include "engine/platform/linux/RegularFileOpen.h"

#include <fcntl.h>
#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

namespace e2d {

AudioDecoder::~AudioDecoder()
{
    close();
}

bool AudioDecoder::fail(int code, const std::string& text)
{
    close();
    _errorCode = code;
    _errorText = text;
    return false;
}

bool AudioDecoder::open(const std::string& path)
{
    close();
    _errorCode = 0;
    _errorText.clear();
    _refused = false;

    // Only a regular file is handed to libsndfile, as the descriptor that
    // was examined: anything else at the name (a FIFO, which would wait for
    // a writer; a device) is refused with a line, never waited on.
    const regular_file::Opened opened = regular_file::open(path, O_RDONLY);
    if (opened.status != regular_file::Status::Opened) {
        _refused = opened.status != regular_file::Status::Missing;
        return fail(SF_ERR_SYSTEM, regular_file::reasonOf(opened));
    }
    _fd = opened.fd;
    SF_INFO info{};
    _file = sf_open_fd(_fd, SFM_READ, &info, SF_FALSE);
    if (!_file) {
        int code = sf_error(nullptr);
        return fail(code != 0 ? code : SF_ERR_UNRECOGNISED_FORMAT, sf_strerror(nullptr));
    }
    // Headers are outside input: a file that claims no channels, no rate or
    // no frames is no sound at all.
    if (info.channels <= 0 || info.samplerate <= 0) {
        return fail(SF_ERR_MALFORMED_FILE, "no channels or no sample rate");
    }
    if (info.frames <= 0) {
        return fail(SF_ERR_MALFORMED_FILE, "no audio frames");
    }
    // Readers size their buffers from these: a rate past any recording's,
    // or more frames than 16-bit samples of them could ever fill (the count
    // of a file whose length is unknown), are no file to play.
    if (info.samplerate > kMaxSampleRate) {
        return fail(SF_ERR_MALFORMED_FILE, "sample rate " + std::to_string(info.samplerate) + " Hz is past " +
                                               std::to_string(kMaxSampleRate) + " Hz");
    }
    if (info.frames > std::numeric_limits<int64_t>::max() / (2 * static_cast<int64_t>(info.channels))) {
        return fail(SF_ERR_MALFORMED_FILE, "no frame count (" + std::to_string(info.frames) + ")");
    }
    _format = info.format;
    _channels = info.channels;
    _sampleRate = info.samplerate;
    _frames = info.frames;
    return true;
}

void AudioDecoder::close()
{
    if (_file) {
        sf_close(_file);
        _file = nullptr;
    }
    if (_fd >= 0) {
        ::close(_fd);
        _fd = -1;
    }
    _format = 0;
    _channels = 0;
    _sampleRate = 0;
    _frames = 0;
}

bool AudioDecoder::isPcm() const
{
    return getBitsPerSample() != 0;
}

int AudioDecoder::getBitsPerSample() const
{
    switch (_format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
        return 8;
    case SF_FORMAT_PCM_16:
        return 16;
    case SF_FORMAT_PCM_24:
        return 24;
    case SF_FORMAT_PCM_32:
        return 32;
    default:
        return 0;
    }
}

bool AudioDecoder::isBigEndian() const
{
    switch (_format & SF_FORMAT_ENDMASK) {
    case SF_ENDIAN_BIG:
        return true;
    case SF_ENDIAN_LITTLE:
        return false;
    default:
        break;
    }
    // The container's own order: AIFF and AU keep samples big-endian.
    const int major = _format & SF_FORMAT_TYPEMASK;
    return major == SF_FORMAT_AIFF || major == SF_FORMAT_AU;
}

int64_t AudioDecoder::read(int16_t* out, int64_t frames)
{
    if (!_file || frames <= 0) {
        return 0;
    }
    const int subtype = _format & SF_FORMAT_SUBMASK;
    if (subtype == SF_FORMAT_FLOAT || subtype == SF_FORMAT_DOUBLE) {
        return readFloating(out, frames);
    }
    sf_count_t got = sf_readf_short(_file, out, frames);
    if (got < 0) {
        _errorCode = sf_error(_file);
        _errorText = sf_strerror(_file);
        return 0;
    }
    return got;
}

int64_t AudioDecoder::readFloating(int16_t* out, int64_t frames)
{
    // libsndfile reads floating-point samples as integers either unscaled
    // (silence) or scaled to the file's peak (louder than written): convert
    // here, full scale being 1.0.
    constexpr int64_t kChunkSamples = 8192;
    float buffer[kChunkSamples];
    const int64_t chunkFrames = std::max<int64_t>(1, kChunkSamples / _channels);
    int64_t done = 0;
    while (done < frames) {
        const sf_count_t got = sf_readf_float(_file, buffer, std::min(chunkFrames, frames - done));
        if (got <= 0) {
            break;
        }
        const int64_t count = got * _channels;
        int16_t* target = out + done * _channels;
        for (int64_t i = 0; i < count; ++i) {
            const float value = std::min(1.0f, std::max(-1.0f, buffer[i]));
            target[i] = static_cast<int16_t>(std::lrint(value * 32767.0f));
        }
        done += got;
    }
    return done;
}

bool AudioDecoder::seek(int64_t frame)
{
    if (!_file) {
        return false;
    }
    if (sf_seek(_file, frame, SEEK_SET) < 0) {
        _errorCode = sf_error(_file);
        _errorText = sf_strerror(_file);
        return false;
    }
    return true;
}

} // namespace e2d
