#include "app/confinement/TerminalTextFilter.h"

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr unsigned char kEscape = 0x1b;
constexpr unsigned char kDelete = 0x7f;
// U+FFFD, in place of a C1 control or of bytes that are not UTF-8.
constexpr char kReplacement[] = "\xef\xbf\xbd";
constexpr size_t kReplacementBytes = sizeof kReplacement - 1;

// The bytes that pass as they are: the printable ASCII characters and the
// control characters text keeps (backspace, tab, new line, carriage
// return). Most text is made of them alone, so runs of them are copied
// whole.
struct PlainBytes {
    bool plain[256] = {};
    constexpr PlainBytes()
    {
        for (int byte = 0x20; byte < kDelete; ++byte) {
            plain[byte] = true;
        }
        plain['\b'] = plain['\t'] = plain['\n'] = plain['\r'] = true;
    }
};
constexpr PlainBytes kPlain;

// Whether the eight bytes of `word` are all printable ASCII (0x20 to 0x7e):
// none is below 0x20, none is 0x7f or above.
bool allPrintable(uint64_t word)
{
    constexpr uint64_t kOnes = 0x0101010101010101ull;
    constexpr uint64_t kHighBits = 0x8080808080808080ull;
    const uint64_t below = (word - 0x20 * kOnes) & ~word & kHighBits;
    const uint64_t above = ((word + kOnes) | word) & kHighBits;
    return (below | above) == 0;
}

// The length of the run of printable ASCII at `data`, at most `size`. The
// check is the whole cost of passing text, so it takes sixteen bytes at a
// time where the processor can (any x86-64 can), then eight, then one.
size_t printableRun(const unsigned char* data, size_t size)
{
    size_t i = 0;
#if defined(__SSE2__)
    // As signed bytes, the printable ones are those above 0x1f and below
    // 0x7f: 0x80 and above are negative.
    const __m128i belowPrintable = _mm_set1_epi8(0x1f);
    const __m128i pastPrintable = _mm_set1_epi8(0x7f);
    for (; i + 16 <= size; i += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
        const __m128i printable =
            _mm_and_si128(_mm_cmpgt_epi8(bytes, belowPrintable), _mm_cmplt_epi8(bytes, pastPrintable));
        const unsigned others = static_cast<unsigned>(_mm_movemask_epi8(printable)) ^ 0xffffu;
        if (others != 0) {
            return i + static_cast<size_t>(__builtin_ctz(others));
        }
    }
#endif
    uint64_t word = 0;
    while (i + sizeof word <= size && (std::memcpy(&word, data + i, sizeof word), allPrintable(word))) {
        i += sizeof word;
    }
    while (i < size && data[i] >= 0x20 && data[i] < kDelete) {
        ++i;
    }
    return i;
}

// The length of the run of plain bytes at `data`, at most `size`: runs of
// printable ASCII and the controls text keeps between them.
size_t plainRun(const unsigned char* data, size_t size)
{
    size_t i = 0;
    for (;;) {
        i += printableRun(data + i, size - i);
        if (i == size || !kPlain.plain[data[i]]) {
            return i;
        }
        ++i;
    }
}

// A control character in caret notation ("^[" for ESC, "^?" for DEL).
char* appendVisible(unsigned char control, char* out)
{
    out[0] = '^';
    out[1] = static_cast<char>(control ^ 0x40);
    return out + 2;
}

char* append(const char* bytes, size_t size, char* out)
{
    std::memcpy(out, bytes, size);
    return out + size;
}

// The first byte of a UTF-8 character of two to four bytes: how many follow
// (0 when it starts none).
size_t continuationsAfter(unsigned char lead)
{
    return lead >= 0xc2 && lead <= 0xdf ? 1 : lead >= 0xe0 && lead <= 0xef ? 2 : lead >= 0xf0 && lead <= 0xf4 ? 3 : 0;
}

