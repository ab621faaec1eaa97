#pragma once
// The physics engine's shared constants, its assertion hook and its heap access.
// Every internal check of the engine goes through phCheck: when the check fails
// the installed handler hears the expression text, the source path and the line,
// and the operation then returns without effect (null, false or 0) instead of
// touching memory it was not given. Main thread only.

#include <cmath>
#include <cstdint>

// Lengths are in metres, angles in radians, time in seconds.
constexpr float ph_epsilon = 1.1920929e-7f; // smallest meaningful length and area
constexpr float ph_epsilonSquared = ph_epsilon * ph_epsilon;
constexpr float ph_maxFloat = 3.4028235e38f;
constexpr float ph_pi = 3.14159265359f;

// Collision
constexpr int32_t ph_maxManifoldPoints = 2;
constexpr int32_t ph_maxPolygonVertices = 8;
constexpr float ph_aabbExtension = 0.1f;  // fat box margin on every side
constexpr float ph_aabbMultiplier = 2.0f; // fat box look-ahead per unit of displacement
constexpr float ph_linearSlop = 0.005f;
constexpr float ph_angularSlop = 2.0f / 180.0f * ph_pi;
constexpr float ph_polygonRadius = 2.0f * ph_linearSlop; // skin of polygons and edges

// Continuous collision
constexpr int32_t ph_maxSubSteps = 8;
constexpr int32_t ph_maxTOIBodies = 64;
constexpr int32_t ph_maxTOIContacts = 32;

// Solver
constexpr float ph_velocityThreshold = 1.0f; // restitution acts above this approach speed
constexpr float ph_maxLinearCorrection = 0.2f;
constexpr float ph_maxTranslation = 2.0f;
constexpr float ph_maxTranslationSquared = ph_maxTranslation * ph_maxTranslation;
constexpr float ph_maxRotation = 0.5f * ph_pi;
constexpr float ph_maxRotationSquared = ph_maxRotation * ph_maxRotation;
constexpr float ph_baumgarte = 0.4f;
constexpr float ph_toiBaumgarte = 0.75f;

// Sleeping
constexpr float ph_timeToSleep = 0.8f;
constexpr float ph_linearSleepTolerance = 0.01f;
constexpr float ph_angularSleepTolerance = 2.0f / 180.0f * ph_pi;

// Receives every failed internal check: the expression as written in the
// engine's source, the source file path and the line.
using phAssertHandler = void (*)(const char* expression, const char* file, int32_t line);

// Null until someone installs a handler; with no handler a failed check is silent.
void phSetAssertHandler(phAssertHandler handler);
phAssertHandler phGetAssertHandler();

// Reports one failed check to the installed handler (if any). Kept out of line
// and marked cold so that checks cost the hot loops nothing but a branch.
__attribute__((cold, noinline)) void phReportFailure(const char* expression, const char* file, int32_t line);

// Evaluates to the truth of expr; a false expr is reported first.
#define phCheck(expr) \
    (__builtin_expect(static_cast<bool>(expr), 1) || (phReportFailure(#expr, __FILE__, __LINE__), false))

// The C heap, for everything that does not come from the two allocators.
void* phAlloc(int32_t size);
void phFree(void* mem);

// True when x is a finite number.
inline bool phIsValid(float x)
{
    return std::isfinite(x);
}
