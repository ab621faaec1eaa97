#pragma once
// Matroska movies written byte by byte: a picture track (VP8, 64 x 36)
// that stores its pictures with a content encoding -- header stripping,
// whose settings (the same megabytes of zeros) are put back before every
// picture, or zlib, each picture a compressed run of zeros -- and holds a
// picture alone, then one block that laces many. A reader makes a packet
// of megabytes of each picture from a few bytes or kilobytes read, and
// makes every picture of a laced block at once, as it reads the block.

#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace e2d::test {

namespace laced_movie {

// The IDs of the elements written, as Matroska names them.
enum Id : uint32_t {
    kEbml = 0x1A45DFA3, kEbmlVersion = 0x4286, kEbmlReadVersion = 0x42F7, kMaxIdLength = 0x42F2,
    kMaxSizeLength = 0x42F3, kDocType = 0x4282, kDocTypeVersion = 0x4287, kDocTypeReadVersion = 0x4285,
    kSegment = 0x18538067, kInfo = 0x1549A966, kTimestampScale = 0x2AD7B1, kTracks = 0x1654AE6B,
    kTrackEntry = 0xAE, kTrackNumber = 0xD7, kTrackUid = 0x73C5, kTrackType = 0x83, kCodecId = 0x86,
    kDefaultDuration = 0x23E383, kVideo = 0xE0, kPixelWidth = 0xB0, kPixelHeight = 0xBA,
    kContentEncodings = 0x6D80, kContentEncoding = 0x6240, kContentEncodingOrder = 0x5031,
    kContentEncodingScope = 0x5032, kContentEncodingType = 0x5033, kContentCompression = 0x5034,
    kContentCompAlgo = 0x4254, kContentCompSettings = 0x4255, kCluster = 0x1F43B675, kTimestamp = 0xE7,
    kSimpleBlock = 0xA3,
};
// ContentCompAlgo's values.
constexpr uint64_t kZlib = 0;
constexpr uint64_t kHeaderStripping = 3;

// An EBML element: its ID as written (1 to 4 bytes, marker bits included),
// its size in eight bytes, its content (taken, so that megabytes of it are
// copied once).
inline std::string element(uint32_t id, std::string content)
{
    std::string head;
    for (int shift = 24; shift >= 0; shift -= 8) {
        if ((id >> shift) != 0) {
            head += static_cast<char>(id >> shift);
        }
    }
    head += '\x01';
    for (int shift = 48; shift >= 0; shift -= 8) {
        head += static_cast<char>(static_cast<uint64_t>(content.size()) >> shift);
    }
    content.insert(0, head);
    return content;
}

inline std::string number(uint32_t id, uint64_t value)
{
    std::string bytes;
    for (int shift = 56; shift >= 0; shift -= 8) {
        bytes += static_cast<char>(value >> shift);
    }
    return element(id, bytes);
}

} // namespace laced_movie

enum class PictureEncoding { HeaderStripping, Zlib };

// A movie of a picture, then `pictures` pictures (1 to 256) laced in one
// block, each of which its reader makes into a packet of `pictureBytes`
// (zeros: the stripped header and a picture of four bytes, or inflated).
// Empty when zlib cannot compress.
inline std::string lacedMovie(PictureEncoding encoding, int64_t pictureBytes, int pictures)
{
    using namespace laced_movie;
    std::string picture("\x9d\x01\x2a\x00", 4);
    std::string compression =
        number(kContentCompAlgo, encoding == PictureEncoding::Zlib ? kZlib : kHeaderStripping);
    if (encoding == PictureEncoding::HeaderStripping) {
        compression +=
            element(kContentCompSettings, std::string(static_cast<size_t>(pictureBytes) - picture.size(), '\0'));
    } else {
        const std::string zeros(static_cast<size_t>(pictureBytes), '\0');
        uLongf length = compressBound(static_cast<uLong>(zeros.size()));
        picture.assign(length, '\0');
        if (compress2(reinterpret_cast<Bytef*>(&picture[0]), &length, reinterpret_cast<const Bytef*>(zeros.data()),
                      static_cast<uLong>(zeros.size()), 9) != Z_OK) {
            return std::string();
        }
        picture.resize(length);
    }
    // A picture track (1), of 40 ms pictures, whose every frame (scope 1)
    // is compressed (type 0).
    std::string track = number(kTrackNumber, 1) + number(kTrackUid, 1) + number(kTrackType, 1) +
                        element(kCodecId, "V_VP8") + number(kDefaultDuration, 40000000) +
                        element(kVideo, number(kPixelWidth, 64) + number(kPixelHeight, 36));
    track += element(kContentEncodings,
                     element(kContentEncoding, number(kContentEncodingOrder, 0) + number(kContentEncodingScope, 1) +
                                                   number(kContentEncodingType, 0) +
                                                   element(kContentCompression, std::move(compression))));
    // Blocks of track 1 (its number, a time from the cluster's in
    // milliseconds, flags): a key picture alone at time 0 (all a reader
    // looking for the stream's description reads), then the pictures laced
    // at a fixed size (flags 0x84, then the pictures' number less one) at
    // 40 ms.
    const std::string single = std::string("\x81\x00\x00\x80", 4) + picture;
    std::string laced("\x81\x00\x28\x84", 4);
    laced += static_cast<char>(pictures - 1);
    for (int i = 0; i < pictures; ++i) {
        laced += picture;
    }
    std::string segment = element(kInfo, number(kTimestampScale, 1000000));
    segment += element(kTracks, element(kTrackEntry, std::move(track)));
    segment += element(kCluster, number(kTimestamp, 0) + element(kSimpleBlock, single) + element(kSimpleBlock, laced));
    return element(kEbml, number(kEbmlVersion, 1) + number(kEbmlReadVersion, 1) + number(kMaxIdLength, 4) +
                              number(kMaxSizeLength, 8) + element(kDocType, "matroska") +
                              number(kDocTypeVersion, 4) + number(kDocTypeReadVersion, 2)) +
           element(kSegment, std::move(segment));
}

// The movies: what each picture is made into, and how.
struct LacedMovie {
    const char* name;     // what it does
    const char* fileName; // a file name for it
    PictureEncoding encoding;
    int64_t pictureBytes;
    // The movie, with `pictures` laced.
    std::string bytes(int pictures = 256) const { return lacedMovie(encoding, pictureBytes, pictures); }
};

// 256 pictures laced of 4 and 16 MB behind a stripped header (files of 4.2
// and 16.8 MB), and of 4 and 10 MB inflated (1 and 2.6 MB): a reader makes
// 1 to 4 GB of packets of them.
inline std::vector<LacedMovie> lacedMovies()
{
    return {
        {"256 pictures laced, 4 MB each behind a stripped header", "stripped-4.mkv", PictureEncoding::HeaderStripping,
         4 << 20},
        {"256 pictures laced, 16 MB each behind a stripped header", "stripped-16.mkv",
         PictureEncoding::HeaderStripping, 16 << 20},
        {"256 pictures laced, 4 MB each inflated", "zlib-4.mkv", PictureEncoding::Zlib, 4 << 20},
        {"256 pictures laced, 10 MB each inflated", "zlib-10.mkv", PictureEncoding::Zlib, 10 << 20},
    };
}

} // namespace e2d::test
