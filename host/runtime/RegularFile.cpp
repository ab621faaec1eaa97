/*
 * Wraps e2d::regular_file::open, turning its statuses into ReadStatus or -1, and logs them through
 * reportRefusal. `readRegularFile` opens the file, reads it to the end under the caller's cap,
 * closes it and maps the result. `openForAppend` always refuses a link at the name and creates the
 * file when missing.
 */
#include "host/runtime/RegularFile.h"

#include "host/runtime/Log.h"

#include "engine/platform/linux/RegularFileOpen.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace host {
namespace files {

namespace {

using e2d::regular_file::Opened;
using e2d::regular_file::Status;

// Logs why `path` was not opened as a regular file (a missing file only
// when `quietWhenMissing` is false).
void reportRefusal(const std::string& path, const char* what, const Opened& opened, bool quietWhenMissing)
{
    // Opened is not a refusal, so there is nothing to log.
    switch (opened.status) {
    case Status::Opened:
        return;
    case Status::Missing:
        // The quiet flag affects only Missing; every other refusal is always logged.
        if (!quietWhenMissing) {
            systemLog("%s cannot be %s (%s)", path.c_str(), what, std::strerror(opened.error));
        }
        return;
    case Status::Link:
        systemLog("%s is a symbolic link; not %s", path.c_str(), what);
        return;
    case Status::NotRegular:
        systemLog("%s is not a regular file; not %s", path.c_str(), what);
        return;
    case Status::Failed:
        systemLog("%s cannot be %s (%s)", path.c_str(), what, std::strerror(opened.error));
        return;
    }
}

} // namespace

ReadStatus readRegularFile(const std::string& path, size_t maxBytes, std::string& bytes, Links links)
{
    bytes.clear();
    // O_NOFOLLOW is added only when links are refused, so with Follow a link to a regular file
    // opens normally.
    const Opened opened =
        e2d::regular_file::open(path, O_RDONLY | (links == Links::Refuse ? O_NOFOLLOW : 0));
    if (opened.status != Status::Opened) {
        reportRefusal(path, "read", opened, true);
        // Only Missing is reported separately; a link, a non-regular file or an open error all
        // become Refused.
        return opened.status == Status::Missing ? ReadStatus::Missing : ReadStatus::Refused;
    }
    int error = 0;
    const e2d::regular_file::ReadResult result =
        e2d::regular_file::readToEnd(opened.fd, opened.info.st_size, maxBytes, bytes, &error);
    ::close(opened.fd);
    // The descriptor is already closed here, so every outcome releases it.
    if (result == e2d::regular_file::ReadResult::Failed) {
        systemLog("%s cannot be read (%s)", path.c_str(), std::strerror(error));
        return ReadStatus::Refused;
    }
    if (result == e2d::regular_file::ReadResult::TooLarge) {
        systemLog("%s", e2d::regular_file::describeTooLarge(path, maxBytes).c_str());
        return ReadStatus::Refused;
    }
    return ReadStatus::Read;
}

int openForAppend(const std::string& path, mode_t mode)
{
    // O_APPEND puts each write at the end of the file. `mode` applies only when O_CREAT creates
    // the file.
    const Opened opened = e2d::regular_file::open(path, O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW, mode);
    if (opened.status != Status::Opened) {
        // With O_CREAT, a missing file is a real failure, so it is logged.
        reportRefusal(path, "appended to", opened, false);
        return -1;
    }
    return opened.fd;
}

} // namespace files
} // namespace host
