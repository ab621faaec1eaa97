#pragma once
// UTFConvert: strict, low-level UTF-8 <-> UTF-16 conversion. Nothing is ever
// replaced by U+FFFD: an ill-formed or cut-short sequence stops the
// conversion with a result naming why. StringUtils builds its string-level
// helpers on these. Pure functions; any thread.

#include <cstddef>
#include <string>
#include <string_view>

namespace e2d {
namespace UTFConvert {

enum Result {
    RESULT_OK = 0,             // the whole input was converted
    RESULT_SOURCE_EXHAUSTED,   // the input ends in the middle of a character
    RESULT_TARGET_EXHAUSTED,   // the output range is full
    RESULT_SOURCE_ILLEGAL,     // an ill-formed UTF-8 sequence or an unpaired surrogate
};

// Both converters advance `source` and `target` past what they consumed and
// produced. After a failure `source` stands at the start of the offending
// character and nothing of that character has been written.
Result utf8ToUtf16(const unsigned char*& source, const unsigned char* sourceEnd,
                   char16_t*& target, char16_t* targetEnd);
Result utf16ToUtf8(const char16_t*& source, const char16_t* sourceEnd,
                   unsigned char*& target, unsigned char* targetEnd);

// True when the `length` bytes form exactly one well-formed UTF-8 sequence
// (length 1 to 4, no overlong forms, no surrogates, nothing above U+10FFFF).
bool isLegalUtf8Sequence(const unsigned char* bytes, size_t length);

// Code points of a NUL-terminated UTF-8 text; 0 when any sequence is
// ill-formed or cut short.
int countUtf8CodePoints(const char* text);

// Converts the whole text into UTF-16 units at `output`, which must have
// room for text.size() units; `output` is left past the last unit written.
// On failure answers false and points `error` at the offending byte.
bool utf8ToWide(const std::string& text, char16_t*& output, const char*& error);

// Converts the whole UTF-16 text into `output` (replaced); false on
// ill-formed input, `output` then holds a partial result.
bool utf16ToUtf8String(std::u16string_view text, std::string& output);

} // namespace UTFConvert
} // namespace e2d
