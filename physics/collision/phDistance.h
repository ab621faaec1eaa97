#pragma once
// The distance between two convex shapes and their closest points, by an
// iterative simplex method on the Minkowski difference of their vertex sets.
// A simplex cache carries the last simplex from one call to the next.

#include "physics/common/phMath.h"

class phShape;

// A convex vertex set with a radius: the view of one shape child that the
// distance and time-of-impact queries work on. It points into the shape (or
// into its own buffer for a chain child), so the shape must outlive it.
struct phDistanceProxy {
    phDistanceProxy() : m_vertices(nullptr), m_count(0), m_radius(0.0f) {}
    // A copy of a proxy that points into its own buffer points into the copy's.
    phDistanceProxy(const phDistanceProxy& other) { *this = other; }
    phDistanceProxy& operator=(const phDistanceProxy& other)
    {
        m_buffer[0] = other.m_buffer[0];
        m_buffer[1] = other.m_buffer[1];
        m_vertices = other.m_vertices == other.m_buffer ? m_buffer : other.m_vertices;
        m_count = other.m_count;
        m_radius = other.m_radius;
        return *this;
    }

    // Takes child index of shape. An unknown shape type leaves the proxy empty.
    void Set(const phShape* shape, int32_t index);

    // Index of the vertex furthest along d (the first wins ties).
    int32_t GetSupport(const phVec2& d) const
    {
        int32_t bestIndex = 0;
        float bestValue = phDot(m_vertices[0], d);
        for (int32_t i = 1; i < m_count; ++i) {
            float value = phDot(m_vertices[i], d);
            if (value > bestValue) {
                bestIndex = i;
                bestValue = value;
            }
        }
        return bestIndex;
    }
    const phVec2& GetSupportVertex(const phVec2& d) const { return m_vertices[GetSupport(d)]; }
    int32_t GetVertexCount() const { return m_count; }
    // An index out of range is reported and gives the first vertex (or the origin when empty).
    const phVec2& GetVertex(int32_t index) const;

    phVec2 m_buffer[2];
    const phVec2* m_vertices;
    int32_t m_count;
    float m_radius;
};

// The simplex of the last query, to start the next one near the answer.
// Zero-initialise (count 0) for a fresh query.
struct phSimplexCache {
    float metric; // length of the segment, or signed area of the triangle
    uint16_t count;
    uint8_t indexA[3];
    uint8_t indexB[3];
};

struct phDistanceInput {
    phDistanceProxy proxyA;
    phDistanceProxy proxyB;
    phTransform transformA;
    phTransform transformB;
    bool useRadii;
};

struct phDistanceOutput {
    phVec2 pointA; // closest point on A, world
    phVec2 pointB; // closest point on B, world
    float distance;
    int32_t iterations;
};

// Computes the closest points of the two proxies and updates the cache.
void phDistance(phDistanceOutput* output, phSimplexCache* cache, const phDistanceInput* input);
