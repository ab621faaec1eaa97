/*
 * Builds a binary property list object by object. Each kind method encodes a marker and payload
 * into a head, appends it to _objects and returns its index as the Ref that later objects point
 * to. Scalars pass through scalar, which reuses an existing shared object with the same head;
 * containers keep their member Refs until finish. finish lays the heads out in index order, writes
 * each container's refs at the chosen width, then the offset table and the 32-byte trailer.
 * fromXml parses text with tinyxml2 and feeds each element through convert into a fresh writer.
 */
#include "tests/support/BinaryPlistWriter.h"

#include "engine/core/Base64.h"

#include <tinyxml2.h>

#include <cstdlib>
#include <cstring>
#include <ctime>

namespace e2d::test {

namespace {

// Writes the low `bytes` bytes of value, most significant first. Widths above 8 get extra leading
// zero bytes, which keeps the shift below 64 bits. Example: 0x012C with 2 bytes gives 0x01 0x2C.
void appendBigEndian(BinaryPlistWriter::Bytes& out, uint64_t value, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i) {
        out.push_back(static_cast<uint8_t>(i >= 8 ? 0 : value >> (8 * i)));
    }
}

// Picks the smallest of 1, 2, 4 or 8 bytes that holds value: 255 takes 1, 300 takes 2 and 70000
// takes 4.
int bytesFor(uint64_t value)
{
    return value <= 0xFF ? 1 : value <= 0xFFFF ? 2 : value <= 0xFFFFFFFFu ? 4 : 8;
}

// UTF-8 -> UTF-16 (the text is our own fixtures' and well formed).
std::u16string utf16Of(const std::string& utf8)
{
    std::u16string out;
    for (size_t i = 0; i < utf8.size();) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        uint32_t code;
        int extra;
        // The lead byte sets how many continuation bytes follow and which of its own bits begin
        // the code point. Each continuation then adds its low six bits, and the loop stops early
        // at the end of the string.
        if (c < 0x80) {
            code = c, extra = 0;
        } else if (c < 0xE0) {
            code = c & 0x1F, extra = 1;
        } else if (c < 0xF0) {
            code = c & 0x0F, extra = 2;
        } else {
            code = c & 0x07, extra = 3;
        }
        for (int k = 1; k <= extra && i + k < utf8.size(); ++k) {
            code = (code << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        }
        i += 1 + extra;
        // Code points past the basic plane become a surrogate pair. U+1F600 less 0x10000 is
        // 0xF600, which gives 0xD83D then 0xDE00.
        if (code >= 0x10000) {
            code -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(code));
        }
    }
    return out;
}

const char* textOf(const tinyxml2::XMLElement* e)
{
    // An element with no text reads as empty, so an empty string, integer or data element still
    // converts.
    return e->GetText() ? e->GetText() : "";
}

// An ISO 8601 UTC date ("2020-01-01T00:00:00Z") as seconds since 2001.
double secondsOf(const char* text)
{
    std::tm tm{};
    // Only the six numeric fields are read, so a trailing zone letter is ignored. Text that lacks
    // any of the six yields 0.
    if (std::sscanf(text, "%d-%d-%dT%d:%d:%d", &tm.tm_year, &tm.tm_mon, &tm.tm_mday, &tm.tm_hour, &tm.tm_min,
                    &tm.tm_sec) != 6) {
        return 0;
    }
    // std::tm counts years from 1900 and months from 0. timegm reads the fields as UTC, and
    // subtracting 978307200 moves the value from the Unix epoch to the format's reference epoch.
    tm.tm_year -= 1900;
    tm.tm_mon -= 1;
    return static_cast<double>(timegm(&tm)) - 978307200.0;
}

