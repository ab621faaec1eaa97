/*
 * Bridges JSON text and the engine's Value tree through rapidjson. Parsing runs rapidjson's reader
 * through ExactNumbers, which limits nesting and turns each number's text into an int or a double
 * itself, into a rapidjson Document. convert() then copies that document into a Value, and write()
 * walks a Value back out with emit(). The loose accessors at the end read a Value of any type as
 * the wanted kind, falling back to zero, false or empty.
 */
#include "host/runtime/Json.h"

#include <rapidjson/document.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <charconv>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <vector>

namespace host {

namespace {

// Deep documents are refused rather than recursed into without end.
constexpr int kMaxDepth = 512;

// Builds the result bottom-up: each array or object is filled from converted children before it is
// stored. Any failure, such as depth past kMaxDepth, aborts the whole conversion without assigning
// `out` at that level.
bool convert(const rapidjson::Value& in, Value& out, int depth)
{
    if (depth > kMaxDepth) {
        return false;
    }
    switch (in.GetType()) {
    case rapidjson::kNullType:
        out = Value();
        return true;
    case rapidjson::kFalseType:
        out = Value(false);
        return true;
    case rapidjson::kTrueType:
        out = Value(true);
        return true;
    case rapidjson::kStringType:
        out = Value(std::string(in.GetString(), in.GetStringLength()));
        return true;
    case rapidjson::kNumberType:
        // With kParseNumbersAsStringsFlag every number passes through RawNumber, which stores only
        // an int or a double, so IsInt splits them the same way.
        if (in.IsInt()) {
            out = Value(in.GetInt());
        } else {
            out = Value(in.GetDouble());
        }
        return true;
    case rapidjson::kArrayType: {
        ValueVector items;
        items.reserve(in.Size());
        for (const rapidjson::Value& item : in.GetArray()) {
            Value converted;
            if (!convert(item, converted, depth + 1)) {
                return false;
            }
            items.push_back(std::move(converted));
        }
        out = Value(items);
        return true;
    }
    case rapidjson::kObjectType: {
        ValueMap members;
        for (auto it = in.MemberBegin(); it != in.MemberEnd(); ++it) {
            Value converted;
            if (!convert(it->value, converted, depth + 1)) {
                return false;
            }
            // A repeated name keeps its last value, as the platform does.
            members[std::string(it->name.GetString(), it->name.GetStringLength())] = std::move(converted);
        }
        out = Value(std::move(members));
        return true;
    }
    }
    return false;
}

template <class Writer>
void emit(const Value& value, Writer& writer)
{
    switch (value.getType()) {
    case Value::Type::NONE:
        writer.Null();
        break;
    case Value::Type::BYTE:
    // BYTE and INTEGER both go out as an int through asInt.
    case Value::Type::INTEGER:
        writer.Int(value.asInt());
        break;
    case Value::Type::FLOAT:
    case Value::Type::DOUBLE: {
        double number = value.asDouble();
        if (!std::isfinite(number)) {
            writer.Null(); // JSON has no spelling for these
        } else if (number == std::floor(number) && std::fabs(number) < 9.0e15) {
            writer.Int64(static_cast<int64_t>(number));
        } else {
            writer.Double(number);
        }
        break;
    }
    case Value::Type::BOOLEAN:
        writer.Bool(value.asBool());
        break;
    case Value::Type::STRING: {
        const std::string& text = value.asString();
        writer.String(text.data(), static_cast<rapidjson::SizeType>(text.size()));
        break;
    }
    case Value::Type::VECTOR:
        writer.StartArray();
        for (const Value& item : value.asValueVector()) {
            emit(item, writer);
        }
        writer.EndArray();
        break;
    case Value::Type::MAP: {
        // Keys in sorted order, so the same dictionary always reads the same.
        std::vector<const ValueMap::value_type*> entries;
        for (const auto& entry : value.asValueMap()) {
            entries.push_back(&entry);
        }
        std::sort(entries.begin(), entries.end(), [](auto* a, auto* b) { return a->first < b->first; });
        writer.StartObject();
        for (const auto* entry : entries) {
            writer.Key(entry->first.data(), static_cast<rapidjson::SizeType>(entry->first.size()));
            emit(entry->second, writer);
        }
        writer.EndObject();
        break;
    }
    // Integer keys become their decimal text, in the int map's own iteration order.
    case Value::Type::INT_KEY_MAP:
        writer.StartObject();
        for (const auto& entry : value.asIntKeyMap()) {
            std::string key = std::to_string(entry.first);
            writer.Key(key.data(), static_cast<rapidjson::SizeType>(key.size()));
            emit(entry.second, writer);
        }
        writer.EndObject();
        break;
    }
}

// Hands the parser's events on to a document, each number read from its
// text exactly (correctly rounded), so that written numbers read back the
// same: an integer within an int as one, any other number as a double.
// Stops the reader at the first array or object nested past `maxDepth`
// levels, before the document grows a level more.
struct ExactNumbers {
    // The document being built; every event is forwarded to it after the checks below.
    rapidjson::Document& document;
    int maxDepth;
    // The current nesting of open arrays and objects, with the outermost container counting as 1.
    int depth = 0;
    // Set when the limit stops parsing, so callers can tell a depth failure from malformed text.
    bool tooDeep = false;

