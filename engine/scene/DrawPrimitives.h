#pragma once
// DrawPrimitives: immediate-mode drawing of a point, a segment or a polyline
// with one shared program ("ShaderPosition_uColor"), a current colour and a
// current point size. Each call draws at once, in the space of the host's
// matrix stacks at the time of the call (so from a custom command's callback
// or with the stacks loaded by the caller). Debug drawing uses them.
// Main thread only, with the GL context current.

#include "engine/core/Vec2.h"

#include <cstdint>

namespace e2d {
namespace DrawPrimitives {

// One point of the current point size.
void drawPoint(const Vec2& point);
// A segment.
void drawLine(const Vec2& origin, const Vec2& destination);
// `count` points joined in order; `close` joins the last to the first.
void drawPoly(const Vec2* vertices, unsigned int count, bool close);

// Current colour = each byte / 255.
void setDrawColor4B(uint8_t r, uint8_t g, uint8_t b, uint8_t a);
// Current point size = size (points) × the content scale factor.
void setPointSize(float size);

// Releases the shared program; the next primitive looks it up again (the
// director's reset calls this).
void free();

} // namespace DrawPrimitives
} // namespace e2d