// Whether `byte` may follow the `count` bytes of a character begun with
// `lead`: the second byte's narrower ranges keep out overlong forms,
// surrogates and code points past U+10FFFF.
bool continues(unsigned char lead, size_t count, unsigned char byte)
{
    if (byte < 0x80 || byte > 0xbf) {
        return false;
    }
    if (count != 1) {
        return true;
    }
    return lead == 0xe0 ? byte >= 0xa0 : lead == 0xed ? byte <= 0x9f : lead == 0xf0 ? byte >= 0x90
                                                                       : lead == 0xf4 ? byte <= 0x8f
                                                                                      : true;
}

// A whole character's bytes: U+0080 to U+009F, the C1 controls (0xc2
// 0x80-0x9f), as U+FFFD; any other as it is.
char* appendCharacter(const unsigned char* bytes, size_t size, char* out)
{
    if (size == 2 && bytes[0] == 0xc2 && bytes[1] <= 0x9f) {
        return append(kReplacement, kReplacementBytes, out);
    }
    return append(reinterpret_cast<const char*>(bytes), size, out);
}

// An SGR parameter: its number and those after ':' (-1 for an empty one).
// No parameter kept has more than six (38:2:SPACE:R:G:B).
constexpr size_t kMostNumbers = 6;
struct Field {
    int numbers[kMostNumbers];
    size_t count = 0;
};

// The numbers of an SGR parameter (the `size` bytes at `text`, digits and
// ':'); false for a number of more than three digits, or more numbers than
// any kept parameter has.
bool numbersOf(const char* text, size_t size, Field* field)
{
    field->numbers[0] = -1;
    field->count = 1;
    for (size_t i = 0; i < size; ++i) {
        int& last = field->numbers[field->count - 1];
        if (text[i] == ':') {
            if (field->count == kMostNumbers) {
                return false;
            }
            field->numbers[field->count++] = -1;
        } else if (last >= 100) {
            return false;
        } else {
            last = (last < 0 ? 0 : last * 10) + (text[i] - '0');
        }
    }
    return true;
}

// The attributes kept of an SGR: the colours (30-39, 40-49, 90-97,
// 100-107, and the underline's colour), bold, faint, italic, underline,
// blink, reverse, crossed out, overline and their ends. Not concealed text
// (8), fonts, frames or anything else.
bool isKeptAttribute(int n)
{
    return (n >= 0 && n <= 5) || n == 7 || n == 9 || (n >= 21 && n <= 25) || (n >= 27 && n <= 37) || n == 39 ||
           (n >= 40 && n <= 47) || n == 49 || n == 53 || n == 55 || n == 59 || (n >= 90 && n <= 97) ||
           (n >= 100 && n <= 107);
}

bool isColourSelector(int n)
{
    return n == 38 || n == 48 || n == 58;
}

// Whether values[from...] are `count` values of a colour (0 to 255, given),
// of `size` values.
bool areColourValues(const int* values, size_t size, size_t from, size_t count)
{
    if (size < from + count) {
        return false;
    }
    for (size_t i = from; i < from + count; ++i) {
        if (values[i] < 0 || values[i] > 255) {
            return false;
        }
    }
    return true;
}

