/*
 * Reads a file with a size cap and decodes it with the engine's image class only to learn its
 * width and height; the encoded bytes are what the Image keeps. imageWithContentsOfFile builds on
 * imageWithData and adds the path. resizableImage copies the Image, so the copy shares the same
 * byte buffer.
 */
#include "host/ui/Image.h"

#include "engine/platform/Image.h"
#include "host/runtime/RegularFile.h"

namespace host {
namespace ui {

namespace {

// Images for the account screens are small; a larger file is refused.
constexpr size_t kMaxImageFileBytes = 32 << 20;

bool decodeSize(const std::string& bytes, Size& size)
{
    if (bytes.empty()) {
        return false;
    }
    // The engine image is reference-counted: it is created here and released below whether or not
    // decoding succeeded.
    e2d::Image* image = new e2d::Image();
    bool ok = image->initWithImageData(reinterpret_cast<const unsigned char*>(bytes.data()),
                                       static_cast<ssize_t>(bytes.size()));
    if (ok) {
        // The size is written only on success, so a failed decode leaves the caller's Size
        // untouched.
        size = Size(image->getWidth(), image->getHeight());
    }
    image->release();
    return ok;
}

} // namespace

std::shared_ptr<Image> Image::imageWithContentsOfFile(const std::string& path)
{
    // Bundle images: the game ships them, so a link is taken as it is.
    std::string bytes;
    // Any status other than Read fails, as does an empty file; files above kMaxImageFileBytes (32
    // << 20 bytes) are not accepted as read.
    if (files::readRegularFile(path, kMaxImageFileBytes, bytes, files::Links::Follow) != files::ReadStatus::Read ||
        bytes.empty()) {
        return nullptr;
    }
    std::shared_ptr<Image> image = imageWithData(bytes);
    if (image) {
        // Only file loads set the path; images made from bytes keep "".
        image->_path = path;
    }
    return image;
}

std::shared_ptr<Image> Image::imageWithData(const std::string& bytes)
{
    Size size;
    if (!decodeSize(bytes, size)) {
        return nullptr;
    }
    auto image = std::make_shared<Image>();
    image->_size = size;
    // The bytes are copied once into a shared const buffer, which resizable copies reuse without
    // copying again.
    image->_data = std::make_shared<const std::string>(bytes);
    return image;
}

std::shared_ptr<Image> Image::resizableImage(const EdgeInsets& capInsets, ImageResizingMode mode) const
{
    // A member-wise copy: size, path and the shared byte buffer carry over, and only the insets,
    // mode and resizable flag change.
    auto copy = std::make_shared<Image>(*this);
    copy->_capInsets = capInsets;
    copy->_mode = mode;
    copy->_resizable = true;
    return copy;
}

} // namespace ui
} // namespace host
