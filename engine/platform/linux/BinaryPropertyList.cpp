/*
 * Turns an untrusted binary property list into a Value tree. run() checks the header and trailer
 * and records the object area and offset-table geometry, then read() starts at the top object.
 * read() resolves references through objectStart and recurses into readArray and readDict. The
 * counters _objects and _textBytes are shared by the whole parse, and _open marks the containers
 * on the current path. Every call reports Kept, LeftOut or Failed, and fail() keeps the first
 * reason.
 */
#include "engine/platform/linux/BinaryPropertyList.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace e2d {
namespace BinaryPropertyList {

namespace {

// The layout: "bplist00", the objects, the offset table (one offset per
// object, offsetSize bytes each) and a 32-byte trailer: 6 unused bytes, the
// offset size, the reference size, the object count, the top object's
// reference and the offset table's offset (the last three 8 bytes each, all
// numbers big-endian).
constexpr size_t kHeaderBytes = 8;
constexpr size_t kTrailerBytes = 32;

// Kept means `out` holds the object. LeftOut means the object was valid but has no Value form, and
// the caller drops it. Failed aborts the whole parse with _error set.
enum class Read { Kept, LeftOut, Failed };

class Reader {
public:
    Reader(const uint8_t* data, size_t length) : _data(data), _length(length) {}

    bool run(Value& root);
    const std::string& error() const { return _error; }

private:
    bool fail(const char* format, ...) __attribute__((format(printf, 2, 3)));
    uint64_t bigEndian(size_t pos, size_t width) const;
    // Whether `count` items of `width` bytes from `pos` end inside the object area.
    bool fits(size_t pos, uint64_t count, uint64_t width) const
    {
        // Dividing instead of multiplying keeps count * width from overflowing, and pos <=
        // _objectsEnd keeps the subtraction from wrapping. With _objectsEnd 100, pos 90 and width
        // 2, at most 5 items fit.
        return pos <= _objectsEnd && count <= (_objectsEnd - pos) / width;
    }
    bool objectStart(uint64_t ref, size_t& pos);
    bool readCount(size_t& pos, uint8_t nibble, uint64_t& count);
    bool chargeText(size_t bytes);
    Read read(uint64_t ref, int depth, Value& out);
    Read readText(uint8_t kind, size_t pos, uint64_t count, Value& out);
    bool readArray(size_t pos, uint64_t count, int depth, ValueVector& vector);
    bool readDict(size_t pos, uint64_t count, int depth, ValueMap& map);