// Whether the parameters of an SGR sequence (the `size` bytes at
// `parameters` between "ESC [" and "m": digits, ';' and ':' alone) set
// colours and kept attributes only; then in `leavesSet` whether the
// sequence leaves any set (one after the last "0", or empty one, that ends
// them all). An extended colour comes as "38;5;N", "38;2;R;G;B", or with
// ':' as "38:5:N", "38:2:R:G:B" or "38:2:SPACE:R:G:B".
bool setsColoursOnly(const char* parameters, size_t size, bool* leavesSet)
{
    // Each parameter takes a byte or more, the ';' after it one.
    Field fields[TerminalTextFilter::kMaxSequenceBytes / 2 + 1];
    size_t count = 0;
    for (size_t start = 0;;) {
        const void* found = std::memchr(parameters + start, ';', size - start);
        const size_t end = found ? static_cast<size_t>(static_cast<const char*>(found) - parameters) : size;
        if (count == std::size(fields) || !numbersOf(parameters + start, end - start, &fields[count++])) {
            return false;
        }
        if (!found) {
            break;
        }
        start = end + 1;
    }
    bool set = *leavesSet;
    for (size_t i = 0; i < count; ++i) {
        const Field& field = fields[i];
        const int first = field.numbers[0] < 0 ? 0 : field.numbers[0];
        if (field.count > 1) {
            const bool indexed = isColourSelector(first) && field.numbers[1] == 5 && field.count == 3 &&
                                 areColourValues(field.numbers, field.count, 2, 1);
            const bool direct = isColourSelector(first) && field.numbers[1] == 2 &&
                                (field.count == 5 || field.count == 6) &&
                                areColourValues(field.numbers, field.count, field.count - 3, 3);
            const bool underline = first == 4 && field.count == 2 && field.numbers[1] >= 0 && field.numbers[1] <= 5;
            if (!indexed && !direct && !underline) {
                return false;
            }
            set = true;
            continue;
        }
        if (!isColourSelector(first)) {
            if (!isKeptAttribute(first)) {
                return false;
            }
            set = first != 0;
            continue;
        }
        // "38;5;N" or "38;2;R;G;B": the values are fields of one number each.
        int values[4];
        size_t valueCount = 0;
        for (size_t j = i + 1; j < count && j <= i + 4 && fields[j].count == 1; ++j) {
            values[valueCount++] = fields[j].numbers[0];
        }
        const size_t colours = valueCount > 0 && values[0] == 5 ? 1 : valueCount > 0 && values[0] == 2 ? 3 : 0;
        if (colours == 0 || !areColourValues(values, valueCount, 1, colours)) {
            return false;
        }
        set = true;
        i += 1 + colours;
    }
    *leavesSet = set;
    return true;
}

// Whether `byte` may stand among an SGR sequence's parameters.
bool isParameterByte(unsigned char byte)
{
    return (byte >= '0' && byte <= '9') || byte == ';' || byte == ':';
}

// The length of the SGR sequence at `data` ("ESC [", parameters, "m"),
// when the whole of it is within `size` and no longer than the longest
// passed; 0 otherwise.
size_t wholeSequenceAt(const unsigned char* data, size_t size)
{
    if (size < 3 || data[1] != '[') {
        return 0;
    }
    const size_t end = size < TerminalTextFilter::kMaxSequenceBytes ? size : TerminalTextFilter::kMaxSequenceBytes;
    for (size_t i = 2; i < end; ++i) {
        if (data[i] == 'm') {
            return i + 1;
        }
        if (!isParameterByte(data[i])) {
            return 0;
        }
    }
    return 0;
}

} // namespace

void TerminalTextFilter::filter(const char* data, size_t size, std::string* out)
{
    const size_t before = out->size();
    out->resize(before + maxOutput(size));
    out->resize(before + filter(data, size, out->data() + before));
}

size_t TerminalTextFilter::filter(const char* data, size_t size, char* out)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(data);
    char* at = out;
    for (size_t i = 0; i < size;) {
        const unsigned char byte = bytes[i];
        switch (_state) {
        case State::kText: {
            const size_t run = plainRun(bytes + i, size - i);
            at = append(data + i, run, at);
            i += run;
            if (i < size) {
                i += take(bytes + i, size - i, &at);
            }
            continue;
        }
        case State::kEscape:
            if (byte == '[') {
                _held[_heldSize++] = '[';
                _state = State::kSequence;
                ++i;
            } else {
                release(&at);
            }
            continue;
        case State::kSequence:
            if (byte == 'm') {
                bool set = _attributesSet;
                if (setsColoursOnly(_held + 2, _heldSize - 2, &set)) {
                    at = append(_held, _heldSize, at);
                    *at++ = 'm';
                    _attributesSet = set;
                    _heldSize = 0;
                    _state = State::kText;
                    ++i;
                    continue;
                }
            } else if (isParameterByte(byte) && _heldSize + 1 < kMaxSequenceBytes) {
                _held[_heldSize++] = static_cast<char>(byte);
                ++i;
                continue;
            }
            // Another sequence, a colour sequence too long or with
            // attributes not kept: its bytes stand as text, and the byte
            // is taken anew.
            release(&at);
            continue;
        case State::kCharacter:
            if (!continues(static_cast<unsigned char>(_held[0]), _heldSize, byte)) {
                release(&at);
                continue;
            }
            _held[_heldSize++] = static_cast<char>(byte);
            ++i;
            if (--_missing == 0) {
                at = appendCharacter(reinterpret_cast<const unsigned char*>(_held), _heldSize, at);
                _heldSize = 0;
                _state = State::kText;
            }
            continue;
        }
    }
    return static_cast<size_t>(at - out);
}

