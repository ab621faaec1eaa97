/*
 * Opens the screenshot file early and later encodes a frame into a PNG in memory, then writes it
 * either through that kept descriptor or by replacing the file at its path. openScreenshotFile
 * runs before the game confines its writes, and its descriptor is passed to writeScreenshot, so
 * the sandbox need not allow the file's folder.
 */
#include "app/Screenshot.h"

#include "engine/core/Log.h"
#include "engine/platform/linux/AtomicFile.h"

#include <png.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

constexpr mode_t kScreenshotPermissions = 0644;

} // namespace

int openScreenshotFile(const std::string& path)
{
    // A link left at the file's name is not followed (ELOOP).
    const int fd =
        open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW, kScreenshotPermissions);
    if (fd < 0) {
        e2d::log("screenshot %s: cannot open it (%s)", path.c_str(), std::strerror(errno));
        return -1;
    }
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        e2d::log("screenshot %s: not a regular file", path.c_str());
        close(fd);
        return -1;
    }
    return fd;
}

bool writeScreenshot(const std::string& path, const std::vector<uint8_t>& rgba, int width, int height, int fd)
{
    // The buffer must hold exactly four bytes per pixel: a 2 by 3 frame needs 24 bytes.
    if (width <= 0 || height <= 0 || rgba.size() != static_cast<size_t>(width) * height * 4) {
        e2d::log("screenshot %s: no frame to write", path.c_str());
        return false;
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    // With a null buffer libpng only reports the encoded size in `size`; the second call fills a
    // vector of that size.
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, rgba.data(), 0, nullptr)) {
        e2d::log("screenshot %s: PNG encoding failed: %s", path.c_str(), image.message);
        return false;
    }
    std::vector<uint8_t> png(size);
    if (!png_image_write_to_memory(&image, png.data(), &size, 0, rgba.data(), 0, nullptr)) {
        e2d::log("screenshot %s: PNG encoding failed: %s", path.c_str(), image.message);
        return false;
    }
    // A kept descriptor is rewritten in place; otherwise the file is replaced whole with mode
    // 0644.
    return fd >= 0 ? e2d::rewriteOpenFile(fd, "screenshot " + path, png.data(), size)
                   : e2d::writeFileAtomically(path, png.data(), size, kScreenshotPermissions);
}
