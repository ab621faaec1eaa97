#pragma once
// Software decoders for the 4 x 4 block formats that a GPU without the matching
// extension cannot take: S3TC (DXT1, DXT3, DXT5) and AMD's ATC (RGB, explicit
// alpha, interpolated alpha). Image loading decodes every level of a DDS or KTX
// file through them when the device does not support the format.
//
// Output pixels are 32-bit values stored little-endian: memory holds R, G, B, A
// bytes per pixel, width pixels per row, rows from the top with no gap. The
// caller allocates the output (width x height x 4 bytes) and makes sure the
// input holds blockLevelSize() bytes. Stateless; any thread.

#include <cstddef>
#include <cstdint>

namespace e2d {

enum class S3TCDecodeFlag { DXT1 = 1, DXT3 = 3, DXT5 = 5 };
enum class ATITCDecodeFlag { ATC_RGB = 1, ATC_EXPLICIT_ALPHA = 3, ATC_INTERPOLATED_ALPHA = 5 };

// Bytes of one block: 8 for the opaque kinds (DXT1, ATC RGB), 16 for the others.
constexpr size_t kOpaqueBlockBytes = 8;
constexpr size_t kAlphaBlockBytes = 16;

// Bytes of a level of width x height pixels stored as whole blocks:
// ceil(width / 4) x ceil(height / 4) blocks, rows of blocks from the top.
// 0 when either size is not positive.
size_t blockLevelSize(int width, int height, size_t blockBytes);

// Decodes ceil(width / 4) x ceil(height / 4) blocks; pixels of edge blocks that
// lie outside the level are not written, so levels smaller than a block decode too.
void decodeS3TC(const uint8_t* blocks, uint32_t* pixels, int width, int height, S3TCDecodeFlag kind);
void decodeATITC(const uint8_t* blocks, uint32_t* pixels, int width, int height, ATITCDecodeFlag kind);

} // namespace e2d
