#pragma once
// Binary property lists ("bplist00") -> Values, with the same results as the
// XML reader (PropertyList.h): ASCII and UTF-16 strings -> STRING (UTF-8),
// booleans -> BOOLEAN, integers of 1 to 16 bytes -> INTEGER (low 32 bits),
// 8-byte reals -> DOUBLE, 4-byte reals -> FLOAT, dictionaries -> MAP (entries
// whose key is no string are left out), arrays -> VECTOR; dates, data, null,
// fill, UIDs and sets are left out.
//
// The input is untrusted: every offset, count and reference is checked
// against the buffer, reference cycles are refused, nesting is limited and so
// is the number of values a list may expand to through shared references.
// Stateless; any thread.

#include "engine/core/Value.h"

#include <cstddef>
#include <string>

namespace e2d {
namespace BinaryPropertyList {

// Containers nested deeper than this are refused.
constexpr int kMaxDepth = 256;
// A list that would expand to more objects than this (shared objects count
// once per use) is refused.
constexpr size_t kMaxObjects = size_t(1) << 20;
// ... or to more bytes of text (strings and keys) than this.
constexpr size_t kMaxTextBytes = size_t(64) << 20;

// Whether the bytes claim to be a binary property list (they begin "bplist").
bool isBinary(const char* data, size_t length);

// Parses a binary property list; `root` becomes its root dict (MAP) or array
// (VECTOR). False, `root` NONE and a reason in `error` when the list is
// damaged or its root is neither.
bool parse(const char* data, size_t length, Value& root, std::string& error);

} // namespace BinaryPropertyList
} // namespace e2d
