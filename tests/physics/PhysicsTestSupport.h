/*
 * CheckRecorder swaps in an assertion handler that appends each failed expression to one static
 * list, and puts the previous handler back when destroyed. At builds a transform from a position
 * and an angle in radians. VecNear compares two vectors for gtest with a failure message.
 */
#pragma once
// Helpers shared by the physics tests: a recorder for the engine's failed
// checks and vector comparison.

#include "physics/common/phMath.h"
#include "physics/common/phSettings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace phtest {

// Installs an assertion handler for its lifetime and keeps every report.
class CheckRecorder {
public:
    // Clearing here means reports from any earlier recorder are dropped. Two recorders alive at
    // once share one list, so the second one's constructor clears the first one's reports.
    CheckRecorder()
    {
        reports().clear();
        m_previous = phGetAssertHandler();
        // The lambda captures nothing, so it reaches the list through the static reports(). Only
        // the expression text is kept; file and line are ignored.
        phSetAssertHandler([](const char* expression, const char* file, int32_t line) {
            reports().push_back(expression);
        });
    }
    ~CheckRecorder() { phSetAssertHandler(m_previous); }

    const std::vector<std::string>& Reports() const { return reports(); }
    // Matches the exact expression text, not a substring.
    bool Saw(const std::string& expression) const
    {
        for (const std::string& r : reports()) {
            if (r == expression) {
                return true;
            }
        }
        return false;
    }
    void Clear() { reports().clear(); }

private:
    static std::vector<std::string>& reports()
    {
        static std::vector<std::string> r;
        return r;
    }
    phAssertHandler m_previous;
};

inline phTransform At(float x, float y, float angle = 0.0f)
{
    return phTransform(phVec2(x, y), phRot(angle));
}

inline ::testing::AssertionResult VecNear(const phVec2& actual, const phVec2& expected, float tolerance)
{
    // Each component is compared on its own, so the test is a square window rather than a circle.
    // A tolerance of 0 demands exact equality.
    if (phAbs(actual.x - expected.x) <= tolerance && phAbs(actual.y - expected.y) <= tolerance) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "(" << actual.x << ", " << actual.y << ") is not within " << tolerance
                                         << " of (" << expected.x << ", " << expected.y << ")";
}

} // namespace phtest
