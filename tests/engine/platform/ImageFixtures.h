#pragma once
// Small image files built in memory by the tests, each showing one thing:
// PNG, JPEG, TIFF and WebP through their libraries' encoders, and TGA, the
// GPU containers and the gzip/E2Z wrappers byte by byte.

#include <cstdint>
#include <string>
#include <vector>

namespace e2d::test {

using Bytes = std::vector<uint8_t>;

// PNG of the given colour type (PNG_COLOR_TYPE_*) and bit depth; `rows` holds
// the packed samples row by row. Palette images take `palette` (RGB triples)
// and `transparency` (alpha per entry, may be empty).
Bytes makePng(int width, int height, int colorType, int bitDepth, const Bytes& rows, const Bytes& palette = {},
              const Bytes& transparency = {});
// Baseline JPEG of 1 (grey) or 3 (RGB) components.
Bytes makeJpeg(int width, int height, int components, const Bytes& pixels, int quality = 95);
// Uncompressed RGBA TIFF (unassociated alpha), written through a file in `folder`.
Bytes makeTiff(int width, int height, const Bytes& rgba, const std::string& folder);
// Lossless WebP.
Bytes makeWebp(int width, int height, const Bytes& rgba);

// TGA header (18 bytes, then `idLength` ID bytes) of the given type.
Bytes tgaHeader(uint8_t type, uint16_t width, uint16_t height, uint8_t depth, uint8_t descriptor = 0,
                uint8_t idLength = 0);

// gzip stream and E2Z container ("E2Z!", version 2) of the bytes.
Bytes gzipWrap(const Bytes& bytes);
Bytes e2zWrap(const Bytes& bytes);

// PVR version 2: 52-byte header (pixel type code in the flags), then `body`.
Bytes makePvr2(uint32_t width, uint32_t height, uint32_t pixelType, const Bytes& body,
               uint32_t declaredLength = UINT32_MAX);
// PVR version 3 with `levels` mipmap levels and optional metadata.
Bytes makePvr3(uint32_t width, uint32_t height, uint64_t pixelFormat, uint32_t levels, const Bytes& body,
               uint32_t flags = 0, const Bytes& metadata = {});
// DDS with a four-character code.
Bytes makeDds(uint32_t width, uint32_t height, uint32_t mipmaps, const char* fourCC, const Bytes& body);
// KTX with each level preceded by its 4-byte size.
Bytes makeKtx(uint32_t width, uint32_t height, uint32_t internalFormat, const std::vector<Bytes>& levels,
              const Bytes& keyValue = {});
// PKM header (padded to whole blocks) followed by `blocks`.
Bytes makePkm(uint16_t width, uint16_t height, const Bytes& blocks);

void putLE16(Bytes& out, uint16_t v);
void putLE32(Bytes& out, uint32_t v);
Bytes concat(Bytes a, const Bytes& b);
Bytes repeat(const Bytes& unit, size_t times);

} // namespace e2d::test