// Converts one XML element into writer objects and stores its Ref in ref. It answers false for an
// unknown element name or for a dict key with no following element, and that false propagates up
// so fromXml returns empty.
bool convert(BinaryPlistWriter& writer, const tinyxml2::XMLElement* e, BinaryPlistWriter::Ref& ref)
{
    const std::string name = e->Name();
    if (name == "dict") {
        std::vector<std::pair<BinaryPlistWriter::Ref, BinaryPlistWriter::Ref>> entries;
        // Each key's value is the next sibling element after it. Values are converted before the
        // dict is added, so in convert a container's Ref is higher than its members'.
        for (const auto* key = e->FirstChildElement("key"); key; key = key->NextSiblingElement("key")) {
            const auto* value = key->NextSiblingElement();
            BinaryPlistWriter::Ref valueRef;
            if (!value || !convert(writer, value, valueRef)) {
                return false;
            }
            entries.emplace_back(writer.string(textOf(key)), valueRef);
        }
        ref = writer.dict(entries);
    } else if (name == "array") {
        std::vector<BinaryPlistWriter::Ref> elements;
        for (const auto* child = e->FirstChildElement(); child; child = child->NextSiblingElement()) {
            BinaryPlistWriter::Ref element;
            if (!convert(writer, child, element)) {
                return false;
            }
            elements.push_back(element);
        }
        ref = writer.array(elements);
    } else if (name == "string") {
        ref = writer.string(textOf(e));
    } else if (name == "integer") {
        const char* text = textOf(e);
        // Leading whitespace is skipped so the sign test sees the first real character.
        while (*text == ' ' || *text == '\n' || *text == '\t' || *text == '\r') {
            ++text;
        }
        if (*text == '-') {
            ref = writer.integer(std::strtoll(text, nullptr, 10));
        } else {
            // Non-negative values beyond the int64 range, up to 2^64 - 1, go to the 16-byte form
            // with a zero high half.
            const unsigned long long value = std::strtoull(text, nullptr, 10);
            ref = value > 0x7FFFFFFFFFFFFFFFull ? writer.integer128(0, value)
                                                : writer.integer(static_cast<int64_t>(value));
        }
    } else if (name == "real") {
        ref = writer.real(std::strtod(textOf(e), nullptr));
    } else if (name == "true" || name == "false") {
        ref = writer.boolean(name == "true");
    } else if (name == "date") {
        ref = writer.date(secondsOf(textOf(e)));
    } else if (name == "data") {
        std::string text;
        // Base64 in XML is often wrapped over lines, so whitespace is removed before decoding. A
        // non-positive decoded length gives an empty data object.
        for (const char* p = textOf(e); *p; ++p) {
            if (*p != ' ' && *p != '\n' && *p != '\t' && *p != '\r') {
                text += *p;
            }
        }
        unsigned char* decoded = nullptr;
        const int length = base64Decode(reinterpret_cast<const unsigned char*>(text.data()),
                                        static_cast<unsigned int>(text.size()), &decoded);
        ref = writer.data(BinaryPlistWriter::Bytes(decoded, decoded + (length > 0 ? length : 0)));
        std::free(decoded);
    } else {
        return false;
    }
    return true;
}

} // namespace

// When the count is below 15 it goes in the marker's low nibble. Otherwise the nibble is 0xF and
// an integer object holding the count follows. Example: a 20-character ASCII string starts 0x5F
// 0x10 0x14.
void BinaryPlistWriter::appendMarker(Bytes& out, uint8_t kind, uint64_t count)
{
    if (count < 15) {
        out.push_back(static_cast<uint8_t>(kind << 4 | count));
        return;
    }
    out.push_back(static_cast<uint8_t>(kind << 4 | 0x0F));
    const int bytes = bytesFor(count);
    out.push_back(static_cast<uint8_t>(0x10 | (bytes == 1 ? 0 : bytes == 2 ? 1 : bytes == 4 ? 2 : 3)));
    appendBigEndian(out, count, bytes);
}

BinaryPlistWriter::Ref BinaryPlistWriter::add(Object object)
{
    _objects.push_back(std::move(object));
    return _objects.size() - 1;
}

// Shared scalars are found by a linear search over every object, so writing the same string twice
// yields one Ref. Objects made by raw or by the containers are never marked shared and are never
// reused.
BinaryPlistWriter::Ref BinaryPlistWriter::scalar(Bytes head)
{
    for (size_t i = 0; i < _objects.size(); ++i) {
        if (_objects[i].shared && _objects[i].head == head) {
            return i;
        }
    }
    Object object;
    object.head = std::move(head);
    object.shared = true;
    return add(std::move(object));
}

