#include "engine/text/DistanceTransform.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace e2d {
namespace {

// Spread of the field: pixels of room on the sides and below the glyph.
constexpr int kSpread = 3;
// "Infinitely" far: no edge found yet.
constexpr double kFar = 1000000.0;
// A candidate must beat the current distance by this much to count as a change.
constexpr double kEpsilon = 1e-3;
// Output levels per pixel of distance, around 128 at the edge.
constexpr double kLevelsPerPixel = 16.0;
// Largest side the 16-bit nearest-edge offsets can span.
constexpr long kMaxSide = 32767;

// One distance pass (outside or inside) over `image`.
void distancePass(const std::vector<double>& image, int width, int height, std::vector<double>& distance)
{
    const size_t count = image.size();
    std::vector<double> gradientX(count, 0.0), gradientY(count, 0.0);
    std::vector<int16_t> offsetX(count), offsetY(count);
    DistanceTransform::computeGradient(image.data(), width, height, gradientX.data(), gradientY.data());
    DistanceTransform::sweep(image.data(), gradientX.data(), gradientY.data(), width, height, offsetX.data(),
                             offsetY.data(), distance.data());
    for (double& d : distance) {
        d = std::max(d, 0.0);
    }
}

} // namespace

std::unique_ptr<unsigned char[]> makeDistanceMap(const unsigned char* bitmap, long width, long height)
{
    // Offsets are 16-bit: no side may reach past that.
    if (width < 0 || height < 0 || width > kMaxSide - 2 * kSpread || height > kMaxSide - 2 * kSpread) {
        return nullptr;
    }
    const int w = static_cast<int>(width) + 2 * kSpread;
    const int h = static_cast<int>(height) + 2 * kSpread;
    const size_t count = static_cast<size_t>(w) * static_cast<size_t>(h);

    // The glyph goes in at the top, kSpread columns in from the left.
    std::vector<double> image(count, 0.0);
    for (long r = 0; r < height; ++r) {
        for (long c = 0; c < width; ++c) {
            image[static_cast<size_t>(r * w + kSpread + c)] = bitmap[r * width + c] / 255.0;
        }
    }

    std::vector<double> outside(count), inside(count);
    distancePass(image, w, h, outside);
    for (double& v : image) {
        v = 1.0 - v;
    }
    distancePass(image, w, h, inside);

    auto out = std::make_unique<unsigned char[]>(count);
    for (size_t i = 0; i < count; ++i) {
        const double value = 128.0 - kLevelsPerPixel * (outside[i] - inside[i]);
        out[i] = static_cast<unsigned char>(std::clamp(value, 0.0, 255.0));
    }
    return out;
}

