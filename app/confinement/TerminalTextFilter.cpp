#include "app/confinement/TerminalTextFilter.h"

#include <vector>

namespace {

constexpr unsigned char kEscape = 0x1b;
constexpr unsigned char kDelete = 0x7f;
// U+FFFD, in place of a C1 control or of bytes that are not UTF-8.
constexpr char kReplacement[] = "\xef\xbf\xbd";
// The control characters text keeps: backspace, tab, new line, carriage return.
bool isTextControl(unsigned char byte)
{
    return byte == '\b' || byte == '\t' || byte == '\n' || byte == '\r';
}

// A control character in caret notation ("^[" for ESC, "^?" for DEL).
void appendVisible(unsigned char control, std::string* out)
{
    out->push_back('^');
    out->push_back(static_cast<char>(control ^ 0x40));
}

// The first byte of a UTF-8 character of two to four bytes: how many follow
// (0 when it starts none).
size_t continuationsAfter(unsigned char lead)
{
    return lead >= 0xc2 && lead <= 0xdf ? 1 : lead >= 0xe0 && lead <= 0xef ? 2 : lead >= 0xf0 && lead <= 0xf4 ? 3 : 0;
}

// Whether `byte` may follow the bytes of a character begun in `held`: the
// second byte's narrower ranges keep out overlong forms, surrogates and
// code points past U+10FFFF.
bool continues(const std::string& held, unsigned char byte)
{
    if (byte < 0x80 || byte > 0xbf) {
        return false;
    }
    if (held.size() != 1) {
        return true;
    }
    const auto lead = static_cast<unsigned char>(held[0]);
    return lead == 0xe0 ? byte >= 0xa0 : lead == 0xed ? byte <= 0x9f : lead == 0xf0 ? byte >= 0x90
                                                                       : lead == 0xf4 ? byte <= 0x8f
                                                                                      : true;
}

// The numbers of an SGR parameter, its sub-parameters (after ':') too; -1
// for an empty one; false for a number of more than three digits.
bool numbersOf(const std::string& field, std::vector<int>* numbers)
{
    numbers->assign(1, -1);
    for (const char c : field) {
        if (c == ':') {
            numbers->push_back(-1);
        } else if (numbers->back() >= 100) {
            return false;
        } else {
            numbers->back() = (numbers->back() < 0 ? 0 : numbers->back() * 10) + (c - '0');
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

// Whether numbers[from...] are `count` values of a colour (0 to 255, given).
bool areColourValues(const std::vector<int>& numbers, size_t from, size_t count)
{
    if (numbers.size() < from + count) {
        return false;
    }
    for (size_t i = from; i < from + count; ++i) {
        if (numbers[i] < 0 || numbers[i] > 255) {
            return false;
        }
    }
    return true;
}

// Whether the parameters of an SGR sequence (between "ESC [" and "m",
// digits, ';' and ':' alone) set colours and kept attributes only. An
// extended colour comes as "38;5;N", "38;2;R;G;B", or with ':' as
// "38:5:N", "38:2:R:G:B" or "38:2:SPACE:R:G:B".
bool setsColoursOnly(const std::string& parameters)
{
    std::vector<std::vector<int>> fields;
    size_t start = 0;
    for (;;) {
        const size_t end = parameters.find(';', start);
        fields.emplace_back();
        if (!numbersOf(parameters.substr(start, end - start), &fields.back())) {
            return false;
        }
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }
    for (size_t i = 0; i < fields.size(); ++i) {
        const std::vector<int>& field = fields[i];
        const int first = field[0] < 0 ? 0 : field[0];
        if (field.size() > 1) {
            const bool indexed = isColourSelector(first) && field[1] == 5 && field.size() == 3 &&
                                 areColourValues(field, 2, 1);
            const bool direct = isColourSelector(first) && field[1] == 2 &&
                                (field.size() == 5 || field.size() == 6) && areColourValues(field, field.size() - 3, 3);
            const bool underline = first == 4 && field.size() == 2 && field[1] >= 0 && field[1] <= 5;
            if (!indexed && !direct && !underline) {
                return false;
            }
            continue;
        }
        if (!isColourSelector(first)) {
            if (!isKeptAttribute(first)) {
                return false;
            }
            continue;
        }
        // "38;5;N" or "38;2;R;G;B": the values are fields of one number each.
        std::vector<int> values;
        for (size_t j = i + 1; j < fields.size() && j <= i + 4 && fields[j].size() == 1; ++j) {
            values.push_back(fields[j][0]);
        }
        const size_t count = !values.empty() && values[0] == 5 ? 1 : !values.empty() && values[0] == 2 ? 3 : 0;
        if (count == 0 || !areColourValues(values, 1, count)) {
            return false;
        }
        i += 1 + count;
    }
    return true;
}

} // namespace

void TerminalTextFilter::filter(const char* data, size_t size, std::string* out)
{
    for (size_t i = 0; i < size; ++i) {
        const auto byte = static_cast<unsigned char>(data[i]);
        switch (_state) {
        case State::kText:
            take(byte, out);
            break;
        case State::kEscape:
            if (byte == '[') {
                _held.push_back('[');
                _state = State::kSequence;
            } else {
                release(out);
                take(byte, out);
            }
            break;
        case State::kSequence:
            if (byte == 'm' && setsColoursOnly(_held.substr(2))) {
                out->append(_held).push_back('m');
                _held.clear();
                _state = State::kText;
            } else if (((byte >= '0' && byte <= '9') || byte == ';' || byte == ':') &&
                       _held.size() + 1 < kMaxSequenceBytes) {
                _held.push_back(static_cast<char>(byte));
            } else {
                // Another sequence, a colour sequence too long or with
                // attributes not kept: its bytes stand as text.
                release(out);
                take(byte, out);
            }
            break;
        case State::kCharacter:
            if (!continues(_held, byte)) {
                release(out);
                take(byte, out);
                break;
            }
            _held.push_back(static_cast<char>(byte));
            if (--_missing == 0) {
                // U+0080 to U+009F, the C1 controls, are 0xc2 0x80-0x9f.
                const bool control = _held.size() == 2 && static_cast<unsigned char>(_held[0]) == 0xc2 && byte <= 0x9f;
                out->append(control ? std::string(kReplacement) : _held);
                _held.clear();
                _state = State::kText;
            }
            break;
        }
    }
}

void TerminalTextFilter::finish(std::string* out)
{
    release(out);
}

void TerminalTextFilter::take(unsigned char byte, std::string* out)
{
    if (byte == kEscape) {
        _held.assign(1, static_cast<char>(byte));
        _state = State::kEscape;
    } else if (byte >= 0x20 && byte < kDelete) {
        out->push_back(static_cast<char>(byte));
    } else if (byte < 0x20 || byte == kDelete) {
        if (isTextControl(byte)) {
            out->push_back(static_cast<char>(byte));
        } else {
            appendVisible(byte, out);
        }
    } else if (continuationsAfter(byte) > 0) {
        _held.assign(1, static_cast<char>(byte));
        _missing = continuationsAfter(byte);
        _state = State::kCharacter;
    } else {
        out->append(kReplacement);
    }
}

void TerminalTextFilter::release(std::string* out)
{
    switch (_state) {
    case State::kText:
        break;
    case State::kEscape:
    case State::kSequence:
        appendVisible(kEscape, out);
        out->append(_held, 1, std::string::npos);
        break;
    case State::kCharacter:
        out->append(kReplacement);
        break;
    }
    _held.clear();
    _missing = 0;
    _state = State::kText;
}
