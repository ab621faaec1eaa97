#include "app/Screenshot.h"

#include "engine/core/Log.h"
#include "engine/platform/linux/AtomicFile.h"

#include <png.h>

namespace {

constexpr mode_t kScreenshotPermissions = 0644;

} // namespace

bool writeScreenshot(const std::string& path, const std::vector<uint8_t>& rgba, int width, int height)
{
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
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, rgba.data(), 0, nullptr)) {
        e2d::log("screenshot %s: PNG encoding failed: %s", path.c_str(), image.message);
        return false;
    }
    std::vector<uint8_t> png(size);
    if (!png_image_write_to_memory(&image, png.data(), &size, 0, rgba.data(), 0, nullptr)) {
        e2d::log("screenshot %s: PNG encoding failed: %s", path.c_str(), image.message);
        return false;
    }
    return e2d::writeFileAtomically(path, png.data(), size, kScreenshotPermissions);
}
