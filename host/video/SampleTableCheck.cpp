/*
 * Walks a QuickTime / MPEG-4 file's boxes, reading only box headers and a few fields through the
 * caller's readAt. It refuses the file when a sample table or fragment run claims more samples
 * than its bytes can back. Walk::walk steps through sibling boxes, and look descends into
 * containers and records each track's hdlr, stts and stsz/stz2 fields. finish then judges the
 * track once its trak box is walked. One running total of samples is checked against maxSamples,
 * and the first refusal stops all further walking.
 */
#include "host/video/SampleTableCheck.h"

#include <cstring>

namespace host {
namespace video {

namespace {

// Boxes looked at in one file, and how deep they nest (a movie's sample
// tables lie five deep: moov, trak, mdia, minf, stbl).
constexpr int kMostBoxes = 1 << 20;
constexpr int kDeepestBox = 8;

uint32_t be32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 |
           p[3];
}

uint64_t be64(const uint8_t* p)
{
    return static_cast<uint64_t>(be32(p)) << 32 | be32(p + 4);
}

// What one track says of its samples.
struct Track {
    bool sound = false;        // its handler is "soun"
    bool oneUnitEach = false;  // one time-to-sample entry of one unit
    uint64_t samples = 0;      // the sample-size table's count
    uint64_t fixedSize = 0;    // bytes of each sample, 0 when a table gives them
};

class Walk {
public:
    Walk(const SampleTableSource& source, int64_t maxSamples) : _source(source), _maxSamples(maxSamples) {}

    bool run(std::string* why)
    {
        // Depth 0 and no track: only boxes inside a trak get a Track to fill.
        walk(0, _source.size, 0, nullptr);
        if (_refused) {
            *why = _why;
        }
        return !_refused;
    }

private:
    bool is(const uint8_t* type, const char* name) const { return std::memcmp(type, name, 4) == 0; }

    bool read(int64_t offset, uint8_t* into, size_t count) const
    {
        // The bounds check comes before readAt, so the callback never sees a negative offset or a
        // read past the file's end.
        return offset >= 0 && offset + static_cast<int64_t>(count) <= _source.size &&
               _source.readAt(offset, into, count);
    }

    void refuse(const std::string& why)
    {
        _refused = true;
        _why = why;
    }

    void count(uint64_t samples)
    {
        _total += samples;
        // Checked after each addition, so the track or run that pushes the sum past the limit is
        // the one refused: with maxSamples 1000, tracks of 600 and 500 refuse on the second.
        if (_total > static_cast<uint64_t>(_maxSamples)) {
            refuse("its tracks claim more than " + std::to_string(_maxSamples) + " samples");
        }
    }

    // Walks the boxes between `begin` and `end`; stops quietly where they
    // end early (the libraries judge such a file).
    void walk(int64_t begin, int64_t end, int depth, Track* track)
    {
        int64_t at = begin;
        while (!_refused && at + 8 <= end) {
            // Giving up on too many boxes or on expiry leaves _refused false, so the file passes.
            if (++_boxes > kMostBoxes || (_source.expired && _source.expired())) {
                return;
            }
            uint8_t head[16];
            if (!read(at, head, 8)) {
                return;
            }
            const uint8_t* type = head + 4;
            uint64_t size = be32(head);
            int64_t header = 8;
            // A size of 1 means a 64-bit size follows the type, making the header 16 bytes; 0
            // means the box runs to its parent's end.
            if (size == 1) {
                if (!read(at + 8, head + 8, 8)) {
                    return;
                }
                size = be64(head + 8);
                header = 16;
            } else if (size == 0) {
                size = static_cast<uint64_t>(end - at); // to the end
            }
            // A box smaller than its own header or reaching past its parent ends the walk, so
            // every step advances by at least 8 bytes and stays inside the parent.
            if (size < static_cast<uint64_t>(header) || size > static_cast<uint64_t>(end - at)) {
                return;
            }
            look(type, at + header, at + static_cast<int64_t>(size), depth, track);
            at += static_cast<int64_t>(size);
        }
    }

    void look(const uint8_t* type, int64_t begin, int64_t end, int depth, Track* track)
    {
        const int64_t length = end - begin;
        uint8_t field[16];
        if (is(type, "cmov")) {
            refuse("its movie header is compressed");
        } else if (is(type, "trak") && depth < kDeepestBox) {
            // Each trak gets a fresh Track, so one track's fields never carry into the next.
            Track inside;
            walk(begin, end, depth + 1, &inside);
            if (!_refused) {
                finish(inside);
            }
        } else if ((is(type, "moov") || is(type, "mdia") || is(type, "minf") || is(type, "stbl") ||
                    is(type, "moof") || is(type, "traf")) &&
                   depth < kDeepestBox) {
            // Containers pass the enclosing track down; past kDeepestBox they are not entered at
            // all.
            walk(begin, end, depth + 1, track);
        } else if (is(type, "hdlr") && track && read(begin, field, 12)) {
            // The handler type follows the 4-byte version/flags and a 4-byte field, at offset 8.
            track->sound = is(field + 8, "soun");
        } else if (is(type, "stts") && track && read(begin, field, 16)) {
            // True when the table has exactly one entry (count at offset 4) whose delta (offset
            // 12) is one unit.
            track->oneUnitEach = be32(field + 4) == 1 && be32(field + 12) == 1;
        } else if ((is(type, "stsz") || is(type, "stz2")) && track && read(begin, field, 12)) {
            const bool compact = is(type, "stz2");
            const uint64_t samples = be32(field + 8);
            const uint64_t fixedSize = compact ? 0 : be32(field + 4);
            const uint64_t bitsEach = compact ? field[7] : 32;
            // Only a table of sizes is checked against its box: 1,000,000 samples at 32 bits need
            // 4,000,000 bytes after the 12-byte header; stz2 gives its bits per entry in byte 7.
            if (fixedSize == 0 && (samples * bitsEach + 7) / 8 > static_cast<uint64_t>(length - 12)) {
                refuse("a track claims " + std::to_string(samples) + " samples but its table of sizes holds fewer");
                return;
            }
            track->samples = samples;
            track->fixedSize = fixedSize;
        } else if (is(type, "trun") && read(begin, field, 8)) {
            const uint64_t samples = be32(field + 4);
            // A run's count may not exceed the file's byte count, and runs add to the same total
            // as tracks, with or without an enclosing track.
            if (samples > static_cast<uint64_t>(_source.size)) {
                refuse("a fragment claims " + std::to_string(samples) + " samples, more than the file can hold");
                return;
            }
            count(samples);
        }
    }

    void finish(const Track& track)
    {
        // Uncompressed sound is indexed by chunk.
        if (track.sound && track.oneUnitEach) {
            return;
        }
        // Dividing the file size instead of multiplying avoids overflow: a 1000-byte file holds at
        // most 250 samples of 4 bytes.
        if (track.fixedSize > 0 && track.samples > static_cast<uint64_t>(_source.size) / track.fixedSize) {
            refuse("a track claims " + std::to_string(track.samples) + " samples of " +
                   std::to_string(track.fixedSize) + " bytes, more than the file holds");
            return;
        }
        count(track.samples);
    }

    const SampleTableSource& _source;
    int64_t _maxSamples;
    uint64_t _total = 0;
    // Counts box headers across the whole walk, capped at kMostBoxes.
    int _boxes = 0;
    bool _refused = false;
    std::string _why;
};

} // namespace

bool checkSampleTables(const SampleTableSource& source, int64_t maxSamples, std::string* why)
{
    return Walk(source, maxSamples).run(why);
}

} // namespace video
} // namespace host
