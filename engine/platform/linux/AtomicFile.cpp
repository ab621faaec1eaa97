#include "engine/platform/linux/AtomicFile.h"

#include "engine/core/Log.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace e2d {

bool writeFileAtomically(const std::string& fullPath, const std::string& bytes, mode_t permissions)
{
    return writeFileAtomically(fullPath, bytes.data(), bytes.size(), permissions);
}

bool writeFileAtomically(const std::string& fullPath, const void* bytes, size_t size, mode_t permissions)
{
    if (fullPath.empty() || (!bytes && size > 0)) {
        return false;
    }
    const char* data = static_cast<const char*>(bytes);
    std::string temp = fullPath + ".tmp-XXXXXX";
    int fd = mkstemp(&temp[0]);
    if (fd < 0) {
        e2d::log("cannot create a temporary file for %s (%s)", fullPath.c_str(), std::strerror(errno));
        return false;
    }
    bool ok = true;
    size_t done = 0;
    while (ok && done < size) {
        ssize_t n = ::write(fd, data + done, size - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        ok = n > 0;
        done += ok ? static_cast<size_t>(n) : 0;
    }
    ok = ok && fchmod(fd, permissions) == 0 && fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    if (ok && std::rename(temp.c_str(), fullPath.c_str()) != 0) {
        ok = false;
    }
    if (!ok) {
        e2d::log("cannot write %s (%s)", fullPath.c_str(), std::strerror(errno));
        ::unlink(temp.c_str());
    }
    return ok;
}

} // namespace e2d
