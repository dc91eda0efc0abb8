/*
 * Checks the filters and shaping curves in ShaperPrimitives one at a time. OnePole, DcBlocker and
 * Biquad are tested for identity defaults, settled step responses, and whether designing or
 * resetting touches only coefficients or only state. makePeakingCoefficients is tested for its
 * gain at the centre, at DC and at Nyquist. biasedTanh, asymmetricSoftClip and cubicSoftClip are
 * tested for zero output with unit slope at the origin and for their limits far out, with the
 * expected limits recomputed here from the bias.
 */
#include "engine/ShaperPrimitives.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>

// Values that must reach the shapers at run time go through a volatile: GCC
// folds tanh and pow of constants at build time, correctly rounded, and the
// run-time library may differ in the last bit.
namespace
{
    float atRunTime (float v)
    {
        volatile float hidden = v;
        return hidden;
    }

    constexpr double pi = 3.14159265358979323846;

    // |H| of a section on the unit circle, using the same a0-normalised form as the stage's
    // response model.
    double magnitudeAt (const Biquad& section, double frequencyHz, double sampleRate)
    {
        const auto z1 = std::polar (1.0, -2.0 * pi * frequencyHz / sampleRate);
        const auto z2 = z1 * z1;
        return std::abs ((section.b0 + section.b1 * z1 + section.b2 * z2) / (1.0 + section.a1 * z1 + section.a2 * z2));
    }

    // Central difference small enough for gains up to about 30.
    template <typename Curve>
    float slopeAtZero (Curve&& curve)
    {
        const float h = atRunTime (1.0e-4f);
        return (curve (h) - curve (-h)) / (h + h);
    }
}

//==============================================================================
TEST (OnePole, DefaultPassesItsInputAndCutoffSetsThePole)
{
    OnePole passThrough;
    // A default OnePole is the identity, including tiny and large values.
    for (float x : { 0.3f, -1.0f, 1.0e-20f, 7.5f })
        EXPECT_EQ (passThrough.process (x), x);

    struct Case { float cutoffHz; float expected; };
    for (const auto& c : { Case { 220.0f, 0.9716f }, Case { 150.0f, 0.9806f } })
    {
        OnePole filter;
        // The state is preset so the check can see whether setCutoff touches it.
        filter.state = 0.25f;
        filter.setCutoff (atRunTime (c.cutoffHz), atRunTime (48000.0f));
        EXPECT_NEAR (filter.coefficient, c.expected, 5.0e-5f) << c.cutoffHz;
        EXPECT_EQ (filter.state, 0.25f) << "setting the cutoff must not touch the state";
    }
}

TEST (OnePole, StepResponseSettlesAndResetKeepsTheCoefficient)
{
    OnePole filter;
    filter.setCutoff (220.0f, 48000.0f);
    const float pole = filter.coefficient;

    // From zero state, the first output of a unit step is 1 − pole, about 0.0284 for this cutoff.
    EXPECT_FLOAT_EQ (filter.process (1.0f), 1.0f - pole);

    float y = 0.0f;
    // A full second of samples: 0.9716^48000 is far below the 1e-5 tolerance.
    for (int i = 0; i < 48000; ++i)
        y = filter.process (1.0f);
    EXPECT_NEAR (y, 1.0f, 1.0e-5f);

    filter.reset();
    EXPECT_EQ (filter.state, 0.0f);
    EXPECT_EQ (filter.coefficient, pole);
}

//==============================================================================
TEST (DcBlocker, RemovesDcAndResetKeepsTheRadius)
{
    DcBlocker blocker;
    EXPECT_EQ (blocker.r, 0.999f);

    // The radius a 384 kHz stage gets, 1 − 2π × 8 / 384000 ≈ 0.999869. With both past values at 0,
    // the first 0.5 comes out unchanged.
    blocker.r = 1.0f - 50.265484f / 384000.0f;
    EXPECT_EQ (blocker.process (0.5f), 0.5f) << "a step passes at first";

    float y = 0.0f;
    // One second at that rate leaves r^384000 ≈ e^(−50), so the held 0.5 decays to effectively 0.
    for (int i = 0; i < 384000; ++i)
        y = blocker.process (0.5f);
    EXPECT_NEAR (y, 0.0f, 1.0e-4f);

    const float radius = blocker.r;
    blocker.reset();
    EXPECT_EQ (blocker.x1, 0.0f);
    EXPECT_EQ (blocker.y1, 0.0f);
    EXPECT_EQ (blocker.r, radius);
}

//==============================================================================
TEST (Biquad, DefaultIsTheIdentity)
{
    Biquad identity;
    for (float x : { 0.3f, -1.0f, 1.0e-20f, 7.5f, 0.0f })
        EXPECT_EQ (identity.process (x), x);
}

