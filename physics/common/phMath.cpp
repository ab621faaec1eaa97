/*
 * Out-of-line phSweep steps that move a sweep's start and wrap its angles.
 */
#include "physics/common/phMath.h"

void phSweep::Advance(float alpha)
{
    if (!phCheck(alpha0 < 1.0f)) {
        return;
    }
    // With alpha0 0.5 and alpha 0.75, beta is 0.5: halfway along what remains.
    float beta = (alpha - alpha0) / (1.0f - alpha0);
    c0 += beta * (c - c0);
    a0 += beta * (a - a0);
    alpha0 = alpha;
}

void phSweep::Normalize()
{
    constexpr float twoPi = 2.0f * ph_pi;
    float d = twoPi * std::floor(a0 / twoPi);
    a0 -= d;
    a -= d;
}
