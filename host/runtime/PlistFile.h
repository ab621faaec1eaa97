#pragma once
// Property-list files as the SDK keeps them: read whole into Values (the XML
// or the binary form) and written whole as XML, atomically (a temporary file
// beside the target, renamed over it once complete), owner-only (0600). Reads
// take regular files of at most 64 MB, never through a link at the file's
// name unless asked (RegularFile.h).
// Integers keep 32 bits; larger numbers travel as reals. Any thread; callers
// serialise writes to one file.

#include "engine/core/Value.h"
#include "host/runtime/RegularFile.h"

#include <string>

namespace host {
namespace plist {

// The root of the file (a MAP or VECTOR). False, and `root` NONE, when the
// file is missing (silently), is refused or is not a property list (with a
// log line).
bool read(const std::string& path, e2d::Value& root, files::Links links = files::Links::Refuse);
// The root dictionary; false when the file is missing, refused, damaged or
// its root is not a dictionary (then `dict` is empty).
bool readDictionary(const std::string& path, e2d::ValueMap& dict, files::Links links = files::Links::Refuse);
// Replaces the file with `dict`; false (with a log line) when the write
// failed, leaving the old file as it was.
bool writeDictionary(const std::string& path, const e2d::ValueMap& dict);
// The root array; false when the file is missing, damaged or its root is not
// an array (then `array` is empty).
bool readArray(const std::string& path, e2d::ValueVector& array);
// Replaces the file with `array`, as writeDictionary.
bool writeArray(const std::string& path, const e2d::ValueVector& array);

// The property-list text of a dictionary, and back.
std::string serialize(const e2d::ValueMap& dict);
bool deserialize(const std::string& text, e2d::Value& root);

} // namespace plist
} // namespace host
