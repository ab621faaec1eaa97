#pragma once
// JSON <-> e2d::Value, read and written as the platform's JSON serialiser
// does for the SDK:
//   - parsing accepts a scalar at the top (a bare number, string, true, false
//     or null), as with "fragments allowed";
//   - integers that fit in 32 bits become INTEGER, every other number DOUBLE;
//     true/false BOOLEAN, strings STRING, arrays VECTOR, objects MAP;
//   - null becomes NONE (a member holding null reads as a missing one).
// Writing produces compact or pretty-printed (two-space indented) text,
// object keys in sorted order;
// NONE is written as null, INT_KEY_MAP as an object with decimal keys.
//
// The reading helpers below read numbers and flags from values as the
// platform's number and string classes do, so a code sent as 2000 or as
// "2000" reads the same. Stateless; any thread.

#include "engine/core/Value.h"

#include <optional>
#include <string>

namespace host {

using e2d::Value;
using e2d::ValueMap;
using e2d::ValueVector;

namespace json {

// False (and `out` NONE) when `text` is not one whole JSON value.
bool parse(const std::string& text, Value& out);
bool parse(const char* data, size_t length, Value& out);
// As parse, and false too when arrays and objects nest more than `maxDepth`
// levels deep (a flat array is 1): the reader stops at the first level past
// it, and `tooDeep` (when given) tells that this was why.
bool parse(const std::string& text, Value& out, int maxDepth, bool* tooDeep);
// The JSON text of `value`.
std::string write(const Value& value, bool pretty = false);

} // namespace json

// Member `key` of a MAP value; Value::Null when `value` is not a MAP or has
// no such member.
const Value& member(const Value& value, const std::string& key);
// member(member(value, first), second).
const Value& member(const Value& value, const std::string& first, const std::string& second);

bool isDictionary(const Value& value);
bool isString(const Value& value);
bool isNumber(const Value& value);

// A number's value truncated toward zero and clamped; a string's leading
// decimal integer (spaces skipped, optional sign, then digits, the rest
// ignored; clamped), 0 when it has none; true/false 1/0; anything else 0.
int intValue(const Value& value);
long long longLongValue(const Value& value);
// A number's value; a string's leading decimal number; 0 otherwise.
double doubleValue(const Value& value);
// A number: not zero. A string: spaces skipped, then true when it starts with
// 'Y', 'y', 'T' or 't', or (after an optional sign and zeros) a digit 1-9.
bool boolValue(const Value& value);
// A string as it is; a number or flag as text; "" for anything else.
std::string stringValue(const Value& value);
// stringValue of a string or number (flags count as numbers); nullopt for
// anything else, a missing member included.
std::optional<std::string> optionalString(const Value& value);

} // namespace host
