#pragma once
// BinaryPlistWriter: builds binary property lists ("bplist00") object by
// object, for the readers' tests and the fuzz seeds. Every object kind of the
// format can be written (strings in both encodings, integers of 1 to 16
// bytes, 4- and 8-byte reals, booleans, dates, data, null, fill, UIDs, sets,
// arrays, dictionaries), plus raw bytes as an object, references to objects
// not yet written, and the offset and reference sizes forced, so tests can
// make damaged lists as easily as sound ones. fromXml converts an XML
// property list the way the platform's own writer would.

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace e2d::test {

class BinaryPlistWriter {
public:
    using Ref = uint64_t;
    using Bytes = std::vector<uint8_t>;

    // Scalars with the same bytes are written once and shared.
    Ref ascii(const std::string& text);
    Ref utf16(const std::u16string& text);
    // ASCII when every character is, else UTF-16 (text in UTF-8).
    Ref string(const std::string& utf8);
    // 1, 2 or 4 bytes for values up to 2^32 - 1, else 8 bytes (negative ones too).
    Ref integer(int64_t value);
    // `bytes` of 1, 2, 4, 8 or 16; the value's low bits, big-endian.
    Ref integerOfWidth(uint64_t value, int bytes);
    Ref integer128(uint64_t high, uint64_t low);
    Ref real(double value);
    Ref real32(float value);
    Ref boolean(bool value);
    // Seconds since 2001-01-01 00:00:00 UTC.
    Ref date(double seconds);
    Ref data(const Bytes& bytes);
    Ref null();
    Ref fill();
    Ref uid(uint64_t value);
    Ref set(const std::vector<Ref>& members);
    Ref array(const std::vector<Ref>& elements);
    Ref dict(const std::vector<std::pair<Ref, Ref>>& entries);
    // Any bytes as the next object.
    Ref raw(const Bytes& bytes);
    // The reference the next object will get.
    Ref next() const { return _objects.size(); }
    size_t objectCount() const { return _objects.size(); }

    // Sizes of 0 are the smallest that fit.
    struct Layout {
        int offsetSize = 0;
        int refSize = 0;
    };
    Bytes finish(Ref top, Layout layout) const;
    Bytes finish(Ref top) const { return finish(top, Layout{0, 0}); }

    // The binary form of an XML property list (every element kind of the XML
    // form); empty when the text is not one.
    static Bytes fromXml(const std::string& xml);

    // Positions in a finished list, counted from its end.
    static constexpr size_t kTrailerBytes = 32;
    static constexpr size_t kOffsetSizeAt = 26;   // from the end: the offset size byte
    static constexpr size_t kRefSizeAt = 25;      // the reference size byte
    static constexpr size_t kObjectCountAt = 24;  // 8 bytes
    static constexpr size_t kTopObjectAt = 16;    // 8 bytes
    static constexpr size_t kTableOffsetAt = 8;   // 8 bytes
    // Writes `value` big-endian into the 8 bytes `fromEnd` bytes before the end.
    static void patch64(Bytes& list, size_t fromEnd, uint64_t value);

private:
    struct Object {
        Bytes head; // marker, count and any scalar payload
        std::vector<Ref> refs;
        bool shared = false;
    };
    Ref add(Object object);
    Ref scalar(Bytes head);
    // A marker and `bytes` big-endian bytes of `value`.
    Ref fixed(uint8_t marker, uint64_t value, int bytes);
    static void appendMarker(Bytes& out, uint8_t kind, uint64_t count);

    std::vector<Object> _objects;
};

} // namespace e2d::test
