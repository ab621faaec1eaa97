#include "host/ui/Image.h"

#include "engine/platform/Image.h"

#include <fstream>
#include <iterator>

namespace host {
namespace ui {

namespace {

// Images for the account screens are small; a larger file is refused.
constexpr std::streamoff kMaxImageFileBytes = 32 << 20;

bool decodeSize(const std::string& bytes, Size& size)
{
    if (bytes.empty()) {
        return false;
    }
    e2d::Image* image = new e2d::Image();
    bool ok = image->initWithImageData(reinterpret_cast<const unsigned char*>(bytes.data()),
                                       static_cast<ssize_t>(bytes.size()));
    if (ok) {
        size = Size(image->getWidth(), image->getHeight());
    }
    image->release();
    return ok;
}

} // namespace

std::shared_ptr<Image> Image::imageWithContentsOfFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return nullptr;
    }
    in.seekg(0, std::ios::end);
    std::streamoff length = in.tellg();
    if (length <= 0 || length > kMaxImageFileBytes) {
        return nullptr;
    }
    in.seekg(0, std::ios::beg);
    std::string bytes(static_cast<size_t>(length), '\0');
    if (!in.read(&bytes[0], length)) {
        return nullptr;
    }
    std::shared_ptr<Image> image = imageWithData(bytes);
    if (image) {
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
    image->_data = std::make_shared<const std::string>(bytes);
    return image;
}

std::shared_ptr<Image> Image::resizableImage(const EdgeInsets& capInsets, ImageResizingMode mode) const
{
    auto copy = std::make_shared<Image>(*this);
    copy->_capInsets = capInsets;
    copy->_mode = mode;
    copy->_resizable = true;
    return copy;
}

} // namespace ui
} // namespace host
