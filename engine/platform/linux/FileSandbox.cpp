#include "engine/platform/linux/FileSandbox.h"

#include "engine/core/Log.h"
#include "engine/platform/FileUtils.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <vector>

namespace e2d {

namespace {

// As many links as the system itself follows in one path before it gives up.
constexpr int kMaxLinksFollowed = 40;

// Pushes the components of `path` onto the stack `pending` so that the first
// one is popped first; empty components and "." are dropped.
void pushComponents(const std::string& path, std::vector<std::string>* pending)
{
    std::vector<std::string> components;
    size_t start = 0;
    while (start < path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) {
            end = path.size();
        }
        if (end > start && !(end - start == 1 && path[start] == '.')) {
            components.push_back(path.substr(start, end - start));
        }
        start = end + 1;
    }
    pending->insert(pending->end(), components.rbegin(), components.rend());
}

// The target of the link at `path`; false when it cannot be read.
bool readLinkTarget(const std::string& path, std::string* target)
{
    std::vector<char> buffer(PATH_MAX);
    for (;;) {
        const ssize_t length = readlink(path.c_str(), buffer.data(), buffer.size());
        if (length < 0) {
            return false;
        }
        if (static_cast<size_t>(length) < buffer.size()) {
            target->assign(buffer.data(), static_cast<size_t>(length));
            return !target->empty();
        }
        buffer.resize(buffer.size() * 2);
    }
}

} // namespace

std::string FileSandbox::canonicalPath(const std::string& path)
{
    if (path.empty() || path.find('\0') != std::string::npos) {
        return std::string();
    }
    // A stack of the components still to walk, the next one last.
    std::vector<std::string> pending;
    pushComponents(path, &pending);
    if (path[0] != '/') {
        char* workingFolder = getcwd(nullptr, 0);
        if (!workingFolder) {
            return std::string();
        }
        pushComponents(workingFolder, &pending);
        std::free(workingFolder);
    }
    // Only real folders, and names that do not exist yet, make it in here, so
    // ".." can simply drop the last component. The root is the empty string.
    std::string resolved;
    int linksFollowed = 0;
    while (!pending.empty()) {
        const std::string component = std::move(pending.back());
        pending.pop_back();
        if (component == "..") {
            if (!resolved.empty()) {
                resolved.erase(resolved.rfind('/'));
            }
            continue;
        }
        std::string next = resolved + "/" + component;
        struct stat st;
        if (lstat(next.c_str(), &st) != 0) {
            if (errno != ENOENT && errno != ENOTDIR) {
                return std::string(); // cannot be examined: no way to tell where it leads
            }
            resolved = std::move(next); // not there (yet): taken by its name
            continue;
        }
        if (!S_ISLNK(st.st_mode)) {
            resolved = std::move(next);
            continue;
        }
        // A link: its target takes its place, relative to the folder holding it.
        std::string target;
        if (++linksFollowed > kMaxLinksFollowed || !readLinkTarget(next, &target)) {
            return std::string();
        }
        if (target[0] == '/') {
            resolved.clear();
        }
        pushComponents(target, &pending);
    }
    return resolved.empty() ? std::string("/") : resolved;
}

bool FileSandbox::isWithin(const std::string& path, const std::string& folder)
{
    if (folder == "/") {
        return !path.empty() && path[0] == '/';
    }
    return path.compare(0, folder.size(), folder) == 0 &&
           (path.size() == folder.size() || path[folder.size()] == '/');
}

bool FileSandbox::allows(const std::string& path, const char* caller, Scope scope)
{
    FileUtils* files = FileUtils::getInstance();
    const std::string folder = files ? canonicalPath(files->getWritablePath()) : std::string();
    const std::string canonical = canonicalPath(path);
    std::string why;
    if (folder.empty()) {
        why = "the game's writable folder is unknown";
    } else if (path.empty()) {
        why = "an empty path";
    } else if (path.find('\0') != std::string::npos) {
        why = "the path holds a zero byte";
    } else if (canonical.empty()) {
        why = "the path cannot be resolved";
    } else if (!isWithin(canonical, folder)) {
        why = "it leads to " + canonical + ", outside the game's folder " + folder;
    } else if (canonical == folder && scope == Scope::Inside) {
        why = "it is the game's folder itself";
    } else {
        return true;
    }
    e2d::log("%s: refused \"%s\": %s", caller, path.c_str(), why.c_str());
    return false;
}

} // namespace e2d
