#pragma once
// Hostile movies for the movie tests: a QuickTime / MPEG-4 file (as the clip
// writer leaves it, its movie header first) with more tracks whose sample
// tables claim far more than the file holds -- tables of a few dozen bytes
// that make a reader index millions of samples -- put where a reader still
// finds them: a track box longer than its movie box, tables nested deep,
// an edit list that plays the samples over and over, uncompressed sound in
// huge chunks, a movie box longer than the file, a table of sample sizes
// in the data information box. The movie's own chunk offsets follow the
// data when the header grows or moves. A few kilobytes more than the
// movie; empty when the movie has no movie header.
//
// And movies whose decoding would hold many pictures, or large ones,
// written with FFmpeg's own encoders (writeDecodingMovie): H.264 with
// sixteen reference pictures, 4:4:4 layouts of 10 and 12 bits in H.264,
// HEVC and VP9, sixteen picture streams; beside a plain clip.

#include "engine/core/ByteOrder.h"
#include "host/video/ClipWriter.h"

#include <cstdint>
#include <string>
#include <vector>

namespace e2d::test {

// What a refusal says where a movie's memory check ended without answering.
inline const char kCheckEndedWithoutAnswer[] = "the memory check of it ended without an answer";

// Whether `why` says the check ended without answering, which under the
// address sanitizer is how an allocation past the check's data limit ends
// it (its allocator reports and exits where malloc would fail): the movie is
// refused all the same. Elsewhere the check always answers.
inline bool endedAtTheDataLimit(const std::string& why)
{
#if defined(__SANITIZE_ADDRESS__)
    return why.find(kCheckEndedWithoutAnswer) != std::string::npos;
#else
    (void)why;
    return false;
#endif
}

namespace hostile_movie {

inline std::string be16(uint16_t value)
{
    const char bytes[2] = {static_cast<char>(value >> 8), static_cast<char>(value)};
    return std::string(bytes, 2);
}

inline std::string be32(uint32_t value)
{
    return be16(static_cast<uint16_t>(value >> 16)) + be16(static_cast<uint16_t>(value));
}

inline std::string box(const char* type, const std::string& payload)
{
    return be32(static_cast<uint32_t>(8 + payload.size())) + type + payload;
}

// A box with version 0 and no flags.
inline std::string fullBox(const char* type, const std::string& payload)
{
    return box(type, std::string(4, '\0') + payload);
}

inline std::string zeros(size_t count)
{
    return std::string(count, '\0');
}

inline uint32_t read32(const std::string& bytes, size_t at)
{
    return readBE32(reinterpret_cast<const uint8_t*>(bytes.data() + at));
}

// Adds `delta` (modulo 2^32) to every 32-bit chunk offset in the boxes
// between `begin` and `end` of `bytes`, through the containers down to the
// sample tables.
inline void moveChunkOffsets(std::string& bytes, size_t begin, size_t end, uint32_t delta)
{
    for (size_t at = begin; at + 8 <= end;) {
        const uint32_t size = read32(bytes, at);
        if (size < 8 || at + size > end) {
            return;
        }
        const std::string type = bytes.substr(at + 4, 4);
        if (type == "trak" || type == "mdia" || type == "minf" || type == "stbl") {
            moveChunkOffsets(bytes, at + 8, at + size, delta);
        } else if (type == "stco") {
            const uint32_t entries = read32(bytes, at + 12);
            for (uint32_t i = 0; i < entries && at + 16 + 4 * (i + 1) <= at + size; ++i) {
                bytes.replace(at + 16 + 4 * i, 4, be32(read32(bytes, at + 16 + 4 * i) + delta));
            }
        }
        at += size;
    }
}

// Where the movie header lies in a file; false when there is none.
inline bool findMovieBox(const std::string& movie, size_t* at, size_t* size)
{
    for (size_t here = 0; here + 8 <= movie.size();) {
        const uint32_t length = read32(movie, here);
        if (length < 8 || here + length > movie.size()) {
            return false;
        }
        if (movie.compare(here + 4, 4, "moov") == 0) {
            *at = here;
            *size = length;
            return true;
        }
        here += length;
    }
    return false;
}

// The movie's time scale (units a second), from its movie header box.
inline uint32_t movieTimeScale(const std::string& movie)
{
    const size_t mvhd = movie.find("mvhd");
    return mvhd == std::string::npos ? 1000 : read32(movie, mvhd + 4 + 4 + 8);
}

inline std::string trackHeader(uint32_t id, uint32_t duration, bool picture)
{
    const std::string identity = be32(0x10000) + zeros(12) + be32(0x10000) + zeros(12) + be32(0x40000000);
    return fullBox("tkhd", zeros(8) + be32(id) + zeros(4) + be32(duration) + zeros(8) + zeros(4) +
                               (picture ? zeros(4) : be16(0x100) + zeros(2)) + identity +
                               (picture ? be32(32 << 16) + be32(16 << 16) : zeros(8)));
}

inline std::string mediaHeader(uint32_t scale, uint32_t duration)
{
    return fullBox("mdhd", zeros(8) + be32(scale) + be32(duration) + zeros(4));
}

inline std::string handler(const char* kind)
{
    return fullBox("hdlr", zeros(4) + kind + zeros(12) + std::string(1, '\0'));
}

inline std::string dataInformation(const std::string& more = std::string())
{
    return box("dinf", fullBox("dref", be32(1) + box("url ", std::string("\0\0\0\1", 4))) + more);
}

// An H.264 sample entry of 32 x 16 pixels.
inline std::string pictureEntry()
{
    return fullBox("stsd", be32(1) + box("avc1", zeros(6) + be16(1) + zeros(16) + be16(32) + be16(16) +
                                                    be32(0x480000) + be32(0x480000) + zeros(4) + be16(1) +
                                                    zeros(32) + be16(0x18) + be16(0xffff)));
}

// A sample entry of 16-bit big-endian mono sound at 44.1 kHz.
inline std::string pcmEntry()
{
    return fullBox("stsd", be32(1) + box("twos", zeros(6) + be16(1) + zeros(8) + be16(1) + be16(16) + zeros(4) +
                                                    be32(44100u << 16)));
}

} // namespace hostile_movie

// A picture track of `samples` one-byte samples in one chunk, with the
// ways of hiding and multiplying them.
struct ClaimingTrack {
    uint32_t samples = 10'000'000;
    uint32_t extraLength = 0;   // bytes the track box claims past its end
    int nesting = 1;            // sample table boxes, one in the other
    bool sizesInDinf = false;   // the table of sample sizes lies in the data information box
    uint32_t edits = 0;         // edits, each playing every sample once
    uint32_t editScale = 1000;  // the movie's time scale, for the edits' durations
};

inline std::string claimingTrackBox(const ClaimingTrack& track, uint32_t id)
{
    using namespace hostile_movie;
    const uint32_t samples = track.samples;
    const std::string sizes = fullBox("stsz", be32(1) + be32(samples));
    std::string tables = pictureEntry() + fullBox("stts", be32(1) + be32(samples) + be32(1)) +
                         fullBox("stsc", be32(1) + be32(1) + be32(samples) + be32(1)) +
                         (track.sizesInDinf ? std::string() : sizes) + fullBox("stco", be32(1) + be32(0));
    for (int level = 0; level < track.nesting; ++level) {
        tables = box("stbl", tables);
    }
    std::string edits;
    if (track.edits > 0) {
        // Each edit plays the whole track (its samples last 1 ms each).
        const uint32_t duration =
            static_cast<uint32_t>(static_cast<uint64_t>(samples) * track.editScale / 1000);
        std::string entries;
        for (uint32_t i = 0; i < track.edits; ++i) {
            entries += be32(duration) + be32(0) + be32(0x10000);
        }
        edits = box("edts", fullBox("elst", be32(track.edits) + entries));
    }
    std::string trak = box(
        "trak", trackHeader(id, samples, true) + edits +
                    box("mdia", mediaHeader(1000, samples) + handler("vide") +
                                    box("minf", fullBox("vmhd", zeros(8)) +
                                                    dataInformation(track.sizesInDinf ? sizes : std::string()) +
                                                    tables)));
    trak.replace(0, 4, be32(static_cast<uint32_t>(trak.size()) + track.extraLength));
    return trak;
}

// A sound track of uncompressed samples in `chunks` chunks of
// `samplesPerChunk` samples each, every chunk at the file's start.
inline std::string pcmTrackBox(uint32_t chunks, uint32_t samplesPerChunk, uint32_t id)
{
    using namespace hostile_movie;
    std::string offsets;
    for (uint32_t i = 0; i < chunks; ++i) {
        offsets += be32(0);
    }
    const std::string tables = pcmEntry() + fullBox("stts", be32(1) + be32(samplesPerChunk) + be32(1)) +
                               fullBox("stsc", be32(1) + be32(1) + be32(samplesPerChunk) + be32(1)) +
                               fullBox("stsz", be32(2) + be32(samplesPerChunk)) +
                               fullBox("stco", be32(chunks) + offsets);
    return box("trak", trackHeader(id, 1000, false) +
                           box("mdia", mediaHeader(44100, samplesPerChunk) + handler("soun") +
                                           box("minf", fullBox("smhd", zeros(4)) + dataInformation() +
                                                           box("stbl", tables))));
}

// The movie with `tracks` added to its movie header, which then claims
// `extraLength` bytes more than it holds; with `headerLast` the header
// moves behind the data.
inline std::string withTracks(const std::string& movie, const std::vector<std::string>& tracks,
                              uint32_t extraLength = 0, bool headerLast = false)
{
    using namespace hostile_movie;
    size_t moov = 0;
    size_t moovSize = 0;
    if (!findMovieBox(movie, &moov, &moovSize)) {
        return std::string();
    }
    std::string added;
    for (const std::string& track : tracks) {
        added += track;
    }
    std::string header = movie.substr(moov + 8, moovSize - 8);
    const std::string before = movie.substr(0, moov);
    const std::string behind = movie.substr(moov + moovSize);
    const uint32_t newSize = static_cast<uint32_t>(8 + header.size() + added.size());
    // The data behind the header moves by what the header grows, or back
    // by the old header's size when the header goes behind it.
    if (!behind.empty()) {
        const uint32_t delta = headerLast ? static_cast<uint32_t>(0u - moovSize)
                                          : static_cast<uint32_t>(newSize - moovSize);
        moveChunkOffsets(header, 0, header.size(), delta);
    }
    const std::string grown = be32(newSize + extraLength) + "moov" + header + added;
    return headerLast ? before + behind + grown : before + grown + behind;
}

inline std::string withClaimingTrack(const std::string& movie, const ClaimingTrack& track)
{
    return withTracks(movie, {claimingTrackBox(track, 9)});
}

inline std::string withClaimingTrack(const std::string& movie, uint32_t samples)
{
    ClaimingTrack track;
    track.samples = samples;
    return withClaimingTrack(movie, track);
}

// The movie made a fragmented one: its movie header says fragments follow
// for its first track, and two follow the data, the first of one sample,
// the second a run of `samples` samples of the track's defaults; a segment
// index ahead of them lists both, so a reader takes it that it knows where
// every fragment lies and comes to the second only as it plays on.
inline std::string withLaterFragment(const std::string& movie, uint32_t samples)
{
    using namespace hostile_movie;
    const std::string extends = box("mvex", fullBox("trex", be32(1) + be32(1) + zeros(12)));
    auto fragment = [](uint32_t sequence, uint32_t count) {
        // Each sample lasts one unit and is one byte, counted from the fragment's start.
        const std::string header = box("tfhd", be32(0x020018) + be32(1) + be32(1) + be32(1));
        return box("moof", fullBox("mfhd", be32(sequence)) +
                               box("traf", header + box("trun", be32(0) + be32(count)))) +
               box("mdat", std::string(8, '\x5a'));
    };
    const std::string first = fragment(1, 1);
    const std::string second = fragment(2, samples);
    auto reference = [](size_t size) { return be32(static_cast<uint32_t>(size)) + be32(1) + be32(0x90000000); };
    const std::string index = fullBox("sidx", be32(1) + be32(1000) + zeros(4) + zeros(4) + be16(0) + be16(2) +
                                                  reference(first.size()) + reference(second.size()));
    const std::string extended = withTracks(movie, {extends});
    return extended.empty() ? extended : extended + index + first + second;
}

struct HostileMovie {
    const char* name;     // what it does
    const char* fileName; // a file name for it
    std::string bytes;
};

// The ways of hiding or multiplying a claim that a reader still follows,
// each added to `movie`: every one makes a reader index about ten million
// samples.
inline std::vector<HostileMovie> hostileMovies(const std::string& movie)
{
    using namespace hostile_movie;
    const uint32_t scale = movieTimeScale(movie);
    ClaimingTrack longer;
    longer.extraLength = 1u << 20;
    ClaimingTrack nested;
    nested.nesting = 5; // nine boxes deep: moov, trak, mdia, minf and five sample tables
    ClaimingTrack edited;
    edited.samples = 30'000;
    edited.edits = 400;
    edited.editScale = scale;
    ClaimingTrack inDinf;
    inDinf.sizesInDinf = true;
    std::vector<std::string> pcm;
    for (uint32_t id = 9; id < 12; ++id) {
        pcm.push_back(pcmTrackBox(5, 0x7fffffff, id));
    }
    return {
        {"a track box 1 MB longer than its movie box", "longer-track.mp4",
         withTracks(movie, {claimingTrackBox(longer, 9)})},
        {"the sample table nested nine boxes deep", "nested-table.mp4",
         withTracks(movie, {claimingTrackBox(nested, 9)})},
        {"30,000 samples played over by 400 edits", "edited.mp4", withTracks(movie, {claimingTrackBox(edited, 9)})},
        {"three uncompressed sound tracks of five chunks of 2^31-1 samples", "pcm.mp4", withTracks(movie, pcm)},
        {"a movie box 1 MB longer than the file", "longer-movie.mp4",
         withTracks(movie, {claimingTrackBox(ClaimingTrack(), 9)}, 1u << 20, true)},
        {"a table of sample sizes in the data information box", "sizes-in-dinf.mp4",
         withTracks(movie, {claimingTrackBox(inDinf, 9)})},
        {"a later fragment's run of ten million samples", "fragment.mp4", withLaterFragment(movie, 10'000'000)},
    };
}

// A movie of flat pictures that its decoder holds many of, or large ones.
struct DecodingMovie {
    const char* name;
    const char* fileName;
    host::video::ClipOptions::Codec codec;
    const char* pixelFormat;
    int references; // 0: the encoder's preset's
    int pictureStreams;
};

// The plain clip first, then the ones whose decoding would hold more.
inline std::vector<DecodingMovie> decodingMovies()
{
    using Codec = host::video::ClipOptions::Codec;
    return {
        {"H.264 4:2:0, 1 reference (a plain clip)", "plain.mp4", Codec::H264, "yuv420p", 1, 1},
        {"H.264 4:2:0, 16 references", "references.mp4", Codec::H264, "yuv420p", 16, 1},
        {"H.264 4:4:4 10-bit, 16 references", "h264-444.mp4", Codec::H264, "yuv444p10le", 16, 1},
        {"HEVC 4:4:4 12-bit, 16 references", "hevc-444.mp4", Codec::HEVC, "yuv444p12le", 16, 1},
        {"VP9 4:4:4 12-bit", "vp9-444.webm", Codec::VP9, "yuv444p12le", 0, 1},
        {"the 4:4:4 H.264 clip as 16 picture streams", "streams.mkv", Codec::H264, "yuv444p10le", 16, 16},
    };
}

// Writes `movie` at `path`: `pictures` pictures of `width` x `height`, ten
// a second, of a light square crossing a grey ground; false with `why`
// when it cannot.
inline bool writeDecodingMovie(const std::string& path, const DecodingMovie& movie, int width, int height,
                               int pictures, std::string* why)
{
    host::video::ClipOptions options;
    options.width = width;
    options.height = height;
    options.framesPerSecond = 10;
    options.frames = pictures;
    options.keyInterval = pictures;
    options.codec = movie.codec;
    options.pixelFormat = movie.pixelFormat;
    options.references = movie.references;
    options.pictureStreams = movie.pictureStreams;
    options.encoderThreads = 1; // the encoder's own pictures are many already
    options.bPictures = movie.references <= 1; // else each picture is a reference picture
    options.paint = [width, height](int index, uint8_t* rgba) {
        const int left = index * width / 64 % width;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                uint8_t* pixel = rgba + (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4;
                const bool square = x >= left && x < left + width / 8 && y >= height / 4 && y < height / 2;
                pixel[0] = pixel[1] = pixel[2] = square ? 240 : 96;
                pixel[3] = 255;
            }
        }
    };
    return host::video::writeClip(path, options, why);
}

} // namespace e2d::test
