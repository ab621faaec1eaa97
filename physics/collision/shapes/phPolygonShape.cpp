/*
 * Builds and queries a convex polygon stored in fixed arrays of vertices and matching normals,
 * where normal i belongs to the edge from vertex i to vertex i + 1, wrapping to 0. Set welds close
 * points, wraps the rest into a hull, derives the normals and checks the area, and it turns to a
 * box when any step fails. The box setters fill the arrays directly. Containment and ray casts
 * test each edge's half-plane in the polygon's own frame, and mass integrates a fan of triangles.
 */
#include "physics/collision/shapes/phPolygonShape.h"

namespace {

// Points closer than this (0.0025, compared squared) count as one.
constexpr float kWeldDistanceSquared = 0.5f * ph_linearSlop * (0.5f * ph_linearSlop);

// Area-weighted centre of the fan of triangles (origin, v[i], v[i+1]), and its area.
phVec2 computeCentroid(const phVec2* vs, int32_t count, float* areaOut)
{
    // The area is signed, positive for counter-clockwise vertices; when it is not above
    // ph_epsilon, the sum is returned without dividing by the area.
    phVec2 c(0.0f, 0.0f);
    float area = 0.0f;
    const phVec2 origin(0.0f, 0.0f);
    const float inv3 = 1.0f / 3.0f;
    for (int32_t i = 0; i < count; ++i) {
        phVec2 p2 = vs[i];
        phVec2 p3 = i + 1 < count ? vs[i + 1] : vs[0];
        float triangleArea = 0.5f * phCross(p2 - origin, p3 - origin);
        area += triangleArea;
        c += triangleArea * inv3 * (origin + p2 + p3);
    }
    *areaOut = area;
    if (area > ph_epsilon) {
        c *= 1.0f / area;
    }
    return c;
}

} // namespace

phPolygonShape::phPolygonShape()
{
    m_type = e_polygon;
    m_radius = ph_polygonRadius;
    m_count = 0;
    m_centroid.SetZero();
}

phShape* phPolygonShape::Clone(phBlockAllocator* allocator) const
{
    return CloneAs(*this, allocator);
}

void phPolygonShape::SetFallbackBox()
{
    SetAsBox(1.0f, 1.0f);
}

void phPolygonShape::SetAsBox(float hx, float hy)
{
    // The vertices run counter-clockwise from the lower-left corner, and each normal faces out
    // across the edge that starts at its vertex, e.g. normal 0 is (0,-1) for the bottom edge.
    m_count = 4;
    m_vertices[0].Set(-hx, -hy);
    m_vertices[1].Set(hx, -hy);
    m_vertices[2].Set(hx, hy);
    m_vertices[3].Set(-hx, hy);
    m_normals[0].Set(0.0f, -1.0f);
    m_normals[1].Set(1.0f, 0.0f);
    m_normals[2].Set(0.0f, 1.0f);
    m_normals[3].Set(-1.0f, 0.0f);
    m_centroid.SetZero();
}

void phPolygonShape::SetAsBox(float hx, float hy, const phVec2& center, float angle)
{
    SetAsBox(hx, hy);
    // The box's centroid is its given centre; the vertices are turned and then shifted, while the
    // normals are only turned.
    m_centroid = center;
    phTransform xf(center, phRot(angle));
    for (int32_t i = 0; i < m_count; ++i) {
        m_vertices[i] = phMul(xf, m_vertices[i]);
        m_normals[i] = phMul(xf.q, m_normals[i]);
    }
}