    const uint8_t* _data;
    size_t _length;
    // Every object's bytes must lie below this offset, and nothing is read from the offset table
    // or trailer as object data.
    size_t _objectsEnd = 0; // the offset table's offset
    unsigned _offsetSize = 0;
    unsigned _refSize = 0;
    uint64_t _objectCount = 0;
    // One byte per object, set while that container's children are being read.
    std::vector<uint8_t> _open; // containers being read, by reference
    // Counts every read, so an object referenced twice counts twice, and non-string dictionary
    // keys count too.
    size_t _objects = 0;
    size_t _textBytes = 0;
    std::string _error;
};

// Only the first message is kept, because each enclosing call fails in turn after an inner one. It
// returns false so callers can write `return fail(...)`; the text is cut at 159 characters.
bool Reader::fail(const char* format, ...)
{
    if (_error.empty()) {
        char text[160];
        va_list args;
        va_start(args, format);
        std::vsnprintf(text, sizeof(text), format, args);
        va_end(args);
        _error = std::string("binary property list: ") + text;
    }
    return false;
}

// No bounds check here: callers must have checked pos and width (at most 8). Bytes 01 02 give 258.
uint64_t Reader::bigEndian(size_t pos, size_t width) const
{
    uint64_t value = 0;
    for (size_t i = 0; i < width; ++i) {
        value = (value << 8) | _data[pos + i];
    }
    return value;
}

bool Reader::run(Value& root)
{
    // Anything shorter than 42 bytes is refused before the trailer is read.
    if (_length < kHeaderBytes + 2 + kTrailerBytes) {
        return fail("%zu bytes are too few", _length);
    }
    // Only seven bytes are compared, so any digit after "bplist0" is accepted.
    if (std::memcmp(_data, "bplist0", 7) != 0) {
        return fail("unknown version \"%.8s\"", reinterpret_cast<const char*>(_data));
    }
    const size_t trailer = _length - kTrailerBytes;
    _offsetSize = _data[trailer + 6];
    _refSize = _data[trailer + 7];
    _objectCount = bigEndian(trailer + 8, 8);
    const uint64_t top = bigEndian(trailer + 16, 8);
    const uint64_t tableOffset = bigEndian(trailer + 24, 8);
    if (_offsetSize < 1 || _offsetSize > 8 || _refSize < 1 || _refSize > 8) {
        return fail("offset size %u or reference size %u out of range", _offsetSize, _refSize);
    }
    if (_objectCount == 0 || top >= _objectCount) {
        return fail("top object %" PRIu64 " of %" PRIu64 " objects", top, _objectCount);
    }
    // The table must start past the header and fit, with one offsetSize-wide entry per object,
    // before the trailer. Division avoids overflow: with the trailer at 100, the table at 90 and
    // offsetSize 2, at most 5 objects are allowed.
    if (tableOffset <= kHeaderBytes || tableOffset > trailer ||
        _objectCount > (trailer - tableOffset) / _offsetSize) {
        return fail("offset table of %" PRIu64 " entries at %" PRIu64 " does not fit", _objectCount, tableOffset);
    }
    // From here on every offset-table entry that objectStart reads lies inside the buffer.
    _objectsEnd = static_cast<size_t>(tableOffset);
    _open.assign(static_cast<size_t>(_objectCount), 0);
    // A top object that is left out or is a scalar is refused, and `root` is cleared so the caller
    // sees NONE.
    if (read(top, 0, root) != Read::Kept || (root.getType() != Value::Type::MAP &&
                                              root.getType() != Value::Type::VECTOR)) {
        root.clear();
        return fail("no root dict or array");
    }
    return true;
}

bool Reader::objectStart(uint64_t ref, size_t& pos)
{
    // References are checked here, so _open can be indexed by them afterwards.
    if (ref >= _objectCount) {
        return fail("reference %" PRIu64 " out of range (%" PRIu64 " objects)", ref, _objectCount);
    }
    const uint64_t offset = bigEndian(_objectsEnd + static_cast<size_t>(ref) * _offsetSize, _offsetSize);
    // The offset must lie in the object area, so the marker byte at pos exists; the object's body
    // is still checked by its own fits call.
    if (offset < kHeaderBytes || offset >= _objectsEnd) {
        return fail("object %" PRIu64 " at offset %" PRIu64 " lies outside the objects", ref, offset);
    }
    pos = static_cast<size_t>(offset);
    return true;
}

// The count in a marker's low nibble, or, for 0xF, in the integer that follows.
bool Reader::readCount(size_t& pos, uint8_t nibble, uint64_t& count)
{
    // A low nibble under 0xF is the count itself: 0x53 is a 3-byte ASCII string. With 0xF an
    // integer marker 0x10 to 0x13 follows, of 1, 2, 4 or 8 bytes: 0x5F 0x10 0x14 is a 20-byte
    // string.
    if (nibble != 0x0F) {
        count = nibble;
        return true;
    }
    if (!fits(pos, 1, 1)) {
        return fail("count at %zu runs past the objects", pos);
    }
    const uint8_t marker = _data[pos++];
    if ((marker >> 4) != 0x1 || (marker & 0x0F) > 3) {
        return fail("count at %zu has marker 0x%02x", pos - 1, marker);
    }
    const size_t width = size_t(1) << (marker & 0x0F);
    if (!fits(pos, 1, width)) {
        return fail("count at %zu runs past the objects", pos);
    }
    count = bigEndian(pos, width);
    pos += width;
    return true;
}

bool Reader::chargeText(size_t bytes)
{
    // The total accumulates over the whole parse, so a shared string is charged once per use.
    _textBytes += bytes;
    if (_textBytes > kMaxTextBytes) {
        return fail("expands to more than %zu bytes of text", kMaxTextBytes);
    }
    return true;
}

// Encodes one code point, at most 0x10FFFF as callers produce it, in 1 to 4 bytes. For example,
// 0xE9 becomes C3 A9.
void appendUtf8(std::string& text, uint32_t code)
{
    if (code < 0x80) {
        text += static_cast<char>(code);
    } else if (code < 0x800) {
        text += static_cast<char>(0xC0 | (code >> 6));
        text += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        text += static_cast<char>(0xE0 | (code >> 12));
        text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        text += static_cast<char>(0xF0 | (code >> 18));
        text += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// A string object's text as UTF-8. Like any C string handed on, the text ends
// at its first NUL. Bytes above 0x7F in the one-byte form are taken as
// Latin-1; unpaired UTF-16 surrogates become U+FFFD.
Read Reader::readText(uint8_t kind, size_t pos, uint64_t count, Value& out)
{
    std::string text;
    if (kind == 0x5) {
        if (!fits(pos, count, 1)) {
            fail("string at %zu runs past the objects", pos);
            return Read::Failed;
        }
        // Only a hint: one-byte text above 0x7F takes two UTF-8 bytes per input byte.
        text.reserve(static_cast<size_t>(count));
        for (size_t i = 0; i < count && _data[pos + i] != 0; ++i) {
            appendUtf8(text, _data[pos + i]);
        }
    } else {
        if (!fits(pos, count, 2)) {
            fail("string at %zu runs past the objects", pos);
            return Read::Failed;
        }
        text.reserve(static_cast<size_t>(count));
        for (size_t i = 0; i < count; ++i) {
            uint32_t unit = static_cast<uint32_t>(bigEndian(pos + 2 * i, 2));
            if (unit == 0) {
                break;
            }
            // A high surrogate followed within the count by a low one makes one code point. For
            // example, D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < count) {
                const uint32_t low = static_cast<uint32_t>(bigEndian(pos + 2 * (i + 1), 2));
                if (low >= 0xDC00 && low <= 0xDFFF) {
                    appendUtf8(text, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
                    ++i;
                    continue;
                }
            }
            appendUtf8(text, (unit >= 0xD800 && unit <= 0xDFFF) ? 0xFFFD : unit);
        }
    }
    // The charge is the UTF-8 length, which can exceed the count.
    if (!chargeText(text.size())) {
        return Read::Failed;
    }
    out = Value(std::move(text));
    return Read::Kept;
}

bool Reader::readArray(size_t pos, uint64_t count, int depth, ValueVector& vector)
{
    // The reference bytes were checked by read()'s fits before this call. Left-out elements are
    // skipped, so the vector can be shorter than count and later elements move up.
    vector.reserve(static_cast<size_t>(count));
    for (uint64_t i = 0; i < count; ++i) {
        Value element;
        switch (read(bigEndian(pos + static_cast<size_t>(i) * _refSize, _refSize), depth + 1, element)) {
        case Read::Failed:
            return false;
        case Read::Kept:
            vector.push_back(std::move(element));
            break;
        case Read::LeftOut:
            break;
        }
    }
    return true;
}

// Keys come first (count references), then the values in the same order.
// An entry whose key is no string is left out, its value unread.
bool Reader::readDict(size_t pos, uint64_t count, int depth, ValueMap& map)
{
    // Value references start right after the count key references.
    const size_t values = pos + static_cast<size_t>(count) * _refSize;
    for (uint64_t i = 0; i < count; ++i) {
        const uint64_t keyRef = bigEndian(pos + static_cast<size_t>(i) * _refSize, _refSize);
        size_t keyPos = 0;
        if (!objectStart(keyRef, keyPos)) {
            return false;
        }
        // The key's marker is read without reading the key itself; objectStart has already placed
        // keyPos inside the objects.
        const uint8_t keyKind = _data[keyPos] >> 4;
        if (keyKind != 0x5 && keyKind != 0x6) {
            // A skipped entry still counts, so a dictionary full of bad keys is bounded by the
            // same object limit.
            if (++_objects > kMaxObjects) {
                return fail("expands to more than %zu objects", kMaxObjects);
            }
            continue;
        }
        Value key;
        if (read(keyRef, depth + 1, key) == Read::Failed) {
            return false;
        }
        Value value;
        // If the value is left out, its key is dropped as well.
        switch (read(bigEndian(values + static_cast<size_t>(i) * _refSize, _refSize), depth + 1, value)) {
        case Read::Failed:
            return false;
        case Read::Kept:
            map[key.asString()] = std::move(value);
            break;
        case Read::LeftOut:
            break;
        }
    }
    return true;
}

Read Reader::read(uint64_t ref, int depth, Value& out)
{
    // The count rises before anything else, so repeated references to shared subtrees cannot
    // expand without limit.
    if (++_objects > kMaxObjects) {
        fail("expands to more than %zu objects", kMaxObjects);
        return Read::Failed;
    }
    size_t pos = 0;
    if (!objectStart(ref, pos)) {
        return Read::Failed;
    }
    const size_t start = pos;
    const uint8_t marker = _data[pos++];
    const uint8_t nibble = marker & 0x0F;
    uint64_t count = 0;
    switch (marker >> 4) {
    case 0x0:
        // 0x08 is false and 0x09 is true.
        if (marker == 0x08 || marker == 0x09) {
            out = Value(marker == 0x09);
            return Read::Kept;
        }
        if (marker == 0x00 || marker == 0x0F) { // null, fill
            return Read::LeftOut;
        }
        break;
    case 0x1: { // integer of 2^n bytes: its low 32 bits
        // Widths 1 to 16 bytes are accepted. Only the last min(width, 4) bytes are kept, so an
        // 8-byte 0x0000000100000005 reads as 5, and 1-byte 0x2A reads as 42.
        if (nibble > 4) {
            break;
        }
        const size_t width = size_t(1) << nibble;
        if (!fits(pos, 1, width)) {
            fail("integer at %zu runs past the objects", start);
            return Read::Failed;
        }
        const size_t low = width < 4 ? width : 4;
        out = Value(static_cast<int>(static_cast<uint32_t>(bigEndian(pos + width - low, low))));
        return Read::Kept;
    }
    case 0x2: // real of 4 or 8 bytes
        if (nibble != 2 && nibble != 3) {
            break;
        }
        if (!fits(pos, 1, size_t(1) << nibble)) {
            fail("real at %zu runs past the objects", start);
            return Read::Failed;
        }
        // The big-endian bits are rebuilt into an integer and copied into a float or double, so
        // the value comes out right on a little-endian host.
        if (nibble == 2) {
            const uint32_t bits = static_cast<uint32_t>(bigEndian(pos, 4));
            float value;
            std::memcpy(&value, &bits, sizeof(value));
            out = Value(value);
        } else {
            const uint64_t bits = bigEndian(pos, 8);
            double value;
            std::memcpy(&value, &bits, sizeof(value));
            out = Value(value);
        }
        return Read::Kept;
    case 0x3: // date: an 8-byte real, left out
        // Only the 8-byte form 0x33 is accepted; it must fit even though it is dropped.
        if (marker != 0x33) {
            break;
        }
        if (!fits(pos, 1, 8)) {
            fail("date at %zu runs past the objects", start);
            return Read::Failed;
        }
        return Read::LeftOut;
    case 0x4: // data, left out
        // Dropped data must still lie within the objects.
        if (!readCount(pos, nibble, count)) {
            return Read::Failed;
        }
        if (!fits(pos, count, 1)) {
            fail("data at %zu runs past the objects", start);
            return Read::Failed;
        }
        return Read::LeftOut;
    case 0x5: // ASCII string, count bytes
    case 0x6: // UTF-16 big-endian string, count code units
        if (!readCount(pos, nibble, count)) {
            return Read::Failed;
        }
        return readText(marker >> 4, pos, count, out);
    case 0x8: // UID of n + 1 bytes, left out
        // A UID takes nibble + 1 bytes, so 0x83 needs 4.
        if (!fits(pos, 1, nibble + 1u)) {
            fail("UID at %zu runs past the objects", start);
            return Read::Failed;
        }
        return Read::LeftOut;
    case 0xA: // array
    case 0xB: // ordered set, left out
    case 0xC: // set, left out
    case 0xD: { // dictionary
        if (!readCount(pos, nibble, count)) {
            return Read::Failed;
        }
        // A dictionary holds key and value references, two per entry: 3 entries with refSize 2
        // take 12 bytes.
        const uint64_t width = uint64_t((marker >> 4) == 0xD ? 2 : 1) * _refSize;
        if (!fits(pos, count, width)) {
            fail("%" PRIu64 " references at %zu run past the objects", count, start);
            return Read::Failed;
        }
        // Sets are checked to fit but not read, so their members are neither counted nor
        // validated.
        if ((marker >> 4) == 0xB || (marker >> 4) == 0xC) {
            return Read::LeftOut;
        }
        if (depth >= kMaxDepth) {
            fail("containers nested deeper than %d", kMaxDepth);
            return Read::Failed;
        }
        // An object still marked open is an ancestor of itself, which is a cycle.
        uint8_t& open = _open[static_cast<size_t>(ref)];
        if (open) {
            fail("object %" PRIu64 " contains itself", ref);
            return Read::Failed;
        }
        open = 1;
        bool complete;
        if ((marker >> 4) == 0xA) {
            out.reset(Value::Type::VECTOR);
            complete = readArray(pos, count, depth, out.asValueVector());
        } else {
            out.reset(Value::Type::MAP);
            complete = readDict(pos, count, depth, out.asValueMap());
        }
        // The mark is cleared on leaving, so the same container can be reached again from a
        // sibling without counting as a cycle.
        open = 0;
        if (!complete) {
            // A partly filled container is cleared before the failure propagates.
            out.clear();
            return Read::Failed;
        }
        return Read::Kept;
    }
    default:
        break;
    }
    // Every marker not accepted above ends here, including unused nibbles of known kinds.
    fail("object %" PRIu64 " at %zu has unknown marker 0x%02x", ref, start, marker);
    return Read::Failed;
}

} // namespace

bool isBinary(const char* data, size_t length)
{
    // Only the six-byte prefix is checked; run() checks the version character.
    return data && length >= 6 && std::memcmp(data, "bplist", 6) == 0;
}

bool parse(const char* data, size_t length, Value& root, std::string& error)
{
    // Cleared first, so every failing return leaves `root` NONE.
    root.clear();
    if (!data || length == 0) {
        error = "no data";
        return false;
    }
    Reader reader(reinterpret_cast<const uint8_t*>(data), length);
    if (!reader.run(root)) {
        root.clear();
        error = reader.error();
        return false;
    }
    return true;
}

} // namespace BinaryPropertyList
} // namespace e2d
