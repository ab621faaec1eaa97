#pragma once
// ETC1 (Ericsson texture compression) in software, and the PKM file header
// that carries ETC1 blocks. Image loading decodes PKM files and ETC1 levels of
// PVR version 3 files through these when the device has no ETC support.
// Stateless; any thread.

#include <cstddef>
#include <cstdint>

namespace e2d {

// PKM header: "PKM 10", format 0 (ETC1 RGB without mipmaps), padded width and
// height, width and height; 16-bit fields big-endian.
constexpr size_t kPKMHeaderSize = 16;
constexpr size_t kETC1BlockBytes = 8;

// The header must hold kPKMHeaderSize bytes.
bool isValidPKMHeader(const uint8_t* header);
uint16_t getPKMWidth(const uint8_t* header);
uint16_t getPKMHeight(const uint8_t* header);

// Bytes of ETC1 blocks for a width x height image: ceil(w / 4) x ceil(h / 4) blocks of 8 bytes.
size_t etc1DataSize(uint32_t width, uint32_t height);

// Decodes ceil(width / 4) x ceil(height / 4) blocks (the input must hold
// etc1DataSize bytes) into `out`, rows `stride` bytes apart. bytesPerPixel 3
// writes R, G, B; 2 writes little-endian 5:6:5 (red in the top bits). Only the
// pixels inside width x height are written. Answers 0, or -1 for any other
// bytesPerPixel (before writing anything).
int decodeETC1Image(const uint8_t* in, uint8_t* out, uint32_t width, uint32_t height, uint32_t bytesPerPixel,
                    uint32_t stride);

} // namespace e2d
