/*
 * Saves RGBA bitmaps as PNG files in a PhotoAlbum folder under the caches folder and lists what is
 * there. An image is encoded in memory with libpng's simplified API, then written atomically and
 * owner-only under a name made from the time in seconds and a counter. The folder is made on
 * demand, and a link standing at its name is refused.
 */
#include "host/device/PhotoAlbum.h"

#include "engine/platform/linux/AtomicFile.h"
#include "host/runtime/Log.h"
#include "host/runtime/Paths.h"
#include "host/runtime/RegularFile.h"

#include <dirent.h>
#include <png.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <ctime>

namespace host {
namespace photos {

namespace {

constexpr mode_t kFileMode = 0600;
// Shared by every save in the process; only its value modulo 10000 reaches a file name.
std::atomic<unsigned> g_counter{0};

// Empty without a caches folder.
std::string albumPath()
{
    const std::string caches = paths::cachesDirectory();
    // Ends with a slash, so a file name can be appended directly.
    return caches.empty() ? std::string() : paths::join(caches, "PhotoAlbum/");
}

// The album folder, made when missing; empty (logged) when something other
// than a folder -- a link planted at its name, say -- stands there, or
// without a caches folder.
std::string usableAlbumDirectory()
{
    // The && stops at an empty path, so `size() - 1` is never taken of an empty string; the
    // trailing slash is dropped before the folder is made.
    const std::string folder = albumPath();
    return !folder.empty() &&
                   paths::makeOwnerOnlyFolder(folder.substr(0, folder.size() - 1), files::Links::Refuse)
               ? folder
               : std::string();
}

} // namespace

std::string albumDirectory()
{
    // Called only to make the folder; the path is answered even when making it failed.
    usableAlbumDirectory();
    return albumPath();
}

std::string saveImage(const ui::Bitmap& bitmap)
{
    // The pixels must be exactly width × height × 4 bytes: a 2×3 image needs 24.
    if (bitmap.empty() || bitmap.rgba.size() != static_cast<size_t>(bitmap.width) * bitmap.height * 4) {
        systemLog("photo album: no image to save");
        return std::string();
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(bitmap.width);
    image.height = static_cast<png_uint_32>(bitmap.height);
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    std::vector<uint8_t> png;
    // With a null buffer, libpng only reports the encoded size in `size`; the second call fills
    // the buffer sized from it.
    if (png_image_write_to_memory(&image, nullptr, &size, 0, bitmap.rgba.data(), 0, nullptr)) {
        png.resize(size);
    }
    if (png.empty() || !png_image_write_to_memory(&image, png.data(), &size, 0, bitmap.rgba.data(), 0, nullptr)) {
        systemLog("photo album: the image could not be encoded");
        return std::string();
    }
    char name[64];
    // Gives names such as "IMG_<seconds>_0007.png"; the counter tells apart saves made within the
    // same second.
    std::snprintf(name, sizeof(name), "IMG_%lld_%04u.png", static_cast<long long>(std::time(nullptr)),
                  g_counter.fetch_add(1) % 10000);
    // The folder is checked only after encoding, and an unusable folder fails the save with
    // nothing written.
    const std::string folder = usableAlbumDirectory();
    if (folder.empty()) {
        return std::string();
    }
    std::string path = folder + name;
    if (!e2d::writeFileAtomically(path, png.data(), size, kFileMode)) {
        return std::string();
    }
    return path;
}

std::vector<std::string> savedImages()
{
    std::vector<std::string> files;
    std::string folder = usableAlbumDirectory();
    // An unusable folder gives an empty list.
    if (DIR* dir = folder.empty() ? nullptr : opendir(folder.c_str())) {
        while (dirent* entry = readdir(dir)) {
            std::string name = entry->d_name;
            // Needs at least one character before a lower-case ".png", so a file named just ".png"
            // is not listed.
            if (name.size() > 4 && name.compare(name.size() - 4, 4, ".png") == 0) {
                files.push_back(folder + name);
            }
        }
        closedir(dir);
    }
    // readdir returns names in no set order, so the list is sorted by path.
    std::sort(files.begin(), files.end());
    return files;
}

} // namespace photos
} // namespace host
