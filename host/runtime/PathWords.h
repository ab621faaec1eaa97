#pragma once
// Absolute paths as words: taken apart and compared as text, never asked of
// the file system (links are not followed). Kept apart from Paths so that
// code without the engine (the pages' file guard) can use them too. Pure
// functions; any thread.

#include <string>
#include <vector>

namespace host {
namespace paths {

// The absolute `path` with "." and ".." parts and repeated "/" taken out,
// as words (links are not followed).
std::string normalised(const std::string& path);

// Whether the absolute `path` is `folder` or lies inside it, as words (a
// trailing '/' on either aside; links are not followed).
bool isInside(const std::string& path, const std::string& folder);

// Whether the absolute `path` is one of `folders` or lies inside one, as
// isInside.
bool isInsideAny(const std::string& path, const std::vector<std::string>& folders);

} // namespace paths
} // namespace host
