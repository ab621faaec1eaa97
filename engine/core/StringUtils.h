#pragma once
// StringUtils: printf-style formatting into a standard string, and the
// Unicode helpers used by label layout and text input (UTF-8 <-> UTF-16,
// code-point counts, white-space and CJK tests, trailing-space trimming,
// and the forgiving character counts that text input limits lengths by).
// Text travels as UTF-8 in standard strings; label layout works on UTF-16
// units. All functions are reentrant and keep no state.

#include <cstdarg>
#include <string>
#include <string_view>
#include <vector>

namespace e2d {
namespace StringUtils {

// At most 102,399 bytes of output; longer output is cut. Empty when the
// formatting buffer cannot be allocated.
std::string format(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

// The va_list form of format(). Answers false, leaving `out` unchanged, when
// the 102,400-byte buffer cannot be allocated.
bool formatV(std::string& out, const char* format, va_list args)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 0)))
#endif
    ;

// Strict conversion; an empty input gives an empty output. On ill-formed or
// cut-short input answers false and leaves `output` as it was. A NUL byte in
// the input ends the output there.
bool UTF8ToUTF16(const std::string& input, std::u16string& output);

// Strict conversion. A leading U+FFFE marks byte-swapped text (every unit is
// swapped first); a leading U+FEFF byte-order mark is dropped. On an unpaired
// surrogate answers false and leaves `output` empty.
bool UTF16ToUTF8(const std::u16string& input, std::string& output);

// Code points in the text (up to a NUL byte); 0 when any sequence is
// ill-formed or cut short.
int getCharacterCountInUTF8String(const std::string& text);

// Characters of a UTF-8 text however well-formed: each byte that does not
// continue a sequence starts one (a stray continuation byte counts with the
// character before it). Never fails, unlike the strict count above.
size_t countUTF8Characters(std::string_view text);
// Bytes of the first `count` characters of the text, counted as above: a cut
// there never splits a sequence. The whole length when the text is shorter.
size_t getUTF8PrefixLength(std::string_view text, size_t count);
// UTF-16 units the text takes: two for a character whose lead byte starts a
// four-byte sequence, one for any other.
size_t getUTF16LengthOfUTF8(std::string_view text);

// U+0009-U+000D, U+0020, U+0085, U+00A0, U+1680, U+2000-U+200A, U+2028,
// U+2029, U+202F, U+205F and U+3000.
bool isUnicodeSpace(char16_t ch);
// CJK ideographs, radicals, kana, Bopomofo, Hangul syllables, compatibility
// ideographs and forms.
bool isCJKUnicode(char16_t ch);

// Erases the trailing run of Unicode spaces.
void trimUTF16Vector(std::vector<char16_t>& units);
// Index of the last unit that differs from `ch`; -1 when there is none.
int getIndexOfLastNotChar16(const std::vector<char16_t>& units, char16_t ch);

} // namespace StringUtils
} // namespace e2d