TEST (Biquad, TransposedFormMatchesTheDifferenceEquation)
{
    Biquad section;
    makePeakingCoefficients (section, 110.0f, 1.0f, 1.5f, 384000.0f);

    // The reference is the direct-form difference equation in double, fed its own past outputs;
    // the impulses every seventh sample add transients to the sine.
    double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;

    for (int n = 0; n < 2000; ++n)
    {
        const float x = std::sin (0.01f * static_cast<float> (n)) + (n % 7 == 0 ? 0.5f : 0.0f);
        const double direct = section.b0 * x + section.b1 * x1 + section.b2 * x2 - section.a1 * y1 - section.a2 * y2;
        const float y = section.process (x);
        ASSERT_NEAR (y, direct, 1.0e-6) << n;

        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = direct;
    }
}

TEST (Biquad, PeakingSectionHasItsGainAtTheCentreAndUnityFarAway)
{
    struct Case { float frequencyHz; float q; float gainDb; float sampleRate; };
    const Case cases[] = {
        { 2800.0f, 0.8f, 2.5f, 384000.0f },
        { 60.0f, 0.8f, 3.0f, 352800.0f },
        { 40.0f, 1.0f, -2.0f, 384000.0f },
        { 1800.0f, 0.7f, -5.4f, 192000.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.frequencyHz);
        Biquad section;
        makePeakingCoefficients (section, c.frequencyHz, c.q, c.gainDb, c.sampleRate);

        EXPECT_NEAR (20.0 * std::log10 (magnitudeAt (section, c.frequencyHz, c.sampleRate)), c.gainDb, 1.0e-6);
        // Unity at DC and at Nyquist holds for any gain and Q.
        EXPECT_NEAR (magnitudeAt (section, 0.0, c.sampleRate), 1.0, 1.0e-9);
        EXPECT_NEAR (magnitudeAt (section, c.sampleRate * 0.5, c.sampleRate), 1.0, 1.0e-9);
        // In a peaking design b1 and a1 are equal, since both come from the same cosine term over
        // the same a0.
        EXPECT_EQ (section.b1, section.a1);
    }
}

TEST (Biquad, DesignLeavesTheStateAndFlatSectionPassesExactly)
{
    Biquad section;
    makePeakingCoefficients (section, 60.0f, 0.8f, 3.0f, 384000.0f);
    for (int n = 0; n < 100; ++n)
        section.process (std::sin (0.02f * static_cast<float> (n)));

    const double s1 = section.s1, s2 = section.s2;
    // Redesigning mid-stream changes the coefficients but must keep s1 and s2 as they were.
    makePeakingCoefficients (section, atRunTime (110.0f), atRunTime (1.0f), atRunTime (1.5f), atRunTime (384000.0f));
    EXPECT_EQ (section.s1, s1);
    EXPECT_EQ (section.s2, s2);

    section.reset();
    EXPECT_EQ (section.s1, 0.0);
    EXPECT_EQ (section.s2, 0.0);

    Biquad flat;
    makePeakingCoefficients (flat, atRunTime (28.0f), atRunTime (1.0f), atRunTime (0.0f), atRunTime (384000.0f));
    // A 0 dB peak gives b0 exactly 1, and the section then passes every sample exactly, impulse
    // included.
    EXPECT_EQ (flat.b0, 1.0);

    for (int n = 0; n < 5000; ++n)
    {
        const float x = std::sin (0.003f * static_cast<float> (n)) * 0.9f + (n == 100 ? 1.0f : 0.0f);
        ASSERT_EQ (flat.process (x), x) << n;
    }
}

//==============================================================================
TEST (BiasedTanh, ZeroWithUnitSlopeAtOriginForAnyGainAndBias)
{
    struct Case { float g; float b; };
    const Case cases[] = { { 1.0f, 0.0f }, { 0.22f, 0.018f }, { 12.59f, 0.76f }, { 6.9f, 0.144f }, { 35.0f, 0.08f }, { 2.0f, -0.4f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "g " << c.g << " b " << c.b);
        const float g = atRunTime (c.g), b = atRunTime (c.b);

        EXPECT_EQ (biasedTanh (atRunTime (0.0f), g, b), 0.0f);
        EXPECT_NEAR (slopeAtZero ([&] (float u) { return biasedTanh (u, g, b); }), 1.0f, 2.0e-3f);

        // The halves saturate at different levels set by the operating point.
        const float t0 = std::tanh (b);
        // With g 12.59 and b 0.76, tanh b ≈ 0.641, so the limits are about 1 / (1.641 × 12.59) ≈
        // 0.0484 and −1 / (0.359 × 12.59) ≈ −0.221.
        EXPECT_NEAR (biasedTanh (atRunTime (100.0f), g, b), 1.0f / ((1.0f + t0) * g), 1.0e-5f);
        EXPECT_NEAR (biasedTanh (atRunTime (-100.0f), g, b), -1.0f / ((1.0f - t0) * g), 1.0e-5f);

        // The cached form is the same computation.
        for (float u : { -0.9f, -0.01f, 0.0f, 0.003f, 0.35f, 2.0f })
            EXPECT_EQ (biasedTanh (atRunTime (u), g, b, std::tanh (b)), biasedTanh (atRunTime (u), g, b));
    }
}