namespace DistanceTransform {

void computeGradient(const double* image, int width, int height, double* gradientX, double* gradientY)
{
    constexpr double kSqrt2 = 1.4142136;
    for (int y = 1; y < height - 1; ++y) {
        for (int x = 1; x < width - 1; ++x) {
            const int k = y * width + x;
            if (image[k] <= 0.0 || image[k] >= 1.0) {
                continue; // only pixels on an edge have a gradient
            }
            const double* up = image + k - width;
            const double* row = image + k;
            const double* down = image + k + width;
            // Differences taken pairwise, so that mirror-alike sides cancel exactly.
            double gx = (up[1] - up[-1]) + kSqrt2 * (row[1] - row[-1]) + (down[1] - down[-1]);
            double gy = (down[-1] - up[-1]) + kSqrt2 * (down[0] - up[0]) + (down[1] - up[1]);
            const double lengthSquared = gx * gx + gy * gy;
            if (lengthSquared > 0.0) {
                const double length = std::sqrt(lengthSquared);
                gx /= length;
                gy /= length;
            }
            gradientX[k] = gx;
            gradientY[k] = gy;
        }
    }
}

double edgeDistance(double gx, double gy, double a)
{
    if (gx == 0.0 || gy == 0.0) {
        // An edge along an axis: linear in the coverage.
        return 0.5 - a;
    }
    // Fold the normal into the first octant; the edge's shape is symmetric.
    const double length = std::sqrt(gx * gx + gy * gy);
    if (length > 0.0) {
        gx /= length;
        gy /= length;
    }
    gx = std::fabs(gx);
    gy = std::fabs(gy);
    if (gx < gy) {
        std::swap(gx, gy);
    }
    const double a1 = 0.5 * gy / gx;
    if (a < a1) {
        // The edge only clips a corner of the pixel.
        return 0.5 * (gx + gy) - std::sqrt(2.0 * gx * gy * a);
    }
    if (a < 1.0 - a1) {
        // The edge crosses the pixel from side to side.
        return (0.5 - a) * gx;
    }
    return -0.5 * (gx + gy) + std::sqrt(2.0 * gx * gy * (1.0 - a));
}

double candidateDistance(const double* image, const double* gradientX, const double* gradientY, int width,
                         int candidate, int candidateX, int candidateY, int newX, int newY)
{
    const int edge = candidate - candidateX - candidateY * width;
    const double a = std::clamp(image[edge], 0.0, 1.0);
    if (a == 0.0) {
        return kFar; // the offset points at no edge
    }
    const double dx = newX;
    const double dy = newY;
    const double di = std::sqrt(dx * dx + dy * dy);
    // At the edge pixel itself the edge's own normal gives the direction.
    const double df = di == 0.0 ? edgeDistance(gradientX[edge], gradientY[edge], a) : edgeDistance(dx, dy, a);
    return di + df;
}

void sweep(const double* image, const double* gradientX, const double* gradientY, int width, int height,
           int16_t* offsetX, int16_t* offsetY, double* distance)
{
    const int count = width * height;
    for (int i = 0; i < count; ++i) {
        offsetX[i] = 0;
        offsetY[i] = 0;
        if (image[i] <= 0.0) {
            distance[i] = kFar;
        } else if (image[i] < 1.0) {
            distance[i] = edgeDistance(gradientX[i], gradientY[i], image[i]);
        } else {
            distance[i] = 0.0;
        }
    }

    bool changed = false;
    // Tries the neighbour `step` pixels away: does its nearest edge lie
    // closer to pixel i than i's own?
    auto test = [&](int i, int stepX, int stepY) {
        const int c = i + stepX + stepY * width;
        const int cx = offsetX[c];
        const int cy = offsetY[c];
        const int nx = cx - stepX;
        const int ny = cy - stepY;
        const double d = candidateDistance(image, gradientX, gradientY, width, c, cx, cy, nx, ny);
        if (d < distance[i] - kEpsilon) {
            offsetX[i] = static_cast<int16_t>(nx);
            offsetY[i] = static_cast<int16_t>(ny);
            distance[i] = d;
            changed = true;
        }
    };

    do {
        changed = false;

        // Downwards: each row from the row above, left to right, then back
        // from the right.
        for (int y = 1; y < height; ++y) {
            int i = y * width;
            if (distance[i] > 0.0) {
                test(i, 0, -1);
                if (width > 1) {
                    test(i, 1, -1);
                }
            }
            for (int x = 1; x < width - 1; ++x) {
                ++i;
                if (distance[i] > 0.0) {
                    test(i, -1, 0);
                    test(i, -1, -1);
                    test(i, 0, -1);
                    test(i, 1, -1);
                }
            }
            if (width > 1) {
                ++i;
                if (distance[i] > 0.0) {
                    test(i, -1, 0);
                    test(i, -1, -1);
                    test(i, 0, -1);
                }
            }
            for (int x = width - 2; x >= 0; --x) {
                i = y * width + x;
                if (distance[i] > 0.0) {
                    test(i, 1, 0);
                }
            }
        }

        // Upwards: each row from the row below, right to left, then back
        // from the left.
        for (int y = height - 2; y >= 0; --y) {
            int i = y * width + width - 1;
            if (distance[i] > 0.0) {
                test(i, 0, 1);
                if (width > 1) {
                    test(i, -1, 1);
                }
            }
            for (int x = width - 2; x > 0; --x) {
                --i;
                if (distance[i] > 0.0) {
                    test(i, 1, 0);
                    test(i, 1, 1);
                    test(i, 0, 1);
                    test(i, -1, 1);
                }
            }
            if (width > 1) {
                --i;
                if (distance[i] > 0.0) {
                    test(i, 1, 0);
                    test(i, 1, 1);
                    test(i, 0, 1);
                }
            }
            for (int x = 1; x < width; ++x) {
                i = y * width + x;
                if (distance[i] > 0.0) {
                    test(i, -1, 0);
                }
            }
        }
    } while (changed);
}

} // namespace DistanceTransform
} // namespace e2d
