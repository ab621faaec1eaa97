#pragma once
// Where the platform stand-ins keep and find files:
//   - the caches folder, $XDG_CACHE_HOME/<application>/ (or ~/.cache/...,
//     in the user database's home without HOME), where <application> names
//     the game by its resource root (FileUtilsLinux::getApplicationName);
//     settable; every file the SDK keeps lives there. It is used only as a
//     place of the user's own (engine/platform/linux/OwnPlace.h), made
//     owner-only (0700) when it is asked for, and narrowed to that when it
//     exists open to others and the process owns it; a refused one is not
//     used at all (the game goes without it, and its files with it);
//   - the bundle's resource folder (the game's resource root), settable; by
//     default the engine's bundle root.
// Paths as words (normalised, isInside) are in PathWords.h.
// Any thread.

#include "host/runtime/PathWords.h"
#include "host/runtime/RegularFile.h"

#include <string>

namespace host {
namespace paths {

// Ends with '/'. Created (0700) when missing, narrowed when wider (above).
// Empty when refused (logged once), without a home to find it in, or after
// goWithoutCachesDirectory.
std::string cachesDirectory();
// Clears goWithoutCachesDirectory.
void setCachesDirectory(const std::string& folder);
// The game has no caches folder (it was refused before it started) until
// one is set.
void goWithoutCachesDirectory();
// cachesDirectory() joined with `name` ("/user.dat" and "user.dat" alike);
// empty without a caches folder.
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
