// WebP images (libwebp).
#include "tests/fuzz/ImageTarget.h"

// The whole input goes to the shared image target as WebP data.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return e2d::fuzz::fuzzImage(data, size, e2d::Image::Format::WEBP);
}
