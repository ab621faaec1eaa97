#include "physics/collision/phTimeOfImpact.h"

namespace {

// The separation of the two proxies along one axis as a function of time,
// built from the simplex of a distance query.
struct SeparationFunction {
    enum Type { e_points, e_faceA, e_faceB };

    float Initialize(const phSimplexCache* cache, const phDistanceProxy* proxyA, const phSweep& sweepA,
                     const phDistanceProxy* proxyB, const phSweep& sweepB, float t1)
    {
        m_proxyA = proxyA;
        m_proxyB = proxyB;
        int32_t count = cache->count;
        m_sweepA = sweepA;
        m_sweepB = sweepB;
        m_type = e_points;
        m_localPoint.SetZero();
        m_axis.Set(1.0f, 0.0f);
        if (!phCheck(0 < count && count < 3)) {
            return 0.0f;
        }

        phTransform xfA, xfB;
        m_sweepA.GetTransform(&xfA, t1);
        m_sweepB.GetTransform(&xfB, t1);

        if (count == 1) {
            m_type = e_points;
            phVec2 pointA = phMul(xfA, m_proxyA->GetVertex(cache->indexA[0]));
            phVec2 pointB = phMul(xfB, m_proxyB->GetVertex(cache->indexB[0]));
            m_axis = pointB - pointA;
            return m_axis.Normalize();
        }

        if (cache->indexA[0] == cache->indexA[1]) {
            // Two points on B and one on A: B's face.
            m_type = e_faceB;
            return InitializeFace(proxyB, xfB, cache->indexB, proxyA->GetVertex(cache->indexA[0]), xfA);
        }
        // Two points on A and one or two on B: A's face.
        m_type = e_faceA;
        return InitializeFace(proxyA, xfA, cache->indexA, proxyB->GetVertex(cache->indexB[0]), xfB);
    }

    // The smallest separation along the axis at time t, with its vertices
    // (-1 for the side that holds the face).
    float FindMinSeparation(int32_t* indexA, int32_t* indexB, float t) const
    {
        phTransform xfA, xfB;
        m_sweepA.GetTransform(&xfA, t);
        m_sweepB.GetTransform(&xfB, t);

        *indexA = -1;
        *indexB = -1;
        switch (m_type) {
        case e_points:
            *indexA = m_proxyA->GetSupport(phMulT(xfA.q, m_axis));
            *indexB = m_proxyB->GetSupport(phMulT(xfB.q, -m_axis));
            break;
        case e_faceA:
            *indexB = m_proxyB->GetSupport(phMulT(xfB.q, -phMul(xfA.q, m_axis)));
            break;
        case e_faceB:
            *indexA = m_proxyA->GetSupport(phMulT(xfA.q, -phMul(xfB.q, m_axis)));
            break;
        }
        return Separation(xfA, xfB, *indexA, *indexB);
    }

    // The separation of the given vertices along the axis at time t.
    float Evaluate(int32_t indexA, int32_t indexB, float t) const
    {
        phTransform xfA, xfB;
        m_sweepA.GetTransform(&xfA, t);
        m_sweepB.GetTransform(&xfB, t);
        return Separation(xfA, xfB, indexA, indexB);
    }

private:
    // The axis is the unit normal of the face through vertices faceIndices[0..1]
    // of faceProxy, turned to face the other proxy's vertex; returns its distance.
    float InitializeFace(const phDistanceProxy* faceProxy, const phTransform& xfFace, const uint8_t faceIndices[2],
                         const phVec2& localOtherPoint, const phTransform& xfOther)
    {
        phVec2 localPoint1 = faceProxy->GetVertex(faceIndices[0]);
        phVec2 localPoint2 = faceProxy->GetVertex(faceIndices[1]);

        m_axis = phCross(localPoint2 - localPoint1, 1.0f);
        m_axis.Normalize();
        phVec2 normal = phMul(xfFace.q, m_axis);

        m_localPoint = 0.5f * (localPoint1 + localPoint2);
        phVec2 facePoint = phMul(xfFace, m_localPoint);
        phVec2 otherPoint = phMul(xfOther, localOtherPoint);

        float s = phDot(otherPoint - facePoint, normal);
        if (s < 0.0f) {
            m_axis = -m_axis;
            s = -s;
        }
        return s;
    }

    float Separation(const phTransform& xfA, const phTransform& xfB, int32_t indexA, int32_t indexB) const
    {
        switch (m_type) {
        case e_points: {
            phVec2 pointA = phMul(xfA, m_proxyA->GetVertex(indexA));
            phVec2 pointB = phMul(xfB, m_proxyB->GetVertex(indexB));
            return phDot(pointB - pointA, m_axis);
        }
        case e_faceA: {
            phVec2 normal = phMul(xfA.q, m_axis);
            phVec2 pointA = phMul(xfA, m_localPoint);
            phVec2 pointB = phMul(xfB, m_proxyB->GetVertex(indexB));
            return phDot(pointB - pointA, normal);
        }
        case e_faceB: {
            phVec2 normal = phMul(xfB.q, m_axis);
            phVec2 pointB = phMul(xfB, m_localPoint);
            phVec2 pointA = phMul(xfA, m_proxyA->GetVertex(indexA));
            return phDot(pointA - pointB, normal);
        }
        }
        phCheck(false);
        return 0.0f;
    }