void phPolygonShape::Set(const phVec2* points, int32_t count)
{
    // This check only reports a bad count and the code goes on, keeping just the first
    // ph_maxPolygonVertices points when more are given.
    phCheck(3 <= count && count <= ph_maxPolygonVertices);
    if (count < 3 || points == nullptr) {
        SetFallbackBox();
        return;
    }
    int32_t n = phMin(count, ph_maxPolygonVertices);

    // Weld points that are too close to an earlier one.
    phVec2 ps[ph_maxPolygonVertices];
    int32_t tempCount = 0;
    for (int32_t i = 0; i < n; ++i) {
        phVec2 v = points[i];
        bool unique = true;
        for (int32_t j = 0; j < tempCount; ++j) {
            // Each point is compared only with the points already kept, so the first point of a
            // close cluster survives.
            if (phDistanceSquared(v, ps[j]) < kWeldDistanceSquared) {
                unique = false;
                break;
            }
        }
        if (unique) {
            ps[tempCount++] = v;
        }
    }
    n = tempCount;
    // Fewer than three distinct points cannot form a polygon.
    if (n < 3) {
        phCheck(false);
        SetFallbackBox();
        return;
    }

    // Gift wrapping, starting at the rightmost point (lowest on ties).
    int32_t i0 = 0;
    float x0 = ps[0].x;
    for (int32_t i = 1; i < n; ++i) {
        float x = ps[i].x;
        // A tie in x goes to the lower y, which gives a single starting point on the hull.
        if (x > x0 || (x == x0 && ps[i].y < ps[i0].y)) {
            i0 = i;
            x0 = x;
        }
    }

    int32_t hull[ph_maxPolygonVertices];
    int32_t m = 0;
    int32_t ih = i0;
    for (;;) {
        hull[m] = ih;
        // The candidate starts at any point other than the current hull point, and skipping j ==
        // ih keeps the hull point from being compared with itself.
        int32_t ie = ih == 0 ? 1 : 0;
        for (int32_t j = ie + 1; j < n; ++j) {
            if (j == ih) {
                continue;
            }
            phVec2 r = ps[ie] - ps[hull[m]];
            phVec2 v = ps[j] - ps[hull[m]];
            float c = phCross(r, v);
            // Take the point furthest to the right; on a line, the farther one.
            if (c < 0.0f || (c == 0.0f && v.LengthSquared() > r.LengthSquared())) {
                ie = j;
            }
        }
        ++m;
        ih = ie;
        // Stopping when m reaches n keeps hull within its bounds even if the wrap never returns to
        // i0.
        if (ie == i0 || m == n) {
            break;
        }
    }
    // When all points lie on one line, the wrap goes out to the far end and back, giving m = 2.
    if (m < 3) {
        phCheck(false);
        SetFallbackBox();
        return;
    }

    phVec2 vertices[ph_maxPolygonVertices];
    phVec2 normals[ph_maxPolygonVertices];
    for (int32_t i = 0; i < m; ++i) {
        vertices[i] = ps[hull[i]];
    }
    for (int32_t i = 0; i < m; ++i) {
        phVec2 edge = vertices[i + 1 < m ? i + 1 : 0] - vertices[i];
        phCheck(edge.LengthSquared() > ph_epsilon * ph_epsilon);
        normals[i] = phCross(edge, 1.0f);
        normals[i].Normalize();
    }

    // A hull without area cannot carry mass or contacts: use the fallback box.
    float area = 0.0f;
    phVec2 centroid = computeCentroid(vertices, m, &area);
    if (!phCheck(area > ph_epsilon)) {
        SetFallbackBox();
        return;
    }

    // The members are written only after every check has passed, so a failed Set never leaves the
    // arrays half updated.
    m_count = m;
    for (int32_t i = 0; i < m; ++i) {
        m_vertices[i] = vertices[i];
        m_normals[i] = normals[i];
    }
    m_centroid = centroid;
}

int32_t phPolygonShape::GetChildCount() const
{
    return 1;
}

bool phPolygonShape::TestPoint(const phTransform& xf, const phVec2& p) const
{
    phVec2 pLocal = phMulT(xf.q, p - xf.p);
    for (int32_t i = 0; i < m_count; ++i) {
        // A point lying on an edge gives 0 and still counts as inside.
        if (phDot(m_normals[i], pLocal - m_vertices[i]) > 0.0f) {
            return false;
        }
    }
    return true;
}

