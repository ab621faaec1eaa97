#pragma once
// Packed data that inflates to far more than it takes, made without ever
// holding what it inflates to: one deflate block of a mebibyte of zeros,
// packed by zlib from a fresh stream (so it refers to nothing before it) and
// ended on a byte boundary, repeated as often as the size asks, then a final
// empty block. A mebibyte packs into about a kilobyte: gigabytes of zeros
// are megabytes of stream, made as fast as they are copied.

#include <cstdint>
#include <functional>
#include <string>

namespace e2d::test {

constexpr uint64_t kMebibyte = uint64_t(1) << 20;

// The raw deflate stream of `mebibytes` MiB of zeros, handed to `put` a
// piece at a time.
void deflatedZeros(uint64_t mebibytes, const std::function<void(const std::string& piece)>& put);

// Whole gzip and zlib streams of `mebibytes` MiB of zeros (headers and
// checks as their formats have them).
std::string gzippedZeros(uint64_t mebibytes);
std::string zlibZeros(uint64_t mebibytes);

// Writes at `path` a zip archive of one deflated entry, `name`, that holds
// `mebibytes` MiB of zeros and whose headers claim `claimedBytes` for it
// (zip64 records where either passes 32 bits), with the CRC of what it
// holds. True when written.
bool writeZipOfZeros(const std::string& path, const std::string& name, uint64_t mebibytes, uint64_t claimedBytes);

} // namespace e2d::test
