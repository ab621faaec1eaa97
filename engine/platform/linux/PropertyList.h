#pragma once
// Property lists <-> Values. Reading takes the XML form and the binary form
// ("bplist00", BinaryPropertyList.h) into the same Values. XML: string ->
// STRING, true/false -> BOOLEAN, integer -> INTEGER (low 32 bits), real ->
// DOUBLE, dict -> MAP, array -> VECTOR; date and data elements are left out.
// Writing (always XML): INTEGER ->
// integer, FLOAT and DOUBLE -> real, BOOLEAN -> true/false, STRING -> string,
// MAP -> dict (keys sorted), VECTOR -> array; NONE, BYTE and INT_KEY_MAP are
// left out. One element per line, indented by its depth up to eight levels
// (deeper ones keep that indentation), so the text grows with the content,
// not with its depth squared. Stateless; any thread.

#include "engine/core/Value.h"

#include <cstddef>
#include <string>

namespace e2d {
namespace PropertyList {

// Parses a property list, XML or binary; `root` becomes its root dict (MAP) or
// array (VECTOR). False with a reason in `error` when the bytes are not a
// property list or a damaged one.
bool parse(const char* data, size_t length, Value& root, std::string& error);

// The XML text of a property list whose root is the dictionary.
std::string write(const ValueMap& dict);
// The XML text of a property list whose root is the array.
std::string write(const ValueVector& array);

} // namespace PropertyList
} // namespace e2d