    const phDistanceProxy* m_proxyA;
    const phDistanceProxy* m_proxyB;
    phSweep m_sweepA, m_sweepB;
    Type m_type;
    phVec2 m_localPoint;
    phVec2 m_axis;
};

} // namespace

void phTimeOfImpact(phTOIOutput* output, const phTOIInput* input)
{
    output->state = phTOIOutput::e_unknown;
    output->t = input->tMax;

    const phDistanceProxy* proxyA = &input->proxyA;
    const phDistanceProxy* proxyB = &input->proxyB;
    if (proxyA->m_count < 1 || proxyB->m_count < 1) {
        output->state = phTOIOutput::e_failed;
        return;
    }

    phSweep sweepA = input->sweepA;
    phSweep sweepB = input->sweepB;

    // Large rotations can make the root finder fail, so keep the angles small.
    sweepA.Normalize();
    sweepB.Normalize();

    float tMax = input->tMax;

    float totalRadius = proxyA->m_radius + proxyB->m_radius;
    float target = phMax(ph_linearSlop, totalRadius - 3.0f * ph_linearSlop);
    float tolerance = 0.25f * ph_linearSlop;
    if (!phCheck(target > tolerance)) {
        output->state = phTOIOutput::e_failed;
        return;
    }

    float t1 = 0.0f;
    const int32_t k_maxIterations = 20;
    int32_t iter = 0;

    phSimplexCache cache;
    cache.count = 0;
    cache.metric = 0.0f;
    phDistanceInput distanceInput;
    distanceInput.proxyA = input->proxyA;
    distanceInput.proxyB = input->proxyB;
    distanceInput.useRadii = false;

    // Each outer pass advances t1 to the point where the current separating
    // axis reaches the target distance, then looks for a new axis there.
    for (;;) {
        phTransform xfA, xfB;
        sweepA.GetTransform(&xfA, t1);
        sweepB.GetTransform(&xfB, t1);

        distanceInput.transformA = xfA;
        distanceInput.transformB = xfB;
        phDistanceOutput distanceOutput;
        phDistance(&distanceOutput, &cache, &distanceInput);

        // Already overlapping: continuous collision gives up.
        if (distanceOutput.distance <= 0.0f) {
            output->state = phTOIOutput::e_overlapped;
            output->t = 0.0f;
            break;
        }

        if (distanceOutput.distance < target + tolerance) {
            output->state = phTOIOutput::e_touching;
            output->t = t1;
            break;
        }

        SeparationFunction fcn;
        fcn.Initialize(&cache, proxyA, sweepA, proxyB, sweepB, t1);

        // Push back the end of the interval until the deepest points of the
        // axis are at the target distance.
        bool done = false;
        float t2 = tMax;
        int32_t pushBackIter = 0;
        for (;;) {
            int32_t indexA, indexB;
            float s2 = fcn.FindMinSeparation(&indexA, &indexB, t2);

            // Apart at the end of the interval: no impact.
            if (s2 > target + tolerance) {
                output->state = phTOIOutput::e_separated;
                output->t = tMax;
                done = true;
                break;
            }

            // Within tolerance at t2: advance the sweeps there.
            if (s2 > target - tolerance) {
                t1 = t2;
                break;
            }

            float s1 = fcn.Evaluate(indexA, indexB, t1);

            // The start is already too deep: the separating axis failed.
            if (s1 < target - tolerance) {
                output->state = phTOIOutput::e_failed;
                output->t = t1;
                done = true;
                break;
            }

            // Touching at t1.
            if (s1 <= target + tolerance) {
                output->state = phTOIOutput::e_touching;
                output->t = t1;
                done = true;
                break;
            }

            // s1 > target > s2: find the root, alternating bisection and secant.
            int32_t rootIterCount = 0;
            float a1 = t1, a2 = t2;
            for (;;) {
                float t;
                if (rootIterCount & 1) {
                    t = a1 + (target - s1) * (a2 - a1) / (s2 - s1);
                } else {
                    t = 0.5f * (a1 + a2);
                }
                ++rootIterCount;

                float s = fcn.Evaluate(indexA, indexB, t);
                if (phAbs(s - target) < tolerance) {
                    t2 = t;
                    break;
                }
                if (s > target) {
                    a1 = t;
                    s1 = s;
                } else {
                    a2 = t;
                    s2 = s;
                }
                if (rootIterCount == 50) {
                    break;
                }
            }

            ++pushBackIter;
            if (pushBackIter == ph_maxPolygonVertices) {
                break;
            }
        }

        ++iter;
        if (done) {
            break;
        }
        if (iter == k_maxIterations) {
            output->state = phTOIOutput::e_failed;
            output->t = t1;
            break;
        }
    }
}
