#include "engine/platform/linux/RegularFileOpen.h"

#include "engine/core/Log.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace e2d {
namespace regular_file {

Opened open(const std::string& path, int flags, mode_t mode)
{
    Opened opened;
    // O_NONBLOCK lets a FIFO without a writer open (to be refused) instead
    // of waiting for one; it changes nothing for a regular file.
    int fd = -1;
    do {
        fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, mode);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        opened.error = errno;
        if (opened.error == ENOENT) {
            opened.status = Status::Missing;
        } else if (opened.error == ELOOP && (flags & O_NOFOLLOW)) {
            // O_NOFOLLOW answers ELOOP for a link at the name.
            opened.status = Status::Link;
        } else if (opened.error == ENXIO) {
            // A FIFO opened for writing without a reader, or a socket.
            opened.status = Status::NotRegular;
        } else {
            opened.status = Status::Failed;
        }
        return opened;
    }
    if (fstat(fd, &opened.info) != 0) {
        opened.error = errno;
        opened.status = Status::Failed;
        ::close(fd);
        return opened;
    }
    if (!S_ISREG(opened.info.st_mode)) {
        opened.status = Status::NotRegular;
        ::close(fd);
        return opened;
    }
    // Reads from here on wait for the disk as any file read does.
    const int status = fcntl(fd, F_GETFL);
    if (status < 0 || fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) {
        opened.error = errno;
        opened.status = Status::Failed;
        ::close(fd);
        return opened;
    }
    opened.status = Status::Opened;
    opened.fd = fd;
    return opened;
}

ReadResult readToEnd(int fd, off_t expected, size_t maxBytes, std::string& bytes, int* error)
{
    // How much more room a read makes when a file turns out longer than it said.
    constexpr size_t kReadChunk = 4096;
    bytes.clear();
    const size_t first = expected > 0 ? static_cast<size_t>(std::min<unsigned long long>(
                                            static_cast<unsigned long long>(expected), maxBytes))
                                      : 0;
    bytes.resize(first + 1);
    size_t done = 0;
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
        if (n < 0) {
            if (error) {
                *error = errno;
            }
            bytes.clear();
            return ReadResult::Failed;
        }
        if (n == 0) {
            break;
        }
        done += static_cast<size_t>(n);
    }
    if (done > maxBytes) {
        bytes.clear();
        return ReadResult::TooLarge;
    }
    bytes.resize(done);
    return ReadResult::Read;
}

std::string reasonOf(const Opened& opened)
{
    switch (opened.status) {
    case Status::Opened:
        return std::string();
    case Status::Missing:
        return "no such file";
    case Status::Link:
        return "a symbolic link at the name";
    case Status::NotRegular:
        return "not a regular file";
    case Status::Failed:
        break;
    }
    return std::strerror(opened.error);
}

std::string describeRefusal(const std::string& path, const Opened& opened)
{
    if (opened.status == Status::NotRegular) {
        return path + " is not a regular file; not read";
    }
    return "cannot read " + path + ": " + reasonOf(opened);
}

int openForReading(const std::string& path, const char* who)
{
    const Opened opened = open(path, O_RDONLY);
    if (opened.status == Status::Opened) {
        return opened.fd;
    }
    if (opened.status != Status::Missing) {
        e2d::log("%s: %s", who, describeRefusal(path, opened).c_str());
    }
    return -1;
}

} // namespace regular_file
} // namespace e2d
