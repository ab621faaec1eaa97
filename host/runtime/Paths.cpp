/*
 * Holds process-wide settings for the caches and resource folders in one mutex-guarded State, and
 * builds paths from them. `cachesDirectory` copies the setting under the lock and checks the
 * folder with own_place::check outside it. It logs a refusal only when it differs from the last
 * one, then narrows the folder's mode through `makeOwnerOnlyFolder`. `join`, `resolved` and
 * `makeFolder` are plain helpers the rest uses.
 */
#include "host/runtime/Paths.h"

#include "engine/platform/linux/FileUtilsLinux.h"
#include "engine/platform/linux/OwnPlace.h"
#include "host/runtime/Log.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

namespace host {
namespace paths {

namespace {

// Octal: read, write and search for the owner only.
constexpr unsigned kOwnerOnlyFolder = 0700;

struct State {
    std::mutex mutex;
    std::string caches;    // set by setCachesDirectory, else empty
    // Checked before `caches`, so it wins over a set or default folder.
    bool withoutCaches = false; // goWithoutCachesDirectory, until one is set
    std::string refused;   // the last refusal of the caches folder (logged once)
    std::string resources; // set by setResourcePath, else empty
};

State& state()
{
    // Allocated once and never freed, so no destructor runs at exit.
    static State* s = new State();
    return *s;
}

// An empty path stays empty rather than becoming "/".
std::string withTrailingSlash(std::string path)
{
    if (!path.empty() && path.back() != '/') {
        path += '/';
    }
    return path;
}

// Empty, with `why`, when there is no home to find it in.
std::string defaultCachesDirectory(std::string* why)
{
    // `base` is empty when own_place finds no home; `why` then says why.
    const std::string base = e2d::own_place::userFolder("XDG_CACHE_HOME", ".cache", why);
    return base.empty() ? std::string() : base + e2d::FileUtilsLinux::getApplicationName() + "/";
}

} // namespace

std::string join(const std::string& folder, const std::string& name)
{
    // With no folder, `name` is returned untouched, leading slashes included.
    if (folder.empty()) {
        return name;
    }
    std::string result = folder;
    while (result.size() > 1 && result.back() == '/') {
        result.pop_back();
    }
    size_t start = 0;
    // Leading slashes of `name` are skipped. join("/c/", "/user.dat") gives "/c/user.dat", and
    // join("/", "x") gives "/x".
    while (start < name.size() && name[start] == '/') {
        ++start;
    }
    if (result != "/") {
        result += '/';
    }
    return result + name.substr(start);
}

std::string resolved(const std::string& path)
{
    // With a null buffer, realpath allocates the result, which is freed below. A failure yields an
    // empty string.
    char* real = realpath(path.c_str(), nullptr);
    const std::string result = real ? real : "";
    std::free(real);
    return result;
}

bool makeFolder(const std::string& folder, unsigned mode)
{
    struct stat st;
    if (folder.empty()) {
        return false;
    }
    // An existing path succeeds only if it is a directory; its mode is left alone.
    if (stat(folder.c_str(), &st) == 0) {
        return S_ISDIR(st.st_mode);
    }
    std::string trimmed = folder;
    while (trimmed.size() > 1 && trimmed.back() == '/') {
        trimmed.pop_back();
    }
    size_t slash = trimmed.find_last_of('/');
    // Parents are made first with 0755, and that result is not checked. A failed parent shows up
    // when the mkdir below fails. `slash > 0` stops before the root.
    if (slash != std::string::npos && slash > 0) {
        makeFolder(trimmed.substr(0, slash), 0755);
    }
    // EEXIST is tolerated when another creator got there first. The final stat then decides
    // whether a directory stands there.
    if (mkdir(trimmed.c_str(), mode) != 0 && errno != EEXIST) {
        return false;
    }
    return stat(trimmed.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool makeOwnerOnlyFolder(const std::string& folder, files::Links links)
{
    struct stat st {};
    const bool followLinks = links == files::Links::Follow;
    // With links refused, lstat is used so a link at the name is seen as a link rather than as its
    // target.
    if ((followLinks ? stat(folder.c_str(), &st) : lstat(folder.c_str(), &st)) != 0) {
        // Only a missing folder is created. Any other stat error, or a failed creation, is logged
        // with the current errno.
        if (errno != ENOENT || !makeFolder(folder, kOwnerOnlyFolder)) {
            systemLog("cannot create the folder %s (%s)", folder.c_str(), std::strerror(errno));
            return false;
        }
        // A freshly made folder already has 0700, so no narrowing is needed.
        return true;
    }
    if (S_ISLNK(st.st_mode)) {
        systemLog("%s is a symbolic link; not used as a folder", folder.c_str());
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        systemLog("%s is not a folder", folder.c_str());
        return false;
    }
    // Others must not plant files or links in a folder of ours; one that is
    // not ours is left as its owner set it.
    if (st.st_uid == geteuid() && (st.st_mode & 077) != 0) {
        // A failed chmod is logged but does not make the call fail.
        if (chmod(folder.c_str(), kOwnerOnlyFolder) != 0) {
            systemLog("cannot make %s owner-only (%s)", folder.c_str(), std::strerror(errno));
        } else {
            systemLog("%s was open to others; made owner-only", folder.c_str());
        }
    }
    return true;
}

std::string cachesDirectory()
{
    std::string folder;
    std::string why;
    {
        std::lock_guard<std::mutex> lock(state().mutex);
        // Returns empty before any folder is looked at or logged.
        if (state().withoutCaches) {
            return std::string();
        }
        // The setting is copied under the lock; the checks below run without it.
        folder = state().caches.empty() ? defaultCachesDirectory(&why) : state().caches;
    }
    bool narrowed = false;
    if (folder.empty() ||
        e2d::own_place::check(folder, e2d::own_place::Missing::kMake, kOwnerOnlyFolder, &why, &narrowed).empty()) {
        // Folder plus reason forms the refusal's key. The same refusal repeated on later calls is
        // not logged again, but a new folder or reason is.
        const std::string refusal = folder + why;
        std::lock_guard<std::mutex> lock(state().mutex);
        if (state().refused != refusal) {
            state().refused = refusal;
            const std::string named = folder.empty() ? std::string() : " " + folder;
            systemLog("the caches folder%s is refused (%s); the game goes without it", named.c_str(), why.c_str());
        }
        return std::string();
    }
    // `check` reports through `narrowed` that it tightened the mode.
    if (narrowed) {
        systemLog("%s was open to others; made owner-only", folder.c_str());
    }
    // A place of the user's alone (checked above, no link): others may not
    // even look in.
    makeOwnerOnlyFolder(folder, files::Links::Refuse);
    // The folder is returned whatever `makeOwnerOnlyFolder` reports; `check` above already
    // accepted it.
    return folder;
}

void setCachesDirectory(const std::string& folder)
{
    std::lock_guard<std::mutex> lock(state().mutex);
    // An empty folder stays empty, which sends `cachesDirectory` back to the default.
    state().caches = withTrailingSlash(folder);
    state().withoutCaches = false;
}

void goWithoutCachesDirectory()
{
    std::lock_guard<std::mutex> lock(state().mutex);
    state().withoutCaches = true;
}

std::string cachesFile(const std::string& name)
{
    const std::string folder = cachesDirectory();
    // An empty folder means no caches, so no path is made from a bare name.
    return folder.empty() ? std::string() : join(folder, name);
}

std::string resourcePath()
{
    {
        std::lock_guard<std::mutex> lock(state().mutex);
        // An empty setting means none was made, or it was set to empty.
        if (!state().resources.empty()) {
            return state().resources;
        }
    }
    // The default is computed on each call and not stored in State.
    return withTrailingSlash(e2d::FileUtilsLinux::getDefaultBundleRoot());
}

void setResourcePath(const std::string& folder)
{
    std::lock_guard<std::mutex> lock(state().mutex);
    state().resources = withTrailingSlash(folder);
}

std::string resourceFile(const std::string& first, const std::string& second)
{
    std::string path = join(resourcePath(), first);
    // With `second` empty, only `first` is joined.
    return second.empty() ? path : join(path, second);
}

} // namespace paths
} // namespace host
