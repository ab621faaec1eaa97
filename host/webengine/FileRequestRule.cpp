#include "host/webengine/FileRequestRule.h"

#include "host/runtime/FileURL.h"
#include "host/runtime/PathWords.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <optional>
#include <strings.h>

namespace host {
namespace web {

namespace {

constexpr const char* kFileScheme = "file:";

std::optional<std::string> realPathOf(const std::string& path)
{
    char resolved[PATH_MAX];
    if (!realpath(path.c_str(), resolved)) {
        return std::nullopt;
    }
    return std::string(resolved);
}

// Whether `parts` ("a/b/c") holds a ".." part.
bool climbs(const std::string& parts)
{
    size_t at = 0;
    while (at <= parts.size()) {
        const size_t slash = std::min(parts.find('/', at), parts.size());
        if (parts.compare(at, slash - at, "..") == 0) {
            return true;
        }
        at = slash + 1;
    }
    return false;
}

// Whether the absolute `path`, as the kernel walks it, leads inside `folders`.
bool leadsInside(const std::string& path, const std::vector<std::string>& folders)
{
    if (const std::optional<std::string> real = realPathOf(path)) {
        return paths::isInsideAny(*real, folders);
    }
    // The walk stops somewhere: find the longest start of the path that
    // resolves. The part after it must be missing (a link there, even a
    // dangling one, or a part the process may not look into could lead
    // anywhere) and nothing after it may climb back out.
    std::string start = path;
    std::string rest;
    while (true) {
        const size_t slash = start.find_last_of('/');
        if (slash == std::string::npos) {
            return false;
        }
        rest = rest.empty() ? start.substr(slash + 1) : start.substr(slash + 1) + "/" + rest;
        start.erase(slash == 0 ? 1 : slash);
        if (const std::optional<std::string> real = realPathOf(start)) {
            const std::string next = rest.substr(0, rest.find('/'));
            if (!paths::isInsideAny(*real, folders) || next.empty() || next == "." || climbs(rest)) {
                return false;
            }
            struct stat st;
            const std::string below = (*real == "/" ? *real : *real + "/") + next;
            return lstat(below.c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR);
        }
        if (start == "/") {
            return false;
        }
    }
}

} // namespace

std::vector<std::string> realFolders(const std::vector<std::string>& folders)
{
    std::vector<std::string> real;
    for (const std::string& folder : folders) {
        if (const std::optional<std::string> resolved = realPathOf(folder)) {
            real.push_back(*resolved);
        }
    }
    return real;
}

bool fileRequestAllowed(const std::string& url, const std::vector<std::string>& folders)
{
    if (strncasecmp(url.c_str(), kFileScheme, std::char_traits<char>::length(kFileScheme)) != 0) {
        return true;
    }
    const std::optional<std::string> path = pathOfFileURL(url);
    if (!path) {
        return false;
    }
    // The loader may drop ".." parts as words or leave them to the kernel:
    // both readings must stay inside (one walk when they are the same words).
    const std::string words = paths::normalised(*path);
    return leadsInside(*path, folders) && (words == *path || leadsInside(words, folders));
}

} // namespace web
} // namespace host
