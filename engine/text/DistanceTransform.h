#pragma once
// The distance-field transform of distance-field glyphs: makeDistanceMap
// turns an 8-bit glyph coverage bitmap into an 8-bit image of the signed
// distance to the glyph's edge, using the anti-aliased Euclidean distance
// transform (edtaa3): a sub-pixel edge estimate from coverage and gradient,
// propagated by raster sweeps. 128 is the edge, 16 levels per pixel, larger
// inside. Any thread; no state.

#include <cstdint>
#include <memory>

namespace e2d {

// The (w + 6) x (h + 6) distance image of a w x h coverage bitmap (rows of
// w bytes). The glyph lies at columns 3 to w + 2 of rows 0 to h - 1; the six
// spare rows are below it. Null for a negative size or a side above 32,761.
std::unique_ptr<unsigned char[]> makeDistanceMap(const unsigned char* bitmap, long width, long height);

// The transform's steps, over images of `width` x `height` doubles in [0, 1].
namespace DistanceTransform {

// Sobel-like gradient of every inner pixel of partial coverage, normalised;
// other pixels keep 0.
void computeGradient(const double* image, int width, int height, double* gradientX, double* gradientY);

// Distance from a pixel's centre to the edge through it, for coverage `a`
// and edge normal (gx, gy); pixels.
double edgeDistance(double gx, double gy, double a);

// Distance of a pixel to the edge pixel its new offset (newX, newY) points
// at, given the candidate neighbour `candidate` whose offset is
// (candidateX, candidateY).
double candidateDistance(const double* image, const double* gradientX, const double* gradientY, int width,
                         int candidate, int candidateX, int candidateY, int newX, int newY);

// Fills `distance` with each pixel's distance to the nearest edge outside
// it (0 inside), propagating nearest-edge offsets by repeated raster sweeps
// until nothing changes.
void sweep(const double* image, const double* gradientX, const double* gradientY, int width, int height,
           int16_t* offsetX, int16_t* offsetY, double* distance);

} // namespace DistanceTransform
} // namespace e2d
