#pragma once
// "file:" URLs and the paths they name, as the platform's URL class makes
// and reads them. Pure functions; any thread.

#include <optional>
#include <string>

namespace host {

// "file://" and the path, with every byte outside letters, digits and
// "-._~/" written as %XX.
std::string fileURLWithPath(const std::string& path);
// The path of a "file:" URL ("file:///path" or "file://localhost/path", the
// scheme in any case), %XX decoded, without query or fragment; nothing for
// other URLs, for a path that is not absolute, or one holding a NUL.
std::optional<std::string> pathOfFileURL(const std::string& url);

} // namespace host
