#pragma once
// The vertex units of the 2D drawing classes. QuadVertex (24 bytes) feeds
// sprites, texture atlases, quad commands and the renderer's batch buffers as
// GL attributes 0 (position), 1 (colour, normalised) and 2 (texture
// coordinates), stride 24; VertexQuad is the four corners of one quad.
// ColorVertex2D (20 bytes) is the vertex of the draw node and the progress
// timer. Plain value types.

#include "engine/core/Color.h"
#include "engine/core/Vec2.h"
#include "engine/core/Vec3.h"

#include <cstddef>
#include <cstdint>

namespace e2d {

// Texture coordinates.
struct Tex2F {
    float u = 0.0f;
    float v = 0.0f;

    constexpr Tex2F() = default;
    constexpr Tex2F(float uu, float vv) : u(uu), v(vv) {}
};

struct QuadVertex {
    Vec3 position;
    Color4B color;
    Tex2F texCoord;
};

// Corners in the order top-left, bottom-left, top-right, bottom-right: the
// batch index pattern draws (tl, bl, tr) and (br, tr, bl).
struct VertexQuad {
    QuadVertex tl;
    QuadVertex bl;
    QuadVertex tr;
    QuadVertex br;
};

struct ColorVertex2D {
    Vec2 position;
    Color4B color;
    Tex2F texCoord;
};

// Writes the index pattern of `quadCount` quads into `indices` (6 each):
// quad i draws (4i, 4i+1, 4i+2) and (4i+3, 4i+2, 4i+1).
void fillQuadIndices(uint16_t* indices, size_t quadCount);
// Points GL attributes 0 (position), 1 (colour, normalised) and 2 (texture
// coordinates) at the QuadVertex fields of the bound array buffer. GL thread.
void setQuadVertexAttribPointers();
// Points GL attributes 0 (position, 2 floats), 1 (colour, normalised) and 2
// (texture coordinates) at ColorVertex2D fields, stride 20: `vertices` is the
// client array, or null for offsets into the bound array buffer. GL thread.
void setColorVertex2DAttribPointers(const ColorVertex2D* vertices);

static_assert(sizeof(QuadVertex) == 24, "QuadVertex is the 24-byte GL vertex layout");
static_assert(offsetof(QuadVertex, color) == 12 && offsetof(QuadVertex, texCoord) == 16,
              "QuadVertex attribute offsets");
static_assert(sizeof(VertexQuad) == 96, "VertexQuad is four QuadVertex");
static_assert(sizeof(ColorVertex2D) == 20, "ColorVertex2D is the 20-byte GL vertex layout");

} // namespace e2d