BinaryPlistWriter::Ref BinaryPlistWriter::fixed(uint8_t marker, uint64_t value, int bytes)
{
    Bytes head{marker};
    appendBigEndian(head, value, bytes);
    return scalar(std::move(head));
}

BinaryPlistWriter::Ref BinaryPlistWriter::ascii(const std::string& text)
{
    Bytes head;
    appendMarker(head, 0x5, text.size());
    head.insert(head.end(), text.begin(), text.end());
    return scalar(std::move(head));
}

BinaryPlistWriter::Ref BinaryPlistWriter::utf16(const std::u16string& text)
{
    Bytes head;
    appendMarker(head, 0x6, text.size());
    for (char16_t unit : text) {
        appendBigEndian(head, unit, 2);
    }
    return scalar(std::move(head));
}

BinaryPlistWriter::Ref BinaryPlistWriter::string(const std::string& utf8)
{
    for (char c : utf8) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            return utf16(utf16Of(utf8));
        }
    }
    return ascii(utf8);
}

// Negative values take 8 bytes in two's complement. For example, -1 is 0x13 followed by eight 0xFF
// bytes, while 300 is 0x11 0x01 0x2C.
BinaryPlistWriter::Ref BinaryPlistWriter::integer(int64_t value)
{
    return integerOfWidth(static_cast<uint64_t>(value), value < 0 ? 8 : bytesFor(static_cast<uint64_t>(value)));
}

BinaryPlistWriter::Ref BinaryPlistWriter::integerOfWidth(uint64_t value, int bytes)
{
    if (bytes == 16) {
        return integer128(0, value);
    }
    // The low nibble is log2 of the width: widths of 1, 2, 4 and 8 bytes give 0, 1, 2 and 3.
    return fixed(static_cast<uint8_t>(0x10 | (bytes == 1 ? 0 : bytes == 2 ? 1 : bytes == 4 ? 2 : 3)), value, bytes);
}

BinaryPlistWriter::Ref BinaryPlistWriter::integer128(uint64_t high, uint64_t low)
{
    Bytes head{0x14};
    appendBigEndian(head, high, 8);
    appendBigEndian(head, low, 8);
    return scalar(std::move(head));
}

BinaryPlistWriter::Ref BinaryPlistWriter::real(double value)
{
    uint64_t bits;
    // Reals and dates are stored as the big-endian bit pattern of the double under marker 0x23 or
    // 0x33; real32 uses the float's bits under 0x22.
    std::memcpy(&bits, &value, sizeof(bits));
    return fixed(0x23, bits, 8);
}

BinaryPlistWriter::Ref BinaryPlistWriter::real32(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return fixed(0x22, bits, 4);
}

BinaryPlistWriter::Ref BinaryPlistWriter::boolean(bool value)
{
    return scalar(Bytes{static_cast<uint8_t>(value ? 0x09 : 0x08)});
}

BinaryPlistWriter::Ref BinaryPlistWriter::date(double seconds)
{
    uint64_t bits;
    std::memcpy(&bits, &seconds, sizeof(bits));
    return fixed(0x33, bits, 8);
}

BinaryPlistWriter::Ref BinaryPlistWriter::data(const Bytes& bytes)
{
    Bytes head;
    appendMarker(head, 0x4, bytes.size());
    head.insert(head.end(), bytes.begin(), bytes.end());
    return scalar(std::move(head));
}

BinaryPlistWriter::Ref BinaryPlistWriter::null()
{
    return scalar(Bytes{0x00});
}

BinaryPlistWriter::Ref BinaryPlistWriter::fill()
{
    return scalar(Bytes{0x0F});
}

BinaryPlistWriter::Ref BinaryPlistWriter::uid(uint64_t value)
{
    const int bytes = bytesFor(value);
    // A UID's low nibble is its width less one: uid(5) is 0x80 0x05 and uid(300) is 0x81 0x01
    // 0x2C.
    return fixed(static_cast<uint8_t>(0x80 | (bytes - 1)), value, bytes);
}

