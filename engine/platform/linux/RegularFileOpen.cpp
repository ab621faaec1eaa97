#include "engine/platform/linux/RegularFileOpen.h"

#include "engine/core/Log.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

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

Opened openForReading(const std::string& path, const char* who)
{
    const Opened opened = open(path, O_RDONLY);
    if (opened.status != Status::Opened && opened.status != Status::Missing) {
        e2d::log("%s: %s", who, describeRefusal(path, opened).c_str());
    }
    return opened;
}

namespace {

// What a read grows into: malloc'd memory that keeps `extra` bytes past its
// size for the zeros the caller asked for. It grows by realloc, which moves
// a large block's pages rather than copying them, and its new room is not
// written before a read fills it: a read that ends past the bound has
// touched no more memory than it read.
class MallocRoom {
public:
    explicit MallocRoom(size_t extra) : _extra(extra) {}
    ~MallocRoom() { std::free(_data); }
    MallocRoom(const MallocRoom&) = delete;
    MallocRoom& operator=(const MallocRoom&) = delete;

    bool resize(size_t size)
    {
        auto* grown = static_cast<unsigned char*>(std::realloc(_data, std::max<size_t>(size + _extra, 1)));
        if (!grown) {
            return false;
        }
        _data = grown;
        _size = size;
        return true;
    }
    unsigned char* data() { return _data; }
    size_t size() const { return _size; }

    // The memory, cut to `length` bytes and the zeroed extra ones; the room
    // lets go of it.
    unsigned char* release(size_t length)
    {
        if (length < _size) {
            resize(length); // a failed shrink keeps the larger block, which serves as well
        }
        std::memset(_data + length, 0, _extra);
        unsigned char* answer = _data;
        _data = nullptr;
        _size = 0;
        return answer;
    }

private:
    size_t _extra;
    unsigned char* _data = nullptr;
    size_t _size = 0;
};

// The core of readToEnd: the bytes read are the first *length of `room`.
ReadResult readInto(int fd, off_t expected, size_t maxBytes, MallocRoom& room, size_t* length, int* error)
{
    // The room a file that says it is empty gets first, and the least each
    // growth adds: a multiple of 8, as /proc/self/pagemap takes only reads
    // of whole entries.
    constexpr size_t kStep = 64 * 1024;
    // Far from any bound a reader names, and far enough from SIZE_MAX that
    // the bound and a step still fit.
    constexpr size_t kLargestBound = std::numeric_limits<size_t>::max() / 4;
    *length = 0;
    maxBytes = std::min(maxBytes, kLargestBound);
    if (expected > 0 && static_cast<unsigned long long>(expected) > maxBytes) {
        return ReadResult::TooLarge;
    }
    // One byte past the size the file said: a read that fills it shows
    // that the file has grown.
    const size_t first = expected > 0 ? static_cast<size_t>(expected) + 1 : kStep;
    if (!room.resize(std::min(first, maxBytes + kStep))) {
        if (error) {
            *error = ENOMEM;
        }
        return ReadResult::Failed;
    }
    size_t done = 0;
    for (;;) {
        if (done > maxBytes) {
            return ReadResult::TooLarge;
        }
        if (done == room.size() && !room.resize(std::min(done + std::max(done, kStep), maxBytes + kStep))) {
            if (error) {
                *error = ENOMEM;
            }
            return ReadResult::Failed;
        }
        const ssize_t n = ::read(fd, room.data() + done, room.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            if (error) {
                *error = errno;
            }
            return ReadResult::Failed;
        }
        if (n == 0) {
            *length = done;
            return ReadResult::Read;
        }
        done += static_cast<size_t>(n);
    }
}

// openForReading and the reads of readFile, with the lines they log.
template <class Read>
FileRead readOpened(const std::string& path, const char* who, size_t maxBytes, Read read)
{
    const Opened opened = openForReading(path, who);
    if (opened.status != Status::Opened) {
        return opened.status == Status::Missing ? FileRead::Missing : FileRead::Refused;
    }
    int error = 0;
    const ReadResult result = read(opened.fd, opened.info.st_size, &error);
    ::close(opened.fd);
    switch (result) {
    case ReadResult::Read:
        return FileRead::Read;
    case ReadResult::TooLarge:
        e2d::log("%s: %s", who, describeTooLarge(path, maxBytes).c_str());
        break;
    case ReadResult::Failed:
        e2d::log("%s: cannot read %s: %s", who, path.c_str(), std::strerror(error));
        break;
    }
    return FileRead::Refused;
}

} // namespace

ReadResult readToEnd(int fd, off_t expected, size_t maxBytes, std::string& bytes, int* error)
{
    std::string().swap(bytes);
    MallocRoom room(0);
    size_t length = 0;
    const ReadResult result = readInto(fd, expected, maxBytes, room, &length, error);
    if (result == ReadResult::Read) {
        bytes.assign(reinterpret_cast<const char*>(room.data()), length);
    }
    return result;
}

ReadResult readToEnd(int fd, off_t expected, size_t maxBytes, size_t extra, unsigned char** bytes, size_t* length,
                     int* error)
{
    MallocRoom room(extra);
    const ReadResult result = readInto(fd, expected, maxBytes, room, length, error);
    *bytes = result == ReadResult::Read ? room.release(*length) : nullptr;
    if (result != ReadResult::Read) {
        *length = 0;
    }
    return result;
}

FileRead readFile(const std::string& path, const char* who, size_t maxBytes, std::string& bytes)
{
    bytes.clear();
    return readOpened(path, who, maxBytes, [&](int fd, off_t expected, int* error) {
        return readToEnd(fd, expected, maxBytes, bytes, error);
    });
}

FileRead readFile(const std::string& path, const char* who, size_t maxBytes, size_t extra, unsigned char** bytes,
                  size_t* length)
{
    *bytes = nullptr;
    *length = 0;
    return readOpened(path, who, maxBytes, [&](int fd, off_t expected, int* error) {
        return readToEnd(fd, expected, maxBytes, extra, bytes, length, error);
    });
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

std::string describeTooLarge(const std::string& path, size_t maxBytes)
{
    return path + " is larger than " + std::to_string(maxBytes) + " bytes; not read";
}

} // namespace regular_file
} // namespace e2d