TEST (BiasedTanh, WithoutBiasIsPlainScaledTanh)
{
    const float g = atRunTime (3.7f);
    // With b at 0 the curve is exactly tanh(g·u) / g.
    for (float u : { -2.0f, -0.3f, 0.001f, 0.5f, 1.0f })
        EXPECT_EQ (biasedTanh (atRunTime (u), g, atRunTime (0.0f)), std::tanh (g * atRunTime (u)) / g);
}

//==============================================================================
TEST (AsymmetricSoftClip, ZeroWithUnitSlopeAtOrigin)
{
    for (float biasValue : { 0.0f, 0.02f, 0.1f, 0.13f, -0.25f, 0.9f })
    {
        SCOPED_TRACE (biasValue);
        const float bias = atRunTime (biasValue);

        EXPECT_EQ (asymmetricSoftClip (atRunTime (0.0f), bias), 0.0f);
        EXPECT_NEAR (slopeAtZero ([&] (float u) { return asymmetricSoftClip (u, bias); }), 1.0f, 2.0e-3f);

        // Precomputed bias terms must give the same bits as computing them inside the call.
        const auto terms = makeSoftClipBiasTerms (bias);
        for (float u : { -3.0f, -0.2f, 0.0f, 0.004f, 0.7f, 25.0f })
            EXPECT_EQ (asymmetricSoftClip (atRunTime (u), bias, terms), asymmetricSoftClip (atRunTime (u), bias));
    }
}

TEST (AsymmetricSoftClip, OddWithoutBiasAndUnequalLimitsWithBias)
{
    const float noBias = atRunTime (0.0f);
    for (float u : { 0.01f, 0.3f, 1.0f, 4.0f })
        EXPECT_EQ (asymmetricSoftClip (atRunTime (-u), noBias), -asymmetricSoftClip (atRunTime (u), noBias));

    const float bias = atRunTime (0.1f);
    // For bias 0.1, p ≈ 1.00316 and shapeOfBias ≈ 0.0999, so the limits come to about 0.904 and
    // −1.105, and the negative side reaches about 0.2 further than the positive.
    const float p = std::pow (0.1f, 2.5f) + 1.0f;
    const float shapeOfBias = 0.1f / std::pow (p, 0.4f);
    const float upper = (1.0f - shapeOfBias) * std::pow (p, 1.4f);
    const float lower = (-1.0f - shapeOfBias) * std::pow (p, 1.4f);

    const float far = atRunTime (1.0e7f);
    EXPECT_NEAR (asymmetricSoftClip (far, bias), upper, 1.0e-4f);
    EXPECT_NEAR (asymmetricSoftClip (-far, bias), lower, 1.0e-4f);
    EXPECT_GT (std::abs (lower) - std::abs (upper), 0.15f);
}

//==============================================================================
TEST (CubicSoftClip, FlatBeyondTheClampAndUnitSlopeAtOrigin)
{
    constexpr float infinity = std::numeric_limits<float>::infinity();

    for (float v : { 1.5f, 1.5000001f, 2.0f, 40.0f, infinity })
    {
        // From 1.5 outward, infinity included, the output is exactly ±1.
        EXPECT_EQ (cubicSoftClip (atRunTime (v)), 1.0f) << v;
        EXPECT_EQ (cubicSoftClip (atRunTime (-v)), -1.0f) << -v;
    }

    EXPECT_NEAR (cubicSoftClip (atRunTime (1.0f)), 0.85185f, 1.0e-5f);
    EXPECT_EQ (cubicSoftClip (atRunTime (-1.0f)), -cubicSoftClip (atRunTime (1.0f)));
    EXPECT_EQ (cubicSoftClip (atRunTime (0.0f)), 0.0f);
    EXPECT_NEAR (slopeAtZero ([] (float v) { return cubicSoftClip (v); }), 1.0f, 1.0e-3f);

    // Rises monotonically up to the clamp, so the corner is smooth.
    float previous = -1.0f;
    // previous starts at −1, the clamp level, and the sweep runs from −1.49 to 1.50 in steps of
    // 0.01, so each step must not decrease.
    for (int i = -149; i <= 150; ++i)
    {
        const float y = cubicSoftClip (static_cast<float> (i) * 0.01f);
        ASSERT_GE (y, previous) << i;
        previous = y;
    }
}
