/*
 * Opens a place by absolute path without following a link the game could have left. When the path
 * lies inside another listed place, the outermost holder is opened by name and the rest is walked
 * a name at a time with openat and O_NOFOLLOW, making missing folders when asked. Each step's
 * descriptor replaces the previous one, so one is open at a time, and a link at any step refuses
 * the place. insideAnother and reachedWithoutLinks reuse the same holder search and walk.
 */
#include "app/confinement/PlaceOpener.h"

#include "engine/platform/linux/OwnPlace.h"
#include "host/runtime/PathWords.h"
#include "host/runtime/Paths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace place_opener {

namespace {

// The outermost place of `places` that holds `path` (`path` itself when
// none does), normalised.
std::string outermostHolder(const std::string& path, const std::vector<std::string>& places)
{
    // Starting from `path`, a place wins only when strictly shorter: for /c/Mesa among /c and
    // /c/Mesa, /c is chosen.
    std::string holder = path;
    for (const std::string& place : places) {
        // Relative places are never holders.
        if (place.empty() || place[0] != '/') {
            continue;
        }
        const std::string normal = host::paths::normalised(place);
        if (normal.size() < holder.size() && host::paths::isInside(path, normal)) {
            holder = normal;
        }
    }
    return holder;
}

// Makes the folder `name` in `parent` with `mode` whatever the umask; it is
// made only where nothing is.
void makeFolderIn(int parent, const std::string& name, mode_t mode)
{
    // mkdirat fails where anything already exists, so only a folder made here gets its mode set;
    // fchmod undoes the umask.
    if (mkdirat(parent, name.c_str(), mode) != 0) {
        return;
    }
    const int made = openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (made >= 0) {
        fchmod(made, mode);
        close(made);
    }
}

} // namespace

int openPlace(const std::string& path, const std::vector<std::string>& places, Missing missing, mode_t mode,
              bool log)
{
    if (path.empty() || path[0] != '/') {
        return -1;
    }
    const std::string place = host::paths::normalised(path);
    const std::string holder = outermostHolder(place, places);
    // With no holder the path is opened by name, links included.
    if (holder == place) {
        if (missing == Missing::kMake) {
            host::paths::makeFolder(place, mode);
        }
        return open(place.c_str(), O_PATH | O_CLOEXEC);
    }
    int fd = open(holder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    const std::vector<std::string> names = e2d::own_place::namesOf(place.substr(holder.size()));
    for (size_t i = 0; i < names.size() && fd >= 0; ++i) {
        const bool last = i + 1 == names.size();
        // Only the last name may be other than a folder.
        const int flags = O_PATH | O_NOFOLLOW | O_CLOEXEC | (last ? 0 : O_DIRECTORY);
        int next = openat(fd, names[i].c_str(), flags);
        if (next < 0 && errno == ENOENT && missing == Missing::kMake) {
            makeFolderIn(fd, names[i], mode);
            // A name made just now must open as a folder.
            next = openat(fd, names[i].c_str(), flags | O_DIRECTORY);
        }
        struct stat info {};
        // O_PATH with O_NOFOLLOW opens a link itself, so fstat shows it; where the open failed,
        // fstatat looks at the name.
        const bool link = next >= 0 ? fstat(next, &info) == 0 && S_ISLNK(info.st_mode)
                                    : fstatat(fd, names[i].c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
                                          S_ISLNK(info.st_mode);
        close(fd);
        fd = next;
        if (link) {
            if (fd >= 0) {
                close(fd);
                fd = -1;
            }
            if (log) {
                std::fprintf(stderr, "game: %s is reached through a link (%s); the game goes without that place\n",
                             place.c_str(), names[i].c_str());
            }
        }
    }
    return fd;
}

bool insideAnother(const std::string& path, const std::vector<std::string>& places)
{
    const std::string place = host::paths::normalised(path);
    return outermostHolder(place, places) != place;
}

bool reachedWithoutLinks(const std::string& path, const std::vector<std::string>& places, bool log)
{
    // Missing::kLeave: nothing is made, and a missing place reads as false.
    const int fd = openPlace(path, places, Missing::kLeave, 0, log);
    if (fd < 0) {
        return false;
    }
    close(fd);
    return true;
}

} // namespace place_opener