void TerminalTextFilter::finish(std::string* out)
{
    const size_t before = out->size();
    out->resize(before + kMaxFinishBytes);
    out->resize(before + finish(out->data() + before));
}

size_t TerminalTextFilter::finish(char* out)
{
    char* at = out;
    release(&at);
    if (_attributesSet) {
        at = append(kResetSequence, sizeof kResetSequence - 1, at);
        _attributesSet = false;
    }
    return static_cast<size_t>(at - out);
}

size_t TerminalTextFilter::take(const unsigned char* data, size_t size, char** out)
{
    const unsigned char byte = data[0];
    if (byte == kEscape) {
        // A whole colour sequence at hand passes at once; any other, or one
        // cut by the end of `data`, goes byte by byte (and ends the same).
        const size_t length = wholeSequenceAt(data, size);
        bool set = _attributesSet;
        if (length > 0 && setsColoursOnly(reinterpret_cast<const char*>(data) + 2, length - 3, &set)) {
            *out = append(reinterpret_cast<const char*>(data), length, *out);
            _attributesSet = set;
            return length;
        }
        _held[0] = static_cast<char>(byte);
        _heldSize = 1;
        _state = State::kEscape;
        return 1;
    }
    if (byte < 0x20 || byte == kDelete) {
        // (The control characters text keeps are in a plain run.)
        *out = appendVisible(byte, *out);
        return 1;
    }
    const size_t continuations = continuationsAfter(byte);
    if (continuations == 0) {
        *out = append(kReplacement, kReplacementBytes, *out);
        return 1;
    }
    // A whole character at hand passes at once; one cut by the end of
    // `data`, or not UTF-8, goes byte by byte.
    size_t length = 1;
    while (length <= continuations && length < size && continues(byte, length, data[length])) {
        ++length;
    }
    if (length == continuations + 1) {
        *out = appendCharacter(data, length, *out);
        return length;
    }
    _held[0] = static_cast<char>(byte);
    _heldSize = 1;
    _missing = continuations;
    _state = State::kCharacter;
    return 1;
}

size_t TerminalTextFilter::unitEnd(const char* text, size_t size, size_t at)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    // The only escapes written begin colour sequences, "ESC [", parameters
    // and "m", of at most kMaxSequenceBytes: `at` is inside one when an
    // escape stands before it with nothing but the sequence's bytes between.
    size_t start = at;
    while (start > 0 && at - start < kMaxSequenceBytes && isParameterByte(bytes[start - 1])) {
        --start;
    }
    const bool afterIntroducer = start >= 2 && bytes[start - 1] == '[' && bytes[start - 2] == kEscape;
    const bool afterEscape = start == at && at >= 1 && bytes[at - 1] == kEscape;
    if (afterIntroducer || afterEscape) {
        const void* final = std::memchr(text + at, 'm', size - at);
        return final ? static_cast<size_t>(static_cast<const char*>(final) - text) + 1 : size;
    }
    // Else inside a character while continuation bytes follow.
    while (at < size && (bytes[at] & 0xc0) == 0x80) {
        ++at;
    }
    return at;
}

void TerminalTextFilter::release(char** out)
{
    switch (_state) {
    case State::kText:
        break;
    case State::kEscape:
    case State::kSequence:
        *out = appendVisible(kEscape, *out);
        *out = append(_held + 1, _heldSize - 1, *out);
        break;
    case State::kCharacter:
        *out = append(kReplacement, kReplacementBytes, *out);
        break;
    }
    _heldSize = 0;
    _missing = 0;
    _state = State::kText;
}
