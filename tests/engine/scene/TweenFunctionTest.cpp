/*
 * Checks the tween curves against values computed independently: each named curve at five evenly
 * spaced times, the exact end points and the overshoots of back and elastic, the replacement of a
 * zero elastic period, and tweenTo, which picks a curve by integer type code and reads optional
 * easing parameters from an array. The direct functions serve as the reference for tweenTo, so its
 * results must equal theirs exactly, not merely nearly.
 */
#include "engine/scene/TweenFunction.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace e2d {
namespace {

using namespace tweenfunc;

using Curve = std::function<float(float)>;

// The five sample times, quarter steps from 0 to 1; every row of the curve table gives one
// expected value per entry, in this order.
constexpr float kTimes[] = {0.0f, 0.25f, 0.5f, 0.75f, 1.0f};

struct CurveCase {
    const char* name;
    Curve curve;
    float expected[5]; // at kTimes
};

// Values worked out in double precision from the curves' formulas; the float
// implementation must agree to a few ulps of 1.
const std::vector<CurveCase>& curveTable()
{
    // Built once on the first call and kept for the rest of the run, so the lambdas are wrapped in
    // std::function only once.
    static const std::vector<CurveCase> cases = {
        {"linear", linear, {0.0f, 0.25f, 0.5f, 0.75f, 1.0f}},
        {"easeIn rate 2", [](float t) { return easeIn(t, 2.0f); }, {0.0f, 0.0625f, 0.25f, 0.5625f, 1.0f}},
        {"easeOut rate 2", [](float t) { return easeOut(t, 2.0f); }, {0.0f, 0.5f, 0.7071068f, 0.8660254f, 1.0f}},
        {"easeInOut rate 3", [](float t) { return easeInOut(t, 3.0f); }, {0.0f, 0.0625f, 0.5f, 0.9375f, 1.0f}},
        {"sineEaseIn", sineEaseIn, {0.0f, 0.07612047f, 0.2928932f, 0.6173166f, 1.0f}},
        {"sineEaseOut", sineEaseOut, {0.0f, 0.3826834f, 0.7071068f, 0.9238795f, 1.0f}},
        {"sineEaseInOut", sineEaseInOut, {0.0f, 0.1464466f, 0.5f, 0.8535534f, 1.0f}},
        {"quadraticIn", quadraticIn, {0.0f, 0.0625f, 0.25f, 0.5625f, 1.0f}},
        {"quadraticOut", quadraticOut, {0.0f, 0.4375f, 0.75f, 0.9375f, 1.0f}},
        {"quadraticInOut", quadraticInOut, {0.0f, 0.125f, 0.5f, 0.875f, 1.0f}},
        {"cubicEaseIn", cubicEaseIn, {0.0f, 0.015625f, 0.125f, 0.421875f, 1.0f}},
        {"cubicEaseOut", cubicEaseOut, {0.0f, 0.578125f, 0.875f, 0.984375f, 1.0f}},
        {"cubicEaseInOut", cubicEaseInOut, {0.0f, 0.0625f, 0.5f, 0.9375f, 1.0f}},
        {"quartEaseIn", quartEaseIn, {0.0f, 0.00390625f, 0.0625f, 0.3164062f, 1.0f}},
        {"quartEaseOut", quartEaseOut, {0.0f, 0.6835938f, 0.9375f, 0.9960938f, 1.0f}},
        {"quartEaseInOut", quartEaseInOut, {0.0f, 0.03125f, 0.5f, 0.96875f, 1.0f}},
        {"quintEaseIn", quintEaseIn, {0.0f, 0.0009765625f, 0.03125f, 0.2373047f, 1.0f}},
        {"quintEaseOut", quintEaseOut, {0.0f, 0.7626953f, 0.96875f, 0.9990234f, 1.0f}},
        {"quintEaseInOut", quintEaseInOut, {0.0f, 0.015625f, 0.5f, 0.984375f, 1.0f}},
        {"expoEaseIn", expoEaseIn, {0.0f, 0.004524272f, 0.03025f, 0.1757767f, 0.999f}},
        {"expoEaseOut", expoEaseOut, {0.0f, 0.8232233f, 0.96875f, 0.9944757f, 1.0f}},
        {"expoEaseInOut", expoEaseInOut, {0.00048828125f, 0.015625f, 0.5f, 0.984375f, 0.99951171875f}},
        {"circEaseIn", circEaseIn, {0.0f, 0.03175416f, 0.1339746f, 0.3385622f, 1.0f}},
        {"circEaseOut", circEaseOut, {0.0f, 0.6614378f, 0.8660254f, 0.9682458f, 1.0f}},
        {"circEaseInOut", circEaseInOut, {0.0f, 0.0669873f, 0.5f, 0.9330127f, 1.0f}},
        {"elasticEaseIn 0.3", [](float t) { return elasticEaseIn(t, 0.3f); },
         {0.0f, -0.005524272f, -0.015625f, 0.08838835f, 1.0f}},
        {"elasticEaseOut 0.3", [](float t) { return elasticEaseOut(t, 0.3f); },
         {0.0f, 0.9116117f, 1.015625f, 1.005524f, 1.0f}},
        {"elasticEaseInOut 0.45", [](float t) { return elasticEaseInOut(t, 0.45f); },
         {0.0f, 0.01196944f, 0.5f, 0.9880306f, 1.0f}},
        {"backEaseIn", backEaseIn, {0.0f, -0.06413656f, -0.0876975f, 0.1825903f, 1.0f}},
        {"backEaseOut", backEaseOut, {0.0f, 0.8174097f, 1.087697f, 1.064137f, 1.0f}},
        {"backEaseInOut", backEaseInOut, {0.0f, -0.09968184f, 0.5f, 1.099682f, 1.0f}},
        {"bounceEaseIn", bounceEaseIn, {0.0f, 0.02734375f, 0.234375f, 0.5273438f, 1.0f}},
        {"bounceEaseOut", bounceEaseOut, {0.0f, 0.4726562f, 0.765625f, 0.9726562f, 1.0f}},
        {"bounceEaseInOut", bounceEaseInOut, {0.0f, 0.1171875f, 0.5f, 0.8828125f, 1.0f}},
        {"cubicBezier 0 .2 .9 1", [](float t) { return cubicBezier(0.0f, 0.2f, 0.9f, 1.0f, t); },
         {0.0f, 0.2265625f, 0.5375f, 0.8296875f, 1.0f}},
    };
    return cases;
}

TEST(TweenFunctionTest, CurvesMatchTheirFormulasAtQuarterPoints)
{
    for (const CurveCase& c : curveTable()) {
        for (size_t i = 0; i < 5; ++i) {
            // The tolerance is absolute, so it is as strict for values near 0 as for those near 1;
            // e.g. easeIn with rate 2 must give 0.25 × 0.25 = 0.0625 at t = 0.25 within 2e-6.
            EXPECT_NEAR(c.curve(kTimes[i]), c.expected[i], 2e-6f) << c.name << " at t = " << kTimes[i];
        }
    }
}

TEST(TweenFunctionTest, EndValuesAndOvershoots)
{
    // Exact end points where the curves special-case them.
    EXPECT_EQ(expoEaseIn(0.0f), 0.0f);
    EXPECT_EQ(expoEaseOut(1.0f), 1.0f);
    EXPECT_EQ(elasticEaseOut(0.0f, 0.3f), 0.0f);
    EXPECT_EQ(elasticEaseOut(1.0f, 0.3f), 1.0f);
    EXPECT_EQ(bounceEaseOut(1.0f), 1.0f);
    // The first bounce touches the end.
    EXPECT_FLOAT_EQ(bounceEaseOut(1.0f / 2.75f), 1.0f);

    // Back In dips to about -0.1 near t = 0.42; Back Out rises above 1.
    float lowest = 1.0f, lowestAt = 0.0f, highest = 0.0f;
    // 101 samples at t = 0, 0.01 … 1; lowest starts at 1 so the first dip below it is recorded,
    // and strict < keeps the earliest t when two samples tie.
    for (int i = 0; i <= 100; ++i) {
        const float t = i / 100.0f;
        if (backEaseIn(t) < lowest) {
            lowest = backEaseIn(t);
            lowestAt = t;
        }
        highest = std::max(highest, backEaseOut(t));
    }
    EXPECT_NEAR(lowest, -0.1f, 0.001f);
    // A tolerance of 0.011 lets the minimum fall on the sample one step either side of 0.42.
    EXPECT_NEAR(lowestAt, 0.42f, 0.011f);
    EXPECT_GT(highest, 1.09f);

    float elasticMax = 0.0f;
    // Only interior times 0.01 … 0.99: the end points return exactly 0 and 1, so a maximum above 1
    // can come only from the overshoot.
    for (int i = 1; i < 100; ++i) {
        elasticMax = std::max(elasticMax, elasticEaseOut(i / 100.0f, 0.3f));
    }
    EXPECT_GT(elasticMax, 1.0f);
}

// Exact equality is checked throughout, so the In-Out reference uses 0.45000002f, the float that
// 0.3f × 1.5f rounds to, one step above 0.45f.
TEST(TweenFunctionTest, ElasticPeriodZeroIsReplaced)
{
    for (float t : {0.1f, 0.3f, 0.6f, 0.9f}) {
        // In and Out would divide by zero: they use the default period.
        EXPECT_EQ(elasticEaseIn(t, 0.0f), elasticEaseIn(t, 0.3f)) << t;
        EXPECT_EQ(elasticEaseOut(t, 0.0f), elasticEaseOut(t, 0.3f)) << t;
        EXPECT_TRUE(std::isfinite(elasticEaseIn(t, 0.0f)));
        // In-Out takes 1.5 times the default.
        EXPECT_EQ(elasticEaseInOut(t, 0.0f), elasticEaseInOut(t, 0.45000002f)) << t;
    }
}

TEST(TweenFunctionTest, TweenToSelectsTheCurveByTypeCode)
{
    // Pairs each type code with the function tweenTo should call; the elastic entries capture
    // period by reference and use 0.3, the period tweenTo must apply when given no parameters.
    struct Row {
        int type;
        Curve curve;
    };
    const float period = 0.3f;
    const std::vector<Row> rows = {
        {Linear, linear},
        {Sine_EaseIn, sineEaseIn},       {Sine_EaseOut, sineEaseOut},       {Sine_EaseInOut, sineEaseInOut},
        {Quad_EaseIn, quadraticIn},      {Quad_EaseOut, quadraticOut},      {Quad_EaseInOut, quadraticInOut},
        {Cubic_EaseIn, cubicEaseIn},     {Cubic_EaseOut, cubicEaseOut},     {Cubic_EaseInOut, cubicEaseInOut},
        {Quart_EaseIn, quartEaseIn},     {Quart_EaseOut, quartEaseOut},     {Quart_EaseInOut, quartEaseInOut},
        {Quint_EaseIn, quintEaseIn},     {Quint_EaseOut, quintEaseOut},     {Quint_EaseInOut, quintEaseInOut},
        {Expo_EaseIn, expoEaseIn},       {Expo_EaseOut, expoEaseOut},       {Expo_EaseInOut, expoEaseInOut},
        {Circ_EaseIn, circEaseIn},       {Circ_EaseOut, circEaseOut},       {Circ_EaseInOut, circEaseInOut},
        {Elastic_EaseIn, [&](float t) { return elasticEaseIn(t, period); }},
        {Elastic_EaseOut, [&](float t) { return elasticEaseOut(t, period); }},
        {Elastic_EaseInOut, [&](float t) { return elasticEaseInOut(t, period); }},
        {Back_EaseIn, backEaseIn},       {Back_EaseOut, backEaseOut},       {Back_EaseInOut, backEaseInOut},
        {Bounce_EaseIn, bounceEaseIn},   {Bounce_EaseOut, bounceEaseOut},   {Bounce_EaseInOut, bounceEaseInOut},
        // Codes outside the table fall back to sine in-out.
        {-2, sineEaseInOut},             {31, sineEaseInOut},               {40, sineEaseInOut},
    };
    // Bounce in-out is the last code of the table at 30, so 31 is the first code above it; -2 and
    // 40 lie further out.
    EXPECT_EQ(Bounce_EaseInOut, 30);
    for (const Row& row : rows) {
        // Times off the quarter points used above, and not the ends, where many curves agree at 0
        // and 1 and a wrong choice of curve would go unseen.
        for (float t : {0.1f, 0.35f, 0.8f}) {
            EXPECT_EQ(tweenTo(t, row.type), row.curve(t)) << "type " << row.type << " at t = " << t;
        }
    }
}

TEST(TweenFunctionTest, TweenToEasingParameters)
{
    // The elastic curves read their period from element 0.
    const float period[] = {0.5f};
    // The period 0.5 differs from the default 0.3, so these equalities hold only if element 0 is
    // used.
    EXPECT_EQ(tweenTo(0.4f, Elastic_EaseOut, period, 1), elasticEaseOut(0.4f, 0.5f));
    EXPECT_EQ(tweenTo(0.4f, Elastic_EaseIn, period, 1), elasticEaseIn(0.4f, 0.5f));
    EXPECT_EQ(tweenTo(0.4f, Elastic_EaseInOut, period, 1), elasticEaseInOut(0.4f, 0.5f));

    // The custom curve: control values at the odd indices; even ones are ignored.
    const float custom[] = {9.0f, 0.0f, 9.0f, 0.2f, 9.0f, 0.9f, 9.0f, 1.0f};
    // The odd entries 0, 0.2, 0.9, 1 are the control values of the cubicBezier row in the curve
    // table, so the same 0.2265625 and 0.8296875 come out at 0.25 and 0.75; the 9s at even indices
    // would change them if read.
    EXPECT_EQ(tweenTo(0.25f, CUSTOM_EASING, custom, 8), customEase(0.25f, custom, 8));
    EXPECT_NEAR(tweenTo(0.25f, CUSTOM_EASING, custom, 8), 0.2265625f, 1e-6f);
    EXPECT_NEAR(tweenTo(0.75f, CUSTOM_EASING, custom, 8), 0.8296875f, 1e-6f);

    // Without parameters (or with too few to hold the curve) the custom curve is linear.
    EXPECT_EQ(tweenTo(0.3f, CUSTOM_EASING), 0.3f);
    // Seven values end at index 6, so index 7, the last control value, is missing and the curve
    // falls back to linear.
    EXPECT_EQ(tweenTo(0.3f, CUSTOM_EASING, custom, 7), 0.3f);
}

} // namespace
} // namespace e2d