BinaryPlistWriter::Ref BinaryPlistWriter::set(const std::vector<Ref>& members)
{
    Object object;
    appendMarker(object.head, 0xC, members.size());
    object.refs = members;
    return add(std::move(object));
}

BinaryPlistWriter::Ref BinaryPlistWriter::array(const std::vector<Ref>& elements)
{
    Object object;
    appendMarker(object.head, 0xA, elements.size());
    object.refs = elements;
    return add(std::move(object));
}

BinaryPlistWriter::Ref BinaryPlistWriter::dict(const std::vector<std::pair<Ref, Ref>>& entries)
{
    Object object;
    // After a marker counting the pairs, the format stores all key refs first, then all value refs
    // in the same order.
    appendMarker(object.head, 0xD, entries.size());
    for (const auto& entry : entries) {
        object.refs.push_back(entry.first);
    }
    for (const auto& entry : entries) {
        object.refs.push_back(entry.second);
    }
    return add(std::move(object));
}

// Raw bytes are never deduplicated and carry no refs, so a test can place any malformed object at
// a known index.
BinaryPlistWriter::Ref BinaryPlistWriter::raw(const Bytes& bytes)
{
    Object object;
    object.head = bytes;
    return add(std::move(object));
}

BinaryPlistWriter::Bytes BinaryPlistWriter::finish(Ref top, Layout layout) const
{
    // With no forced size, refs use the fewest bytes that hold the highest index: 300 objects need
    // refs up to 299, so 2 bytes. A forced narrower size keeps only each ref's low bytes.
    const int refSize = layout.refSize ? layout.refSize : bytesFor(_objects.empty() ? 0 : _objects.size() - 1);
    Bytes out{'b', 'p', 'l', 'i', 's', 't', '0', '0'};
    std::vector<uint64_t> offsets;
    // Objects are laid out in index order and each start is recorded, so entry n of the offset
    // table belongs to Ref n.
    for (const Object& object : _objects) {
        offsets.push_back(out.size());
        out.insert(out.end(), object.head.begin(), object.head.end());
        for (Ref ref : object.refs) {
            appendBigEndian(out, ref, refSize);
        }
    }
    const uint64_t tableOffset = out.size();
    // The offset width is sized by where the table starts, since that exceeds every object's
    // offset.
    const int offsetSize = layout.offsetSize ? layout.offsetSize : bytesFor(tableOffset);
    for (uint64_t offset : offsets) {
        appendBigEndian(out, offset, offsetSize);
    }
    // The trailer is six zero bytes, then the offset-size and ref-size bytes, then the object
    // count, top Ref and table offset as 8-byte big-endian values. This makes 32 bytes, at the
    // positions of the kTrailerBytes family of constants.
    out.insert(out.end(), 6, 0);
    out.push_back(static_cast<uint8_t>(offsetSize));
    out.push_back(static_cast<uint8_t>(refSize));
    appendBigEndian(out, _objects.size(), 8);
    appendBigEndian(out, top, 8);
    appendBigEndian(out, tableOffset, 8);
    return out;
}

void BinaryPlistWriter::patch64(Bytes& list, size_t fromEnd, uint64_t value)
{
    // For example, patch64(list, kTableOffsetAt, v) overwrites the last 8 bytes. list must hold at
    // least fromEnd bytes.
    for (size_t i = 0; i < 8; ++i) {
        list[list.size() - fromEnd + i] = static_cast<uint8_t>(value >> (8 * (7 - i)));
    }
}

BinaryPlistWriter::Bytes BinaryPlistWriter::fromXml(const std::string& xml)
{
    tinyxml2::XMLDocument document;
    if (document.Parse(xml.data(), xml.size()) != tinyxml2::XML_SUCCESS) {
        return {};
    }
    const tinyxml2::XMLElement* top = document.RootElement();
    // An outer plist element is unwrapped so its first child becomes the top object; a bare dict
    // or array also works as the root.
    if (top && std::strcmp(top->Name(), "plist") == 0) {
        top = top->FirstChildElement();
    }
    BinaryPlistWriter writer;
    Ref root;
    if (!top || !convert(writer, top, root)) {
        return {};
    }
    return writer.finish(root);
}

} // namespace e2d::test
