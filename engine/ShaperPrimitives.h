#pragma once

#include <xsimd/xsimd.hpp>

#include <algorithm>
#include <cmath>
#include <type_traits>

// The filters and shaping curves the saturation model is built from. All of
// them are plain values and free functions: no allocation, no locks, no error
// paths, so they can run once per oversampled sample on the audio thread.
//
// Everything is single precision, transcendental functions included, except
// the biquad: its design and its state are double precision, which keeps a
// low peaking section at 8x the host rate (poles very close to 1) accurate.
// The build forbids fused multiply-adds, so every result follows the
// grouping written here. The framework's filters round differently (other
// topologies and groupings), so the model keeps these records of its own.

//==============================================================================
/** One-pole low-pass: y = (state - in) * coefficient + in. A coefficient of 0
    passes the input unchanged; values near 1 smooth heavily. */
struct OnePole
{
    float state = 0.0f;
    float coefficient = 0.0f;

    float process (float in) noexcept
    {
        const float y = (state - in) * coefficient + in;
        state = y;
        return y;
    }

    /** The pole exp (-2 pi fc / fs) of a low-pass with the given cutoff. */
    void setCutoff (float cutoffHz, float sampleRate) noexcept
    {
        constexpr float minusTwoPi = -6.2831855f;
        coefficient = std::exp ((cutoffHz * minusTwoPi) / sampleRate);
    }

    void reset() noexcept { state = 0.0f; }
};

//==============================================================================
/** First-order DC blocker: a zero at DC and a pole at r. */
struct DcBlocker
{
    float x1 = 0.0f;
    float y1 = 0.0f;
    float r = 0.999f;

    float process (float in) noexcept
    {
        const float y = (in - x1) + r * y1;
        x1 = in;
        y1 = y;
        return y;
    }

    void reset() noexcept
    {
        x1 = 0.0f;
        y1 = 0.0f;
    }
};

//==============================================================================
/** Second-order section in transposed direct form II, a0 normalised to 1.
    Takes and returns single-precision samples and computes in double inside.
    The default section is the identity. */
struct Biquad
{
    double b0 = 1.0;
    double b1 = 0.0;
    double b2 = 0.0;
    double a1 = 0.0;
    double a2 = 0.0;
    double s1 = 0.0;
    double s2 = 0.0;

    float process (float in) noexcept
    {
        const double x = in;
        const double y = x * b0 + s1;
        s1 = (x * b1 - y * a1) + s2;
        s2 = x * b2 - y * a2;
        return static_cast<float> (y);
    }

    /** Clears the state; the coefficients stay. */
    void reset() noexcept
    {
        s1 = 0.0;
        s2 = 0.0;
    }
};

/** Writes the coefficients of a peaking equaliser into a section: gainDb at
    frequencyHz, unity far from it. The state is left alone, so a running
    section changes its response without a click. At 0 dB the section is
    exactly flat and passes its input unchanged from silence. */
inline void makePeakingCoefficients (Biquad& biquad, float frequencyHz, float q, float gainDb, float sampleRate) noexcept
{
    constexpr double twoPi = 6.283185307179586;

    const double amplitude = std::pow (10.0, static_cast<double> (gainDb) / 40.0);
    const double w = static_cast<double> (frequencyHz) * twoPi / static_cast<double> (sampleRate);
    const double qd = q;
    const double alpha = std::sin (w) / (qd + qd);
    const double a0 = 1.0 + alpha / amplitude;

    biquad.b0 = (1.0 + alpha * amplitude) / a0;
    biquad.b1 = biquad.a1 = (std::cos (w) * -2.0) / a0;
    biquad.b2 = (1.0 - alpha * amplitude) / a0;
    biquad.a2 = (1.0 - alpha / amplitude) / a0;
}

//==============================================================================
// Shaping curves. Each is exactly 0 at 0 with unit slope there, so at low
// drive the model is transparent and the makeup gains stay near 1.
//
// Each curve is written once for two kinds of value: a float, which uses the
// standard library's single-precision functions exactly as the model is
// defined, and a batch of floats, which the block path uses four samples at a
// time with xsimd's vector functions (tanh, exp and log within a few ulps of
// the exact values). Overloads pick the standard library for floats and
// xsimd for batches.
//
// A curve is exactly 0 at 0 when the term it subtracts (tanh (b), the soft
// clipper's offset) comes from the same function of the same argument as the
// per-sample value at u = 0. Callers that keep such a term across samples
// compute it from the settings at run time, never from a constant the
// compiler could evaluate with another library while building.

// The block path's batch is named by its instruction set: xsimd's default
// batch follows the compiler's flags, and a build with -mavx or -march=native
// would make it eight or sixteen lanes wide with 32- or 64-byte aligned loads,
// which the buffers it runs over are not laid out for. Every x86-64 processor
// has SSE2, so the width is the same in every build and for every user.
using FloatBatch = xsimd::batch<float, xsimd::sse2>;

/** |v| ^ 2.5, as the model defines it. */
inline float absPowerTwoAndAHalf (float v) noexcept { return std::pow (std::abs (v), 2.5f); }

