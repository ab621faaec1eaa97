#pragma once
// Where the platform stand-ins keep and find files:
//   - the caches folder, $XDG_CACHE_HOME/<application>/ (or ~/.cache/...),
//     settable; every file the SDK keeps lives there. The folder is made
//     owner-only (0700) when it is asked for, and narrowed to that when it
//     exists open to others and the process owns it;
//   - the bundle's resource folder (the game's resource root), settable; by
//     default the engine's bundle root.
// Paths as words (normalised, isInside) are in PathWords.h.
// Any thread.

#include "host/runtime/PathWords.h"
#include "host/runtime/RegularFile.h"

#include <string>

namespace host {
namespace paths {

// Ends with '/'. Created (0700) when missing, narrowed when wider (above); a
// failure is logged.
std::string cachesDirectory();
void setCachesDirectory(const std::string& folder);
// cachesDirectory() joined with `name` ("/user.dat" and "user.dat" alike).
std::string cachesFile(const std::string& name);

// Ends with '/'.
std::string resourcePath();
void setResourcePath(const std::string& folder);
// resourcePath() joined with the components, as path components.
std::string resourceFile(const std::string& first, const std::string& second = std::string());

// `folder` joined with `name`, with exactly one '/' between them.
std::string join(const std::string& folder, const std::string& name);

// `path` with every link resolved; empty when it does not exist.
std::string resolved(const std::string& path);

// Makes `folder` and its missing parents; the last one gets `mode`.
bool makeFolder(const std::string& folder, unsigned mode);
// Makes `folder` (0700, with its missing parents) or narrows an existing one
// to 0700 when the process owns it and others may enter it. False (logged)
// when it is no folder or cannot be made -- or, with links refused, when a
// symbolic link stands at its name.
bool makeOwnerOnlyFolder(const std::string& folder, files::Links links);

} // namespace paths
} // namespace host
