#pragma once
// Polyline helpers of the motion streak: turning a line of points into a
// triangle strip of a given width, and the line-intersection parameter the
// untangling step uses. Reentrant, any thread.

#include "engine/core/Vec2.h"

namespace e2d {

// Writes two strip vertices per point, on either side of the line at half the
// stroke width, for the points from `offset` to offset + count - 1 (the points
// before `offset` are the ones already converted). `vertices` must hold
// 2·(offset + count) entries. Nothing is written for fewer than two points.
void geVertexLineToPolygon(const Vec2* points, float stroke, Vec2* vertices, unsigned int offset,
                           unsigned int count);

// Intersects the line A–B with the line C–D; on success *s is the parameter
// of the intersection along A–B (0 at A, 1 at B). False when A equals B, C
// equals D, or the lines are parallel.
bool geLineIntersectParameter(float Ax, float Ay, float Bx, float By, float Cx, float Cy, float Dx, float Dy,
                              float* s);

} // namespace e2d
