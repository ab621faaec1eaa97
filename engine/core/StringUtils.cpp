/*
 * Formats printf-style text through a fixed heap buffer, and converts or measures text between
 * UTF-8 and UTF-16. The strict conversions and the code-point count go through UTFConvert. The
 * forgiving counts look only at whether each byte is a UTF-8 continuation byte (10xxxxxx). The
 * space and CJK tests scan small tables of inclusive UTF-16 unit ranges.
 */
#include "engine/core/StringUtils.h"

#include "engine/core/UTFConvert.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace e2d {
namespace StringUtils {

namespace {

// vsnprintf writes at most this size minus one byte plus a NUL, so longer output is cut at 102,399
// bytes.
constexpr size_t kFormatBufferSize = 100 * 1024;

constexpr char16_t kByteOrderMark = 0xFEFF;
constexpr char16_t kSwappedByteOrderMark = 0xFFFE;

struct UnitRange {
    char16_t first, last;
};

constexpr UnitRange kUnicodeSpaces[] = {
    {0x0009, 0x000D}, {0x0020, 0x0020}, {0x0085, 0x0085}, {0x00A0, 0x00A0},
    {0x1680, 0x1680}, {0x2000, 0x200A}, {0x2028, 0x2029}, {0x202F, 0x202F},
    {0x205F, 0x205F}, {0x3000, 0x3000},
};

constexpr UnitRange kCJKRanges[] = {
    {0xFE30, 0xFE4F}, // CJK compatibility forms
    {0xF900, 0xFAFF}, // CJK compatibility ideographs
    {0xAC00, 0xD7AF}, // Hangul syllables
    {0x3100, 0x31BF}, // Bopomofo, Hangul compatibility jamo, Kanbun, Bopomofo extended
    {0x2FF0, 0x30FF}, // ideographic description, CJK symbols and punctuation, kana
    {0x4E00, 0x9FBF}, // CJK unified ideographs
    {0x2E80, 0x2FDF}, // CJK radicals, Kangxi radicals
    {0x31C0, 0x4DFF}, // CJK strokes, katakana extension, enclosed, compatibility, extension A
};

template <size_t N>
bool inRanges(const UnitRange (&ranges)[N], char16_t ch)
{
    for (const UnitRange& r : ranges) {
        if (ch >= r.first && ch <= r.last) {
            return true;
        }
    }
    return false;
}

} // namespace

bool formatV(std::string& out, const char* format, va_list args)
{
    char* buffer = static_cast<char*>(std::malloc(kFormatBufferSize));
    if (!buffer) {
        return false;
    }
    // A negative result means a formatting error; the text is then cleared, yet the function still
    // answers true, since only an allocation failure answers false.
    int written = std::vsnprintf(buffer, kFormatBufferSize, format, args);
    if (written < 0) {
        out.clear();
    } else {
        out.assign(buffer);
    }
    std::free(buffer);
    return true;
}

std::string format(const char* format, ...)
{
    std::string result;
    va_list args;
    va_start(args, format);
    formatV(result, format, args);
    va_end(args);
    return result;
}

bool UTF8ToUTF16(const std::string& input, std::u16string& output)
{
    if (input.empty()) {
        output.clear();
        return true;
    }
    // One unit per input byte at most, plus the terminating zero unit.
    std::u16string converted(input.size() + 1, u'\0');
    char16_t* cursor = converted.data();
    const char* error = nullptr;
    if (!UTFConvert::utf8ToWide(input, cursor, error)) {
        return false;
    }
    // Shrinks the zero-filled buffer to the units before the first zero: "héllo" is 6 bytes, gets
    // a 7-unit buffer and ends at 5 units.
    converted.resize(std::char_traits<char16_t>::length(converted.data()));
    output = std::move(converted);
    return true;
}

bool UTF16ToUTF8(const std::u16string& input, std::string& output)
{
    if (input.empty()) {
        output.clear();
        return true;
    }
    std::u16string swapped;
    std::u16string_view text = input;
    if (text.front() == kSwappedByteOrderMark) {
        swapped = input;
        for (char16_t& unit : swapped) {
            // Swapping the two bytes of each unit turns 0x4100 into 0x0041; the leading 0xFFFE
            // becomes 0xFEFF and is dropped just below.
            unit = static_cast<char16_t>((unit << 8) | (unit >> 8));
        }
        text = swapped;
    }
    if (text.front() == kByteOrderMark) {
        text.remove_prefix(1);
    }
    if (!UTFConvert::utf16ToUtf8String(text, output)) {
        output.clear();
        return false;
    }
    return true;
}

int getCharacterCountInUTF8String(const std::string& text)
{
    return UTFConvert::countUtf8CodePoints(text.c_str());
}

namespace {

bool isContinuationByte(char byte)
{
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

} // namespace

size_t countUTF8Characters(std::string_view text)
{
    size_t count = 0;
    for (const char byte : text) {
        if (!isContinuationByte(byte)) {
            ++count;
        }
    }
    return count;
}

size_t getUTF8PrefixLength(std::string_view text, size_t count)
{
    if (count == 0) {
        return 0;
    }
    size_t seen = 0;
    for (size_t at = 0; at < text.size(); ++at) {
        // seen++ == count holds at the lead byte of character number count (counted from 0), just
        // past the first count characters: for bytes 61 C3 A9 62 and count 2 it answers 3.
        if (!isContinuationByte(text[at]) && seen++ == count) {
            return at;
        }
    }
    return text.size();
}

size_t getUTF16LengthOfUTF8(std::string_view text)
{
    size_t units = 0;
    for (const char byte : text) {
        const auto lead = static_cast<unsigned char>(byte);
        if (!isContinuationByte(byte)) {
            // Only four-byte sequences need a surrogate pair: a lead byte F0 (as for U+1F600) adds
            // 2, any other lead byte adds 1.
            units += lead >= 0xF0 && lead <= 0xF7 ? 2 : 1;
        }
    }
    return units;
}

bool isUnicodeSpace(char16_t ch)
{
    return inRanges(kUnicodeSpaces, ch);
}

bool isCJKUnicode(char16_t ch)
{
    return inRanges(kCJKRanges, ch);
}

void trimUTF16Vector(std::vector<char16_t>& units)
{
    size_t keep = units.size();
    while (keep > 0 && isUnicodeSpace(units[keep - 1])) {
        --keep;
    }
    units.erase(units.begin() + static_cast<std::ptrdiff_t>(keep), units.end());
}

int getIndexOfLastNotChar16(const std::vector<char16_t>& units, char16_t ch)
{
    for (size_t i = units.size(); i > 0; --i) {
        if (units[i - 1] != ch) {
            // Scans from the end: for {'a', ' ', ' '} and ch ' ' the answer is 0.
            return static_cast<int>(i - 1);
        }
    }
    return -1;
}

} // namespace StringUtils
} // namespace e2d