    bool enter()
    {
        // With maxDepth 2, "[[1]]" passes, but "[[[1]]]" stops at the third '[' before the
        // document opens it.
        if (++depth > maxDepth) {
            tooDeep = true;
            return false;
        }
        return true;
    }

    bool Null() { return document.Null(); }
    bool Bool(bool value) { return document.Bool(value); }
    bool Int(int value) { return document.Int(value); }
    bool Uint(unsigned value) { return document.Uint(value); }
    bool Int64(int64_t value) { return document.Int64(value); }
    bool Uint64(uint64_t value) { return document.Uint64(value); }
    bool Double(double value) { return document.Double(value); }
    bool String(const char* text, rapidjson::SizeType length, bool copy)
    {
        return document.String(text, length, copy);
    }
    bool StartObject() { return enter() && document.StartObject(); }
    bool Key(const char* text, rapidjson::SizeType length, bool copy) { return document.Key(text, length, copy); }
    bool EndObject(rapidjson::SizeType count)
    {
        --depth;
        return document.EndObject(count);
    }
    bool StartArray() { return enter() && document.StartArray(); }
    bool EndArray(rapidjson::SizeType count)
    {
        --depth;
        return document.EndArray(count);
    }

    // Receives the raw text of each number and converts it with from_chars, which rounds
    // correctly, instead of using rapidjson's own conversion.
    bool RawNumber(const char* text, rapidjson::SizeType length, bool)
    {
        const char* end = text + length;
        // Text without '.', 'e' or 'E' is tried as an integer first. For example, "42" becomes an
        // int, while "3000000000" is outside int and falls through to become the double 3e9.
        if (std::find_if(text, end, [](char c) { return c == '.' || c == 'e' || c == 'E'; }) == end) {
            long long integer = 0;
            const auto [at, error] = std::from_chars(text, end, integer);
            if (error == std::errc() && at == end && integer >= INT_MIN && integer <= INT_MAX) {
                return document.Int(static_cast<int>(integer));
            }
        }
        double number = 0.0;
        const auto [at, error] = std::from_chars(text, end, number);
        if (error == std::errc::result_out_of_range) {
            // Too small a number is zero; too large a one is refused.
            const char* exponent = std::find_if(text, end, [](char c) { return c == 'e' || c == 'E'; });
            const bool tiny = exponent + 1 < end && exponent[1] == '-';
            // For example, "1e-400" gives 0.0 and "-1e-400" gives -0.0, while "1e400" fails the
            // parse.
            return tiny && document.Double(*text == '-' ? -0.0 : 0.0);
        }
        return error == std::errc() && at == end && document.Double(number);
    }
};

const char* skipSpaces(const char* text)
{
    while (*text && std::isspace(static_cast<unsigned char>(*text))) {
        ++text;
    }
    return text;
}

// Reads an optional sign and the leading digits and ignores the rest. For example, " -12abc" gives
// -12, "abc" gives 0, and digits past the long long range saturate to LLONG_MAX or LLONG_MIN by
// sign.
long long parseLeadingInteger(const std::string& text)
{
    const char* p = skipSpaces(text.c_str());
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
    }
    long long magnitude = 0;
    bool overflow = false;
    for (; *p >= '0' && *p <= '9'; ++p) {
        int digit = *p - '0';
        // Stops before magnitude * 10 + digit could exceed LLONG_MAX.
        if (magnitude > (LLONG_MAX - digit) / 10) {
            overflow = true;
            break;
        }
        magnitude = magnitude * 10 + digit;
    }
    if (overflow) {
        return negative ? LLONG_MIN : LLONG_MAX;
    }
    return negative ? -magnitude : magnitude;
}

long long clampToLongLong(double number)
{
    if (std::isnan(number)) {
        return 0;
    }
    if (number >= 9.2233720368547758e18) {
        return LLONG_MAX;
    }
    if (number <= -9.2233720368547758e18) {
        return LLONG_MIN;
    }
    return static_cast<long long>(number);
}

} // namespace

