#include "engine/core/UTFConvert.h"

#include <cstring>

namespace e2d {
namespace UTFConvert {

namespace {

constexpr char32_t kMaxCodePoint = 0x10FFFF;
constexpr char32_t kMaxBmp = 0xFFFF;
constexpr char16_t kHighSurrogateFirst = 0xD800;
constexpr char16_t kHighSurrogateLast = 0xDBFF;
constexpr char16_t kLowSurrogateFirst = 0xDC00;
constexpr char16_t kLowSurrogateLast = 0xDFFF;
constexpr int kHalfShift = 10;
constexpr char32_t kHalfBase = 0x10000;
constexpr char32_t kHalfMask = 0x3FF;

// Trailing bytes announced by each lead byte: 0x00-0xBF none, 0xC0-0xDF one,
// 0xE0-0xEF two, 0xF0-0xF7 three, 0xF8-0xFB four, 0xFC-0xFF five. Sequences
// longer than four bytes are never legal; the count only tells how far the
// input must reach before the sequence can be judged.
int trailingBytes(unsigned char lead)
{
    if (lead < 0xC0) return 0;
    if (lead < 0xE0) return 1;
    if (lead < 0xF0) return 2;
    if (lead < 0xF8) return 3;
    if (lead < 0xFC) return 4;
    return 5;
}

// Payload mask of a lead byte, by sequence length.
constexpr unsigned char kLeadMask[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
// First byte of a 2-, 3- and 4-byte encoding.
constexpr unsigned char kLeadMark[] = {0, 0x00, 0xC0, 0xE0, 0xF0};

char32_t decode(const unsigned char* bytes, int length)
{
    char32_t cp = bytes[0] & kLeadMask[length];
    for (int i = 1; i < length; ++i) {
        cp = (cp << 6) | (bytes[i] & 0x3F);
    }
    return cp;
}

// One decoding step shared by the converter and the counter: the length of
// the sequence at `p`, or a failure result.
Result nextSequence(const unsigned char* p, const unsigned char* end, int& length)
{
    length = trailingBytes(*p) + 1;
    if (length > end - p) {
        return RESULT_SOURCE_EXHAUSTED;
    }
    if (!isLegalUtf8Sequence(p, static_cast<size_t>(length))) {
        return RESULT_SOURCE_ILLEGAL;
    }
    return RESULT_OK;
}

} // namespace

bool isLegalUtf8Sequence(const unsigned char* bytes, size_t length)
{
    if (length < 1 || length > 4) {
        return false;
    }
    for (size_t i = 1; i < length; ++i) {
        if (bytes[i] < 0x80 || bytes[i] > 0xBF) {
            return false;
        }
    }
    const unsigned char lead = bytes[0];
    if (length == 1) {
        return lead < 0x80;
    }
    if (lead < 0xC2 || lead > 0xF4 || trailingBytes(lead) + 1 != static_cast<int>(length)) {
        return false;
    }
    const unsigned char second = bytes[1];
    switch (lead) {
    case 0xE0: return second >= 0xA0; // no overlong 3-byte forms
    case 0xED: return second < 0xA0;  // no surrogates
    case 0xF0: return second >= 0x90; // no overlong 4-byte forms
    case 0xF4: return second < 0x90;  // nothing above U+10FFFF
    default: return true;
    }
}

Result utf8ToUtf16(const unsigned char*& source, const unsigned char* sourceEnd,
                   char16_t*& target, char16_t* targetEnd)
{
    while (source < sourceEnd) {
        int length = 0;
        Result result = nextSequence(source, sourceEnd, length);
        if (result != RESULT_OK) {
            return result;
        }
        const char32_t cp = decode(source, length);
        const int units = cp > kMaxBmp ? 2 : 1;
        if (targetEnd - target < units) {
            return RESULT_TARGET_EXHAUSTED;
        }
        if (units == 1) {
            *target++ = static_cast<char16_t>(cp);
        } else {
            const char32_t offset = cp - kHalfBase;
            *target++ = static_cast<char16_t>(kHighSurrogateFirst + (offset >> kHalfShift));
            *target++ = static_cast<char16_t>(kLowSurrogateFirst + (offset & kHalfMask));
        }
        source += length;
    }
    return RESULT_OK;
}

Result utf16ToUtf8(const char16_t*& source, const char16_t* sourceEnd,
                   unsigned char*& target, unsigned char* targetEnd)
{
    while (source < sourceEnd) {
        const char16_t* start = source;
        char32_t cp = *source++;
        if (cp >= kHighSurrogateFirst && cp <= kHighSurrogateLast) {
            if (source >= sourceEnd) {
                source = start;
                return RESULT_SOURCE_EXHAUSTED;
            }
            const char32_t low = *source;
            if (low < kLowSurrogateFirst || low > kLowSurrogateLast) {
                source = start;
                return RESULT_SOURCE_ILLEGAL;
            }
            ++source;
            cp = ((cp - kHighSurrogateFirst) << kHalfShift) + (low - kLowSurrogateFirst) + kHalfBase;
        } else if (cp >= kLowSurrogateFirst && cp <= kLowSurrogateLast) {
            source = start;
            return RESULT_SOURCE_ILLEGAL;
        }

        int length = cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
        if (cp > kMaxCodePoint) {
            source = start;
            return RESULT_SOURCE_ILLEGAL;
        }
        if (targetEnd - target < length) {
            source = start;
            return RESULT_TARGET_EXHAUSTED;
        }
        // Write back to front: six payload bits per trailing byte.
        for (int i = length - 1; i > 0; --i) {
            target[i] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
            cp >>= 6;
        }
        target[0] = static_cast<unsigned char>(kLeadMark[length] | cp);
        target += length;
    }
    return RESULT_OK;
}

int countUtf8CodePoints(const char* text)
{
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    const unsigned char* end = p + std::strlen(text);
    int count = 0;
    while (p < end) {
        int length = 0;
        if (nextSequence(p, end, length) != RESULT_OK) {
            return 0;
        }
        p += length;
        ++count;
    }
    return count;
}

bool utf8ToWide(const std::string& text, char16_t*& output, const char*& error)
{
    const auto* source = reinterpret_cast<const unsigned char*>(text.data());
    const unsigned char* sourceEnd = source + text.size();
    // Every UTF-8 byte yields at most one unit, so the caller's room suffices.
    Result result = utf8ToUtf16(source, sourceEnd, output, output + text.size());
    if (result != RESULT_OK) {
        error = reinterpret_cast<const char*>(source);
        return false;
    }
    return true;
}

bool utf16ToUtf8String(std::u16string_view text, std::string& output)
{
    constexpr size_t kMaxBytesPerUnit = 3; // a surrogate pair (two units) gives 4
    output.resize(text.size() * kMaxBytesPerUnit);
    const char16_t* source = text.data();
    auto* target = reinterpret_cast<unsigned char*>(output.data());
    auto* begin = target;
    Result result = utf16ToUtf8(source, source + text.size(), target, target + output.size());
    if (result != RESULT_OK) {
        return false;
    }
    output.resize(static_cast<size_t>(target - begin));
    return true;
}

} // namespace UTFConvert
} // namespace e2d
