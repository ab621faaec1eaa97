/*
 * Replaces a file's content by writing it to a randomly named temporary file beside the target,
 * flushing it, and renaming it over the target. AtomicFileWriter holds the temporary file's
 * descriptor, and -1 means no more writes are taken. A failing write or fsync closes and removes
 * the temporary file. commit() closes and renames it, and the destructor removes it if neither
 * ran. writeFileAtomically is one write plus commit, and rewriteOpenFile is the non-atomic path
 * for an already open descriptor.
 */
#include "engine/platform/linux/AtomicFile.h"

#include "engine/core/Log.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace e2d {

namespace {

// Makes a new file beside `fullPath`, named at random, with `permissions`;
// its descriptor (and its path in `temp`), or -1.
int createTemporary(const std::string& fullPath, mode_t permissions, std::string* temp)
{
    // 62 letters, so each random byte picks one by remainder; a byte of 200 gives index 14.
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        unsigned char random[8];
        if (getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
            return -1;
        }
        *temp = fullPath + ".tmp-";
        for (unsigned char byte : random) {
            *temp += kLetters[byte % (sizeof kLetters - 1)];
        }
        const int fd = ::open(temp->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, permissions);
        // Only a name clash (EEXIST from O_EXCL) tries another name; any other error returns -1 at
        // once, and 100 clashes in a row give up.
        if (fd >= 0 || errno != EEXIST) {
            return fd;
        }
    }
    return -1;
}

} // namespace

bool writeFileAtomically(const std::string& fullPath, const std::string& bytes, mode_t permissions)
{
    return writeFileAtomically(fullPath, bytes.data(), bytes.size(), permissions);
}

bool writeFileAtomically(const std::string& fullPath, const void* bytes, size_t size, mode_t permissions)
{
    // A null pointer is accepted only with size 0, which replaces the target with an empty file.
    if (fullPath.empty() || (!bytes && size > 0)) {
        return false;
    }
    AtomicFileWriter writer(fullPath, permissions);
    // commit runs only after a successful write; otherwise the writer's destructor removes the
    // temporary file and the target stays as it was.
    return writer.write(bytes, size) && writer.commit();
}

// With an empty path _fd stays -1, so write and commit then return false without a log line.
AtomicFileWriter::AtomicFileWriter(const std::string& fullPath, mode_t permissions) : _fullPath(fullPath)
{
    if (_fullPath.empty()) {
        return;
    }
    _fd = createTemporary(_fullPath, permissions, &_temp);
    if (_fd < 0) {
        e2d::log("cannot create a temporary file for %s (%s)", _fullPath.c_str(), std::strerror(errno));
    }
}

AtomicFileWriter::~AtomicFileWriter()
{
    // _fd is still open only when neither commit nor fail ran, since both set it to -1 and do
    // their own clean-up.
    if (_fd >= 0) {
        ::close(_fd);
        ::unlink(_temp.c_str());
    }
}

bool AtomicFileWriter::write(const void* bytes, size_t size)
{
    if (_fd < 0) {
        return false;
    }
    if (!writeAll(_fd, bytes, size)) {
        fail();
        return false;
    }
    return true;
}

bool AtomicFileWriter::commit()
{
    if (_fd < 0) {
        return false;
    }
    // The data is flushed before the rename, so the target's new name never points to content not
    // yet on disk.
    if (fsync(_fd) != 0) {
        fail();
        return false;
    }
    const int fd = _fd;
    // _fd is cleared before close, so a failed close is not retried by the destructor and the
    // writer takes no further writes.
    _fd = -1;
    // If close fails, rename is never tried; either way the temporary file is unlinked and the old
    // target is left in place.
    if (::close(fd) != 0 || std::rename(_temp.c_str(), _fullPath.c_str()) != 0) {
        e2d::log("cannot write %s (%s)", _fullPath.c_str(), std::strerror(errno));
        ::unlink(_temp.c_str());
        return false;
    }
    return true;
}

void AtomicFileWriter::fail()
{
    // errno is read for the log before close and unlink, which could change it.
    e2d::log("cannot write %s (%s)", _fullPath.c_str(), std::strerror(errno));
    ::close(_fd);
    _fd = -1;
    ::unlink(_temp.c_str());
}

bool rewriteOpenFile(int fd, const std::string& name, const void* bytes, size_t size)
{
    // ftruncate does not move the file offset, so lseek back to 0 is needed or the writes would
    // land past a hole; && stops at the first failing step, leaving its errno for the log.
    const bool ok = ftruncate(fd, 0) == 0 && lseek(fd, 0, SEEK_SET) == 0 &&
                    writeAll(fd, bytes, size) && fsync(fd) == 0;
    if (!ok) {
        e2d::log("cannot write %s (%s)", name.c_str(), std::strerror(errno));
    }
    return ok;
}

bool writeAll(int fd, const void* bytes, size_t size)
{
    const char* data = static_cast<const char*>(bytes);
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, data + done, size - done);
        // An interrupted write is retried with the same remaining range.
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // A zero return is treated as failure so the loop cannot spin forever; a short write
        // continues from `done`, e.g. 4 of 10 bytes, then 6 from data + 4.
        if (n <= 0) {
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

} // namespace e2d
