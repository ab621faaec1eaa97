#pragma once
// PVRTC (PowerVR texture compression, 2 and 4 bits per pixel) in software.
// Image loading decodes PVRTC levels of PVR files through it when the device
// has no PVRTC support. Stateless; any thread.

#include <cstddef>
#include <cstdint>

namespace e2d {

// Bytes of a PVRTC level: 8-byte words, one per block of 4 x 4 pixels (4 bpp)
// or 8 x 4 pixels (2 bpp), never fewer than 2 x 2 blocks.
size_t pvrtcDataSize(int width, int height, bool twoBitMode);

// Decodes a width x height level into R, G, B, A bytes per pixel (the caller
// allocates width x height x 4 bytes; `blocks` holds pvrtcDataSize bytes).
// Blocks are stored in twiddled (Morton) order; colours are interpolated
// bilinearly between neighbouring blocks with wrap-around at the edges.
// Answers the number of input bytes used, 0 for a non-positive size.
size_t decodePVRTC(const uint8_t* blocks, int width, int height, uint8_t* pixels, bool twoBitMode);

} // namespace e2d
