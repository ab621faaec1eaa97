#pragma once
// withClaimingTrack: a movie file (QuickTime / MPEG-4, as the clip writer
// leaves it) with one more picture track whose sample tables claim
// `samples` samples of one byte each in one chunk -- tables of a few dozen
// bytes that make a demuxer index every one of them. The movie's own chunk
// offsets are moved with the data behind a grown movie header. Empty when
// the file has no movie header.

#include <cstdint>
#include <cstring>
#include <string>

namespace e2d::test {

namespace claiming_track {

inline std::string be32(uint32_t value)
{
    const char bytes[4] = {static_cast<char>(value >> 24), static_cast<char>(value >> 16),
                           static_cast<char>(value >> 8), static_cast<char>(value)};
    return std::string(bytes, 4);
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
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.data() + at);
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 |
           p[3];
}

// Adds `delta` to every 32-bit chunk offset in the boxes between `begin`
// and `end` of `bytes`, through the containers down to the sample tables.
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

} // namespace claiming_track

inline std::string withClaimingTrack(const std::string& movie, uint32_t samples)
{
    using namespace claiming_track;
    size_t moov = std::string::npos;
    size_t moovSize = 0;
    for (size_t at = 0; at + 8 <= movie.size();) {
        const uint32_t size = read32(movie, at);
        if (size < 8 || at + size > movie.size()) {
            return std::string();
        }
        if (movie.compare(at + 4, 4, "moov") == 0) {
            moov = at;
            moovSize = size;
        }
        at += size;
    }
    if (moov == std::string::npos) {
        return std::string();
    }
    const std::string identity = be32(0x10000) + zeros(12) + be32(0x10000) + zeros(12) + be32(0x40000000);
    const std::string pictureEntry = box("avc1", zeros(6) + std::string("\0\1", 2) + zeros(16) +
                                                     std::string("\0\x20\0\x10", 4) + be32(0x480000) +
                                                     be32(0x480000) + zeros(4) + std::string("\0\1", 2) +
                                                     zeros(32) + std::string("\0\x18\xff\xff", 4));
    const std::string tables = fullBox("stsd", be32(1) + pictureEntry) +
                               fullBox("stts", be32(1) + be32(samples) + be32(1)) +
                               fullBox("stsc", be32(1) + be32(1) + be32(samples) + be32(1)) +
                               fullBox("stsz", be32(1) + be32(samples)) + fullBox("stco", be32(1) + be32(0));
    const std::string track =
        box("trak", fullBox("tkhd", zeros(8) + be32(9) + zeros(4) + be32(samples) + zeros(16) + identity +
                                        be32(32 << 16) + be32(16 << 16)) +
                        box("mdia", fullBox("mdhd", zeros(8) + be32(1000) + be32(samples) + zeros(4)) +
                                        fullBox("hdlr", zeros(4) + "vide" + zeros(12) + std::string(1, '\0')) +
                                        box("minf", box("stbl", tables))));
    // The data behind the header moves by the track's size.
    std::string header = movie.substr(moov + 8, moovSize - 8);
    const bool dataBehind = moov + moovSize < movie.size();
    if (dataBehind) {
        moveChunkOffsets(header, 0, header.size(), static_cast<uint32_t>(track.size()));
    }
    std::string out = movie.substr(0, moov) + box("moov", header + track) + movie.substr(moov + moovSize);
    return out;
}

} // namespace e2d::test
