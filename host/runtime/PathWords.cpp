/*
 * Pure text functions on absolute paths, which never touch the file system. `isInside` trims
 * trailing slashes and compares prefixes only at a component boundary, and `isInsideAny` applies
 * it to a list. `normalised` splits on '/' and rebuilds the path from the kept components.
 */
#include "host/runtime/PathWords.h"

#include <algorithm>
#include <vector>

namespace host {
namespace paths {

bool isInside(const std::string& path, const std::string& folder)
{
    const auto trimmed = [](std::string text) {
        // A lone "/" is kept so the root survives trimming.
        while (text.size() > 1 && text.back() == '/') {
            text.pop_back();
        }
        return text;
    };
    const std::string base = trimmed(folder);
    const std::string inner = trimmed(path);
    // The root contains every absolute path.
    if (base == "/") {
        return !inner.empty() && inner[0] == '/';
    }
    // Matching `base + "/"` enforces a component boundary. With base "/a", "/a/b" matches its
    // first 3 characters "/a/", while "/ab" does not.
    return inner == base || inner.compare(0, base.size() + 1, base + "/") == 0;
}

bool isInsideAny(const std::string& path, const std::vector<std::string>& folders)
{
    return std::any_of(folders.begin(), folders.end(),
                       [&](const std::string& folder) { return isInside(path, folder); });
}

std::string normalised(const std::string& path)
{
    std::vector<std::string> parts;
    size_t at = 0;
    // `<=` lets the text after the last slash, or an empty tail, be read as a final part. `min`
    // turns npos into the end of the string.
    while (at <= path.size()) {
        const size_t slash = std::min(path.find('/', at), path.size());
        const std::string part = path.substr(at, slash - at);
        if (part == "..") {
            // ".." at the root is dropped: "/../x" gives "/x".
            if (!parts.empty()) {
                parts.pop_back();
            }
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        at = slash + 1;
    }
    std::string result;
    for (const std::string& part : parts) {
        result += "/" + part;
    }
    // A path whose parts all cancel, such as "/a/..", gives "/".
    return result.empty() ? "/" : result;
}

} // namespace paths
} // namespace host
