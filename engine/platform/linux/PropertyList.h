#pragma once
// XML property lists <-> Values. Reading: string -> STRING, true/false ->
// BOOLEAN, integer -> INTEGER (low 32 bits), real -> DOUBLE, dict -> MAP,
// array -> VECTOR; date and data elements are left out. Writing: INTEGER ->
// integer, FLOAT and DOUBLE -> real, BOOLEAN -> true/false, STRING -> string,
// MAP -> dict (keys sorted), VECTOR -> array; NONE, BYTE and INT_KEY_MAP are
// left out. Stateless; any thread.

#include "engine/core/Value.h"

#include <cstddef>
#include <string>

namespace e2d {
namespace PropertyList {

// Parses an XML property list; `root` becomes its root dict (MAP) or array
// (VECTOR). False with a reason in `error` when the text is not a property list.
bool parse(const char* data, size_t length, Value& root, std::string& error);

// The XML text of a property list whose root is the dictionary.
std::string write(const ValueMap& dict);
// The XML text of a property list whose root is the array.
std::string write(const ValueVector& array);

} // namespace PropertyList
} // namespace e2d
