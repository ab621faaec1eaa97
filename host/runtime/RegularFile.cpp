#include "host/runtime/RegularFile.h"

#include "host/runtime/Log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace host {
namespace files {

namespace {

// Open flags every file gets: O_NONBLOCK so that a FIFO at the name opens
// (to be refused) instead of waiting for a writer; it changes nothing for a
// regular file.
constexpr int kCommonFlags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;

// How much more room a read makes when a file turns out longer than it said.
constexpr size_t kReadChunk = 4096;

// Logs why `path` could not be opened (a missing file only when
// `quietWhenMissing` is false); answers whether it is merely missing.
bool reportOpenFailure(const std::string& path, const char* what, int error, bool linksRefused,
                       bool quietWhenMissing)
{
    if (error == ENOENT && quietWhenMissing) {
        return true;
    }
    // O_NOFOLLOW answers ELOOP for a link at the name.
    if (error == ELOOP && linksRefused) {
        systemLog("%s is a symbolic link; not %s", path.c_str(), what);
    } else {
        systemLog("%s cannot be %s (%s)", path.c_str(), what, std::strerror(error));
    }
    return false;
}

// The open descriptor's file when it is a regular file (its size in
// `size`); otherwise closes it and logs.
bool keepRegular(int fd, const std::string& path, const char* what, off_t* size = nullptr)
{
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        systemLog("%s is not a regular file; not %s", path.c_str(), what);
        ::close(fd);
        return false;
    }
    if (size) {
        *size = st.st_size;
    }
    return true;
}

} // namespace

ReadStatus readRegularFile(const std::string& path, size_t maxBytes, std::string& bytes, Links links)
{
    bytes.clear();
    const bool refuseLinks = links == Links::Refuse;
    const int fd = ::open(path.c_str(), O_RDONLY | kCommonFlags | (refuseLinks ? O_NOFOLLOW : 0));
    if (fd < 0) {
        return reportOpenFailure(path, "read", errno, refuseLinks, true) ? ReadStatus::Missing
                                                                         : ReadStatus::Refused;
    }
    off_t size = 0;
    if (!keepRegular(fd, path, "read", &size)) {
        return ReadStatus::Refused;
    }
    if (size < 0 || static_cast<unsigned long long>(size) > maxBytes) {
        systemLog("%s is larger than %zu bytes; not read", path.c_str(), maxBytes);
        ::close(fd);
        return ReadStatus::Refused;
    }
    // The size is only what the file held a moment ago (and some files
    // report none): read to the end, but never more than one byte past the
    // limit.
    bytes.resize(static_cast<size_t>(size) + 1);
    size_t done = 0;
    bool failed = false;
    for (;;) {
        if (done == bytes.size()) {
            if (bytes.size() > maxBytes) {
                break;
            }
            bytes.resize(std::min(maxBytes + 1, bytes.size() * 2 + kReadChunk));
        }
        const ssize_t n = ::read(fd, &bytes[done], bytes.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            failed = n < 0;
            break;
        }
        done += static_cast<size_t>(n);
    }
    const int error = errno;
    ::close(fd);
    if (failed) {
        systemLog("%s cannot be read (%s)", path.c_str(), std::strerror(error));
        bytes.clear();
        return ReadStatus::Refused;
    }
    if (done > maxBytes) {
        systemLog("%s is larger than %zu bytes; not read", path.c_str(), maxBytes);
        bytes.clear();
        return ReadStatus::Refused;
    }
    bytes.resize(done);
    return ReadStatus::Read;
}

int openForAppend(const std::string& path, mode_t mode)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | kCommonFlags, mode);
    if (fd < 0) {
        reportOpenFailure(path, "appended to", errno, true, false);
        return -1;
    }
    return keepRegular(fd, path, "appended to") ? fd : -1;
}

} // namespace files
} // namespace host