namespace json {

namespace {

bool parseWithin(const char* data, size_t length, Value& out, int maxDepth, bool* tooDeep)
{
    // Cleared first, so every failure leaves `out` null.
    out = Value();
    if (tooDeep) {
        *tooDeep = false;
    }
    if (!data || length == 0) {
        return false;
    }
    rapidjson::MemoryStream stream(data, length);
    rapidjson::Document document;
    rapidjson::ParseResult result;
    // Populate hands this lambda the document as a handler. Wrapping it in ExactNumbers lets the
    // depth limit and the number conversion act before anything is added.
    auto fill = [&](rapidjson::Document& handler) {
        ExactNumbers numbers{handler, maxDepth};
        rapidjson::Reader reader;
        // Iterative parsing keeps the reader off the call stack. Stopping when done leaves any
        // trailing text for the check below.
        result = reader.Parse<rapidjson::kParseStopWhenDoneFlag | rapidjson::kParseValidateEncodingFlag |
                              rapidjson::kParseIterativeFlag | rapidjson::kParseNumbersAsStringsFlag>(stream, numbers);
        if (tooDeep) {
            *tooDeep = numbers.tooDeep;
        }
        return !result.IsError();
    };
    document.Populate(fill);
    if (result.IsError()) {
        return false;
    }
    // Only white space may follow the value.
    for (size_t i = stream.Tell(); i < length; ++i) {
        if (!std::isspace(static_cast<unsigned char>(data[i]))) {
            return false;
        }
    }
    Value converted;
    if (!convert(document, converted, 0)) {
        return false;
    }
    out = std::move(converted);
    return true;
}

} // namespace

bool parse(const std::string& text, Value& out)
{
    return parse(text.data(), text.size(), out);
}

bool parse(const char* data, size_t length, Value& out)
{
    // One level more than convert() takes: deeper documents stop in the
    // reader instead of being built first.
    return parseWithin(data, length, out, kMaxDepth + 1, nullptr);
}

bool parse(const std::string& text, Value& out, int maxDepth, bool* tooDeep)
{
    // The caller's limit is capped at kMaxDepth + 1, so it can lower the bound parse() uses but
    // never raise it.
    return parseWithin(text.data(), text.size(), out, std::min(maxDepth, kMaxDepth + 1), tooDeep);
}

std::string write(const Value& value, bool pretty)
{
    rapidjson::StringBuffer buffer;
    if (pretty) {
        rapidjson::PrettyWriter<rapidjson::StringBuffer> writer(buffer);
        // Pretty output indents each level by two spaces.
        writer.SetIndent(' ', 2);
        emit(value, writer);
    } else {
        rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
        emit(value, writer);
    }
    return std::string(buffer.GetString(), buffer.GetSize());
}

} // namespace json

// Non-dictionaries and missing keys both give the shared Value::Null, so lookups can be chained,
// as the two-key form does.
const Value& member(const Value& value, const std::string& key)
{
    if (value.getType() != Value::Type::MAP) {
        return Value::Null;
    }
    const ValueMap& members = value.asValueMap();
    auto found = members.find(key);
    return found == members.end() ? Value::Null : found->second;
}

const Value& member(const Value& value, const std::string& first, const std::string& second)
{
    return member(member(value, first), second);
}

bool isDictionary(const Value& value)
{
    return value.getType() == Value::Type::MAP;
}

bool isString(const Value& value)
{
    return value.getType() == Value::Type::STRING;
}

bool isNumber(const Value& value)
{
    // Booleans count as numbers here, so the readers below take them through asInt or asDouble.
    switch (value.getType()) {
    case Value::Type::BYTE:
    case Value::Type::INTEGER:
    case Value::Type::FLOAT:
    case Value::Type::DOUBLE:
    case Value::Type::BOOLEAN:
        return true;
    default:
        return false;
    }
}

