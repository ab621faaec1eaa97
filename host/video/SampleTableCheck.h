#pragma once
// checkSampleTables: a look at a QuickTime / MPEG-4 file's boxes before
// FFmpeg reads its header. The libraries' demuxer builds an index entry
// (24 bytes, more with composition offsets and edit lists) for every sample
// a track's sample-size table claims, when it reads the header -- before a
// stream can be chosen or dropped -- so a file of a few kilobytes that
// claims millions of samples costs hundreds of megabytes. The check walks
// the movie's tracks (and the fragments' runs) and refuses a file whose
// claims its bytes cannot back:
// - a table of sample sizes must hold its entries inside its box;
// - samples of one fixed size must fit in the file;
// - all samples together stay under `maxSamples`.
// A sound track of one-unit samples at one unit of time each (uncompressed
// sound) is indexed by chunk, not by sample, and is exempt. Compressed
// movie headers ("cmov") are refused: they cannot be looked into here.
// Anything that is not such a file, or whose boxes end early, passes (the
// libraries judge it). Any thread.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace host {
namespace video {

struct SampleTableSource {
    int64_t size = 0; // bytes in the file
    // Reads `count` bytes at `offset`; false when they cannot all be read.
    std::function<bool(int64_t offset, uint8_t* into, size_t count)> readAt;
    // True once the check should give up (it then passes).
    std::function<bool()> expired;
};

// True when the file's sample tables fit; false with `why` otherwise.
bool checkSampleTables(const SampleTableSource& source, int64_t maxSamples, std::string* why);

} // namespace video
} // namespace host