bool phPolygonShape::RayCast(phRayCastOutput* output, const phRayCastInput& input, const phTransform& xf,
                             int32_t childIndex) const
{
    // Clip the ray against every edge's half-plane in the polygon's frame.
    phVec2 p1 = phMulT(xf.q, input.p1 - xf.p);
    phVec2 p2 = phMulT(xf.q, input.p2 - xf.p);
    phVec2 d = p2 - p1;

    float lower = 0.0f;
    float upper = input.maxFraction;
    int32_t index = -1;
    // Multiplying instead of dividing keeps the sign right: with a negative denominator, numerator
    // < lower * denominator means numerator / denominator > lower. So lower only grows, upper only
    // shrinks, and the last edge that raised lower gives the hit normal.
    for (int32_t i = 0; i < m_count; ++i) {
        float numerator = phDot(m_normals[i], m_vertices[i] - p1);
        float denominator = phDot(m_normals[i], d);
        if (denominator == 0.0f) {
            if (numerator < 0.0f) {
                return false;
            }
        } else if (denominator < 0.0f && numerator < lower * denominator) {
            // The ray enters this half-plane.
            lower = numerator / denominator;
            index = i;
        } else if (denominator > 0.0f && numerator < upper * denominator) {
            // The ray leaves this half-plane.
            upper = numerator / denominator;
        }
        if (upper < lower) {
            return false;
        }
    }

    if (!phCheck(0.0f <= lower && lower <= input.maxFraction)) {
        return false;
    }
    // index stays -1 when no edge was entered, as when the ray starts inside the polygon, and then
    // no hit is reported.
    if (index >= 0) {
        output->fraction = lower;
        output->normal = phMul(xf.q, m_normals[index]);
        return true;
    }
    return false;
}

void phPolygonShape::ComputeAABB(phAABB* aabb, const phTransform& xf, int32_t childIndex) const
{
    // The box starts at vertex 0, grows with each transformed vertex, and is then widened by the
    // skin.
    phVec2 lower = phMul(xf, m_vertices[0]);
    phVec2 upper = lower;
    for (int32_t i = 1; i < m_count; ++i) {
        phVec2 v = phMul(xf, m_vertices[i]);
        lower = phMin(lower, v);
        upper = phMax(upper, v);
    }
    phVec2 r(m_radius, m_radius);
    aabb->lowerBound = lower - r;
    aabb->upperBound = upper + r;
}

void phPolygonShape::ComputeMass(phMassData* massData, float density) const
{
    if (!phCheck(m_count >= 3)) {
        massData->mass = 0.0f;
        massData->center = m_centroid;
        massData->I = 0.0f;
        return;
    }

    // Integrate over the triangles (s, v[i], v[i+1]) around the vertex average s,
    // which keeps the sums well conditioned far from the origin.
    phVec2 s(0.0f, 0.0f);
    for (int32_t i = 0; i < m_count; ++i) {
        s += m_vertices[i];
    }
    s *= 1.0f / static_cast<float>(m_count);

    const float k_inv3 = 1.0f / 3.0f;
    phVec2 center(0.0f, 0.0f);
    float area = 0.0f;
    float I = 0.0f;
    for (int32_t i = 0; i < m_count; ++i) {
        phVec2 e1 = m_vertices[i] - s;
        phVec2 e2 = i + 1 < m_count ? m_vertices[i + 1] - s : m_vertices[0] - s;
        float D = phCross(e1, e2);
        float triangleArea = 0.5f * D;
        area += triangleArea;
        center += triangleArea * k_inv3 * (e1 + e2);
        float intx2 = e1.x * e1.x + e2.x * e1.x + e2.x * e2.x;
        float inty2 = e1.y * e1.y + e2.y * e1.y + e2.y * e2.y;
        // Each term is the triangle's second moment about s: D / 12 times the sums of the
        // quadratic forms in x and in y.
        I += (0.25f * k_inv3 * D) * (intx2 + inty2);
    }

    // A vertex set without area gets zero mass at the stored centroid instead of being divided by
    // its area.
    if (!phCheck(area > ph_epsilon)) {
        massData->mass = 0.0f;
        massData->center = m_centroid;
        massData->I = 0.0f;
        return;
    }

    // For the unit square (0,0)-(1,1) at density 1: s = (0.5,0.5), area 1, mass 1, relative centre
    // (0,0) and centre (0.5,0.5). The inertia about s is 1/6, so I = 1/6 + 1 * (0.5 - 0) = 2/3.
    massData->mass = density * area;
    center *= 1.0f / area;
    massData->center = center + s;
    // Inertia about s, moved to the centroid and then to the body origin.
    massData->I = density * I + massData->mass * (phDot(massData->center, massData->center) - phDot(center, center));
}
