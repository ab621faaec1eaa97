#include "engine/audio/AudioDecoder.h"

#include <sndfile.h>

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

    SF_INFO info{};
    _file = sf_open(path.c_str(), SFM_READ, &info);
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
    // Floating-point data read as integers is scaled to the integer range
    // (unscaled it would round to silence).
    sf_command(_file, SFC_SET_SCALE_FLOAT_INT_READ, nullptr, SF_TRUE);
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
    sf_count_t got = sf_readf_short(_file, out, frames);
    if (got < 0) {
        _errorCode = sf_error(_file);
        _errorText = sf_strerror(_file);
        return 0;
    }
    return got;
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
