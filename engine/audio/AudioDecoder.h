#pragma once
// AudioDecoder: reads one sound file as interleaved signed 16-bit PCM in the
// machine's byte order, through libsndfile (WAV, AIFF, CAF, FLAC, Ogg Vorbis
// and Opus, MP3 and the other formats it knows). Both audio engines decode
// every file through it.
//
// One decoder reads one file from one thread at a time; separate decoders
// may run on separate threads.

#include <cstdint>
#include <string>

struct sf_private_tag;

namespace e2d {

class AudioDecoder {
public:
    // The highest sample rate a file may have (768 kHz, twice the highest
    // studio rate).
    static constexpr int kMaxSampleRate = 768000;

    AudioDecoder() = default;
    ~AudioDecoder();
    AudioDecoder(const AudioDecoder&) = delete;
    AudioDecoder& operator=(const AudioDecoder&) = delete;

    // Opens the file (closing any file open before). False when it is no
    // regular file (a FIFO or device at the name is refused with a line,
    // never waited on), cannot be read as sound, holds no frames, has no frame count or a sample rate
    // past kMaxSampleRate; errorCode() and errorText() then say why.
    bool open(const std::string& path);
    void close();
    bool isOpen() const { return _file != nullptr; }

    int getChannels() const { return _channels; }
    // Frames per second.
    int getSampleRate() const { return _sampleRate; }
    // Length of the file in frames.
    int64_t getFrames() const { return _frames; }

    // The layout of the data in the file: linear PCM or not, bits per sample
    // of PCM data (0 otherwise), and whether PCM samples are stored most
    // significant byte first.
    bool isPcm() const;
    int getBitsPerSample() const;
    bool isBigEndian() const;

    // Decodes up to `frames` frames into `out` (room for frames x channels
    // samples) from the current position. Answers the frames decoded: fewer
    // at the end of the file, 0 past it or on a read error.
    int64_t read(int16_t* out, int64_t frames);
    // Moves to a frame (0 = the start); false when the file cannot seek there.
    bool seek(int64_t frame);

    // libsndfile's error number of the last failure (0 for none) and its text.
    int errorCode() const { return _errorCode; }
    const std::string& errorText() const { return _errorText; }
    // True when the last open found something at the name that is no
    // regular file that can be read (errorText() then says so; the decoder
    // logs nothing itself).
    bool wasRefused() const { return _refused; }

private:
    bool fail(int code, const std::string& text);
    int64_t readFloating(int16_t* out, int64_t frames);

    sf_private_tag* _file = nullptr;
    // The file libsndfile reads (the decoder closes it).
    int _fd = -1;
    int _format = 0;
    int _channels = 0;
    int _sampleRate = 0;
    int64_t _frames = 0;
    int _errorCode = 0;
    std::string _errorText;
    bool _refused = false;
};

} // namespace e2d
