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

// What the SDK keeps in one file is bounded, whoever sent it: content nested
// at most kMaxSavedDepth levels (a dictionary of strings is 2), and at most
// kMaxSavedBytes of property-list text.
constexpr int kMaxSavedDepth = 32;
constexpr size_t kMaxSavedBytes = 1 << 20;

// Whether {key: result} keeps within those bounds; false with the reason
// ("nested deeper than 32 levels", ...) otherwise. Its time grows with the
// content's size, never with its depth squared. Any thread.
bool fitsSavedFile(const e2d::Value& result, const std::string& key, std::string* reason = nullptr);

// The one-key save the SDK's parts share: writes {key: result} as the whole
// new content of `path`. A NONE result writes nothing and answers false;
// otherwise answers true whether or not the write worked, as callers rely
// on: a failed write, and content past the bounds above (then nothing is
// written and the old file stays), are logged.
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