/** |v| ^ 2.5 by the exact identity v^2 sqrt |v|: two products and a correctly
    rounded root in place of a logarithm and an exponential. */
inline FloatBatch absPowerTwoAndAHalf (FloatBatch v) noexcept { return (v * v) * xsimd::sqrt (xsimd::abs (v)); }

/** p ^ e for p >= 1, as the model defines it. */
inline float powerOfAtLeastOne (float p, float e) noexcept { return std::pow (p, e); }

/** p ^ e for p >= 1, where a power is exp (e log p) with no sign or zero
    cases to handle. */
inline FloatBatch powerOfAtLeastOne (FloatBatch p, float e) noexcept { return xsimd::exp (xsimd::log (p) * FloatBatch (e)); }

/** tanh as the model defines it. */
inline float tanhOf (float x) noexcept { return std::tanh (x); }

/** tanh for the block path, four lanes at a time, within 2 ulp of the
    standard library's. */
inline FloatBatch tanhOf (FloatBatch x) noexcept { return xsimd::tanh (x); }

/** The first lane of a value: a float is its own. */
inline float firstLane (float value) noexcept { return value; }
inline float firstLane (FloatBatch value) noexcept { return value.get (0); }

/** Biased tanh with tanh (b) already known: the bias moves the operating point
    along the curve, so the positive and negative halves saturate at
    1 / ((1 + t0) g) and -1 / ((1 - t0) g). */
template <typename Value>
Value biasedTanh (Value u, Value g, Value b, Value tanhOfBias) noexcept
{
    const Value t0 = tanhOfBias;
    return ((tanhOf (g * u + b) - t0) / (Value (1.0f) - t0 * t0)) / g;
}

/** Biased tanh curve with output 0 and slope 1 at u = 0, for any g > 0 and b. */
inline float biasedTanh (float u, float g, float b) noexcept
{
    return biasedTanh (u, g, b, std::tanh (b));
}

/** The soft clipper's shape v / (1 + |v| ^ 2.5) ^ 0.4: odd, unit slope at 0,
    tending to +-1. */
template <typename Value>
Value softClipShape (Value v) noexcept
{
    return v / powerOfAtLeastOne (absPowerTwoAndAHalf (v) + Value (1.0f), 0.4f);
}

/** The parts of asymmetricSoftClip that depend only on the bias. */
struct SoftClipBiasTerms
{
    float offset = 0.0f;      // shape (bias), subtracted so the curve passes through 0
    float slopeDivisor = 1.0f; // the shape's slope at the bias, (1 + |bias| ^ 2.5) ^ -1.4
};

/** The bias terms as the curves of one kind of value compute them. */
template <typename Value>
SoftClipBiasTerms makeSoftClipBiasTerms (float bias) noexcept
{
    const Value b (bias);
    const Value p = absPowerTwoAndAHalf (b) + Value (1.0f);
    return { firstLane (softClipShape (b)), firstLane (powerOfAtLeastOne (p, -1.4f)) };
}

inline SoftClipBiasTerms makeSoftClipBiasTerms (float bias) noexcept
{
    return makeSoftClipBiasTerms<float> (bias);
}

/** asymmetricSoftClip with its bias terms already known. */
template <typename Value>
Value asymmetricSoftClip (Value u, Value bias, Value offset, Value slopeDivisor) noexcept
{
    return (softClipShape (u + bias) - offset) / slopeDivisor;
}

inline float asymmetricSoftClip (float u, float bias, SoftClipBiasTerms terms) noexcept
{
    return asymmetricSoftClip (u, bias, terms.offset, terms.slopeDivisor);
}

/** Biased algebraic soft clipper v / (1 + |v| ^ 2.5) ^ 0.4 around v = bias,
    with output 0 and slope 1 at u = 0. A non-zero bias makes the positive
    and negative limits differ, which is what gives even harmonics. */
inline float asymmetricSoftClip (float u, float bias) noexcept
{
    return asymmetricSoftClip (u, bias, makeSoftClipBiasTerms (bias));
}

/** Clamped cubic w - (4/27) w^3: slope 1 at 0, exactly +-1 with zero slope
    from +-1.5 on, so it clips hard but without a corner. */
template <typename Value>
Value cubicSoftClip (Value v) noexcept
{
    using std::max;
    using std::min;
    const Value clampLevel (1.5f);
    const Value fourTwentySevenths (0.14814815f);

    const Value w = min (max (v, -clampLevel), clampLevel);
    return w - ((w * fourTwentySevenths) * w) * w;
}

//==============================================================================
// Moving values between sample buffers and the values the curves run on, so
// one loop serves the exact per-sample form and the four-lane block form.

template <typename Value>
inline constexpr int lanesOf = 1;

template <>
inline constexpr int lanesOf<FloatBatch> = static_cast<int> (FloatBatch::size);

template <typename Value>
Value loadAligned (const float* source) noexcept
{
    if constexpr (std::is_same_v<Value, float>)
        return *source;
    else
        return Value::load_aligned (source);
}

inline void storeAligned (float* destination, float value) noexcept { *destination = value; }
inline void storeAligned (float* destination, FloatBatch value) noexcept { value.store_aligned (destination); }
