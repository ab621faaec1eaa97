/*
 * Tells the sockets the process opens after mark() apart from those it already held, keyed by
 * device and inode as read through /proc/self/fd. foundNew() is true once for each socket that is
 * new since mark(). shutDown() shuts down every such socket and leaves its descriptor open.
 */
#include "host/audio/SoundRelaySockets.h"

#include <dirent.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <cstdlib>

namespace host {

namespace {

// Calls `each` with every descriptor of the process that is a socket, and its status.
template <typename Each>
void forEachSocket(Each each)
{
    DIR* folder = opendir("/proc/self/fd");
    if (!folder) {
        return;
    }
    // The listing's own descriptor is skipped, and "." and ".." fail the number check.
    const int own = dirfd(folder);
    while (const dirent* entry = readdir(folder)) {
        char* end = nullptr;
        const long fd = std::strtol(entry->d_name, &end, 10);
        struct stat status {};
        if (*end != '\0' || end == entry->d_name || fd == own || fstat(static_cast<int>(fd), &status) != 0 ||
            !S_ISSOCK(status.st_mode)) {
            continue;
        }
        each(static_cast<int>(fd), status);
    }
    closedir(folder);
}

} // namespace

void SoundRelaySockets::mark()
{
    _before.clear();
    _found.clear();
    forEachSocket([this](int, const struct stat& status) { _before.insert({status.st_dev, status.st_ino}); });
}

bool SoundRelaySockets::foundNew()
{
    bool found = false;
    forEachSocket([&](int, const struct stat& status) {
        const Socket socket{status.st_dev, status.st_ino};
        if (!_before.count(socket) && _found.insert(socket).second) {
            found = true;
        }
    });
    return found;
}

void SoundRelaySockets::shutDown()
{
    forEachSocket([this](int fd, const struct stat& status) {
        if (!_before.count({status.st_dev, status.st_ino})) {
            shutdown(fd, SHUT_RDWR);
        }
    });
}

} // namespace host