long long longLongValue(const Value& value)
{
    switch (value.getType()) {
    case Value::Type::BYTE:
    case Value::Type::INTEGER:
    case Value::Type::BOOLEAN:
        return value.asInt();
    case Value::Type::FLOAT:
    case Value::Type::DOUBLE:
        return clampToLongLong(value.asDouble());
    case Value::Type::STRING:
        return parseLeadingInteger(value.asString());
    default:
        return 0;
    }
}

// Narrows longLongValue by clamping; for example, "5000000000" gives INT_MAX.
int intValue(const Value& value)
{
    long long wide = longLongValue(value);
    if (wide > INT_MAX) {
        return INT_MAX;
    }
    if (wide < INT_MIN) {
        return INT_MIN;
    }
    return static_cast<int>(wide);
}

double doubleValue(const Value& value)
{
    // Scans the longest decimal prefix (sign, digits, optional fraction and exponent) and converts
    // only that. For example, "1.5e3x" gives 1500, "0x1A" gives 0, ".5" gives 0.5, and "1e" keeps
    // just "1".
    if (value.getType() == Value::Type::STRING) {
        // Only a decimal number counts (strtod alone would also read hex,
        // "inf" and "nan").
        const std::string text = value.asString();
        const char* start = skipSpaces(text.c_str());
        const char* p = start;
        if (*p == '+' || *p == '-') {
            ++p;
        }
        const char* digits = p;
        while (std::isdigit(static_cast<unsigned char>(*p))) {
            ++p;
        }
        bool whole = p > digits;
        if (*p == '.') {
            const char* fraction = ++p;
            while (std::isdigit(static_cast<unsigned char>(*p))) {
                ++p;
            }
            whole = whole || p > fraction;
        }
        if (!whole) {
            return 0.0;
        }
        if (*p == 'e' || *p == 'E') {
            const char* q = p + 1;
            if (*q == '+' || *q == '-') {
                ++q;
            }
            if (std::isdigit(static_cast<unsigned char>(*q))) {
                while (std::isdigit(static_cast<unsigned char>(*q))) {
                    ++q;
                }
                p = q;
            }
        }
        return std::strtod(std::string(start, p).c_str(), nullptr);
    }
    return isNumber(value) ? value.asDouble() : 0.0;
}

// A string is true when, after spaces, it starts with Y, y, T or t, or when a nonzero digit comes
// first once a sign and leading zeros are skipped. For example, "yes" and "007" are true, while
// "0", "-0", "0.5" and "no" are false.
bool boolValue(const Value& value)
{
    if (value.getType() != Value::Type::STRING) {
        return isNumber(value) && value.asDouble() != 0.0;
    }
    const std::string& text = value.asString();
    const char* p = skipSpaces(text.c_str());
    if (*p == 'Y' || *p == 'y' || *p == 'T' || *p == 't') {
        return true;
    }
    if (*p == '+' || *p == '-') {
        ++p;
    }
    while (*p == '0') {
        ++p;
    }
    return *p >= '1' && *p <= '9';
}

std::string stringValue(const Value& value)
{
    switch (value.getType()) {
    case Value::Type::STRING:
        return value.asString();
    case Value::Type::BYTE:
    case Value::Type::INTEGER:
        return std::to_string(value.asInt());
    case Value::Type::BOOLEAN:
        return value.asBool() ? "1" : "0";
    case Value::Type::FLOAT:
    case Value::Type::DOUBLE: {
        double number = value.asDouble();
        // Whole doubles print as integers, so 2.0 gives "2". Others use %.17g, which gives enough
        // digits to read back the same double; for example, 0.1 gives "0.10000000000000001".
        if (number == std::floor(number) && std::fabs(number) < 9.0e15) {
            return std::to_string(static_cast<long long>(number));
        }
        char text[32];
        std::snprintf(text, sizeof(text), "%.17g", number);
        return text;
    }
    default:
        return std::string();
    }
}

// Strings and numbers, booleans included, give their text; any other type gives nothing rather
// than an empty string.
std::optional<std::string> optionalString(const Value& value)
{
    if (isString(value) || isNumber(value)) {
        return stringValue(value);
    }
    return std::nullopt;
}

} // namespace host
