#pragma once
// The SDK's own files: they all live in the caches folder (host::paths), are
// property lists written whole, atomically and owner-only, and are read only
// as regular files of a bounded size, never through a link planted at their
// name (host/runtime/RegularFile.h). Any thread; writers of one file
// serialise themselves.

#include "engine/core/Value.h"

#include <string>

namespace sdk {

// The caches-folder path of one of the SDK's files ("/user.dat" or "user.dat").
std::string cachesFilePath(const std::string& name);

// The one-key save the SDK's parts share: writes {key: result} as the whole
// new content of `path`. A NONE result writes nothing and answers false;
// otherwise answers true whether or not the write worked (a failed write is
// logged), as callers rely on.
bool saveOneKeyPlist(const e2d::Value& result, const std::string& path, const std::string& key);

// The dictionary in the property list at `path`; false when the file is
// missing, refused (a link, no regular file, too large) or damaged (`dict`
// empty).
bool readPlistDictionary(const std::string& path, e2d::ValueMap& dict);

// The JSON value in the file at `path` (a bundle file; a scalar root is
// accepted). False, `value` NONE, when the file is missing (silently; `exists`
// false), no regular file, larger than 1 MB or not JSON (logged; `exists`
// true).
bool readJsonFile(const std::string& path, e2d::Value& value, bool* exists = nullptr);

} // namespace sdk
