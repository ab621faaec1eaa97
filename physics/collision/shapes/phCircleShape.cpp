/*
 * Models a solid circle by its radius and its centre in the body frame. Each query first moves
 * that centre into the world with the transform and then works on plain distances. A circle always
 * has exactly one child.
 */
#include "physics/collision/shapes/phCircleShape.h"

phCircleShape::phCircleShape()
{
    m_type = e_circle;
    m_radius = 0.0f;
    m_p.SetZero();
}

phShape* phCircleShape::Clone(phBlockAllocator* allocator) const
{
    return CloneAs(*this, allocator);
}

int32_t phCircleShape::GetChildCount() const
{
    return 1;
}

bool phCircleShape::TestPoint(const phTransform& xf, const phVec2& p) const
{
    phVec2 center = phMul(xf, m_p);
    phVec2 d = p - center;
    // Points on the rim count as inside, and comparing squared lengths avoids a square root.
    return phDot(d, d) <= m_radius * m_radius;
}

bool phCircleShape::RayCast(phRayCastOutput* output, const phRayCastInput& input, const phTransform& xf,
                            int32_t childIndex) const
{
    phVec2 position = phMul(xf, m_p);
    phVec2 s = input.p1 - position;
    float b = phDot(s, s) - m_radius * m_radius;

    // Solve |s + t r| = radius for the smaller root t.
    phVec2 r = input.p2 - input.p1;
    float c = phDot(s, r);
    float rr = phDot(r, r);
    float sigma = c * c - rr * b;
    // A negative sigma means the line misses the circle, and an rr near zero means the ray has no
    // usable direction.
    if (sigma < 0.0f || rr < ph_epsilon) {
        return false;
    }

    // For radius 1 at the origin and a ray from (-3,0) to (3,0): s = (-3,0), b = 8, r = (6,0), c =
    // -18, rr = 36, sigma = 36 and a = 12. Since 12 <= 36, the fraction is 1/3 and the normal is
    // (-1,0). A ray that starts inside has b < 0, which makes a negative, so it reports no hit.
    float a = -(c + std::sqrt(sigma));
    if (0.0f <= a && a <= input.maxFraction * rr) {
        a /= rr;
        output->fraction = a;
        output->normal = s + a * r;
        output->normal.Normalize();
        return true;
    }
    return false;
}

void phCircleShape::ComputeAABB(phAABB* aabb, const phTransform& xf, int32_t childIndex) const
{
    phVec2 p = phMul(xf, m_p);
    aabb->lowerBound.Set(p.x - m_radius, p.y - m_radius);
    aabb->upperBound.Set(p.x + m_radius, p.y + m_radius);
}

void phCircleShape::ComputeMass(phMassData* massData, float density) const
{
    massData->mass = density * ph_pi * m_radius * m_radius;
    massData->center = m_p;
    // Inertia about the centre, moved to the body origin.
    massData->I = massData->mass * (0.5f * m_radius * m_radius + phDot(m_p, m_p));
}
