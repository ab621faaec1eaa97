#pragma once
// The shared body of the image and texture-container targets: the bytes go
// through Image::initWithImageData (detection, unwrapping, decoding) when
// they are of the target's kind, so each target stays on its own decoder.
// A decoded image must hold every byte its size and levels promise, since
// the texture upload reads exactly that much.

#include "engine/platform/Image.h"
#include "engine/platform/PixelFormat.h"

#include <cstdint>
#include <cstdlib>

namespace e2d::fuzz {

inline unsigned touchBytes(const unsigned char* bytes, size_t size)
{
    unsigned sum = 0;
    for (size_t i = 0; i < size; ++i) {
        sum += bytes[i];
    }
    return sum;
}

inline int fuzzImage(const uint8_t* data, size_t size, Image::Format kind)
{
    if (Image::detectFormat(data, static_cast<ssize_t>(size)) != kind) {
        return 0;
    }
    auto* image = new Image();
    if (image->initWithImageData(data, static_cast<ssize_t>(size))) {
        volatile unsigned sum = touchBytes(image->getData(), static_cast<size_t>(image->getDataLen()));
        for (int i = 0; i < image->getNumberOfMipmaps(); ++i) {
            const MipmapInfo& level = image->getMipmaps()[i];
            sum = sum + touchBytes(level.address, static_cast<size_t>(level.len));
        }
        const PixelFormatInfo* info = findPixelFormatInfo(image->getRenderFormat());
        if (image->getWidth() <= 0 || image->getHeight() <= 0) {
            std::abort(); // a decoded image has a size
        }
        if (info && !info->compressed && image->getNumberOfMipmaps() <= 1) {
            const size_t needed =
                static_cast<size_t>(image->getWidth()) * static_cast<size_t>(image->getHeight()) * info->bpp / 8;
            if (static_cast<size_t>(image->getDataLen()) < needed) {
                std::abort(); // fewer bytes than the upload would read
            }
        }
    }
    image->release();
    return 0;
}

} // namespace e2d::fuzz
